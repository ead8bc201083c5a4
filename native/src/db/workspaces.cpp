/*
 * Creates, reads, lists, updates, touches, deletes and summarizes workspace rows, each answering a
 * Result instead of throwing. Names and descriptions are normalized before being stored, and every
 * record read goes through workspace_row_to_json, whose column positions follow WORKSPACE_COLUMNS.
 * delete_workspace and create_workspace_with_content open their own transaction; the other writes
 * run in whatever transaction the caller holds.
 */
#include "db/workspaces.h"

#include <chrono>

#include "db/meta.h"
#include "db/projects.h"
#include "util/json_read.h"
#include "util/json_write.h"
#include "util/text.h"

namespace mv::db {
namespace {

// The order must match the column indexes read in workspace_row_to_json.
#define WORKSPACE_COLUMNS "id, name, sort_index, description, created_at, updated_at"

// Kept in the connection's statement cache: a touch follows every tree and globals save.
constexpr const char* kTouch = "UPDATE workspace SET updated_at = ? WHERE id = ?";
// Also served from the statement cache; update_workspace runs it on each call.
constexpr const char* kExists = "SELECT 1 FROM workspace WHERE id = ?";

// NULs are removed before trimming and cutting, so a NUL never reaches the stored text; text that
// is only spaces becomes empty.
std::string normalize(std::string_view text, size_t max_chars) {
  std::string stripped = text::strip_nul(text);
  return std::string(text::cut(text::trim(stripped), max_chars));
}

}  // namespace

int64_t now_millis() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
  // A clock set before the epoch gives a negative count, clamped to 0.
  return ms < 0 ? 0 : static_cast<int64_t>(ms);
}

std::string normalize_workspace_name(std::string_view name) {
  std::string out = normalize(name, WORKSPACE_NAME_MAX);
  // Example: "  \0 " strips and trims to "", so the name stored is "Untitled".
  return out.empty() ? WORKSPACE_FALLBACK_NAME : out;
}

std::string normalize_workspace_description(std::string_view description) {
  return normalize(description, WORKSPACE_DESCRIPTION_MAX);
}

Result<nlohmann::json> workspace_row_to_json(const Statement& row) {
  auto id = row.text(0);
  if (!id) return id.take_error();
  auto name = row.text(1);
  if (!name) return name.take_error();
  auto sort_index = row.int64(2);
  if (!sort_index) return sort_index.take_error();
  auto description = row.text(3);
  if (!description) return description.take_error();
  auto created = row.int64(4);
  if (!created) return created.take_error();
  auto updated = row.int64(5);
  if (!updated) return updated.take_error();
  // Keys are camelCase for the page, unlike the snake_case columns.
  return nlohmann::json{{"id", std::move(*id)},
                        {"name", std::move(*name)},
                        {"sortIndex", *sort_index},
                        {"description", std::move(*description)},
                        {"createdAt", *created},
                        {"updatedAt", *updated}};
}

Status create_workspace(Connection& conn, std::string_view id, std::string_view name, std::string_view description) {
  int64_t now = now_millis();
  std::string normalized_name = normalize_workspace_name(name);
  int64_t sort_index = 0;
  {
    // MAX over an empty table is NULL, so COALESCE gives -1 and the first workspace gets 0; with
    // indexes 0, 1 and 5 the next is 6, so gaps are kept.
    auto next = conn.prepare("SELECT COALESCE(MAX(sort_index), -1) + 1 FROM workspace");
    if (!next) return next.take_error();
    auto row = next->step();
    if (!row) return row.take_error();
    // An aggregate answers one row, so this is only a guard.
    if (!*row) return Error{"Query returned no rows"};
    auto value = next->int64(0);
    if (!value) return value.take_error();
    sort_index = *value;
  }
  std::string normalized_description = normalize_workspace_description(description);
  auto insert = conn.prepare(
      "INSERT INTO workspace(id, name, sort_index, description, created_at, updated_at)\n"
      "     VALUES(?,?,?,?,?,?)");
  if (!insert) return insert.take_error();
  // An id already in the table makes the insert fail on the primary key.
  MV_TRY(insert->bind_text(1, id));
  MV_TRY(insert->bind_text(2, normalized_name));
  MV_TRY(insert->bind_int64(3, sort_index));
  MV_TRY(insert->bind_text(4, normalized_description));
  MV_TRY(insert->bind_int64(5, now));
  MV_TRY(insert->bind_int64(6, now));
  return insert->run();
}

Result<std::optional<nlohmann::json>> get_workspace(Connection& conn, std::string_view id) {
  auto stmt = conn.prepare("SELECT " WORKSPACE_COLUMNS " FROM workspace WHERE id = ?");
  if (!stmt) return stmt.take_error();
  MV_TRY(stmt->bind_text(1, id));
  auto row = stmt->step();
  if (!row) return row.take_error();
  if (!*row) return std::optional<nlohmann::json>();
  auto record = workspace_row_to_json(*stmt);
  if (!record) return record.take_error();
  return std::optional<nlohmann::json>(std::move(*record));
}

Result<nlohmann::json> list_workspaces(Connection& conn) {
  auto stmt =
      conn.prepare("SELECT " WORKSPACE_COLUMNS " FROM workspace ORDER BY sort_index ASC, name COLLATE NOCASE ASC");
  if (!stmt) return stmt.take_error();
  auto out = nlohmann::json::array();
  for (;;) {
    auto row = stmt->step();
    if (!row) return row.take_error();
    if (!*row) break;
    auto record = workspace_row_to_json(*stmt);
    if (!record) return record.take_error();
    out.push_back(std::move(*record));
  }
  return out;
}

Status touch_workspace(Connection& conn, std::string_view id) {
  // The cached statement keeps its bindings after run, so both are bound again on each call; an
  // unknown id updates no row and is not an error.
  auto stmt = conn.cached(kTouch);
  if (!stmt) return stmt.take_error();
  MV_TRY((*stmt)->bind_int64(1, now_millis()));
  MV_TRY((*stmt)->bind_text(2, id));
  return (*stmt)->run();
}

Result<std::optional<nlohmann::json>> update_workspace(Connection& conn, std::string_view id,
                                                       const std::optional<std::string>& name,
                                                       const std::optional<std::string>& description) {
  {
    auto exists = conn.cached(kExists);
    if (!exists) return exists.take_error();
    MV_TRY((*exists)->bind_text(1, id));
    auto row = (*exists)->step();
    if (!row) return row.take_error();
    // An unknown id returns before any write, so neither column nor updated_at changes.
    if (!*row) return std::optional<nlohmann::json>();
  }
  // An absent optional leaves its column untouched; a present empty name is stored as "Untitled",
  // an empty description as "".
  if (name) {
    std::string normalized = normalize_workspace_name(*name);
    auto stmt = conn.prepare("UPDATE workspace SET name = ? WHERE id = ?");
    if (!stmt) return stmt.take_error();
    MV_TRY(stmt->bind_text(1, normalized));
    MV_TRY(stmt->bind_text(2, id));
    MV_TRY(stmt->run());
  }
  if (description) {
    std::string normalized = normalize_workspace_description(*description);
    auto stmt = conn.prepare("UPDATE workspace SET description = ? WHERE id = ?");
    if (!stmt) return stmt.take_error();
    MV_TRY(stmt->bind_text(1, normalized));
    MV_TRY(stmt->bind_text(2, id));
    MV_TRY(stmt->run());
  }
  // Touched even when neither field was given, so updated_at always advances for an existing
  // workspace.
  MV_TRY(touch_workspace(conn, id));
  return get_workspace(conn, id);
}

Status delete_workspace(Connection& conn, std::string_view id) {
  auto tx = Transaction::begin(conn);
  if (!tx) return tx.take_error();
  {
    auto count = conn.prepare("SELECT COUNT(*) FROM workspace");
    if (!count) return count.take_error();
    auto row = count->step();
    if (!row) return row.take_error();
    // COUNT(*) answers a row; the fallback of 0 leads to the refusal below.
    auto n = *row ? count->int64(0) : Result<int64_t>(0);
    if (!n) return n.take_error();
    // Checked inside the transaction before the delete, so the last workspace is never removed.
    if (*n < 2) return Error{"Cannot delete the last workspace"};
  }
  {
    auto remove = conn.prepare("DELETE FROM workspace WHERE id = ?");
    if (!remove) return remove.take_error();
    MV_TRY(remove->bind_text(1, id));
    MV_TRY(remove->run());
    // sqlite3_changes counts the rows of the DELETE just run; zero means no such id, and returning
    // leaves the transaction uncommitted.
    if (sqlite3_changes(conn.get()) == 0) return Error{"Workspace not found"};
  }
  {
    // The meta entries are tied to the workspace only by key, not by a foreign key, so they are
    // deleted explicitly.
    std::string globals = globals_key(id);
    std::string session = session_key(id);
    auto remove = conn.prepare("DELETE FROM meta WHERE key IN (?, ?)");
    if (!remove) return remove.take_error();
    MV_TRY(remove->bind_text(1, globals));
    MV_TRY(remove->bind_text(2, session));
    MV_TRY(remove->run());
  }
  return tx->commit();
}

Result<nlohmann::json> create_workspace_with_content(Connection& conn, std::string_view id, std::string_view name,
                                                     std::string_view description,
                                                     const nlohmann::json::array_t& projects,
                                                     const nlohmann::json* globals) {
  auto tx = Transaction::begin(conn);
  if (!tx) return tx.take_error();
  MV_TRY(create_workspace(conn, id, name, description));
  MV_TRY(save_projects(conn, id, projects));
  // An absent, non-array or empty globals value writes no meta row.
  if (globals && globals->is_array() && !globals->empty()) {
    auto stmt = conn.prepare(
        "INSERT INTO meta(key, value) VALUES(?, ?)\n"
        "             ON CONFLICT(key) DO UPDATE SET value = excluded.value");
    if (!stmt) return stmt.take_error();
    std::string key = globals_key(id);
    std::string text = write_json(*globals);
    MV_TRY(stmt->bind_text(1, key));
    MV_TRY(stmt->bind_text(2, text));
    MV_TRY(stmt->run());
  }
  // Read back inside the transaction, before commit; a failed read returns without committing.
  auto record = get_workspace(conn, id);
  if (!record) return record.take_error();
  MV_TRY(tx->commit());
  // A record that could not be found is answered as JSON null.
  return *record ? std::move(**record) : nlohmann::json();
}

Result<nlohmann::json> workspaces_summary(Connection& conn) {
  // One row per workspace; each count is a correlated subquery, and folders and requests are
  // counted through their project's workspace_id by node kind.
  auto summary = conn.prepare(
      "SELECT w.id,\n"
      "  (SELECT COUNT(*) FROM kl_project p WHERE p.workspace_id = w.id),\n"
      "  (SELECT COUNT(*) FROM kl_node n JOIN kl_project p ON p.id = n.project_id\n"
      "   WHERE p.workspace_id = w.id AND n.kind = 'FOLDER'),\n"
      "  (SELECT COUNT(*) FROM kl_node n JOIN kl_project p ON p.id = n.project_id\n"
      "   WHERE p.workspace_id = w.id AND n.kind = 'REQUEST')\n"
      "FROM workspace w");
  if (!summary) return summary.take_error();
  auto out = nlohmann::json::array();
  for (;;) {
    auto row = summary->step();
    if (!row) return row.take_error();
    if (!*row) break;
    auto id = summary->text(0);
    if (!id) return id.take_error();
    auto projects = summary->int64(1);
    if (!projects) return projects.take_error();
    auto folders = summary->int64(2);
    if (!folders) return folders.take_error();
    auto requests = summary->int64(3);
    if (!requests) return requests.take_error();
    // Read while the summary statement is still mid-result, once per workspace row.
    auto stored = read_meta(conn, globals_key(*id));
    if (!stored) return stored.take_error();
    int64_t globals = 0;
    if (*stored) {
      auto parsed = parse_json(**stored);
      // Globals that fail to parse or are not an array count as 0 instead of failing the summary.
      if (parsed && parsed->is_array()) globals = static_cast<int64_t>(parsed->size());
    }
    out.push_back({{"id", std::move(*id)},
                   {"projects", *projects},
                   {"folders", *folders},
                   {"requests", *requests},
                   {"globals", globals}});
  }
  return out;
}

}  // namespace mv::db

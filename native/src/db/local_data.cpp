/*
 * Resolves the optional workspace id that commands carry, then runs tree loads and saves and reads
 * and writes the per-workspace meta documents against the result. Three rules apply: loads and
 * document reads fall back to the first workspace when the id names none; tree saves fall back
 * only when no id is given; document saves do the same with their own error text. Tree saves run
 * save_projects or save_changes together with touch_workspace in one transaction. Documents live
 * in meta rows keyed by session_key or globals_key.
 */
#include "db/local_data.h"

#include "db/changes.h"
#include "db/export.h"
#include "db/meta.h"
#include "db/projects.h"
#include "db/workspaces.h"
#include "util/json_read.h"
#include "util/json_write.h"
#include "util/text.h"
#include "util/timing.h"

namespace mv::db {
namespace {

using OptionalId = Result<std::optional<std::string>>;

// An empty string counts as no id, so "" and an absent id resolve alike.
bool given(const std::optional<std::string>& id) { return id && !id->empty(); }

}  // namespace

OptionalId first_workspace_id(Connection& conn) {
  auto stmt = conn.prepare("SELECT id FROM workspace ORDER BY sort_index ASC, name COLLATE NOCASE ASC LIMIT 1");
  if (!stmt) return stmt.take_error();
  auto row = stmt->step();
  if (!row) return row.take_error();
  // An empty workspace table yields no id rather than an error.
  if (!*row) return std::optional<std::string>();
  auto id = stmt->text(0);
  if (!id) return id.take_error();
  return std::optional<std::string>(std::move(*id));
}

OptionalId resolve_workspace_id(Connection& conn, std::string_view id) {
  if (id.empty()) return first_workspace_id(conn);
  auto stmt = conn.prepare("SELECT 1 FROM workspace WHERE id = ?");
  if (!stmt) return stmt.take_error();
  MV_TRY(stmt->bind_text(1, id));
  auto row = stmt->step();
  if (!row) return row.take_error();
  // The id is answered exactly as given, so matching uses no trimming or case folding.
  return *row ? std::optional<std::string>(std::string(id)) : std::nullopt;
}

Result<std::string> resolve_session_workspace(Connection& conn, const std::optional<std::string>& id) {
  if (given(id)) {
    auto found = resolve_workspace_id(conn, *id);
    if (!found) return found.take_error();
    // An id that names no workspace falls through to the first workspace instead of failing.
    if (*found) return std::move(**found);
  }
  auto first = first_workspace_id(conn);
  if (!first) return first.take_error();
  if (!*first) return Error{"No workspace"};
  return std::move(**first);
}

Result<std::string> load_workspace_data(Connection& conn, const std::optional<std::string>& id) {
  if (given(id)) {
    auto found = resolve_workspace_id(conn, *id);
    if (!found) return found.take_error();
    if (*found) return load_projects_tree(conn, **found);
  }
  auto first = first_workspace_id(conn);
  if (!first) return first.take_error();
  // With no workspace at all the load is the text [] rather than an error.
  if (!*first) return std::string("[]");
  return load_projects_tree(conn, **first);
}

namespace {

// The workspace a save writes: the given one, which must exist, or the first.
Result<std::string> save_target(Connection& conn, const std::optional<std::string>& id) {
  // Only an absent or empty id falls back; a given id that is not found fails just below.
  auto found = given(id) ? resolve_workspace_id(conn, *id) : first_workspace_id(conn);
  if (!found) return found.take_error();
  if (!*found) return Error{"Invalid workspace or payload"};
  return std::move(**found);
}

}  // namespace

Status save_workspace_data(Connection& conn, const std::optional<std::string>& id,
                           const nlohmann::json::array_t& projects) {
  auto workspace = save_target(conn, id);
  if (!workspace) return workspace.take_error();
  // The target is resolved before the transaction begins; a failing step returns before commit is
  // reached.
  auto tx = Transaction::begin(conn);
  if (!tx) return tx.take_error();
  MV_TRY(save_projects(conn, *workspace, projects));
  MV_TRY(touch_workspace(conn, *workspace));
  return tx->commit();
}

Status save_workspace_changes(Connection& conn, const std::optional<std::string>& id,
                              const nlohmann::json& changes, const std::vector<NodeDigest>* digests) {
  auto workspace = save_target(conn, id);
  if (!workspace) return workspace.take_error();
  auto tx = Transaction::begin(conn);
  if (!tx) return tx.take_error();
  MV_TRY(save_changes(conn, *workspace, changes, digests));
  MV_TRY(touch_workspace(conn, *workspace));
  // Only the commit is timed, and timing_line runs only when the commit succeeded.
  auto committing = std::chrono::steady_clock::now();
  MV_TRY(tx->commit());
  timing_line("save changes", "commit", committing);
  return success();
}

Result<nlohmann::json> get_document(Connection& conn, Document kind, const std::optional<std::string>& id) {
  auto workspace = resolve_session_workspace(conn, id);
  if (!workspace) return workspace.take_error();
  // The key is the prefix plus the workspace id: workspace w1 gives session:w1 or globals:w1.
  std::string key = kind == Document::Session ? session_key(*workspace) : globals_key(*workspace);
  // A session is read whatever its bytes hold: one that is not text (invalid UTF-8, say) is
  // as damaged as one that is not JSON, and the page's next write replaces it just the same.
  auto stored = kind == Document::Session ? read_meta_bytes(conn, key) : read_meta(conn, key);
  if (!stored) return stored.take_error();
  // Missing or blank stored text skips parsing and yields the empty default below.
  if (*stored && !text::is_blank(**stored)) {
    auto parsed = parse_json(**stored);
    // A stored globals value of {} parses but is not an array, so it reads as []; a stored session
    // value of [] is not an object, so it reads as damaged.
    if (parsed && (kind == Document::Session ? parsed->is_object() : parsed->is_array())) return std::move(*parsed);
    // The page's next write replaces a session it cannot read: it says so first.
    if (kind == Document::Session) return nlohmann::json{{"damaged", true}};
  }
  return kind == Document::Session ? nlohmann::json::object() : nlohmann::json::array();
}

Status save_document(Connection& conn, Document kind, const std::optional<std::string>& id,
                     const nlohmann::json& document) {
  std::string workspace;
  if (given(id)) {
    auto found = resolve_workspace_id(conn, *id);
    if (!found) return found.take_error();
    if (!*found) return Error{"Workspace not found"};
    workspace = std::move(**found);
  } else {
    // With no id, the first workspace; an empty table fails with "No workspace".
    auto first = resolve_session_workspace(conn, std::nullopt);
    if (!first) return first.take_error();
    workspace = std::move(*first);
  }
  // The document is written compactly whatever its shape; get_document rejects the wrong kind when
  // it reads it back.
  std::string text = write_json(document);
  if (kind == Document::Session) return upsert_meta(conn, session_key(workspace), text);
  // The meta write and the touch are two separate steps, so a failing touch still leaves the new
  // globals stored.
  MV_TRY(upsert_meta(conn, globals_key(workspace), text));
  return touch_workspace(conn, workspace);
}

}  // namespace mv::db

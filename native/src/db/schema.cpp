/*
 * Brings a database file to the current layout in a fixed order: the meta and workspace tables,
 * the project tree and history tables, any column an older file lacks, the indexes, history moved
 * out of meta, and last the stored schema version. Each create uses IF NOT EXISTS and each added
 * column is first looked up among the table's current columns, so running it again on the same
 * file adds nothing. The first failing step ends the sequence and its Error is returned.
 */
#include "db/schema.h"

#include <charconv>
#include <string>
#include <string_view>

#include "db/history.h"
#include "db/introspect.h"
#include "db/meta.h"

namespace mv::db {
namespace {

// Key/value text pairs; the schema version is kept here under "schema_version".
constexpr const char* kCreateMeta =
    "CREATE TABLE IF NOT EXISTS meta (\n"
    "  key TEXT PRIMARY KEY,\n"
    "  value TEXT NOT NULL\n"
    ")";

// The last three columns also appear in kAddedColumns with the same types and defaults, so a new
// file and an upgraded older file end with the same layout.
constexpr const char* kCreateWorkspace =
    "CREATE TABLE IF NOT EXISTS workspace (\n"
    "  id TEXT PRIMARY KEY,\n"
    "  name TEXT NOT NULL,\n"
    "  sort_index INTEGER NOT NULL DEFAULT 0,\n"
    "  description TEXT NOT NULL DEFAULT '',\n"
    "  created_at INTEGER NOT NULL DEFAULT 0,\n"
    "  updated_at INTEGER NOT NULL DEFAULT 0\n"
    ")";

// The tables only: an index over a column that an older file lacks can be made only
// after that column has been added below.
constexpr const char* kCreateTreeTables =
    "CREATE TABLE IF NOT EXISTS kl_project (\n"
    "  id TEXT PRIMARY KEY,\n"
    "  workspace_id TEXT NOT NULL REFERENCES workspace(id) ON DELETE CASCADE,\n"
    "  name TEXT NOT NULL DEFAULT '',\n"
    "  base_url_legacy TEXT,\n"
    "  extras_json TEXT NOT NULL DEFAULT '{}',\n"
    "  sort_order INTEGER NOT NULL DEFAULT 0\n"
    ");\n"
    "CREATE TABLE IF NOT EXISTS kl_project_base_url (\n"
    "  id TEXT PRIMARY KEY,\n"
    "  project_id TEXT NOT NULL REFERENCES kl_project(id) ON DELETE CASCADE,\n"
    "  name TEXT NOT NULL DEFAULT '',\n"
    "  url_value TEXT NOT NULL DEFAULT '',\n"
    "  sort_order INTEGER NOT NULL DEFAULT 0\n"
    ");\n"
    "CREATE TABLE IF NOT EXISTS kl_project_token (\n"
    "  id TEXT PRIMARY KEY,\n"
    "  project_id TEXT NOT NULL REFERENCES kl_project(id) ON DELETE CASCADE,\n"
    "  name TEXT NOT NULL DEFAULT '',\n"
    "  auth_type TEXT NOT NULL DEFAULT 'bearer',\n"
    "  username TEXT NOT NULL DEFAULT '',\n"
    "  token_value TEXT NOT NULL DEFAULT '',\n"
    "  extras_json TEXT NOT NULL DEFAULT '{}',\n"
    "  sort_order INTEGER NOT NULL DEFAULT 0\n"
    ");\n"
    "CREATE TABLE IF NOT EXISTS kl_node (\n"
    "  id TEXT PRIMARY KEY,\n"
    "  project_id TEXT NOT NULL REFERENCES kl_project(id) ON DELETE CASCADE,\n"
    "  parent_id TEXT REFERENCES kl_node(id) ON DELETE CASCADE,\n"
    "  kind TEXT NOT NULL CHECK (kind IN ('FOLDER', 'REQUEST')),\n"
    "  name TEXT NOT NULL DEFAULT '',\n"
    "  sort_order INTEGER NOT NULL DEFAULT 0\n"
    ");\n"
    "CREATE TABLE IF NOT EXISTS kl_request (\n"
    "  node_id TEXT PRIMARY KEY REFERENCES kl_node(id) ON DELETE CASCADE,\n"
    "  method TEXT NOT NULL DEFAULT 'GET',\n"
    "  endpoint TEXT NOT NULL DEFAULT '',\n"
    "  body TEXT NOT NULL DEFAULT '',\n"
    "  body_type TEXT NOT NULL DEFAULT 'json',\n"
    "  headers_json TEXT NOT NULL DEFAULT '[]',\n"
    "  form_data_json TEXT NOT NULL DEFAULT '[]',\n"
    "  params_json TEXT NOT NULL DEFAULT '[]',\n"
    "  extras_json TEXT NOT NULL DEFAULT '{}'\n"
    ");\n"
    "CREATE TABLE IF NOT EXISTS request_history (\n"
    "  id TEXT PRIMARY KEY,\n"
    "  at INTEGER NOT NULL DEFAULT 0,\n"
    "  entry TEXT NOT NULL\n"
    ");";

// Run only after add_missing_columns: ix_kl_project_workspace covers kl_project.sort_order, which
// an older kl_project may lack until the ALTER adds it, and creating the index before that would
// fail with no such column.
constexpr const char* kCreateIndexes =
    "CREATE INDEX IF NOT EXISTS ix_kl_project_workspace ON kl_project(workspace_id, sort_order);\n"
    "CREATE INDEX IF NOT EXISTS ix_kl_base_url_project ON kl_project_base_url(project_id, sort_order);\n"
    "CREATE INDEX IF NOT EXISTS ix_kl_token_project ON kl_project_token(project_id, sort_order);\n"
    "CREATE INDEX IF NOT EXISTS ix_kl_node_project ON kl_node(project_id, sort_order);\n"
    "CREATE INDEX IF NOT EXISTS ix_kl_node_parent ON kl_node(parent_id, sort_order);\n"
    "CREATE INDEX IF NOT EXISTS ix_request_history_at ON request_history(at DESC, id DESC);";

// A column name to look for in the table and the statement that adds it when absent.
struct AddedColumn {
  const char* column;
  const char* statement;
};

struct TableColumns {
  const char* table;
  // A fixed three slots: a table listing fewer leaves the rest with null pointers, as
  // kl_project_token does with two, and add_missing_columns skips those.
  AddedColumn columns[3];
};

// Every added column is NOT NULL with a DEFAULT, which SQLite requires for ADD COLUMN so that
// existing rows receive a value.
constexpr TableColumns kAddedColumns[] = {
    {"workspace",
     {{"description", "ALTER TABLE workspace ADD COLUMN description TEXT NOT NULL DEFAULT ''"},
      {"created_at", "ALTER TABLE workspace ADD COLUMN created_at INTEGER NOT NULL DEFAULT 0"},
      {"updated_at", "ALTER TABLE workspace ADD COLUMN updated_at INTEGER NOT NULL DEFAULT 0"}}},
    {"kl_project",
     {{"sort_order", "ALTER TABLE kl_project ADD COLUMN sort_order INTEGER NOT NULL DEFAULT 0"},
      {"extras_json", "ALTER TABLE kl_project ADD COLUMN extras_json TEXT NOT NULL DEFAULT '{}'"}}},
    {"kl_project_token",
     {{"extras_json", "ALTER TABLE kl_project_token ADD COLUMN extras_json TEXT NOT NULL DEFAULT '{}'"}}},
};

Status add_missing_columns(Connection& conn) {
  for (const auto& table : kAddedColumns) {
    // A table absent from the file is skipped rather than altered, since ALTER on a missing table
    // fails.
    auto exists = table_exists(conn, table.table);
    if (!exists) return exists.take_error();
    if (!*exists) continue;
    auto columns = table_columns(conn, table.table);
    if (!columns) return columns.take_error();
    for (const auto& added : table.columns) {
      // A null column is an unused slot; a column already in the table is skipped, so each ALTER
      // runs at most once per file.
      if (!added.column || columns->count(added.column)) continue;
      MV_TRY(exec_batch(conn.get(), added.statement));
    }
  }
  return success();
}

// A 32-bit signed decimal integer: an optional sign ("+" accepted), digits only.
bool reads_as_version(std::string_view text, int32_t version) {
  // std::from_chars accepts a leading '-' but not '+', so a '+' is stripped here first: "+3" is
  // then parsed as 3.
  bool plus = !text.empty() && text.front() == '+';
  if (plus) text.remove_prefix(1);
  if (text.empty()) return false;
  // After a stripped '+', a '-' must be refused here, since from_chars would parse "+-3" as -3; a
  // space or letter in first place is refused too.
  if (text.front() == '-' ? plus : (text.front() < '0' || text.front() > '9')) return false;
  int32_t value = 0;
  auto res = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be consumed and fit in 32 bits: "3.0" stops at '.', and "99999999999"
  // fails as out of range, so both count as a different version. "03" parses to 3 and counts as
  // current.
  return res.ec == std::errc() && res.ptr == text.data() + text.size() && value == version;
}

}  // namespace

Status write_schema_version(Connection& conn, int32_t version) {
  // An upsert, so the same statement works whether or not the key already exists.
  auto stmt = conn.prepare("INSERT INTO meta(key, value) VALUES(?, ?) ON CONFLICT(key) DO UPDATE SET value = excluded.value");
  if (!stmt) return stmt.take_error();
  // Held in a local because bind_text binds without copying; the text must outlive run().
  std::string text = std::to_string(version);
  MV_TRY(stmt->bind_text(1, "schema_version"));
  MV_TRY(stmt->bind_text(2, text));
  return stmt->run();
}

Status ensure_schema(Connection& conn) {
  MV_TRY(exec_batch(conn.get(), kCreateMeta));
  MV_TRY(exec_batch(conn.get(), kCreateWorkspace));
  MV_TRY(exec_batch(conn.get(), kCreateTreeTables));
  MV_TRY(add_missing_columns(conn));
  MV_TRY(exec_batch(conn.get(), kCreateIndexes));
  // Runs after the tables exist, since request_history is created in kCreateTreeTables.
  MV_TRY(migrate_history_from_meta(conn));

  auto stored = read_meta(conn, "schema_version");
  if (!stored) return stored.take_error();
  // The version is written only when no value is stored or the stored text does not read as
  // DB_SCHEMA_VERSION.
  if (*stored && reads_as_version(**stored, DB_SCHEMA_VERSION)) return success();
  return write_schema_version(conn, DB_SCHEMA_VERSION);
}

}  // namespace mv::db

#include "db/meta.h"

namespace mv::db {

Status upsert_meta(Connection& conn, std::string_view key, std::string_view value) {
  auto stmt = conn.prepare(
      "INSERT INTO meta(key, value) VALUES(?, ?)\n"
      "         ON CONFLICT(key) DO UPDATE SET value = excluded.value");
  if (!stmt) return stmt.take_error();
  if (sqlite3_bind_parameter_count(stmt->get()) != 2) return Error{"meta upsert must take two parameters"};
  MV_TRY(stmt->bind_text(1, key));
  MV_TRY(stmt->bind_text(2, value));
  return stmt->run();
}

Result<std::optional<std::string>> read_meta(Connection& conn, std::string_view key) {
  auto stmt = conn.prepare("SELECT value FROM meta WHERE key = ?");
  if (!stmt) return stmt.take_error();
  MV_TRY(stmt->bind_text(1, key));
  auto row = stmt->step();
  if (!row) return row.take_error();
  if (!*row) return std::optional<std::string>();
  auto value = stmt->text(0);
  if (!value) return value.take_error();
  return std::optional<std::string>(std::move(*value));
}

}  // namespace mv::db

#include "db/introspect.h"

namespace mv::db {

Result<bool> table_exists(Connection& conn, std::string_view table) {
  auto stmt = conn.prepare("SELECT 1 FROM sqlite_master WHERE type='table' AND name = ?");
  if (!stmt) return stmt.take_error();
  MV_TRY(stmt->bind_text(1, table));
  // step yields true when a row matched, and that is the answer itself.
  return stmt->step();
}

Result<std::set<std::string>> table_columns(Connection& conn, std::string_view table) {
  auto exists = table_exists(conn, table);
  if (!exists) return exists.take_error();
  std::set<std::string> columns;
  if (!*exists) return columns;
  auto stmt = conn.prepare("PRAGMA table_info(" + std::string(table) + ")");
  if (!stmt) return stmt.take_error();
  for (;;) {
    auto row = stmt->step();
    if (!row) return row.take_error();
    if (!*row) break;
    // Column 1 of table_info holds the column name.
    auto name = stmt->text(1);
    if (!name) return name.take_error();
    columns.insert(std::move(*name));
  }
  return columns;
}

}  // namespace mv::db

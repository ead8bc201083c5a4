/*
 * Reads and writes the key-value meta table, one value per key. Writes bind both key and value as
 * text. Both readers share select_meta, which finds the row and hands the positioned statement to
 * a reader: one takes the value through Statement::text, the other copies the raw bytes whatever
 * their storage class.
 */
#include "db/meta.h"

namespace mv::db {

Status upsert_meta(Connection& conn, std::string_view key, std::string_view value) {
  auto stmt = conn.prepare(
      "INSERT INTO meta(key, value) VALUES(?, ?)\n"
      "         ON CONFLICT(key) DO UPDATE SET value = excluded.value");
  if (!stmt) return stmt.take_error();
  // The statement must have exactly two placeholders, so the key and the value bind to the columns
  // they name.
  if (sqlite3_bind_parameter_count(stmt->get()) != 2) return Error{"meta upsert must take two parameters"};
  MV_TRY(stmt->bind_text(1, key));
  MV_TRY(stmt->bind_text(2, value));
  return stmt->run();
}

namespace {

// Answers "SELECT value FROM meta WHERE key = ?" through `read`, or none when no row has it.
template <class Read>
Result<std::optional<std::string>> select_meta(Connection& conn, std::string_view key, Read&& read) {
  auto stmt = conn.prepare("SELECT value FROM meta WHERE key = ?");
  if (!stmt) return stmt.take_error();
  MV_TRY(stmt->bind_text(1, key));
  auto row = stmt->step();
  if (!row) return row.take_error();
  // No row gives none; a row whose value is NULL still reaches the reader, which decides.
  if (!*row) return std::optional<std::string>();
  return read(*stmt);
}

}  // namespace

Result<std::optional<std::string>> read_meta(Connection& conn, std::string_view key) {
  return select_meta(conn, key, [](const Statement& s) -> Result<std::optional<std::string>> {
    // Errors from Statement::text pass straight through to the caller.
    auto value = s.text(0);
    if (!value) return value.take_error();
    return std::optional<std::string>(std::move(*value));
  });
}

Result<std::optional<std::string>> read_meta_bytes(Connection& conn, std::string_view key) {
  return select_meta(conn, key, [](const Statement& s) -> Result<std::optional<std::string>> {
    // A NULL value reads as none, the same answer as a missing row.
    if (sqlite3_column_type(s.get(), 0) == SQLITE_NULL) return std::optional<std::string>();
    const void* data = sqlite3_column_blob(s.get(), 0);
    // sqlite3_column_blob gives null for a zero-length value, so the empty-literal fallback keeps
    // the copy valid; the size is read after the blob call, so it counts the bytes of that form.
    size_t size = static_cast<size_t>(sqlite3_column_bytes(s.get(), 0));
    return std::optional<std::string>(std::string(data ? static_cast<const char*>(data) : "", size));
  });
}

}  // namespace mv::db

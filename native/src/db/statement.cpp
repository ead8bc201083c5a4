/*
 * Wraps the SQLite C API in Result-returning calls for preparing, binding, stepping and reading
 * columns, turning each non-OK code into an Error carrying the connection's message. Column reads
 * refuse a wrong storage class or text that is not valid UTF-8 instead of converting it.
 */
#include "db/statement.h"

#include <cstdint>
#include <cstring>

#include "util/text.h"

namespace mv::db {
namespace {

const char* storage_class_name(int type) {
  switch (type) {
    case SQLITE_INTEGER: return "Integer";
    case SQLITE_FLOAT: return "Real";
    case SQLITE_TEXT: return "Text";
    case SQLITE_BLOB: return "Blob";
    default: return "Null";
  }
}

// Plain ASCII, most of what is stored, is passed over eight bytes at a time; the rest
// is checked from the first byte that is not ASCII, which starts a character.
bool is_valid_utf8(std::string_view s) {
  size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    uint64_t word;
    std::memcpy(&word, s.data() + i, 8);
    // A set high bit in any byte ends the fast pass, leaving i at the start of that block.
    // Example: 20 ASCII bytes then "é" passes blocks 0–7 and 8–15 and breaks at i = 16; bytes 16
    // onward, and any tail shorter than eight bytes, go to the full check.
    if (word & 0x8080808080808080ULL) break;
  }
  return text::is_valid_utf8(s.substr(i));
}

}  // namespace

// A null connection has no message of its own, so a fixed text is used.
Error last_error(sqlite3* db) { return Error{db ? sqlite3_errmsg(db) : "no database connection"}; }

Status exec_batch(sqlite3* db, const char* sql) {
  char* message = nullptr;
  int rc = sqlite3_exec(db, sql, nullptr, nullptr, &message);
  if (rc == SQLITE_OK) return success();
  // The message is allocated by sqlite3_exec; it is copied into the Error's string before being
  // freed.
  Error err{message ? message : sqlite3_errstr(rc)};
  sqlite3_free(message);
  return err;
}

Result<Statement> Statement::prepare(sqlite3* db, std::string_view sql) {
  sqlite3_stmt* handle = nullptr;
  // The length is passed so the SQL need not end in NUL; with a null tail pointer only the first
  // statement in `sql` is compiled.
  int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &handle, nullptr);
  // Built before rc is checked so that any handle is finalized by the destructor on the error
  // returns. Text holding only whitespace or comments compiles to a null handle with SQLITE_OK,
  // hence "empty statement".
  Statement stmt(db, handle);
  if (rc != SQLITE_OK) return last_error(db);
  if (!handle) return Error{"empty statement"};
  return stmt;
}

Status Statement::bind_result(int rc) {
  if (rc == SQLITE_OK) return success();
  return last_error(db_);
}

Status Statement::bind_text(int index, std::string_view value) {
  // SQLITE_STATIC: the caller keeps the text alive until the statement has run. A
  // null pointer would bind NULL, so an empty view binds a static "".
  const char* data = value.data() ? value.data() : "";
  return bind_result(sqlite3_bind_text64(handle_, index, data, value.size(), SQLITE_STATIC, SQLITE_UTF8));
}

Status Statement::bind_int64(int index, int64_t value) {
  return bind_result(sqlite3_bind_int64(handle_, index, value));
}

Status Statement::bind_null(int index) { return bind_result(sqlite3_bind_null(handle_, index)); }

Result<bool> Statement::step() {
  int rc = sqlite3_step(handle_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  return last_error(db_);
}

Status Statement::run() {
  auto r = step();
  // Rewound even when the step failed, so the statement can be run again; bindings stay.
  sqlite3_reset(handle_);
  if (!r) return r.take_error();
  // A row here means a query was run as a command; the statement is already rewound.
  if (*r) return Error{"statement answered a row where none was expected"};
  return success();
}

void Statement::reset() {
  sqlite3_reset(handle_);
  // Cleared bindings read as NULL on the next step.
  sqlite3_clear_bindings(handle_);
}

Error Statement::column_error(int col, const char* expected) const {
  const char* name = sqlite3_column_name(handle_, col);
  std::string msg = "Invalid column type ";
  msg += storage_class_name(sqlite3_column_type(handle_, col));
  // Example: "Invalid column type Null at index: 2, name: x (expected Integer)".
  msg += " at index: " + std::to_string(col) + ", name: " + (name ? name : "?");
  msg += " (expected ";
  msg += expected;
  msg += ')';
  return Error{std::move(msg)};
}

Result<std::string_view> Statement::text_view(int col) const {
  // No conversion: an INTEGER or NULL in the column is an error here, not text.
  if (sqlite3_column_type(handle_, col) != SQLITE_TEXT) return column_error(col, "Text");
  auto* data = reinterpret_cast<const char*>(sqlite3_column_text(handle_, col));
  // Text is fetched before the byte count so the count is that of the UTF-8 form; a null pointer
  // for empty text becomes "".
  std::string_view value(data ? data : "", static_cast<size_t>(sqlite3_column_bytes(handle_, col)));
  if (!is_valid_utf8(value)) {
    const char* name = sqlite3_column_name(handle_, col);
    return Error{"Invalid UTF-8 text at index: " + std::to_string(col) + ", name: " + (name ? name : "?")};
  }
  return value;
}

Result<std::optional<std::string_view>> Statement::nullable_text_view(int col) const {
  // NULL is checked first because text_view would refuse it as storage class Null.
  if (sqlite3_column_type(handle_, col) == SQLITE_NULL) return std::optional<std::string_view>();
  auto r = text_view(col);
  if (!r) return r.take_error();
  return std::optional<std::string_view>(*r);
}

Result<std::string> Statement::text(int col) const {
  auto r = text_view(col);
  if (!r) return r.take_error();
  return std::string(*r);
}

Result<std::optional<std::string>> Statement::nullable_text(int col) const {
  auto r = nullable_text_view(col);
  if (!r) return r.take_error();
  if (!*r) return std::optional<std::string>();
  return std::optional<std::string>(std::string(**r));
}

Result<int64_t> Statement::int64(int col) const {
  if (sqlite3_column_type(handle_, col) != SQLITE_INTEGER) return column_error(col, "Integer");
  // Only INTEGER is accepted; a REAL or text number is refused, not converted.
  return static_cast<int64_t>(sqlite3_column_int64(handle_, col));
}

}  // namespace mv::db

#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "db/result.h"

namespace mv::db {

// Owns one prepared statement. Parameters are 1-based, columns 0-based. Texts are
// bound with their length, so embedded NULs survive; the bound text must outlive the
// next step().
class Statement {
 public:
  Statement() = default;
  Statement(sqlite3* db, sqlite3_stmt* handle) : db_(db), handle_(handle) {}
  ~Statement() { sqlite3_finalize(handle_); }
  Statement(Statement&& o) noexcept : db_(o.db_), handle_(std::exchange(o.handle_, nullptr)) {}
  Statement& operator=(Statement&& o) noexcept {
    if (this != &o) {
      sqlite3_finalize(handle_);
      db_ = o.db_;
      handle_ = std::exchange(o.handle_, nullptr);
    }
    return *this;
  }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  static Result<Statement> prepare(sqlite3* db, std::string_view sql);

  Status bind_text(int index, std::string_view value);
  Status bind_int64(int index, int64_t value);
  Status bind_null(int index);

  // True when a row is ready, false when the statement is done.
  Result<bool> step();
  // Steps to the end and rewinds (bindings kept, so a row can be run again with one
  // parameter changed); a statement that answers a row is an error.
  Status run();
  // Ready for the next use: reset, bindings cleared.
  void reset();

  // Column readers check the storage class: a text column must hold well-formed
  // UTF-8 text, an integer column an integer. A nullable reader also takes NULL.
  Result<std::string> text(int col) const;
  Result<std::optional<std::string>> nullable_text(int col) const;
  // The same without a copy: valid until the next step, reset or finalize.
  Result<std::string_view> text_view(int col) const;
  Result<std::optional<std::string_view>> nullable_text_view(int col) const;
  Result<int64_t> int64(int col) const;

  sqlite3_stmt* get() const { return handle_; }

 private:
  Error column_error(int col, const char* expected) const;
  Status bind_result(int rc);

  sqlite3* db_ = nullptr;
  sqlite3_stmt* handle_ = nullptr;
};

// The current error message of a connection.
Error last_error(sqlite3* db);

// Runs a batch of statements with no parameters; rows they answer are discarded.
Status exec_batch(sqlite3* db, const char* sql);

}  // namespace mv::db

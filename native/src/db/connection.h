#pragma once

#include <sqlite3.h>

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "db/result.h"
#include "db/statement.h"

namespace mv::db {

// A statement borrowed from a connection's cache; made ready for the next borrower
// (reset, bindings cleared) when it goes out of scope.
class CachedStatement {
 public:
  explicit CachedStatement(Statement* stmt) : stmt_(stmt) {}
  ~CachedStatement() {
    if (stmt_) stmt_->reset();
  }
  CachedStatement(CachedStatement&& o) noexcept : stmt_(std::exchange(o.stmt_, nullptr)) {}
  CachedStatement(const CachedStatement&) = delete;
  CachedStatement& operator=(const CachedStatement&) = delete;
  CachedStatement& operator=(CachedStatement&&) = delete;

  Statement& operator*() const { return *stmt_; }
  Statement* operator->() const { return stmt_; }

 private:
  Statement* stmt_;
};

// Owns one SQLite connection and its cache of prepared statements. Not thread-safe:
// the program reaches it only under AppState's mutex.
class Connection {
 public:
  Connection() = default;
  explicit Connection(sqlite3* handle) : handle_(handle) {}
  ~Connection() { close(); }
  Connection(Connection&& other) noexcept
      : handle_(std::exchange(other.handle_, nullptr)),
        cache_(std::move(other.cache_)),
        log_pages_(std::move(other.log_pages_)) {}
  Connection& operator=(Connection&& other) noexcept {
    if (this != &other) {
      close();
      handle_ = std::exchange(other.handle_, nullptr);
      cache_ = std::move(other.cache_);
      log_pages_ = std::move(other.log_pages_);
    }
    return *this;
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  sqlite3* get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }

  // A prepared statement for `sql`, kept for the connection's life. Meant for the
  // fixed statement texts (literals): found by the text's address, then checked
  // against the text itself.
  Result<CachedStatement> cached(std::string_view sql);

  // Prepared for this call only.
  Result<Statement> prepare(std::string_view sql) const { return Statement::prepare(handle_, sql); }

  // From now on a COMMIT leaves the write-ahead log's checkpoint, which SQLite would run
  // inside it once the log reaches kCheckpointPages, to checkpoint_if_due: copying a large
  // transaction's pages into the database file and syncing both files is most of its
  // commit, and the caller's answer need not wait for it.
  void defer_checkpoints();
  // The checkpoint SQLite's own would have run at the last commit, if that commit left the
  // log at kCheckpointPages or more. Passive, as SQLite's: it waits for no reader, and a
  // failure leaves the pages in the log for the next one. True when it ran.
  bool checkpoint_if_due();
  static constexpr int kCheckpointPages = 1000;  // SQLite's default

 private:
  void close() {
    cache_.clear();  // statements go before their connection
    sqlite3_close_v2(handle_);
    handle_ = nullptr;
  }

  sqlite3* handle_ = nullptr;
  struct Entry {
    std::string sql;
    std::unique_ptr<Statement> stmt;
  };
  std::unordered_map<const char*, Entry> cache_;
  std::unique_ptr<int> log_pages_;  // after the last commit, while checkpoints are deferred
};

// "BEGIN IMMEDIATE" ... "COMMIT"; a transaction still open when the owner goes (an
// error return, an exception) is rolled back, and that ROLLBACK's own error ignored.
class Transaction {
 public:
  static Result<Transaction> begin(Connection& conn);
  // Takes the write lock only at its first write: for work that usually only reads.
  static Result<Transaction> begin_deferred(Connection& conn);
  ~Transaction();
  Transaction(Transaction&& o) noexcept : db_(std::exchange(o.db_, nullptr)) {}
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  Transaction& operator=(Transaction&&) = delete;

  // On failure the transaction is rolled back when SQLite left it open.
  Status commit();

 private:
  explicit Transaction(sqlite3* db) : db_(db) {}
  void rollback_if_open();

  sqlite3* db_;
};

}  // namespace mv::db

#include "db/connection.h"

namespace mv::db {

Result<CachedStatement> Connection::cached(std::string_view sql) {
  Entry& entry = cache_[sql.data()];
  if (!entry.stmt || entry.sql != sql) {
    auto prepared = Statement::prepare(handle_, sql);
    if (!prepared) {
      cache_.erase(sql.data());
      return prepared.take_error();
    }
    entry.sql = std::string(sql);
    entry.stmt = std::make_unique<Statement>(std::move(*prepared));
  }
  return CachedStatement(entry.stmt.get());
}

void Connection::defer_checkpoints() {
  log_pages_ = std::make_unique<int>(0);
  sqlite3_wal_hook(
      handle_,
      [](void* pages, sqlite3*, const char*, int now) {
        *static_cast<int*>(pages) = now;
        return SQLITE_OK;
      },
      log_pages_.get());
}

bool Connection::checkpoint_if_due() {
  if (!log_pages_ || *log_pages_ < kCheckpointPages) return false;
  *log_pages_ = 0;
  (void)sqlite3_wal_checkpoint_v2(handle_, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
  return true;
}

Result<Transaction> Transaction::begin(Connection& conn) {
  // The write lock is taken here, where a second writer waits out the busy timeout. A
  // deferred transaction that reads first and then writes cannot wait: SQLite fails its
  // upgrade at once with "database is locked".
  MV_TRY(exec_batch(conn.get(), "BEGIN IMMEDIATE"));
  return Transaction(conn.get());
}

Result<Transaction> Transaction::begin_deferred(Connection& conn) {
  MV_TRY(exec_batch(conn.get(), "BEGIN DEFERRED"));
  return Transaction(conn.get());
}

Transaction::~Transaction() { rollback_if_open(); }

void Transaction::rollback_if_open() {
  if (db_ && !sqlite3_get_autocommit(db_)) (void)exec_batch(db_, "ROLLBACK");
  db_ = nullptr;
}

Status Transaction::commit() {
  auto status = exec_batch(db_, "COMMIT");
  rollback_if_open();
  return status;
}

}  // namespace mv::db

/*
 * Test support for the database suites. TestDb opens a real database file in its own temporary
 * folder through open_database, and reopen opens it again so the start-up work reruns. exec, rows
 * and scalar run SQL straight on the sqlite3 handle: exec throws when a statement fails, rows when
 * one will not prepare, and scalar when the result is not a single value. read_fixture loads a
 * fixture file byte for byte.
 */
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "db/connection.h"
#include "db/database.h"
#include "support/harness.h"

namespace mv::test {

// A database opened the way start-up opens it, in a folder of its own.
struct TestDb {
  TempDir dir;
  // path is built from dir, so dir must stay declared first, because members are initialised in
  // declaration order.
  std::filesystem::path path = dir.path() / "db.sqlite";
  std::ostringstream log;
  db::Connection conn;

  TestDb() { reopen(); }
  void reopen() {
    // The previous connection is dropped before the same file is opened again.
    conn = db::Connection();
    // The log is emptied so it holds only what this open wrote.
    log.str("");
    auto opened = db::open_database(path, log);
    // open_database answers either an error text or a Connection.
    if (auto* err = std::get_if<std::string>(&opened)) throw std::runtime_error("open_database: " + *err);
    conn = std::move(std::get<db::Connection>(opened));
  }
};

inline void exec(sqlite3* db, const std::string& sql) {
  char* err = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
    std::string msg = err ? err : "?";
    // The message is copied first, then freed with sqlite3_free.
    sqlite3_free(err);
    throw std::runtime_error("exec failed: " + msg + " in " + sql);
  }
}
inline void exec(db::Connection& conn, const std::string& sql) { exec(conn.get(), sql); }

// Every row of a query as a JSON array of arrays (NULL as null, blobs as "<blob>").
inline nlohmann::json rows(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
    throw std::runtime_error(std::string("prepare failed: ") + sqlite3_errmsg(db));
  }
  nlohmann::json out = nlohmann::json::array();
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    nlohmann::json row = nlohmann::json::array();
    for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
      switch (sqlite3_column_type(stmt, i)) {
        case SQLITE_INTEGER: row.push_back(sqlite3_column_int64(stmt, i)); break;
        case SQLITE_FLOAT: row.push_back(sqlite3_column_double(stmt, i)); break;
        case SQLITE_NULL: row.push_back(nullptr); break;
        case SQLITE_BLOB: row.push_back("<blob>"); break;
        default:
          // The length comes from sqlite3_column_bytes, so text with embedded NUL bytes is kept
          // whole, which the NUL checks in the suites rely on.
          row.push_back(std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, i)),
                                    static_cast<size_t>(sqlite3_column_bytes(stmt, i))));
      }
    }
    out.push_back(std::move(row));
  }
  sqlite3_finalize(stmt);
  return out;
}
inline nlohmann::json rows(db::Connection& conn, const std::string& sql) { return rows(conn.get(), sql); }

// The single value of a one-row, one-column query.
inline nlohmann::json scalar(db::Connection& conn, const std::string& sql) {
  auto r = rows(conn, sql);
  // Any other shape throws, so a query matching no row fails the test loudly.
  if (r.size() != 1 || r[0].size() != 1) throw std::runtime_error("not one value: " + sql);
  return r[0][0];
}

inline std::string read_fixture(const std::string& name) {
  // Binary mode keeps the bytes exact, line endings included, for tests that compare whole texts.
  std::ifstream in(std::string(MV_TEST_FIXTURES_DIR) + "/" + name, std::ios::binary);
  if (!in) throw std::runtime_error("missing fixture " + name);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace mv::test

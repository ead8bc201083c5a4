/*
 * Exercises db::open_database, mostly through the TestDb helper, by checking the SQLite file it
 * leaves behind and the seed lines it writes to the log stream. A fresh file gets WAL mode, the
 * schema at version 3, one seeded default workspace and owner-only permissions. Failures come back
 * as the string side of the returned variant. The tests show that the schema step and the seed
 * step commit separately: a failed schema step leaves an existing file untouched, while a failed
 * seed keeps the new schema and is retried on the next open.
 */
#include <sys/stat.h>

#include <chrono>

#include "db/test_db.h"

namespace mv::test {
namespace {

using nlohmann::json;

// Keeps only the permission bits, so a regular file with st_mode 0100600 gives 0600; a file that
// cannot be stat'ed gives 0, which fails any 0600 check.
unsigned mode_of(const std::filesystem::path& p) {
  struct stat st{};
  if (::stat(p.c_str(), &st) != 0) return 0;
  return st.st_mode & 0777;
}

TEST(OpenDatabase, NewFileGetsSchemaSeedWalAndPrivateFiles) {
  TestDb t;
  std::string empty_line = "[Mirevox][db] seed: workspace table empty \u2014 creating default workspace\n";
  // The em dash takes three bytes in UTF-8, so this 71-character line is 73 bytes; the check pins
  // the log to UTF-8 output.
  EXPECT_EQ(empty_line.size(), 73u);
  EXPECT_EQ(t.log.str(), empty_line + "[Mirevox][db] seed: committed default workspace ws-default\n");

  EXPECT_EQ(scalar(t.conn, "PRAGMA journal_mode"), "wal");
  EXPECT_EQ(scalar(t.conn, "PRAGMA foreign_keys"), 1);
  EXPECT_EQ(scalar(t.conn, "PRAGMA synchronous"), 1);  // NORMAL
  EXPECT_EQ(scalar(t.conn, "PRAGMA temp_store"), 2);   // MEMORY
  // Eight tables in name order; SQLite's own autoindexes are not type 'table' and do not appear.
  EXPECT_EQ(rows(t.conn, "SELECT name FROM sqlite_master WHERE type='table' ORDER BY name"),
            json::parse(R"([["kl_node"],["kl_project"],["kl_project_base_url"],["kl_project_token"],["kl_request"],
                            ["meta"],["request_history"],["workspace"]])"));
  // The LIKE 'ix_%' filter keeps only the six named indexes and drops the sqlite_autoindex_*
  // entries made for primary keys.
  EXPECT_EQ(rows(t.conn, "SELECT name FROM sqlite_master WHERE type='index' AND name LIKE 'ix_%' ORDER BY name"),
            json::parse(R"([["ix_kl_base_url_project"],["ix_kl_node_parent"],["ix_kl_node_project"],
                            ["ix_kl_project_workspace"],["ix_kl_token_project"],["ix_request_history_at"]])"));
  EXPECT_EQ(rows(t.conn, "SELECT key, value FROM meta"), json::parse(R"([["schema_version","3"]])"));
  // created_at is compared in SQL rather than read out, so the expected row does not depend on the
  // clock; SQLite reports true comparisons as 1.
  auto ws = rows(t.conn, "SELECT id, name, sort_index, description, created_at = updated_at, created_at > 0 FROM workspace");
  EXPECT_EQ(ws, json::parse(R"([["ws-default","Default",0,"",1,1]])"));

  // The -wal and -shm files exist because of WAL mode, and each of the three must be 0600.
  for (const char* name : {"db.sqlite", "db.sqlite-wal", "db.sqlite-shm"}) {
    EXPECT_EQ(mode_of(t.dir.path() / name), 0600u) << name;
  }
}

TEST(OpenDatabase, ReopeningACurrentDatabaseOnlyReads) {
  TestDb t;
  exec(t.conn, "INSERT INTO workspace(id, name, sort_index) VALUES ('ws-2', 'Two', 1), ('ws-3', 'Three', 2)");
  // Another process holds the write lock for the whole open: a current database needs
  // no write, so a second start does not wait for it (a start that needed the lock
  // would fail with "database is locked").
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(t.path.c_str(), &other), SQLITE_OK);
  exec(other, "BEGIN IMMEDIATE");
  t.reopen();
  // Three rows means ws-default plus the two inserted above, so the seed is skipped and the open
  // finishes without the lock that `other` holds.
  EXPECT_EQ(t.log.str(), "[Mirevox][db] seed: skipped (workspace table already has 3 row(s))\n");
  exec(other, "ROLLBACK");
  sqlite3_close(other);
}

TEST(OpenDatabase, LockedDatabaseThatNeedsAWriteFailsAfterTheBusyTimeout) {
  TestDb t;
  exec(t.conn, "DELETE FROM workspace");  // the next start must seed
  // Replacing t.conn with a default Connection drops the test's own handle, so only `other` holds
  // the database during this open.
  t.conn = db::Connection();
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(t.path.c_str(), &other), SQLITE_OK);
  exec(other, "BEGIN IMMEDIATE");
  auto start = std::chrono::steady_clock::now();
  std::ostringstream log;
  auto opened = db::open_database(t.path, log);
  auto waited = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(std::holds_alternative<std::string>(opened));
  EXPECT_EQ(std::get<std::string>(opened), "database is locked");
  // The open must have waited at least 4.9 seconds before giving up, which puts the busy timeout
  // at about five seconds.
  EXPECT_GE(waited, std::chrono::milliseconds(4900));
  exec(other, "ROLLBACK");
  sqlite3_close(other);
}

TEST(OpenDatabase, ExistingFilesBecomePrivate) {
  TempDir dir;
  auto path = dir.path() / "db.sqlite";
  {
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
    exec(raw, "CREATE TABLE t(x)");
    sqlite3_close(raw);
  }
  ::chmod(path.c_str(), 0644);
  std::ostringstream log;
  auto opened = db::open_database(path, log);
  ASSERT_TRUE(std::holds_alternative<db::Connection>(opened));
  for (const char* name : {"db.sqlite", "db.sqlite-wal", "db.sqlite-shm"}) {
    EXPECT_EQ(mode_of(dir.path() / name), 0600u) << name;
  }
}

TEST(OpenDatabase, UnusablePathsFailWithAText) {
  TempDir dir;
  std::ostringstream log;
  // A lone 0xFF byte is never valid UTF-8, so this path is rejected with a fixed text and nothing
  // is logged.
  auto bad_utf8 = db::open_database(dir.path() / "\xFF" / "db.sqlite", log);
  EXPECT_EQ(std::get<std::string>(bad_utf8), "database path is not valid UTF-8");
  auto missing = db::open_database(dir.path() / "missing" / "db.sqlite", log);
  ASSERT_TRUE(std::holds_alternative<std::string>(missing));
  // The parent directory does not exist, so SQLite cannot create the file; only SQLite's message
  // is required to appear within the returned text.
  EXPECT_NE(std::get<std::string>(missing).find("unable to open database file"), std::string::npos);
  EXPECT_EQ(log.str(), "");
}

TEST(OpenDatabase, FailedSchemaStepLeavesTheFileAsItWas) {
  TempDir dir;
  auto path = dir.path() / "db.sqlite";
  {
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
    // A request_history of some other layout makes the index step fail after the
    // workspace columns were already added in the same transaction.
    exec(raw, "CREATE TABLE workspace (id TEXT PRIMARY KEY, name TEXT NOT NULL, sort_index INTEGER NOT NULL DEFAULT 0);"
              "CREATE TABLE request_history (id TEXT PRIMARY KEY, entry TEXT)");
    sqlite3_close(raw);
  }
  std::ostringstream log;
  auto opened = db::open_database(path, log);
  ASSERT_TRUE(std::holds_alternative<std::string>(opened));
  // The existing request_history has no `at` column, so creating ix_request_history_at fails.
  EXPECT_EQ(std::get<std::string>(opened), "no such column: at");
  EXPECT_EQ(log.str(), "");
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
  // Only the two tables made above and their autoindexes remain: no meta or kl_ tables survive the
  // failed step.
  EXPECT_EQ(rows(raw, "SELECT name FROM sqlite_master ORDER BY name"),
            json::parse(R"([["request_history"],["sqlite_autoindex_request_history_1"],["sqlite_autoindex_workspace_1"],
                            ["workspace"]])"));
  // workspace still has its three columns, so the columns added earlier in the same transaction
  // were rolled back.
  EXPECT_EQ(rows(raw, "SELECT COUNT(*) FROM pragma_table_info('workspace')"), json::parse("[[3]]"));
  sqlite3_close(raw);
}

TEST(OpenDatabase, FailedSeedKeepsTheSchemaAndIsRetriedNextStart) {
  TestDb t;
  // Emptying both workspace and meta makes the next open run the schema step and the seed again;
  // the trigger aborts every insert into workspace.
  exec(t.conn, "DELETE FROM workspace; DELETE FROM meta;"
               "CREATE TRIGGER no_ws BEFORE INSERT ON workspace BEGIN SELECT RAISE(ABORT, 'no workspaces today'); END");
  t.conn = db::Connection();
  std::ostringstream log;
  auto opened = db::open_database(t.path, log);
  ASSERT_TRUE(std::holds_alternative<std::string>(opened));
  EXPECT_EQ(std::get<std::string>(opened), "no workspaces today");
  // Only the "empty" line appears, because the "committed" line is written after a successful
  // seed.
  EXPECT_EQ(log.str(), "[Mirevox][db] seed: workspace table empty \u2014 creating default workspace\n");

  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(t.path.c_str(), &raw), SQLITE_OK);
  EXPECT_EQ(rows(raw, "SELECT (SELECT COUNT(*) FROM workspace), (SELECT value FROM meta WHERE key='schema_version')"),
            json::parse(R"([[0,"3"]])"));  // the schema step committed on its own
  exec(raw, "DROP TRIGGER no_ws");
  sqlite3_close(raw);
  // With the trigger gone, the next open seeds ws-default.
  t.reopen();
  EXPECT_EQ(scalar(t.conn, "SELECT id FROM workspace"), "ws-default");
}

TEST(OpenDatabase, UpgradesAnOlderDatabaseInPlace) {
  TempDir dir;
  auto path = dir.path() / "db.sqlite";
  {
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
    exec(raw, read_fixture("db/schema_v1.sql"));
    sqlite3_close(raw);
  }
  std::ostringstream log;
  auto opened = db::open_database(path, log);
  ASSERT_TRUE(std::holds_alternative<db::Connection>(opened)) << std::get<std::string>(opened);
  auto& conn = std::get<db::Connection>(opened);
  EXPECT_EQ(log.str(), "[Mirevox][db] seed: skipped (workspace table already has 1 row(s))\n");

  // Columns added by the upgrade take their defaults: an empty description and 0 for both
  // timestamps.
  EXPECT_EQ(rows(conn, "SELECT id, name, description, created_at, updated_at FROM workspace"),
            json::parse(R"([["ws-old","Old","",0,0]])"));
  EXPECT_EQ(rows(conn, "SELECT id, sort_order, extras_json FROM kl_project"), json::parse(R"([["pj-old",0,"{}"]])"));
  EXPECT_EQ(rows(conn, "SELECT id, extras_json FROM kl_project_token"), json::parse(R"([["tk-old","{}"]])"));
  // The new `at` column is filled from the entry's own "at" (5 for h1) and is 0 when the entry has
  // none (h2).
  EXPECT_EQ(rows(conn, "SELECT id, at, entry FROM request_history ORDER BY at DESC"),
            json::parse(R"([["h1",5,"{\"at\":5,\"id\":\"h1\",\"url\":\"a\"}"],["h2",0,"{\"id\":\"h2\"}"]])"));
  EXPECT_EQ(rows(conn, "SELECT key, value FROM meta ORDER BY key"), json::parse(R"([["schema_version","3"]])"));
  // The upgraded file ends with the same six indexes and eight tables as a fresh one.
  EXPECT_EQ(scalar(conn, "SELECT COUNT(*) FROM sqlite_master WHERE type='index' AND name LIKE 'ix_%'"), 6);
  EXPECT_EQ(scalar(conn, "SELECT COUNT(*) FROM sqlite_master WHERE type='table'"), 8);
}

}  // namespace
}  // namespace mv::test

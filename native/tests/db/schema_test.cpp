/*
 * Checks the start-up schema work on an existing file. The schema_version row in meta is rewritten
 * to "3" unless its text already reads as three, and a legacy "history" row in meta is moved into
 * request_history and then deleted. Each test writes raw rows and calls reopen so that
 * open_database runs again.
 */
#include "db/schema.h"

#include "db/test_db.h"

namespace mv::test {
namespace {

using nlohmann::json;

// "+3", "03" and "3" are left exactly as stored. Padded, negative, decimal, empty or overflowing
// text is replaced, and a missing row is recreated.
TEST(Schema, VersionIsRewrittenUnlessItReadsAsThree) {
  struct Case {
    const char* stored;
    const char* after;
  } cases[] = {{"+3", "+3"}, {"03", "03"}, {"3", "3"},   {"2", "3"},   {"4", "3"},           {" 3", "3"},
               {"3.0", "3"}, {"-3", "3"}, {"+-3", "3"}, {"", "3"},    {"99999999999", "3"}, {"3 ", "3"}};
  TestDb t;
  for (const auto& c : cases) {
    exec(t.conn, std::string("UPDATE meta SET value = '") + c.stored + "' WHERE key = 'schema_version'");
    t.reopen();
    EXPECT_EQ(scalar(t.conn, "SELECT value FROM meta WHERE key = 'schema_version'"), c.after) << c.stored;
  }
  exec(t.conn, "DELETE FROM meta");
  t.reopen();
  EXPECT_EQ(scalar(t.conn, "SELECT value FROM meta WHERE key = 'schema_version'"), "3");
}

TEST(Schema, RetiredHistoryRowIsMovedOnceAndDeleted) {
  TestDb t;
  // 'kept' already exists, so the migrated entry with the same id must not replace it.
  exec(t.conn, R"(INSERT INTO request_history(id, at, entry) VALUES ('kept', 1, '{"id":"kept","old":true}'))");
  exec(t.conn, R"(INSERT INTO meta(key, value) VALUES ('history',
                    '[{"id":"kept","at":9,"new":true},{"id":"fresh","at":2,"b":1,"a":[1.0]}]'))");
  t.reopen();
  // The fresh entry's text comes back with sorted keys and 1.0 kept as written.
  EXPECT_EQ(rows(t.conn, "SELECT id, at, entry FROM request_history ORDER BY id"),
            json::parse(R"([["fresh",2,"{\"a\":[1.0],\"at\":2,\"b\":1,\"id\":\"fresh\"}"],
                            ["kept",1,"{\"id\":\"kept\",\"old\":true}"]])"));
  EXPECT_EQ(scalar(t.conn, "SELECT COUNT(*) FROM meta WHERE key = 'history'"), 0);

  // Rows that are not a JSON array are deleted without adding any history.
  for (const char* unusable : {R"({"id":"x"})", R"("text")", "not json", "", "[[[["}) {
    exec(t.conn, std::string("INSERT INTO meta(key, value) VALUES ('history', '") + unusable + "')");
    t.reopen();
    EXPECT_EQ(scalar(t.conn, "SELECT COUNT(*) FROM meta WHERE key = 'history'"), 0) << unusable;
    EXPECT_EQ(scalar(t.conn, "SELECT COUNT(*) FROM request_history"), 2) << unusable;
  }
}

TEST(Schema, MigratedHistoryKeepsTheNewest500) {
  TestDb t;
  json history = json::array();
  // at is i / 2, so entries share times in pairs; keeping the newest 500 drops i 0 to 99 and
  // leaves h1100 to h1599.
  for (int i = 0; i < 600; ++i) history.push_back({{"id", "h" + std::to_string(1000 + i)}, {"at", i / 2}});
  exec(t.conn, "INSERT INTO meta(key, value) VALUES ('history', '" + history.dump() + "')");
  t.reopen();
  EXPECT_EQ(rows(t.conn, "SELECT COUNT(*), MIN(id), MAX(id) FROM request_history"),
            json::parse(R"([[500,"h1100","h1599"]])"));
}

}  // namespace
}  // namespace mv::test

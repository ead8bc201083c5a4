/*
 * Tests the request-history store on a TestDb. Entries are kept whole, as sorted JSON text keyed
 * by their string id, with at as a separate integer column. Listing goes newest first, and each
 * upsert prunes the table to 500 rows. Rows whose text is not JSON are skipped, but a wrong
 * storage class or bad UTF-8 fails the listing.
 */
#include "db/history.h"

#include "db/test_db.h"

namespace mv::test {
namespace {

using nlohmann::json;

// Only JSON integers that fit in int64 count. An unsigned value above INT64_MAX, any float (even
// 5.0 or 1e3), a string, null or a missing key gives 0.
TEST(History, AtIsASigned64BitIntegerOrZero) {
  struct Case {
    const char* entry;
    int64_t at;
  } cases[] = {
      {R"({"at":5})", 5},
      {R"({"at":-5})", -5},
      {R"({"at":9223372036854775807})", INT64_MAX},
      {R"({"at":-9223372036854775808})", INT64_MIN},
      {R"({"at":9223372036854775808})", 0},
      {R"({"at":18446744073709551615})", 0},
      {R"({"at":1.5})", 0},
      {R"({"at":5.0})", 0},
      {R"({"at":1e3})", 0},
      {R"({"at":"123"})", 0},
      {R"({"at":null})", 0},
      {R"({})", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(db::history_at(json::parse(c.entry)), c.at) << c.entry;
}

TEST(History, UpsertStoresWholeSortedEntriesByStringId) {
  TestDb t;
  // Each bad entry is rejected before anything is written, as the count of 0 shows.
  for (const char* bad : {R"({"at":1})", R"({"id":7})", R"({"id":null})"}) {
    auto s = db::history_upsert(t.conn, json::parse(bad));
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error(), "History entry has no id");
  }
  EXPECT_EQ(scalar(t.conn, "SELECT COUNT(*) FROM request_history"), 0);

  // An empty string is still a valid id.
  ASSERT_TRUE(db::history_upsert(t.conn, json::parse(R"({"id":"","at":3})")));
  ASSERT_TRUE(db::history_upsert(t.conn, json::parse(R"({"id":"a","z":1,"at":1,"B":{"y":2,"x":1}})")));
  // Upserting "a" again replaces the whole entry: z and B are gone, not merged.
  ASSERT_TRUE(db::history_upsert(t.conn, json::parse(R"({"id":"a","at":7,"second":true})")));
  EXPECT_EQ(rows(t.conn, "SELECT id, at, entry FROM request_history ORDER BY id"),
            json::parse(R"([["",3,"{\"at\":3,\"id\":\"\"}"],["a",7,"{\"at\":7,\"id\":\"a\",\"second\":true}"]])"));
}

TEST(History, ListsNewestFirstAndPrunesTo500) {
  TestDb t;
  for (int i = 1; i <= 500; ++i) {
    ASSERT_TRUE(db::history_upsert(t.conn, {{"id", "e" + std::to_string(i)}, {"at", i}}));
  }
  ASSERT_TRUE(db::history_upsert(t.conn, {{"id", "newest"}, {"at", 1000}}));
  // The 501st row pushed out the lowest at, 1, leaving 500 rows with a minimum of 2.
  EXPECT_EQ(rows(t.conn, "SELECT COUNT(*), MIN(at) FROM request_history"), json::parse("[[500,2]]"));
  ASSERT_TRUE(db::history_upsert(t.conn, {{"id", "ancient"}, {"at", 0}}));  // pruned at once, still a success
  EXPECT_EQ(scalar(t.conn, "SELECT COUNT(*) FROM request_history WHERE id = 'ancient'"), 0);

  // Equal `at`: larger id first; the prune drops the smaller id first.
  ASSERT_TRUE(db::history_upsert(t.conn, {{"id", "y"}, {"at", 2}}));
  // y ties with e2 at 2, so e2, the smaller id, is dropped and y stays, last in the list.
  EXPECT_EQ(scalar(t.conn, "SELECT group_concat(id) FROM request_history WHERE at = 2"), "y");
  auto list = db::history_list(t.conn);
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 500u);
  EXPECT_EQ(list->front(), json::parse(R"({"at":1000,"id":"newest"})"));
  EXPECT_EQ(list->back(), json::parse(R"({"at":2,"id":"y"})"));
}

TEST(History, UnreadableRowsAreSkippedButBadStorageFailsTheListing) {
  TestDb t;
  exec(t.conn, R"(INSERT INTO request_history(id, at, entry) VALUES
                    ('a', 3, '{"id":"a"}'), ('b', 2, 'not json'), ('c', 1, '[1,2]'))");
  auto list = db::history_list(t.conn);
  ASSERT_TRUE(list);
  // 'not json' is skipped, while the array is listed even though it is not an object. Order
  // follows at, descending.
  EXPECT_EQ(json(*list), json::parse(R"([{"id":"a"},[1,2]])"));

  exec(t.conn, "INSERT INTO request_history(id, at, entry) VALUES ('d', 0, x'7b7d')");
  auto blob = db::history_list(t.conn);
  // Unlike unreadable text, a blob in entry fails the whole listing.
  ASSERT_FALSE(blob);
  EXPECT_EQ(blob.error(), "Invalid column type Blob at index: 0, name: entry (expected Text)");

  exec(t.conn, "UPDATE request_history SET entry = CAST(x'22ff22' AS TEXT) WHERE id = 'd'");
  auto bad_utf8 = db::history_list(t.conn);
  ASSERT_FALSE(bad_utf8);
  EXPECT_EQ(bad_utf8.error(), "Invalid UTF-8 text at index: 0, name: entry");
}

TEST(History, DeleteAndClear) {
  TestDb t;
  ASSERT_TRUE(db::history_upsert(t.conn, {{"id", "a"}, {"at", 1}}));
  ASSERT_TRUE(db::history_upsert(t.conn, {{"id", "b"}, {"at", 2}}));
  // Deleting an id that is not stored still succeeds, and so does clearing an already empty table.
  ASSERT_TRUE(db::history_delete(t.conn, "missing"));
  ASSERT_TRUE(db::history_delete(t.conn, "a"));
  EXPECT_EQ(scalar(t.conn, "SELECT group_concat(id) FROM request_history"), "b");
  ASSERT_TRUE(db::history_clear(t.conn));
  ASSERT_TRUE(db::history_clear(t.conn));
  EXPECT_EQ(scalar(t.conn, "SELECT COUNT(*) FROM request_history"), 0);
}

}  // namespace
}  // namespace mv::test

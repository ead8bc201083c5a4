/*
 * Checks workspace records, from normalising names and descriptions through create, get, list,
 * update and delete to creating a workspace with content and summarising each one. Each test
 * starts from a fresh TestDb holding ws-default and inspects the workspace, project and meta
 * tables directly. Failures come back as error values, and several expectations pin the exact
 * error text.
 */
#include "db/workspaces.h"

#include <thread>

#include "db/meta.h"
#include "util/json_write.h"
#include "db/test_db.h"

namespace mv::test {
namespace {

using namespace std::string_literals;
using nlohmann::json;

// Names are trimmed, lose NUL bytes, become "Untitled" when empty and are cut to 128 characters.
// Descriptions are trimmed the same way but may stay empty, and are cut at 2000. Each emoji copy
// is four bytes, so the 512-byte name cut is 128 copies, while the 130-copy description stays
// whole. The \xC2\xA0 pairs around "Team" are trimmed like spaces.
TEST(Workspaces, NamesAndDescriptionsAreNormalisedInCharacters) {
  std::string letters(200, 'x'), emoji;
  for (int i = 0; i < 130; ++i) emoji += "\xF0\x9F\x98\x80";
  // This is 129 characters, so the cut at 128 leaves the space before "b" in place.
  std::string spaced_128 = std::string(127, 'a') + " b";
  struct Case {
    std::string in, name, description;
  } cases[] = {
      {" \t\0 "s, "Untitled", ""},
      {"a\0b"s, "ab", "ab"},
      {"\xC2\xA0" "Team\xC2\xA0", "Team", "Team"},
      {letters, std::string(128, 'x'), letters},
      {emoji, emoji.substr(0, 512), emoji},
      {spaced_128, std::string(127, 'a') + " ", spaced_128},  // the cut is not trimmed again
      {"", "Untitled", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(db::normalize_workspace_name(c.in), c.name) << c.in;
    EXPECT_EQ(db::normalize_workspace_description(c.in), c.description) << c.in;
  }
  EXPECT_EQ(db::normalize_workspace_description(std::string(2100, 'd')).size(), 2000u);
}

TEST(Workspaces, CreateGetAndListInDisplayOrder) {
  TestDb t;
  exec(t.conn, "DELETE FROM workspace");
  ASSERT_TRUE(db::create_workspace(t.conn, "ws-a", "  zed ", ""));
  // With no other workspace present, the first one created gets sort_index 0.
  EXPECT_EQ(scalar(t.conn, "SELECT sort_index FROM workspace WHERE id = 'ws-a'"), 0);
  exec(t.conn, "UPDATE workspace SET sort_index = 5");
  ASSERT_TRUE(db::create_workspace(t.conn, "ws-b", "beta", "  about b "));
  ASSERT_TRUE(db::create_workspace(t.conn, "ws-c", "Alpha", ""));
  // zed alone at 0 sorts first; Alpha and beta tie at 1 and come out Alpha first.
  exec(t.conn, "UPDATE workspace SET sort_index = 0 WHERE id = 'ws-a'; UPDATE workspace SET sort_index = 1 WHERE id <> 'ws-a'");

  auto b = db::get_workspace(t.conn, "ws-b");
  ASSERT_TRUE(b && *b);
  EXPECT_EQ((**b)["description"], "about b");
  // A new record has equal creation and update times, in milliseconds judging by the bound below.
  EXPECT_EQ((**b)["createdAt"], (**b)["updatedAt"]);
  EXPECT_GT((**b)["createdAt"].get<int64_t>(), 1600000000000);
  // write_json puts members in byte order, so createdAt leads.
  EXPECT_EQ(write_json(**b).substr(0, 14), R"({"createdAt":1)");  // members in byte order

  auto list = db::list_workspaces(t.conn);
  ASSERT_TRUE(list);
  std::vector<std::string> order;
  for (const auto& w : *list) order.push_back(w["name"]);
  EXPECT_EQ(order, (std::vector<std::string>{"zed", "Alpha", "beta"}));

  // Ids match exactly: a change of case or an added space finds nothing, which is a success
  // holding no record.
  for (const char* other : {"WS-B", " ws-b", "ws-b "}) {
    auto none = db::get_workspace(t.conn, other);
    ASSERT_TRUE(none);
    EXPECT_FALSE(*none) << other;
  }
  auto dup = db::create_workspace(t.conn, "ws-b", "again", "");
  ASSERT_FALSE(dup);
  // The duplicate id is rejected by the table's key, and the SQLite message is passed through.
  EXPECT_EQ(dup.error(), "UNIQUE constraint failed: workspace.id");
}

// A new workspace takes one past the largest sort_index, so 5 gives 6.
TEST(Workspaces, SortIndexFollowsTheLargest) {
  TestDb t;
  exec(t.conn, "UPDATE workspace SET sort_index = 5");
  ASSERT_TRUE(db::create_workspace(t.conn, "ws-x", "x", ""));
  EXPECT_EQ(scalar(t.conn, "SELECT sort_index FROM workspace WHERE id = 'ws-x'"), 6);
}

// Reads check each column's storage class; the error names the column's index and name, the class
// found and the class expected.
TEST(Workspaces, RowsOfTheWrongStorageClassAreErrors) {
  TestDb t;
  exec(t.conn, "UPDATE workspace SET sort_index = 'abc'");
  auto list = db::list_workspaces(t.conn);
  ASSERT_FALSE(list);
  EXPECT_EQ(list.error(), "Invalid column type Text at index: 2, name: sort_index (expected Integer)");
  exec(t.conn, "UPDATE workspace SET sort_index = 0, description = x'00'");
  auto get = db::get_workspace(t.conn, "ws-default");
  ASSERT_FALSE(get);
  EXPECT_EQ(get.error(), "Invalid column type Blob at index: 3, name: description (expected Text)");
}

// Absent fields stay as they were, but updatedAt always moves. An empty name becomes "Untitled"
// and a blank description becomes empty.
TEST(Workspaces, UpdateChangesOnlyWhatIsGivenAndAlwaysTouches) {
  TestDb t;
  exec(t.conn, "UPDATE workspace SET updated_at = 1, description = 'd'");
  auto same = db::update_workspace(t.conn, "ws-default", std::nullopt, std::nullopt);
  ASSERT_TRUE(same && *same);
  EXPECT_EQ((**same)["name"], "Default");
  EXPECT_EQ((**same)["description"], "d");
  EXPECT_GT((**same)["updatedAt"].get<int64_t>(), 1);

  auto renamed = db::update_workspace(t.conn, "ws-default", "", "   ");
  ASSERT_TRUE(renamed && *renamed);
  EXPECT_EQ((**renamed)["name"], "Untitled");
  EXPECT_EQ((**renamed)["description"], "");

  exec(t.conn, "UPDATE workspace SET updated_at = 1");
  // An unknown id is a success with no record, and updated_at on the existing row stays 1.
  auto unknown = db::update_workspace(t.conn, "nope", "x", "y");
  ASSERT_TRUE(unknown);
  EXPECT_FALSE(*unknown);
  EXPECT_EQ(scalar(t.conn, "SELECT updated_at FROM workspace"), 1);
  ASSERT_TRUE(db::touch_workspace(t.conn, "nope"));
  EXPECT_EQ(scalar(t.conn, "SELECT updated_at FROM workspace"), 1);
}

// The last-workspace rule is checked before the id is looked up, so even "missing" gets that
// refusal while only one workspace exists.
TEST(Workspaces, DeleteTakesTreeAndDocumentsButNeverTheLast) {
  TestDb t;
  for (const char* id : {"ws-default", "missing"}) {
    auto last = db::delete_workspace(t.conn, id);
    ASSERT_FALSE(last);
    EXPECT_EQ(last.error(), "Cannot delete the last workspace");
  }
  ASSERT_TRUE(db::create_workspace(t.conn, "ws-2", "two", ""));
  auto tree = json::parse(R"([{"id":"p2","children":[{"id":"f2","type":"folder","children":[{"id":"r2","method":"GET"}]}],
                                "tokens":[{"id":"t2"}],"baseUrls":[{"id":"b2"}]},
                               {"id":"p1"}])");
  auto content = db::create_workspace_with_content(t.conn, "ws-3", "three", "", tree.get_ref<const json::array_t&>(),
                                                   nullptr);
  ASSERT_TRUE(content);
  // p1 is moved out of ws-3 before the delete, which shows that only rows belonging to ws-3 at
  // delete time are removed.
  exec(t.conn, "UPDATE kl_project SET workspace_id = 'ws-default' WHERE id = 'p1'");
  for (const char* ws : {"ws-2", "ws-3"}) {
    ASSERT_TRUE(db::upsert_meta(t.conn, db::globals_key(ws), "[1]"));
    ASSERT_TRUE(db::upsert_meta(t.conn, db::session_key(ws), "{}"));
  }
  exec(t.conn, R"(INSERT INTO request_history(id, at, entry) VALUES ('h', 1, '{"id":"h"}'))");

  auto unknown = db::delete_workspace(t.conn, "ws-nope");
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error(), "Workspace not found");

  // Deleting ws-3 removes its projects, nodes, requests, tokens, base URLs and its globals and
  // session rows, while ws-2's meta rows, p1 and request_history stay.
  ASSERT_TRUE(db::delete_workspace(t.conn, "ws-3"));
  EXPECT_EQ(rows(t.conn, "SELECT id FROM workspace ORDER BY id"), json::parse(R"([["ws-2"],["ws-default"]])"));
  EXPECT_EQ(rows(t.conn, "SELECT (SELECT group_concat(id) FROM kl_project), (SELECT COUNT(*) FROM kl_node),"
                         "(SELECT COUNT(*) FROM kl_request), (SELECT COUNT(*) FROM kl_project_token),"
                         "(SELECT COUNT(*) FROM kl_project_base_url), (SELECT COUNT(*) FROM request_history)"),
            json::parse(R"([["p1",0,0,0,0,1]])"));
  EXPECT_EQ(rows(t.conn, "SELECT key FROM meta ORDER BY key"),
            json::parse(R"([["globals:ws-2"],["schema_version"],["session:ws-2"]])"));
}

TEST(Workspaces, CreateWithContentIsAllOrNothing) {
  TestDb t;
  auto globals_empty = json::array();
  // An empty name becomes "Untitled", and an empty globals array writes no meta row: the globals
  // query below finds only ws-g.
  auto created = db::create_workspace_with_content(t.conn, "ws-e", "", "", {}, &globals_empty);
  ASSERT_TRUE(created);
  EXPECT_EQ((*created)["name"], "Untitled");
  auto globals = json::parse(R"([{"name":"v","value":1}])");
  ASSERT_TRUE(db::create_workspace_with_content(t.conn, "ws-g", "g", "", {}, &globals));
  EXPECT_EQ(rows(t.conn, "SELECT key, value FROM meta WHERE key LIKE 'globals:%'"),
            json::parse(R"([["globals:ws-g","[{\"name\":\"v\",\"value\":1}]"]])"));

  // The trigger makes the second node's insert abort after the first has gone in.
  exec(t.conn, "CREATE TRIGGER boom BEFORE INSERT ON kl_node WHEN NEW.name = 'boom'"
               " BEGIN SELECT RAISE(ABORT, 'node refused'); END");
  auto tree = json::parse(R"([{"id":"p","children":[{"id":"ok","method":"GET"},{"name":"boom","method":"GET"}]}])");
  auto failed = db::create_workspace_with_content(t.conn, "ws-f", "f", "", tree.get_ref<const json::array_t&>(),
                                                  &globals);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "node refused");
  // Nothing of ws-f stays: the workspace, its projects and its globals are undone together.
  EXPECT_EQ(rows(t.conn, "SELECT (SELECT COUNT(*) FROM workspace WHERE id = 'ws-f'), (SELECT COUNT(*) FROM kl_project),"
                         "(SELECT COUNT(*) FROM meta WHERE key = 'globals:ws-f')"),
            json::parse("[[0,0,0]]"));
}

TEST(Workspaces, SummaryCountsContentAndGlobals) {
  TestDb t;
  // Folders count f and f2, and requests count r1 by its method and r2 by its endpoint.
  auto tree = json::parse(R"([{"id":"p","children":[{"id":"f","type":"folder","children":[{"id":"r1","method":"GET"},
                               {"id":"f2","type":"folder"}]},{"id":"r2","endpoint":"/"}]},{"id":"q"}])");
  ASSERT_TRUE(db::create_workspace_with_content(t.conn, "ws-1", "one", "", tree.get_ref<const json::array_t&>(), nullptr));
  ASSERT_TRUE(db::create_workspace(t.conn, "ws-2", "two", ""));
  ASSERT_TRUE(db::create_workspace(t.conn, "ws-3", "three", ""));
  ASSERT_TRUE(db::upsert_meta(t.conn, db::globals_key("ws-1"), "[1,2,3]"));
  ASSERT_TRUE(db::upsert_meta(t.conn, db::globals_key("ws-2"), "{}"));
  ASSERT_TRUE(db::upsert_meta(t.conn, db::globals_key("ws-3"), "not json"));
  auto summary = db::workspaces_summary(t.conn);
  ASSERT_TRUE(summary);
  std::map<std::string, std::string> by_id;
  for (const auto& s : *summary) by_id[s["id"]] = write_json(s);
  // globals is the length of a stored JSON array, and 0 for an object or unreadable text;
  // workspaces with no content still appear with zero counts.
  EXPECT_EQ(by_id["ws-1"], R"({"folders":2,"globals":3,"id":"ws-1","projects":2,"requests":2})");
  EXPECT_EQ(by_id["ws-2"], R"({"folders":0,"globals":0,"id":"ws-2","projects":0,"requests":0})");
  EXPECT_EQ(by_id["ws-3"], R"({"folders":0,"globals":0,"id":"ws-3","projects":0,"requests":0})");
  EXPECT_EQ(by_id["ws-default"], R"({"folders":0,"globals":0,"id":"ws-default","projects":0,"requests":0})");
}

}  // namespace
}  // namespace mv::test

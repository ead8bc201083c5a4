/*
 * Checks how a workspace's project tree is written into the kl_project, kl_node, kl_request,
 * kl_project_token and kl_project_base_url tables. It covers which ids survive, which node kind is
 * chosen, how column values are coerced and cut, how legacy child arrays and very deep trees are
 * read, and that a failed save changes nothing. The local helpers wrap save_workspace_data and
 * load_workspace_data, and each test reads the tables back with rows and scalar from test_db.h.
 * Ids share one namespace across kinds and workspaces, so a collision is answered with a fresh
 * prefixed hex id rather than an error.
 */
#include "db/projects.h"

#include <regex>

#include "db/local_data.h"
#include "db/test_db.h"
#include "db/workspaces.h"

namespace mv::test {
namespace {

using namespace std::string_literals;
using nlohmann::json;

// get_ref throws if the tree is not a JSON array, so every caller must pass an array; the
// workspace defaults to ws-default, which these tests use without creating it.
db::Status save(TestDb& t, const json& tree, const char* workspace = "ws-default") {
  return db::save_workspace_data(t.conn, std::string(workspace), tree.get_ref<const json::array_t&>());
}

// std::regex_match must cover the whole text, so the patterns need no anchors.
bool matches(const std::string& text, const char* pattern) { return std::regex_match(text, std::regex(pattern)); }

// A load error becomes an exception so the test stops there; std::nullopt is passed through when
// no workspace is named.
json load(TestDb& t, std::optional<std::string> workspace = std::nullopt) {
  auto text = db::load_workspace_data(t.conn, workspace);
  if (!text) throw std::runtime_error(text.error());
  return json::parse(*text);
}

// The cases share one used set and run in order, so the second "p1" collides with the trimmed
// first one. A free id is kept after trimming; a taken id gets the prefix and 32 hex digits; a
// blank, non-string or absent id gets the prefix and 12. The NUL in the last case is kept, not
// stripped.
TEST(SaveProjects, IdsAreKeptTrimmedOrMadeFresh) {
  std::unordered_set<std::string> used;
  struct Case {
    const char* object;
    const char* prefix;
    const char* id;  // a regular expression
  } cases[] = {
      {R"({"id":"  p1 "})", "pj", "p1"},
      {R"({"id":"p1"})", "pj", "pj-[0-9a-f]{32}"},  // taken earlier in this save
      {R"({"id":" \u00a0 "})", "fd", "fd-[0-9a-f]{12}"},
      {R"({"id":42})", "rq", "rq-[0-9a-f]{12}"},
      {R"({})", "tk", "tk-[0-9a-f]{12}"},
      {R"({"id":"x\u0000y"})", "bu", "x\\x00y"},
  };
  for (const auto& c : cases) {
    std::string id = db::allocate_unique_id(used, json::parse(c.object), c.prefix);
    EXPECT_TRUE(matches(id, c.id)) << c.object << " -> " << id;
    // Each id handed out is also recorded, which is what makes the second case collide.
    EXPECT_TRUE(used.count(id));
  }
}

// A "type" of folder, collection or project gives a folder even with a "method", and "request"
// gives a request. Any other type, including "Folder" or a number, falls back to the keys: a
// "method" or "endpoint" member, even a null one, makes a request, else a folder.
TEST(SaveProjects, KindRule) {
  struct Case {
    const char* node;
    db::NodeKind kind;
  } cases[] = {
      {R"({"type":"folder","method":"GET"})", db::NodeKind::Folder},
      {R"({"type":"collection"})", db::NodeKind::Folder},
      {R"({"type":"project"})", db::NodeKind::Folder},
      {R"({"type":"request"})", db::NodeKind::Request},
      {R"({"type":"Folder","endpoint":null})", db::NodeKind::Request},
      {R"({"type":"thing"})", db::NodeKind::Folder},
      {R"({"type":1,"method":1})", db::NodeKind::Request},
      {R"({"name":"plain"})", db::NodeKind::Folder},
      {R"({"endpoint":"/x"})", db::NodeKind::Request},
  };
  for (const auto& c : cases) EXPECT_EQ(db::node_kind(json::parse(c.node)), c.kind) << c.node;
}

// The leading 17 is not an object and yields no project, yet it still takes position 0, so the two
// projects get sort_order 1 and 2.
TEST(SaveProjects, ColumnValues) {
  TestDb t;
  // Each length is past a column limit except long_value: method is cut to 16, node name to 512
  // and endpoint to 4096, while a token value is kept whole.
  std::string long_method(20, 'M'), long_name(600, 'n'), long_endpoint(5000, 'e'), long_value(10000, 'v');
  json tree = json::array();
  tree.push_back(17);
  tree.push_back({{"name", 42},
                  {"baseUrl", 3},
                  {"baseUrls", {{{"id", "b"}, {"name", "u\u0000rl"s}, {"value", nullptr}, {"extra", 1}}}},
                  {"tokens",
                   {{{"id", "t1"}, {"name", 42}, {"authType", "  basic "}, {"value", long_value}, {"username", true}},
                    {{"id", "t2"}, {"authType", " "}},
                    {{"id", "t3"}}}},
                  {"children",
                   {{{"id", "r1"}, {"method", "  "}, {"body", nullptr}, {"headers", {{"a", 1}}} /* an object */, {"name", "n\u0000x"s}},
                    {{"id", "r2"}, {"method", "patch"}, {"body", {{"b", 1}, {"a", 2}}}, {"headers", "h"},
                     {"graphQlVariables", {{"q", 1}}}},
                    {{"id", "r3"}, {"method", long_method}, {"graphQlVariables", nullptr}, {"endpoint", long_endpoint},
                     {"name", long_name}}}}});
  tree.push_back({{"id", "p2"}, {"name", "a\u0000b"s}, {"baseUrl", "x\u0000y"s}});
  ASSERT_TRUE(save(t, tree));

  auto projects = rows(t.conn, "SELECT id, name, base_url_legacy, sort_order FROM kl_project ORDER BY sort_order");
  ASSERT_EQ(projects.size(), 2u);
  // The first project has no id, so it gets a short fresh one; its numeric name is stored as the
  // text "42" and its non-string baseUrl as empty.
  EXPECT_TRUE(matches(projects[0][0], "pj-[0-9a-f]{12}"));
  EXPECT_EQ(projects[0][1], "42");
  EXPECT_EQ(projects[0][2], "");
  EXPECT_EQ(projects[0][3], 1);
  // Project name and legacy base URL lose their NUL bytes, so "a\0b" becomes "ab".
  EXPECT_EQ(projects[1], json::parse(R"(["p2","ab","xy",2])"));
  // Base URL names keep their NUL, and a null value becomes empty text.
  EXPECT_EQ(rows(t.conn, "SELECT name, url_value FROM kl_project_base_url"), json::array({json::array({"u\u0000rl"s, ""})}));
  // A non-string token name becomes empty and authType is trimmed, with blank or absent becoming
  // "bearer". A boolean username is stored as "true", and known members leave extras as "{}".
  EXPECT_EQ(rows(t.conn, "SELECT id, name, auth_type, username, length(token_value), extras_json"
                         " FROM kl_project_token ORDER BY sort_order"),
            json::parse(R"([["t1","","basic","true",10000,"{}"],["t2","","bearer","",0,"{}"],
                            ["t3","","bearer","",0,"{}"]])"));
  // A blank method becomes "GET" while "patch" keeps its case. A null body is stored as the text
  // "null", an object body as compact JSON with sorted keys and an absent body as empty. Headers
  // that are not an array become "[]", and graphQlVariables goes into extras as JSON text, "{}"
  // when null or absent. Node names keep their NUL.
  EXPECT_EQ(rows(t.conn, "SELECT n.id, n.name, r.method, length(r.endpoint), r.body, r.headers_json, r.extras_json"
                         " FROM kl_node n JOIN kl_request r ON r.node_id = n.id ORDER BY n.sort_order"),
            json({{"r1", "n\u0000x"s, "GET", 0, "null", "[]", R"({"graphQlVariables":"{}"})"},
                  {"r2", "", "patch", 0, R"({"a":2,"b":1})", "[]", R"({"graphQlVariables":"{\"q\":1}"})"},
                  {"r3", std::string(512, 'n'), long_method.substr(0, 16), 4096, "", "[]",
                   R"({"graphQlVariables":"{}"})"}}));
}

// A chain of 600 nested folders is stored only down to d512. The legacy collections, folders and
// requests arrays are read in that order, and only when the project has no children member.
TEST(SaveProjects, ChildListsAndDepthLimit) {
  TestDb t;
  json deep = {{"id", "d0"}, {"type", "folder"}};
  json* at = &deep;
  // Each pass hangs one child under the last node and moves the pointer down to it, giving d0 to
  // d599.
  for (int i = 1; i < 600; ++i) {
    (*at)["children"] = json::array({{{"id", "d" + std::to_string(i)}, {"type", "folder"}}});
    at = &(*at)["children"][0];
  }
  json tree = {
      {{"id", "p"},
       {"collections", {{{"id", "c1"}}}},
       {"folders", {{{"id", "f1"}}, 5}},
       {"requests", {{{"id", "r1"}, {"method", "GET"}, {"children", {{{"id", "lost"}}}}}}}},
      {{"id", "q"}, {"children", json::array()}, {"requests", {{{"id", "ignored"}, {"method", "GET"}}}}},
      {{"id", "deep"}, {"children", {deep}}},
  };
  ASSERT_TRUE(save(t, tree));
  // The 5 in folders uses up sort slot 2, so r1 lands at 3; the "lost" child under a request is
  // not stored.
  EXPECT_EQ(rows(t.conn, "SELECT id, kind, sort_order FROM kl_node WHERE project_id = 'p' ORDER BY sort_order"),
            json::parse(R"([["c1","FOLDER",0],["f1","FOLDER",1],["r1","REQUEST",3]])"));
  // q's children member is present though empty, so its legacy requests array is not read.
  EXPECT_EQ(scalar(t.conn, "SELECT COUNT(*) FROM kl_node WHERE project_id = 'q'"), 0);
  // substr(id, 2) drops the leading "d"; 513 rows with a largest suffix of 512 mean d0 through
  // d512 were kept and everything below was dropped.
  EXPECT_EQ(rows(t.conn, "SELECT COUNT(*), MAX(CAST(substr(id, 2) AS INTEGER)) FROM kl_node WHERE project_id = 'deep'"),
            json::parse("[[513,512]]"));
  EXPECT_EQ(scalar(t.conn, "SELECT parent_id FROM kl_node WHERE id = 'd512'"), "d511");
  // The legacy arrays are also kept as they came.
  EXPECT_EQ(scalar(t.conn, "SELECT extras_json FROM kl_project WHERE id = 'p'"),
            R"({"collections":[{"id":"c1"}],"folders":[{"id":"f1"},5],"requests":[{"children":[{"id":"lost"}],"id":"r1","method":"GET"}]})");

  json loaded = load(t);
  // The walk starts at d0 as level 1 and follows first children down to a node whose children list
  // is empty.
  const json* node = &loaded[2]["children"][0];
  int levels = 1;
  while (!(*node)["children"].empty()) {
    node = &(*node)["children"][0];
    ++levels;
  }
  EXPECT_EQ(levels, 513);
  EXPECT_EQ((*node)["id"], "d512");
}

TEST(SaveProjects, DuplicateIdsAcrossKindsGetFreshLongIds) {
  TestDb t;
  // " p " trims to the free id "p"; the second project's "p" is then taken and gets a long pj- id.
  // Its token "p" collides too and gets a tk- id, so ids are unique across projects and tokens
  // alike.
  ASSERT_TRUE(save(t, json::parse(R"([{"id":" p "},{"id":"p","tokens":[{"id":"p"}]}])")));
  auto ids = rows(t.conn, "SELECT p.id, t.id FROM kl_project p LEFT JOIN kl_project_token t ON t.project_id = p.id"
                          " ORDER BY p.sort_order");
  EXPECT_EQ(ids[0], json::parse(R"(["p",null])"));
  EXPECT_TRUE(matches(ids[1][0], "pj-[0-9a-f]{32}"));
  EXPECT_TRUE(matches(ids[1][1], "tk-[0-9a-f]{32}"));
}

// Ids are keys across the database: a tree that reuses another workspace's ids (an
// import of an export, say) is stored with fresh ids instead of failing every save.
TEST(SaveProjects, IdsHeldByAnotherWorkspaceAreReplaced) {
  TestDb t;
  ASSERT_TRUE(db::create_workspace(t.conn, "ws-b", "b", ""));
  auto tree = json::parse(R"([{"id":"p","baseUrls":[{"id":"u"}],"tokens":[{"id":"k"}],
                               "children":[{"id":"f","type":"folder","children":[{"id":"r","method":"GET"}]}]}])");
  ASSERT_TRUE(save(t, tree, "ws-default"));
  // Saving the same tree into ws-b twice shows each save replaces ws-b's rows: every round yields
  // one joined row with fresh long ids, and the request count stays at 2, one per workspace.
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(save(t, tree, "ws-b"));
    auto b = rows(t.conn, "SELECT p.id, u.id, k.id, f.id, r.id, r.parent_id = f.id FROM kl_project p"
                          " JOIN kl_project_base_url u ON u.project_id = p.id JOIN kl_project_token k ON k.project_id = p.id"
                          " JOIN kl_node f ON f.project_id = p.id AND f.kind = 'FOLDER'"
                          " JOIN kl_node r ON r.project_id = p.id AND r.kind = 'REQUEST' WHERE p.workspace_id = 'ws-b'");
    ASSERT_EQ(b.size(), 1u);
    const char* patterns[] = {"pj-[0-9a-f]{32}", "bu-[0-9a-f]{32}", "tk-[0-9a-f]{32}", "fd-[0-9a-f]{32}",
                              "rq-[0-9a-f]{32}"};
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(matches(b[0][i], patterns[i])) << b[0][i];
    // The comparison evaluates to 1, so the request points at its folder's new id.
    EXPECT_EQ(b[0][5], 1);
    EXPECT_EQ(scalar(t.conn, "SELECT COUNT(*) FROM kl_request"), 2);
  }
  // The first workspace keeps the ids exactly as given.
  json a = load(t, "ws-default");
  EXPECT_EQ(a[0]["id"], "p");
  EXPECT_EQ(a[0]["children"][0]["children"][0]["id"], "r");
}

// Extras are never cut: a cut JSON text would read back as no extras at all.
TEST(SaveProjects, LargeExtrasAreStoredWhole) {
  TestDb t;
  std::string big(1'200'000, 'b');
  json tree = {{{"id", "p"}, {"blob", big},
                {"tokens", {{{"id", "t"}, {"cert", std::string(600'000, 'c')}}}},
                {"children", {{{"id", "r"}, {"method", "POST"}, {"bodyBase64", big}}}}}};
  ASSERT_TRUE(save(t, tree));
  json loaded = load(t);
  EXPECT_EQ(loaded[0]["blob"], big);
  EXPECT_EQ(loaded[0]["tokens"][0]["cert"].get_ref<const std::string&>().size(), 600'000u);
  EXPECT_EQ(loaded[0]["children"][0]["bodyBase64"], big);
}

TEST(SaveProjects, FailedSaveKeepsThePreviousTreeAndTime) {
  TestDb t;
  ASSERT_TRUE(save(t, json::parse(R"([{"id":"old","children":[{"id":"r","method":"GET"}]}])")));
  // The trigger aborts the insert of any request whose method is BOOM, and updated_at is set to a
  // known 7 to see whether a save moves it.
  exec(t.conn, "UPDATE workspace SET updated_at = 7;"
               "CREATE TRIGGER boom BEFORE INSERT ON kl_request WHEN NEW.method = 'BOOM'"
               " BEGIN SELECT RAISE(ABORT, 'request refused'); END");
  // Request a goes in before b aborts, so the checks below show the whole save is undone, not just
  // b.
  auto failed = save(t, json::parse(R"([{"id":"new","children":[{"id":"a","method":"GET"},{"id":"b","method":"BOOM"}]}])"));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "request refused");
  EXPECT_EQ(rows(t.conn, "SELECT (SELECT group_concat(id) FROM kl_project), (SELECT group_concat(id) FROM kl_node),"
                         " (SELECT updated_at FROM workspace)"),
            json::parse(R"([["old","r",7]])"));
  // sqlite3_get_autocommit is nonzero only when no transaction is open, so the failed save left
  // none behind.
  EXPECT_TRUE(sqlite3_get_autocommit(t.conn.get()));

  // An empty tree is a valid save: it removes every project and node and advances updated_at.
  ASSERT_TRUE(save(t, json::array()));
  EXPECT_EQ(rows(t.conn, "SELECT (SELECT COUNT(*) FROM kl_project), (SELECT COUNT(*) FROM kl_node),"
                         " (SELECT updated_at > 7 FROM workspace)"),
            json::parse("[[0,0,1]]"));

  // The core itself: an unknown workspace id fails on the first project, and only then.
  EXPECT_TRUE(db::save_projects(t.conn, "ws-nope", {}));
  // With a project to insert, the missing workspace row trips the foreign key, and the SQLite
  // message comes back as the error.
  auto orphan = db::save_projects(t.conn, "ws-nope", json::parse(R"([{"id":"p"}])").get_ref<const json::array_t&>());
  ASSERT_FALSE(orphan);
  EXPECT_EQ(orphan.error(), "FOREIGN KEY constraint failed");
}

}  // namespace
}  // namespace mv::test

/*
 * Tests db::load_projects_tree and its JSON helpers against LooseDb, an in-memory database whose
 * untyped tables take any values. This lets loads be checked on rows the writer would not produce.
 * Each test inserts rows, loads workspace "w" and compares the resulting JSON text. The cases
 * cover merging of extras, unreadable values kept as visible rows and reported in recoveredOnLoad,
 * and nodes that no parent can hold. They also cover errors for a wrong storage class or bad
 * UTF-8, the node_depth memo, and the parse helpers that read stored JSON as the writer would
 * write it.
 */
#include "db/export.h"

#include "db/test_db.h"
#include "util/json_write.h"

namespace mv::test {
namespace {

using nlohmann::json;

// Tables without types or constraints, so rows can hold what another program might
// have written: NULLs, integers, blobs, dangling parents.
struct LooseDb {
  db::Connection conn;
  LooseDb() {
    sqlite3* raw = nullptr;
    // ":memory:" gives each LooseDb its own empty database. The raw handle is then handed to
    // db::Connection.
    sqlite3_open(":memory:", &raw);
    conn = db::Connection(raw);
    exec(conn,
         "CREATE TABLE kl_project (id, workspace_id, name, base_url_legacy, extras_json, sort_order);"
         "CREATE TABLE kl_project_base_url (id, project_id, name, url_value, sort_order);"
         "CREATE TABLE kl_project_token (id, project_id, name, auth_type, username, token_value, extras_json, sort_order);"
         "CREATE TABLE kl_node (id, project_id, parent_id, kind, name, sort_order);"
         "CREATE TABLE kl_request (node_id, method, endpoint, body, body_type, headers_json, form_data_json,"
         "                         params_json, extras_json);");
  }
  // Answers the tree's text, or "error: " followed by the failure message, so cases compare one
  // string.
  std::string load(const char* workspace = "w") {
    auto tree = db::load_projects_tree(conn, workspace);
    return tree ? *tree : "error: " + tree.error();
  }
};

TEST(LoadProjects, EmptyWorkspaceAndProjectsWithoutNodes) {
  LooseDb d;
  EXPECT_EQ(d.load(), "[]");
  exec(d.conn, "INSERT INTO kl_project VALUES ('p', 'w', 'P', NULL, NULL, 0), ('q', 'other', 'Q', 'x', '{}', 0)");
  // Project 'q' belongs to another workspace and is left out. NULL base URL and NULL extras give
  // "" and empty lists.
  EXPECT_EQ(d.load(), R"([{"baseUrl":"","baseUrls":[],"children":[],"id":"p","name":"P","tokens":[],"type":"project"}])");
}

// Extras that hold nothing merge nothing; extras that hold something other than an object
// come back whole as one project variable named "unreadable", and the load says so.
TEST(LoadProjects, ExtrasMergeLastAndUnreadableExtrasAreKeptAsAVariable) {
  LooseDb d;
  exec(d.conn, R"(INSERT INTO kl_project VALUES
      ('p1', 'w', 'A', 'u', '{"name":"B","color":"red","type":"custom","Z":1}', 0),
      ('p2', 'w', 'C', NULL, '', 1), ('p3', 'w', 'D', NULL, '  ', 2), ('p4', 'w', 'E', NULL, 'nope', 3),
      ('p5', 'w', 'F', NULL, '[1]', 4), ('p6', 'w', 'G', NULL, '"s"', 5), ('p7', 'w', 'H', NULL, '{"baseUrls":5}', 6),
      ('p8', 'w', 'I', NULL, 'null', 7), ('p9', 'w', 'J', NULL, '[]', 8),
      ('pa', 'w', 'K', NULL, '{"variables":[{"name":"key","secret" : true,"value":"s3cret"}', 9))");
  exec(d.conn, R"(INSERT INTO kl_project_base_url VALUES ('u1', 'p7', 'n', 'v', 0), ('u2', 'p1', 'n', 'v', 0))");
  auto tree = json::parse(d.load());
  ASSERT_EQ(tree.size(), 10u);
  // Extras merge after the columns: "B" overrides the name column, "custom" overrides the type,
  // and Z and color are added. The legacy column gives baseUrl.
  EXPECT_EQ(write_json(tree[0]),
            R"({"Z":1,"baseUrl":"u","baseUrls":[{"id":"u2","name":"n","value":"v"}],"children":[],"color":"red","id":"p1","name":"B","tokens":[],"type":"custom"})");
  // p2, p3, p8 and p9 (empty, blank, null, []) keep only the seven plain keys, with no variables
  // and no report.
  for (int i : {1, 2, 7, 8}) EXPECT_EQ(tree[i].size(), 7u) << tree[i];
  EXPECT_EQ(tree[6]["baseUrls"], 5);  // its base-URL rows have nowhere to go
  // p4, p5 and p6 hold text that is not an object, and each comes back as a variable whose value
  // is the raw text.
  const std::pair<int, const char*> kept[] = {{3, "nope"}, {4, "[1]"}, {5, "\"s\""}};
  for (auto [i, text] : kept) {
    EXPECT_EQ(write_json(tree[i]["variables"]),
              std::string(R"([{"id":"unreadable","name":"unreadable","scope":"project","secret":false,"value":)") +
                  write_json(json(text)) + "}]");
    EXPECT_EQ(tree[i]["recoveredOnLoad"], json::array({{{"id", tree[i]["id"]}, {"name", tree[i]["name"]}, {"what", "extras"}}}));
  }
  // A text that marks a variable secret stays masked where it is shown.
  EXPECT_EQ(tree[9]["variables"][0]["secret"], true);
  // The malformed extras text is kept whole as the value, with secret true, unlike the false of
  // the other kept cases.
  EXPECT_EQ(tree[9]["variables"][0]["value"], R"({"variables":[{"name":"key","secret" : true,"value":"s3cret"})");
}

TEST(LoadProjects, TokensAndRequestFields) {
  LooseDb d;
  std::string auth_type;
  // 60 two-byte characters, 120 bytes in all.
  for (int i = 0; i < 60; ++i) auth_type += "\xC3\xA9";
  exec(d.conn, "INSERT INTO kl_project VALUES ('p', 'w', 'P', NULL, '{}', 0)");
  exec(d.conn, "INSERT INTO kl_project_token VALUES ('t', 'p', 'T', '" + auth_type +
                   R"(', NULL, NULL, '{"value":"from extras","scopes":["a"]}', 0))");
  exec(d.conn, R"(INSERT INTO kl_node VALUES ('r1', 'p', NULL, 'REQUEST', 'R1', 0), ('r2', 'p', NULL, 'REQUEST', 'R2', 1),
                                             ('f1', 'p', NULL, 'FOLDER', 'F1', 2), ('x', 'p', NULL, 'request', 'X', 3))");
  exec(d.conn, R"(INSERT INTO kl_request VALUES
      ('r1', 'get', '/a', 'b', 'raw', '{}', NULL, '[{"k":1}]', '{"method":"EXTRA","name":"renamed","graphQlVariables":"{}"}'),
      ('f1', 'GET', '', '', 'json', '[]', '[]', '[]', '{}'),
      ('x', 'GET', '', '', 'json', '[]', '[]', '[]', '{}'))");
  auto tree = json::parse(d.load());
  const json& token = tree[0]["tokens"][0];
  // The cut is made by characters, not bytes, so no character is split.
  EXPECT_EQ(token["authType"].get<std::string>().size(), 96u);  // 48 characters of two bytes
  EXPECT_EQ(token["username"], "");
  // token_value is NULL, so the value comes from the token's extras, which merge in as well.
  EXPECT_EQ(token["value"], "from extras");
  EXPECT_EQ(token["scopes"], json::parse(R"(["a"])"));
  const json& children = tree[0]["children"];
  EXPECT_EQ(write_json(children[0]),
            R"({"body":"b","bodyType":"raw","endpoint":"/a","formData":[],"graphQlVariables":"{}","headers":[],"id":"r1","method":"EXTRA","name":"renamed","params":[{"k":1}],"type":"request"})");
  // r2 has no kl_request row, so only id, name and type come back.
  EXPECT_EQ(write_json(children[1]), R"({"id":"r2","name":"R2","type":"request"})");
  // A folder's kl_request row is ignored.
  EXPECT_EQ(write_json(children[2]), R"({"children":[],"id":"f1","name":"F1","type":"folder"})");
  EXPECT_EQ(write_json(children[3]), R"({"children":[],"id":"x","name":"X","type":"folder"})");  // kind is exact
}

// A node no folder can take (below a request, below a missing parent, in a cycle of
// parent links) comes back at the top of its project with what hangs below it, in
// statement order, and the project reports it.
TEST(LoadProjects, UnplaceableNodesGoToTheTopOfTheirProject) {
  LooseDb d;
  exec(d.conn, "INSERT INTO kl_project VALUES ('p', 'w', 'P', NULL, '{}', 0)");
  // 'a' and 'c' share sort_order 0, yet 'a', inserted after 'c', comes first, so ties do not
  // follow insert order.
  exec(d.conn, R"(INSERT INTO kl_node VALUES
      ('b', 'p', NULL, 'FOLDER', 'b', 1), ('c', 'p', NULL, 'FOLDER', 'c', 0), ('a', 'p', NULL, 'FOLDER', 'a', 0),
      ('a1', 'p', 'a', 'REQUEST', 'kept', 0),
      ('under-request', 'p', 'a1', 'FOLDER', 'below a request', 0), ('deeper', 'p', 'under-request', 'REQUEST', 'd', 0),
      ('orphan', 'p', 'nobody', 'FOLDER', 'orphan', 0), ('orphan-child', 'p', 'orphan', 'REQUEST', 'oc', 0),
      ('x', 'p', 'y', 'FOLDER', 'x', 0), ('y', 'p', 'x', 'FOLDER', 'y', 0), ('y1', 'p', 'y', 'REQUEST', 'y1', 0),
      ('self', 'p', 'self', 'FOLDER', 'self', 0))");
  // Moved nodes follow the placed top-level ones. In the x/y cycle, y comes up to the top and
  // keeps x as its child. 'self' comes up with no children.
  EXPECT_EQ(d.load(),
            R"([{"baseUrl":"","baseUrls":[],"children":[)"
            R"({"children":[{"id":"a1","name":"kept","type":"request"}],"id":"a","name":"a","type":"folder"},)"
            R"({"children":[],"id":"c","name":"c","type":"folder"},{"children":[],"id":"b","name":"b","type":"folder"},)"
            R"({"children":[{"id":"orphan-child","name":"oc","type":"request"}],"id":"orphan","name":"orphan","type":"folder"},)"
            R"({"children":[],"id":"self","name":"self","type":"folder"},)"
            R"({"children":[{"id":"deeper","name":"d","type":"request"}],"id":"under-request","name":"below a request","type":"folder"},)"
            R"({"children":[{"children":[],"id":"x","name":"x","type":"folder"},{"id":"y1","name":"y1","type":"request"}],"id":"y","name":"y","type":"folder"}],)"
            R"("id":"p","name":"P","recoveredOnLoad":[{"id":"orphan","name":"orphan","what":"moved"},)"
            R"({"id":"self","name":"self","what":"moved"},{"id":"under-request","name":"below a request","what":"moved"},)"
            R"({"id":"y","name":"y","what":"moved"}],"tokens":[],"type":"project"}])");
}

// A list column that holds something other than a list comes back as one disabled row
// holding its text; one that holds nothing reads as [] without a word.
TEST(LoadProjects, UnreadableListsAreKeptAsADisabledRow) {
  LooseDb d;
  exec(d.conn, "INSERT INTO kl_project VALUES ('p', 'w', 'P', NULL, '{}', 0)");
  exec(d.conn, "INSERT INTO kl_node VALUES ('r', 'p', NULL, 'REQUEST', 'R', 0), ('q', 'p', NULL, 'REQUEST', 'Q', 1)");
  exec(d.conn, R"(INSERT INTO kl_request VALUES
      ('r', 'GET', '', '', 'json', '[{"key":"A","value":"b"', '{"a":1}', 'null', '{}'),
      ('q', 'GET', '', '', 'json', '{}', ' ', NULL, '{"headers":[]}'))");
  auto tree = json::parse(d.load());
  const json& r = tree[0]["children"][0];
  // The headers text is not valid JSON, so it is kept as one disabled row keyed "unreadable".
  EXPECT_EQ(write_json(r["headers"]), R"([{"enabled":false,"id":"unreadable","key":"unreadable","value":"[{\"key\":\"A\",\"value\":\"b\""}])");
  EXPECT_EQ(r["formData"][0]["value"], R"({"a":1})");
  // A params column holding null reads as an empty list and goes unreported.
  EXPECT_EQ(r["params"], json::array());
  const json& q = tree[0]["children"][1];
  // q's '{}' headers column is replaced by the extras' empty list, and q appears nowhere in the
  // report.
  EXPECT_EQ(q["headers"], json::array());
  EXPECT_EQ(q["formData"], json::array());
  EXPECT_EQ(tree[0]["recoveredOnLoad"], json::parse(R"([{"id":"r","name":"R","what":"formData"},
                                                        {"id":"r","name":"R","what":"headers"}])"));
}

TEST(LoadProjects, WrongStorageClassOrBadUtf8IsAnError) {
  LooseDb d;
  exec(d.conn, "INSERT INTO kl_project VALUES ('p', 'w', 'P', NULL, '{}', 0)");
  exec(d.conn, "INSERT INTO kl_node VALUES ('n', 'p', NULL, 'FOLDER', 42, 0)");
  // A wrong storage class fails the whole load, unlike unreadable JSON text, which is recovered.
  EXPECT_EQ(d.load(), "error: Invalid column type Integer at index: 4, name: name (expected Text)");
  exec(d.conn, "UPDATE kl_node SET name = NULL");
  EXPECT_EQ(d.load(), "error: Invalid column type Null at index: 4, name: name (expected Text)");
  exec(d.conn, "UPDATE kl_node SET name = CAST(x'61ff' AS TEXT)");
  EXPECT_EQ(d.load(), "error: Invalid UTF-8 text at index: 4, name: name");
  exec(d.conn, "UPDATE kl_node SET name = 'ok'; UPDATE kl_project SET extras_json = x'7b7d'");
  // A blob in extras is an error, not an unreadable value kept as a variable.
  EXPECT_EQ(d.load(), "error: Invalid column type Blob at index: 3, name: extras_json (expected Text)");
}

TEST(LoadProjects, NodeDepth) {
  std::vector<std::pair<std::string, std::string>> links = {{"c", "b"}, {"b", "a"}, {"o", "missing"},
                                                            {"x", "y"}, {"y", "x"}, {"s", "s"}};
  db::ParentLinks parents;
  for (auto& [child, parent] : links) parents.emplace(child, parent);
  db::DepthMemo memo;
  // Depth counts parent links up to a node with no parent entry: c goes to b, then to a, giving 2.
  EXPECT_EQ(db::node_depth("c", parents, memo), 2u);
  // The walk memoizes the depths it passes through.
  EXPECT_EQ(memo.at("b"), 1u);
  EXPECT_EQ(db::node_depth("a", parents, memo), 0u);
  // A parent that is missing still counts as one link.
  EXPECT_EQ(db::node_depth("o", parents, memo), 1u);
  // Cycles hit the cap of 100000. y, asked after x, gets 99999.
  EXPECT_EQ(db::node_depth("x", parents, memo), 100000u);
  EXPECT_EQ(db::node_depth("y", parents, memo), 99999u);
  EXPECT_EQ(db::node_depth("s", parents, memo), 100000u);
}

// Anything absent, blank, unparsable, followed by trailing text or of the wrong kind reads as
// empty. Parsed values are rewritten with sorted keys, decoded escapes and normalized numbers, and
// the last duplicate key wins.
TEST(LoadProjects, StoredJsonReadsAsTheWriterWouldWriteIt) {
  struct Case {
    std::optional<std::string> text;
    const char* array;
    const char* object;
  } cases[] = {
      {std::nullopt, "[]", "{}"},
      {"", "[]", "{}"},
      {" \n", "[]", "{}"},
      {"nope", "[]", "{}"},
      {"[1] x", "[]", "{}"},
      {"\"s\"", "[]", "{}"},
      {"[1]", "[1]", "{}"},
      {"{\"a\":1}", "[]", "{\"a\":1}"},
      {" [ 1 , {\"b\":1,\"a\":2.50} ] ", "[1,{\"a\":2.5,\"b\":1}]", "{}"},
      {"{\"b\":1,\"a\":{\"z\":1E2,\"y\":\"\\u00e9\\/\"}}", "[]", "{\"a\":{\"y\":\"\u00e9/\",\"z\":100.0},\"b\":1}"},
      {"{\"a\":1,\"a\":2}", "[]", "{\"a\":2}"},
      {"[-0,18446744073709551616,1e400]", "", "{}"},
      {"[\"\xff\"]", "[]", "{}"},
  };
  for (const auto& c : cases) {
    std::optional<std::string_view> text;
    if (c.text) text = *c.text;
    std::string array = write_json(db::parse_json_array_or_empty(text));
    // An empty expectation leaves the written form of out-of-range numbers unpinned. Only its
    // agreement with array_text_or_empty is checked.
    if (*c.array) {
      EXPECT_EQ(array, c.array) << c.text.value_or("NULL");
    }
    // The text helper must give exactly what writing the parsed array gives.
    EXPECT_EQ(db::array_text_or_empty(text), array) << c.text.value_or("NULL");
    json object = db::parse_json_object_or_empty(text);
    EXPECT_EQ(write_json(object), c.object) << c.text.value_or("NULL");
    // The member pairs must follow the parsed object's key order, with each value written as
    // write_json writes it.
    db::Members members = db::object_members_or_empty(text);
    ASSERT_EQ(members.size(), object.size()) << c.text.value_or("NULL");
    size_t i = 0;
    for (auto it = object.begin(); it != object.end(); ++it, ++i) {
      EXPECT_EQ(members[i].first, it.key());
      EXPECT_EQ(members[i].second, write_json(*it));
    }
  }
}

}  // namespace
}  // namespace mv::test

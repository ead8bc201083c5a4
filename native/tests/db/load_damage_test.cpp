#include "db/export.h"
#include "db/local_data.h"
#include "db/test_db.h"

namespace mv::test {
namespace {

using nlohmann::json;

// A database damaged outside the program (written with sqlite3, which does not check
// foreign keys): a cycle of folders, a request whose folder is gone, a request whose
// headers are not a list, and project extras that are not an object. A load shows all of it and says so; saving the tree it shows,
// with an edit elsewhere, keeps every row, and the next load has nothing more to say.
TEST(LoadDamage, WhatTheLoadCannotPlaceSurvivesTheNextSave) {
  TestDb t;
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(t.path.c_str(), &raw), SQLITE_OK);
  exec(raw, R"(
    INSERT INTO kl_project(id, workspace_id, name, extras_json, sort_order) VALUES ('pj-1', 'ws-default', 'Shop', '[broken', 0);
    INSERT INTO kl_node(id, project_id, parent_id, kind, name, sort_order) VALUES
      ('fd-ok', 'pj-1', NULL, 'FOLDER', 'Orders', 0),
      ('rq-ok', 'pj-1', 'fd-ok', 'REQUEST', 'List orders', 0),
      ('fd-a', 'pj-1', 'fd-b', 'FOLDER', 'Loop A', 1),
      ('fd-b', 'pj-1', 'fd-a', 'FOLDER', 'Loop B', 2),
      ('rq-loop', 'pj-1', 'fd-a', 'REQUEST', 'In the loop', 0),
      ('rq-orphan', 'pj-1', 'fd-gone', 'REQUEST', 'Orphan', 3);
    INSERT INTO kl_request(node_id, method, endpoint, headers_json) VALUES
      ('rq-ok', 'GET', '/orders', '[{"key":"X","value":"1"}]'),
      ('rq-loop', 'POST', '/loop', '[]'),
      ('rq-orphan', 'GET', '/orphan', '[{"key":"Authorization","value":"Bearer abc');
  )");
  sqlite3_close(raw);

  auto loaded = db::load_workspace_data(t.conn, std::string("ws-default"));
  ASSERT_TRUE(loaded) << loaded.error();
  json tree = json::parse(*loaded);
  json& project = tree[0];
  std::vector<std::string> top;
  for (const auto& node : project["children"]) top.push_back(node["id"]);
  EXPECT_EQ(top, (std::vector<std::string>{"fd-ok", "fd-b", "rq-orphan"}));
  EXPECT_EQ(project["children"][1]["children"][0]["id"], "fd-a");
  EXPECT_EQ(project["children"][2]["headers"][0]["value"], R"([{"key":"Authorization","value":"Bearer abc)");
  EXPECT_EQ(project["variables"][0]["value"], "[broken");
  EXPECT_EQ(project["recoveredOnLoad"], json::parse(R"([
      {"id": "pj-1", "name": "Shop", "what": "extras"},
      {"id": "rq-orphan", "name": "Orphan", "what": "headers"},
      {"id": "fd-b", "name": "Loop B", "what": "moved"},
      {"id": "rq-orphan", "name": "Orphan", "what": "moved"}])"));

  // The page saves the tree as it shows it, after an edit of another request; the report
  // is not stored even when it is sent back.
  project["children"][0]["children"][0]["endpoint"] = "/orders?page=2";
  ASSERT_TRUE(db::save_workspace_data(t.conn, std::string("ws-default"), tree.get_ref<const json::array_t&>()));
  EXPECT_EQ(rows(t.conn, "SELECT id, parent_id FROM kl_node ORDER BY id"),
            json::parse(R"([["fd-a","fd-b"],["fd-b",null],["fd-ok",null],["rq-loop","fd-a"],["rq-ok","fd-ok"],
                            ["rq-orphan",null]])"));
  EXPECT_EQ(scalar(t.conn, "SELECT endpoint FROM kl_request WHERE node_id = 'rq-ok'"), "/orders?page=2");
  json headers = json::parse(scalar(t.conn, "SELECT headers_json FROM kl_request WHERE node_id = 'rq-orphan'").get<std::string>());
  EXPECT_EQ(headers[0]["value"], R"([{"key":"Authorization","value":"Bearer abc)");
  EXPECT_EQ(headers[0]["enabled"], false);
  EXPECT_EQ(scalar(t.conn, "SELECT extras_json FROM kl_project"),
            R"({"variables":[{"id":"unreadable","name":"unreadable","scope":"project","secret":false,"value":"[broken"}]})");

  auto again = db::load_workspace_data(t.conn, std::string("ws-default"));
  ASSERT_TRUE(again);
  json reloaded = json::parse(*again)[0];
  EXPECT_FALSE(reloaded.contains("recoveredOnLoad"));
  std::vector<std::string> top_again;
  for (const auto& node : reloaded["children"]) top_again.push_back(node["id"]);
  EXPECT_EQ(top_again, top);
}

}  // namespace
}  // namespace mv::test

/*
 * Drives the local_* commands end to end against a new SQLite file for each test, and checks
 * answer texts, stored rows and use of the connection lock. The Local fixture builds an AppState
 * on a temporary directory and offers helpers around run_command. text folds an answer into one
 * string, value parses it as JSON, and sql and sql_exec reach the connection under the same mutex
 * that commands take. The tests cover argument checks, which workspace each command picks, session
 * and globals documents, workspace and history commands, and save ordering. start_command returns
 * a future, so a test can hold the lock and watch a command wait on it.
 */
#include <gtest/gtest.h>

#include <regex>
#include <thread>

#include "commands/commands.h"
#include "db/test_db.h"
#include "shell/core/dispatch.h"
#include "support/harness.h"

namespace mv::test {
namespace {

using nlohmann::json;

// dir is declared before state, so the temporary directory exists before make_state opens the
// database file inside it.
struct Local : ::testing::Test {
  TempDir dir;
  std::shared_ptr<AppState> state = make_state(dir.path() / "db.sqlite");

  // Every helper goes through run, so all of them use the fixture's one state and database.
  Answer run(const std::string& name, const json& args = json::object()) { return run_command(name, args, state); }
  // The answer as text, or "error: " and the message.
  std::string text(const std::string& name, const json& args = json::object()) {
    Answer a = run(name, args);
    return a.ok ? a.text : "error: " + a.text;
  }
  json value(const std::string& name, const json& args = json::object()) { return answer_json(run(name, args)); }
  // Under the connection's lock, as a command: one may still be at work after its answer.
  json sql(const std::string& query) {
    std::lock_guard lock(state->conn_mutex);
    return rows(state->conn, query);
  }
  void sql_exec(const std::string& query) {
    std::lock_guard lock(state->conn_mutex);
    exec(state->conn, query);
  }
  // The id's JSON-to-string conversion throws if the answer has no string id, which stops the test
  // at once.
  std::string add_workspace(const std::string& name) {
    return value("local_workspaces_create", {{"name", name}})["id"];
  }
};

TEST_F(Local, ArgumentErrorsComeBeforeShapeAndDatabase) {
  // With no workspace at all, any case that reached the database would fail differently, so every
  // expected answer below proves the check ran first.
  sql_exec("DELETE FROM workspace");  // shape errors must not depend on the database
  // The first four cases are argument-type or missing-key errors. The rest are payload-shape
  // errors: a session must be an object, and variables and projects must be arrays.
  // create_with_content checks projects before globals.
  struct Case {
    const char* command;
    const char* args;
    const char* answer;
  } cases[] = {
      {"local_data_get", R"({"workspaceId":5})",
       "error: invalid args `workspaceId` for command `local_data_get`: invalid type: integer `5`, expected a string"},
      {"local_session_save", R"({})",
       "error: invalid args `session` for command `local_session_save`: command local_session_save missing required key session"},
      {"local_workspace_update", R"({"name":"x"})",
       "error: invalid args `workspaceId` for command `local_workspace_update`: command local_workspace_update missing "
       "required key workspaceId"},
      {"local_history_delete", R"({"id":1})",
       "error: invalid args `id` for command `local_history_delete`: invalid type: integer `1`, expected a string"},
      {"local_session_save", R"({"session":[]})", "error: Invalid session payload"},
      {"local_globals_save", R"({"variables":{}})", "error: Invalid globals payload"},
      {"local_globals_save", R"({"variables":null})", "error: Invalid globals payload"},
      {"local_data_save", R"({"projects":null})", "error: Invalid workspace or payload"},
      {"local_data_save", R"({"workspaceId":"ws-default","projects":{}})", "error: Invalid workspace or payload"},
      {"local_data_save_changes", R"({"changes":[]})", "error: Invalid workspace or payload"},
      {"local_data_save_changes", R"({})",
       "error: invalid args `changes` for command `local_data_save_changes`: command local_data_save_changes missing "
       "required key changes"},
      {"local_history_append", R"({"entry":null})", "error: Invalid history entry"},
      {"local_history_append", R"({"entry":[1]})", "error: Invalid history entry"},
      {"local_history_append", R"({"entry":"x"})", "error: Invalid history entry"},
      {"local_workspace_create_with_content", R"({"name":"n","projects":{},"globals":{}})",
       "error: Invalid workspace payload"},
      {"local_workspace_create_with_content", R"({"name":"n","projects":null})", "error: Invalid workspace payload"},
      {"local_workspace_create_with_content", R"({"name":"n","projects":[],"globals":{}})",
       "error: Invalid globals payload"},
  };
  // On failure, the command and its raw arguments are printed next to the mismatch.
  for (const auto& c : cases) EXPECT_EQ(text(c.command, json::parse(c.args)), c.answer) << c.command << c.args;
  // No create_with_content case inserted a workspace.
  EXPECT_EQ(sql("SELECT COUNT(*) FROM workspace"), json::parse("[[0]]"));
}

TEST_F(Local, WorkspaceChoiceOfEachCommand) {
  // The new workspace's sort_index sits below 2, so once ws-default is moved to 2, Second sorts
  // first and becomes the fallback.
  add_workspace("Second");
  sql_exec("UPDATE workspace SET sort_index = 2 WHERE id = 'ws-default'");  // `second` is now the first workspace
  ASSERT_EQ(text("local_data_save", {{"workspaceId", "ws-default"}, {"projects", {{{"id", "pd"}}}}}),
            R"({"status":"success"})");
  // No workspaceId, so this save lands in the first workspace by sort order, Second.
  ASSERT_EQ(text("local_data_save", {{"projects", {{{"id", "ps"}}}}}), R"({"status":"success"})");
  ASSERT_EQ(text("local_session_save", {{"workspaceId", "ws-default"}, {"session", {{"s", "d"}}}}),
            R"({"status":"success"})");
  // A null workspaceId chooses the same way as an absent one.
  ASSERT_EQ(text("local_session_save", {{"workspaceId", nullptr}, {"session", {{"s", "first"}}}}),
            R"({"status":"success"})");

  auto project_of = [&](const json& args) {
    json tree = value("local_data_get", args);
    // Yields the first project's id, or "none" when the workspace's tree is empty.
    return tree.empty() ? std::string("none") : tree[0]["id"].get<std::string>();
  };
  // Ids match exactly. An empty, differently cased or space-prefixed id makes reads fall back to
  // the first workspace rather than fail.
  struct Case {
    json id;  // absent when null
    const char* project;
    const char* session;
  } cases[] = {
      {nullptr, "ps", R"({"s":"first"})"},
      {"", "ps", R"({"s":"first"})"},
      {"ws-default", "pd", R"({"s":"d"})"},
      {"WS-DEFAULT", "ps", R"({"s":"first"})"},
      {" ws-default", "ps", R"({"s":"first"})"},
  };
  for (const auto& c : cases) {
    json args = json::object();
    if (!c.id.is_null()) args["workspaceId"] = c.id;
    EXPECT_EQ(project_of(args), c.project) << c.id;
    EXPECT_EQ(text("local_session_get", args), c.session) << c.id;
  }
  // A save is stricter than a read: an id that matches nothing fails instead of falling back.
  EXPECT_EQ(text("local_data_save", {{"workspaceId", "WS-DEFAULT"}, {"projects", json::array()}}),
            "error: Invalid workspace or payload");
  // Each project stayed in its own workspace, and the failed save wrote nothing.
  EXPECT_EQ(sql("SELECT id FROM kl_project ORDER BY id"), json::parse(R"([["pd"],["ps"]])"));

  sql_exec("DELETE FROM workspace");
  // With no workspaces, a tree read still answers an empty list, while session and globals reads
  // and writes fail, even when an id is given.
  EXPECT_EQ(text("local_data_get"), "[]");
  EXPECT_EQ(text("local_data_save", {{"projects", json::array()}}), "error: Invalid workspace or payload");
  EXPECT_EQ(text("local_session_get"), "error: No workspace");
  EXPECT_EQ(text("local_globals_get", {{"workspaceId", "x"}}), "error: No workspace");
  EXPECT_EQ(text("local_session_save", {{"session", json::object()}}), "error: No workspace");
  EXPECT_EQ(text("local_globals_save", {{"variables", json::array()}}), "error: No workspace");
}

// A save that names a workspace which no longer exists (a late save after a delete)
// must not land in another workspace's documents.
TEST_F(Local, DocumentSavesNeverFallBackFromAnUnknownId) {
  std::string other = add_workspace("Other");
  ASSERT_EQ(text("local_globals_save", {{"workspaceId", other}, {"variables", {1, 2}}}), R"({"status":"success"})");
  // A successful delete answers JSON null.
  ASSERT_EQ(text("local_workspace_delete", {{"workspaceId", other}}), "null");
  EXPECT_EQ(text("local_session_save", {{"workspaceId", other}, {"session", {{"late", true}}}}),
            "error: Workspace not found");
  EXPECT_EQ(text("local_globals_save", {{"workspaceId", other}, {"variables", {3}}}), "error: Workspace not found");
  // Only schema_version is left, so the globals saved before the delete went with the workspace
  // and neither late save wrote a key.
  EXPECT_EQ(sql("SELECT key FROM meta ORDER BY key"), json::parse(R"([["schema_version"]])"));
  EXPECT_EQ(text("local_globals_get", {{"workspaceId", other}}), "[]");  // reads still fall back
}

// Documents live in meta under 'session:<id>' and 'globals:<id>'.
TEST_F(Local, SessionAndGlobalsDocuments) {
  // Nothing stored reads as an empty object for the session and an empty list for globals.
  EXPECT_EQ(text("local_session_get"), "{}");
  EXPECT_EQ(text("local_globals_get"), "[]");
  sql_exec("INSERT OR REPLACE INTO meta VALUES ('session:ws-default', '   ')");
  // A value that is only whitespace counts as nothing stored.
  EXPECT_EQ(text("local_session_get"), "{}");
  // Written outside the program: not JSON, JSON of the other kind, text that is not UTF-8, a blob,
  // a whole document followed by a zero byte and more.
  for (const char* stored : {"'null'", "'[1]'", "'{\"tabs\":['", "'{bad'", "CAST(x'7b2274223a22ff227d' AS TEXT)", "x'ff'",
                             "CAST(x'7b2274616273223a5b5d7d00ff' AS TEXT)", "x'7b7d0020'"}) {
    // None of these values reads as a session object, so the read answers the damaged marker
    // instead of an error.
    sql_exec(std::string("INSERT OR REPLACE INTO meta VALUES ('session:ws-default', ") + stored + ")");
    EXPECT_EQ(text("local_session_get"), R"({"damaged":true})") << stored;
  }
  sql_exec("INSERT INTO meta VALUES ('globals:ws-default', '{\"a\":1}')");
  // Stored globals that are not a list read as an empty list, with no damaged marker.
  EXPECT_EQ(text("local_globals_get"), "[]");

  // updated_at is pinned to 1 so the two saves can be told apart: the session save leaves it
  // alone, and the globals save raises it.
  sql_exec("UPDATE workspace SET updated_at = 1");
  ASSERT_EQ(text("local_session_save", {{"session", json::parse(R"({"z":{"b":1.0,"a":[]},"a":null})")}}),
            R"({"status":"success"})");
  EXPECT_EQ(sql("SELECT value FROM meta WHERE key = 'session:ws-default'"),
            json::parse(R"([["{\"a\":null,\"z\":{\"a\":[],\"b\":1.0}}"]])"));
  EXPECT_EQ(text("local_session_get"), R"({"a":null,"z":{"a":[],"b":1.0}})");
  EXPECT_EQ(sql("SELECT updated_at FROM workspace"), json::parse("[[1]]"));

  ASSERT_EQ(text("local_globals_save", {{"variables", json::array()}}), R"({"status":"success"})");
  EXPECT_EQ(sql("SELECT value, (SELECT updated_at > 1 FROM workspace) FROM meta WHERE key = 'globals:ws-default'"),
            json::parse(R"([["[]",1]])"));
  EXPECT_EQ(text("local_globals_get"), "[]");
}

TEST_F(Local, WorkspaceCommands) {
  // A blank name becomes "Untitled", and descriptions are trimmed.
  json first = value("local_workspaces_create", {{"name", "  "}});
  json second = value("local_workspaces_create", {{"name", "B"}, {"description", " about "}});
  std::regex id_form("ws-[0-9a-f]{12}");
  EXPECT_TRUE(std::regex_match(first["id"].get<std::string>(), id_form));
  EXPECT_NE(first["id"], second["id"]);
  EXPECT_EQ(first["name"], "Untitled");
  EXPECT_EQ(first["description"], "");
  // New workspaces get sortIndex 1, then 2, in order of creation.
  EXPECT_EQ(first["sortIndex"], 1);
  EXPECT_EQ(second["sortIndex"], 2);
  EXPECT_EQ(second["description"], "about");
  // Keys are written sorted, so createdAt leads the answer text, and its value begins with 1.
  EXPECT_EQ(run("local_workspaces_create", {{"name", "B"}}).text.substr(0, 14), R"({"createdAt":1)");

  // A null name keeps the current name, and an empty name resets it to "Untitled".
  json updated = value("local_workspace_update", {{"workspaceId", second["id"]}, {"name", nullptr}});
  EXPECT_EQ(updated["name"], "B");
  EXPECT_GE(updated["updatedAt"].get<int64_t>(), second["updatedAt"].get<int64_t>());
  EXPECT_EQ(value("local_workspace_update", {{"workspaceId", second["id"]}, {"name", ""}})["name"], "Untitled");
  EXPECT_EQ(text("local_workspace_update", {{"workspaceId", "nope"}}), "error: Workspace not found");

  // Four workspaces: the default plus the three created above.
  EXPECT_EQ(value("local_workspaces_list").size(), 4u);
  EXPECT_EQ(text("local_workspace_delete", {{"workspaceId", "nope"}}), "error: Workspace not found");
  EXPECT_EQ(text("local_workspace_delete", {{"workspaceId", second["id"]}}), "null");
  for (const auto& w : value("local_workspaces_list")) EXPECT_NE(w["id"], second["id"]);
  for (const auto& s : value("local_workspaces_summary")) EXPECT_NE(s["id"], second["id"]);
  // Answers 3 here and 1 in the next test with only the default workspace, matching the workspace
  // count in both.
  EXPECT_EQ(value("db_test_connection"), 3);
}

TEST_F(Local, LastWorkspaceCannotBeDeleted) {
  EXPECT_EQ(value("db_test_connection"), 1);
  EXPECT_EQ(text("local_workspace_delete", {{"workspaceId", "ws-default"}}), "error: Cannot delete the last workspace");
  // The last-workspace check comes before the lookup, so an unknown id gets the same answer.
  EXPECT_EQ(text("local_workspace_delete", {{"workspaceId", "nope"}}), "error: Cannot delete the last workspace");
}

TEST_F(Local, CreateWithContent) {
  auto tree = json::parse(R"([{"id":"p","children":[{"id":"f","type":"folder"},{"id":"r","method":"GET"}]}])");
  // Null globals are accepted, and the workspace gets no globals entries.
  json plain = value("local_workspace_create_with_content", {{"name", "Copy"}, {"projects", tree}, {"globals", nullptr}});
  EXPECT_EQ(plain["name"], "Copy");
  json with_globals = value("local_workspace_create_with_content",
                            {{"name", "G"}, {"description", "d"}, {"projects", json::array()}, {"globals", {{{"v", 1}}}}});
  EXPECT_EQ(text("local_globals_get", {{"workspaceId", with_globals["id"]}}), R"([{"v":1}])");
  std::map<std::string, json> summary;
  for (const auto& s : value("local_workspaces_summary")) summary[s["id"]] = s;
  // Node f is a folder and r is a request, so each counts once. With null globals the count is 0.
  json expected = json::parse(R"({"folders":1,"globals":0,"projects":1,"requests":1})");
  expected["id"] = plain["id"];
  EXPECT_EQ(summary[plain["id"]], expected);
  EXPECT_EQ(summary[with_globals["id"]]["globals"], 1);
  // The same tree again: its ids are taken by the first copy, so this one gets fresh ones.
  json again = value("local_workspace_create_with_content", {{"name", "Again"}, {"projects", tree}});
  json loaded = value("local_data_get", {{"workspaceId", again["id"]}});
  EXPECT_NE(loaded[0]["id"], "p");
  EXPECT_EQ(loaded[0]["children"].size(), 2u);
}

TEST_F(Local, HistoryCommands) {
  EXPECT_EQ(text("local_history_list"), "[]");
  EXPECT_EQ(text("local_history_clear"), R"({"status":"success"})");
  EXPECT_EQ(text("local_history_append", {{"entry", {{"at", 1}}}}), "error: History entry has no id");
  EXPECT_EQ(text("local_history_delete", {{"id", "missing"}}), R"({"status":"success"})");
  // 501 appends against a cap of 500: the oldest entry, h1, is pruned.
  for (int i = 1; i <= 501; ++i) {
    ASSERT_EQ(text("local_history_append", {{"entry", {{"id", "h" + std::to_string(i)}, {"at", i}, {"z", 0}}}}),
              R"({"status":"success"})");
  }
  json list = value("local_history_list");
  ASSERT_EQ(list.size(), 500u);
  // Newest first by at, with each entry's keys written sorted.
  EXPECT_EQ(run("local_history_list").text.substr(0, 30), R"([{"at":501,"id":"h501","z":0},)");
  EXPECT_EQ(list.back()["id"], "h2");
  EXPECT_EQ(text("local_history_delete", {{"id", "h501"}}), R"({"status":"success"})");
  EXPECT_EQ(value("local_history_list")[0]["id"], "h500");
  EXPECT_EQ(text("local_history_clear"), R"({"status":"success"})");
  EXPECT_EQ(text("local_history_list"), "[]");
}

TEST_F(Local, MetaAnswersThePathWithoutTheLock) {
  // local_meta answers while the test holds the connection mutex, so it never takes that lock.
  std::unique_lock lock(state->conn_mutex);
  json expected = {{"sqlitePath", (dir.path() / "db.sqlite").string()}};
  EXPECT_EQ(value("local_meta"), expected);
  EXPECT_EQ(value("local_meta"), expected);

  // A database command waits for the lock and then answers.
  auto pending = start_command("local_data_get", json::object(), state);
  // A database command started meanwhile stays pending for at least 100 ms, until the lock is
  // released.
  EXPECT_EQ(pending.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
  lock.unlock();
  ASSERT_EQ(pending.wait_for(kHangLimit), std::future_status::ready);
  EXPECT_EQ(pending.get().text, "[]");
}

TEST_F(Local, MetaPathIsMadeValidText) {
  // The path holds a byte that is not UTF-8. The answer replaces it with U+FFFD instead of
  // failing.
  state->db_path = "/tmp/\xFF/db.sqlite";
  EXPECT_EQ(text("local_meta"), "{\"sqlitePath\":\"/tmp/\xEF\xBF\xBD/db.sqlite\"}");
}

TEST_F(Local, SavesIssuedBackToBackAreAppliedInThatOrder) {
  json big = json::array();
  // The comma expression pushes the project first and only then takes the reference, so that push
  // cannot leave the reference dangling.
  json& children = (big.push_back({{"id", "p"}, {"name", "first"}, {"children", json::array()}}), big[0]["children"]);
  for (int i = 0; i < 3000; ++i) children.push_back({{"id", "r" + std::to_string(i)}, {"method", "GET"}});
  json small = {{{"id", "p"}, {"name", "second"}}};
  // The large save is started first and takes longer. A final name of "second" with no nodes shows
  // b was applied after a. Three rounds repeat the race.
  for (int round = 0; round < 3; ++round) {
    auto a = start_command("local_data_save", {{"projects", big}}, state);
    auto b = start_command("local_data_save", {{"projects", small}}, state);
    EXPECT_EQ(a.get().text, R"({"status":"success"})");
    EXPECT_EQ(b.get().text, R"({"status":"success"})");
    EXPECT_EQ(sql("SELECT name, (SELECT COUNT(*) FROM kl_node) FROM kl_project"), json::parse(R"([["second",0]])"));
  }
}

// A commit that SQLite would checkpoint inside its COMMIT (a log of 1,000 pages or more)
// answers first; the command copies the log into the database file before it ends.
TEST_F(Local, ALargeCommitIsCheckpointedAfterItsAnswer) {
  auto file = dir.path() / "db.sqlite";
  auto before = std::filesystem::file_size(file);
  std::optional<uintmax_t> at_answer;
  // 6 << 20 is 6,291,456 bytes of text. The Responder records the database file's size at the
  // moment of the answer.
  Call call("local_session_save", {{"session", {{"text", std::string(6 << 20, 'x')}}}}, state,
            std::make_shared<FakeDesktop>(), std::make_shared<FakeChannelHub>(), Responder([&](Answer a) {
              EXPECT_TRUE(a.ok) << a.text;
              at_answer = std::filesystem::file_size(file);
            }));
  // command_table is scanned for the entry so that Dispatcher::run can be called directly and
  // synchronously. The last entry with this name wins.
  const CommandEntry* entry = nullptr;
  for (const auto& e : command_table()) {
    if (e.name == "local_session_save") entry = &e;
  }
  ASSERT_TRUE(entry);
  Dispatcher::run(*entry, call);
  ASSERT_TRUE(at_answer);
  // At answer time the file has not grown, so the new pages were still only in the log.
  EXPECT_EQ(*at_answer, before);
  // By the time run returns, the log has been copied into the file, which has grown by at least
  // the text's size.
  EXPECT_GE(std::filesystem::file_size(file), before + (6 << 20));
  // A small commit after it leaves the log alone.
  ASSERT_EQ(text("local_session_save", {{"session", {{"text", "y"}}}}), R"({"status":"success"})");
  EXPECT_EQ(value("local_session_get", {{"workspaceId", "ws-default"}}), json({{"text", "y"}}));
}

}  // namespace
}  // namespace mv::test

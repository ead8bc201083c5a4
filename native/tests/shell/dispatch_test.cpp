/*
 * Tests how Dispatcher routes calls. Names must match a CommandEntry exactly, and each handler
 * runs on its entry's lane: the worker queue or the single-threaded database queue. Args turns bad
 * arguments into fixed error texts, and a handler that throws or never answers still produces an
 * Answer. Argument text sent as a string is decoded on the task's thread. Responder copies share
 * one answered state, so only the first answer counts.
 */
#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <thread>

#include "commands/commands.h"
#include "shell/core/args.h"
#include "shell/core/dispatch.h"
#include "support/harness.h"

namespace mv {
namespace {

// Fresh queues for each call; the function blocks on the promise until the handler answers. If
// dispatch refuses the call, it returns an error at once, because the promise would otherwise
// never be set.
Answer run_with(std::span<const CommandEntry> table, const std::string& name, nlohmann::json args) {
  TaskQueue workers("t-worker", 2), database("t-db", 1);
  Dispatcher dispatcher(table, workers, database);
  std::promise<Answer> promise;
  // Capturing the promise by reference holds only because this function waits for the answer
  // before returning.
  Responder respond([&](Answer a) { promise.set_value(std::move(a)); });
  if (!dispatcher.dispatch(Call(name, std::move(args), nullptr, nullptr, nullptr, respond))) {
    return Answer::error("not dispatched");
  }
  return promise.get_future().get();
}

TEST(Dispatcher, MatchesTheTwentyEightNamesExactly) {
  TaskQueue workers("t-worker", 1), database("t-db", 1);
  Dispatcher dispatcher(command_table(), workers, database);
  EXPECT_EQ(command_table().size(), 29u);
  // Lookup returns the table's own entry, compared by address. Case changes, trailing spaces, the
  // empty name, plurals and overlong names all miss.
  for (const auto& entry : command_table()) EXPECT_EQ(dispatcher.find(entry.name), &entry);
  for (const char* name : {"App_info", "app_info ", "", "local_data_gets", "plugin:window|minimize",
                           "oauth_client_credentials_and_more_than_forty_bytes"}) {
    EXPECT_EQ(dispatcher.find(name), nullptr) << name;
  }
}

void echo_text(Call& call) { call.answer(Answer::value(Args(call).text("url"))); }
void echo_optional(Call& call) {
  auto v = Args(call).optional_text("workspaceId");
  // An absent or null workspaceId comes back as JSON null.
  call.answer(Answer::value(v ? nlohmann::json(*v) : nlohmann::json()));
}
void echo_texts(Call& call) {
  auto v = Args(call).optional_texts("extensions");
  call.answer(Answer::value(v ? nlohmann::json(*v) : nlohmann::json()));
}
void echo_value(Call& call) { call.answer(Answer::value(Args(call).value("projects"))); }
// The dispatcher turns the exception's message into an error answer.
void throws(Call&) { throw std::runtime_error("disk on fire"); }
// Answers nothing, so the dispatcher answers for it with "Command app_info gave no answer".
void forgets(Call&) {}

TEST(Dispatcher, DecodesArgumentsWithTheBridgeTexts) {
  // The table is static constexpr, so the span given to each Dispatcher stays valid.
  static constexpr CommandEntry table[] = {
      {"open_external_url", echo_text, Lane::Worker},     {"local_data_get", echo_optional, Lane::Database},
      {"open_json_import", echo_texts, Lane::Worker},     {"local_data_save", echo_value, Lane::Database},
      {"local_workspace_update", throws, Lane::Database}, {"app_info", forgets, Lane::Worker},
  };
  struct Case {
    const char* command;
    const char* args;
    bool ok;
    const char* text;
  } cases[] = {
      {"open_external_url", R"({"url":"https://x"})", true, R"("https://x")"},
      {"open_external_url", R"({"url":5})", false,
       "invalid args `url` for command `open_external_url`: invalid type: integer `5`, expected a string"},
      {"open_external_url", R"({"url":1.0})", false,
       "invalid args `url` for command `open_external_url`: invalid type: floating point `1.0`, expected a string"},
      {"open_external_url", R"({"url":null})", false,
       "invalid args `url` for command `open_external_url`: invalid type: null, expected a string"},
      {"open_external_url", R"({})", false,
       "invalid args `url` for command `open_external_url`: command open_external_url missing required key url"},
      {"open_external_url", R"({"url":"a","state":1,"app":2})", true, R"("a")"},
      {"local_data_get", R"({})", true, "null"},
      {"local_data_get", R"({"workspaceId":null})", true, "null"},
      {"local_data_get", R"({"workspaceId":""})", true, R"("")"},
      {"local_data_get", R"({"workspaceId":[1]})", false,
       "invalid args `workspaceId` for command `local_data_get`: invalid type: sequence, expected a string"},
      {"local_data_get", R"({"workspaceId":{"a":1}})", false,
       "invalid args `workspaceId` for command `local_data_get`: invalid type: map, expected a string"},
      {"open_json_import", R"({"extensions":["json","yml"]})", true, R"(["json","yml"])"},
      {"open_json_import", R"({"extensions":["json",true]})", false,
       "invalid args `extensions` for command `open_json_import`: invalid type: boolean `true`, expected a string"},
      {"open_json_import", R"({"extensions":"json"})", false,
       "invalid args `extensions` for command `open_json_import`: invalid type: string \"json\", expected a "
       "sequence"},
      {"local_data_save", R"({"projects":null})", true, "null"},
      {"local_data_save", R"({"projects":{"b":1,"a":[2.50]}})", true, R"({"a":[2.5],"b":1})"},
      {"local_workspace_update", R"({})", false, "disk on fire"},
      {"app_info", R"({})", false, "Command app_info gave no answer"},
  };
  // Error texts follow "invalid args `key` for command `name`: reason", and unknown keys such as
  // state and app are ignored. Values are echoed through nlohmann::json, so object keys come out
  // sorted and 2.50 prints as 2.5.
  for (const auto& c : cases) {
    Answer a = run_with(table, c.command, nlohmann::json::parse(c.args));
    EXPECT_EQ(a.ok, c.ok) << c.command << " " << c.args;
    EXPECT_EQ(a.text, c.text) << c.command << " " << c.args;
  }
}

TEST(Dispatcher, DatabaseCallsRunInArrivalOrder) {
  // The state is static because the handler is a plain function that cannot capture.
  static std::mutex mutex;
  static std::vector<int> seen;
  struct Order {
    static void record(Call& call) {
      // Sleeps for n % 3 milliseconds so that parallel runs would finish out of order. The
      // database queue's single thread keeps the order anyway, even with four workers available.
      std::this_thread::sleep_for(std::chrono::milliseconds(call.args()["n"].get<int>() % 3));
      std::lock_guard lock(mutex);
      seen.push_back(call.args()["n"].get<int>());
      call.answer(Answer::null());
    }
  };
  static constexpr CommandEntry table[] = {{"local_data_save", Order::record, Lane::Database}};
  TaskQueue workers("t-worker", 4), database("t-db", 1);
  Dispatcher dispatcher(table, workers, database);
  std::vector<std::future<void>> done;
  for (int n = 0; n < 20; ++n) {
    // Held in a shared_ptr so the Responder's lambda can be copied, though a promise cannot.
    auto p = std::make_shared<std::promise<void>>();
    done.push_back(p->get_future());
    dispatcher.dispatch(Call("local_data_save", {{"n", n}}, nullptr, nullptr, nullptr,
                             Responder([p](Answer) { p->set_value(); })));
  }
  // Every answer is given after its push_back, so once all futures are ready `seen` is complete.
  for (auto& f : done) f.wait();
  std::vector<int> expected(20);
  for (int n = 0; n < 20; ++n) expected[n] = n;
  EXPECT_EQ(seen, expected);
}

// The bridge hands arguments over as the page's text: the task decodes them, so a large
// document is never parsed on the thread that received the call (the window's).
TEST(Dispatcher, ArgumentTextIsDecodedByTheTask) {
  // Written on the database thread and read after the future returns, which orders the write
  // before the read.
  static std::thread::id decoded_on;
  struct Probe {
    static void record(Call& call) {
      decoded_on = std::this_thread::get_id();
      call.answer(Answer::value(call.args()));
    }
  };
  static constexpr CommandEntry table[] = {{"local_data_save", Probe::record, Lane::Database}};
  TaskQueue workers("t-worker", 1), database("t-db", 1);
  Dispatcher dispatcher(table, workers, database);
  auto run = [&](std::string text) {
    std::promise<Answer> promise;
    dispatcher.dispatch(Call::with_args_text("local_data_save", std::move(text), nullptr, nullptr, nullptr,
                                             Responder([&](Answer a) { promise.set_value(std::move(a)); })));
    return promise.get_future().get();
  };
  Answer ok = run(R"({"projects":[{"name":"\ud800x"}]})");
  EXPECT_TRUE(ok.ok);
  // The lone surrogate in the text reaches the handler as U+FFFD.
  EXPECT_EQ(ok.text, "{\"projects\":[{\"name\":\"\xEF\xBF\xBDx\"}]}");
  EXPECT_NE(decoded_on, std::this_thread::get_id());
  Answer bad = run(R"({"projects":[)");
  EXPECT_FALSE(bad.ok);
  // Text that is not JSON fails with no key named in the reason.
  EXPECT_TRUE(bad.text.starts_with("invalid args for command `local_data_save`: ")) << bad.text;
}

TEST(Responder, OnlyTheFirstAnswerCounts) {
  int count = 0;
  Responder r([&](Answer) { ++count; });
  // The copy shares the original's state, so the later error is dropped and the copy reports the
  // call as answered.
  Responder copy = r;
  r(Answer::null());
  copy(Answer::error("late"));
  EXPECT_EQ(count, 1);
  EXPECT_TRUE(copy.answered());
}

TEST(Commands, UnbuiltOrUnknownNamesAnswerNotFound) {
  auto state = test::make_state();
  // Names absent from the command table answer with this text through the test harness.
  EXPECT_EQ(test::run_command("no_such_command", nlohmann::json::object(), state).text,
            "Command no_such_command not found");
}

}  // namespace
}  // namespace mv

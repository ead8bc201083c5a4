#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "support/harness.h"
#include "support/test_server.h"

namespace mv::test {

using json = nlohmann::json;

// A handler that reads requests one after the other, records each and lets `respond`
// answer it; the connection ends when respond answers false or the peer goes.
inline TestServer::Handler route(std::function<bool(const RawRequest&, ServerConnection&)> respond) {
  return [respond](ServerConnection& conn, TestServer& server) {
    while (auto req = conn.read_request()) {
      server.record(*req);
      if (!respond(*req, conn)) return;
    }
  };
}

// Polls `done` every few milliseconds until it holds; the limit only bounds a hang.
template <class F>
bool eventually(F done, std::chrono::milliseconds limit = kHangLimit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return done();
}

class HttpTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { clear_proxy_environment(); }

  Answer request(json args) { return run_command("proxy_request", {{"args", std::move(args)}}, state); }

  static json get(const std::string& url, json extra = json::object()) {
    json a = {{"url", url}, {"method", "GET"}};
    a.update(extra);
    return a;
  }

  // A streamed run in progress: its answer and the events its channel received.
  struct StreamCall {
    std::shared_ptr<FakeChannelHub> hub = std::make_shared<FakeChannelHub>();
    std::future<Answer> answer;
    std::shared_ptr<RecordingChannel> channel() const { return hub->channel(1); }
    std::vector<json> events() const {
      std::vector<json> out;
      for (const auto& m : channel()->messages()) out.push_back(json::parse(m));
      return out;
    }
    std::vector<std::string> kinds() const {
      std::vector<std::string> out;
      for (const auto& e : events()) out.push_back(e["kind"]);
      return out;
    }
    // The chunk texts joined.
    std::string body() const {
      std::string out;
      for (const auto& e : events()) {
        if (e["kind"] == "chunk") out += e["text"].get<std::string>();
      }
      return out;
    }
    Answer wait(std::chrono::milliseconds limit = kHangLimit) {
      if (answer.wait_for(limit) != std::future_status::ready) throw std::runtime_error("stream did not answer");
      return answer.get();
    }
  };

  StreamCall start_stream(json args, std::optional<std::string> run_id = std::nullopt) {
    StreamCall call;
    json a = {{"args", std::move(args)}, {"onStream", {{"__mvChannel", 1u}}}};
    if (run_id) a["runId"] = *run_id;
    call.answer = start_command("proxy_request_stream", a, state, nullptr, call.hub);
    return call;
  }

  Answer cancel(const std::string& run_id) {
    return run_command("proxy_cancel_stream", {{"runId", run_id}}, state);
  }

  std::shared_ptr<AppState> state = make_state();
};

}  // namespace mv::test

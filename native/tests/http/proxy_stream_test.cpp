#include <gmock/gmock.h>

#include "http/io_loop.h"
#include "http/proxy_exec.h"
#include "http/response.h"
#include "http_fixture.h"
#include "util/base64.h"

namespace mv::test {
namespace {

using namespace std::chrono_literals;

class ProxyStream : public HttpTest {};

// Sends the head, then each piece after the client has had time to read the one before.
TestServer::Handler pieces(std::string head, std::vector<std::string> parts) {
  return route([=](const RawRequest&, ServerConnection& c) {
    if (!c.write(head)) return false;
    for (const auto& p : parts) {
      std::this_thread::sleep_for(5ms);
      if (!c.write(p)) return false;
    }
    return true;
  });
}

TEST_F(ProxyStream, EventsInOrderWithDeclaredKeys) {
  std::string body = "caf\xC3\xA9 \xE2\x82\xAC and more";
  // The pieces cut both characters.
  TestServer server(pieces("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
                               std::to_string(body.size()) + "\r\nX-Z: 1\r\n\r\n",
                           {body.substr(0, 4), body.substr(4, 3), body.substr(7)}));
  auto call = start_stream(get(server.url()));
  auto answer = call.wait();
  EXPECT_TRUE(answer.ok) << answer.text;
  EXPECT_EQ(answer.text, "null");
  auto messages = call.channel()->messages();
  ASSERT_GE(messages.size(), 3u);
  EXPECT_EQ(messages.front(),
            R"({"kind":"start","status":200,"headers":[{"name":"content-type","value":"text/plain"},)"
            R"({"name":"content-length","value":")" +
                std::to_string(body.size()) + R"("},{"name":"x-z","value":"1"}],"body_encoding":"utf8"})");
  EXPECT_EQ(messages.back(), R"({"kind":"end"})");
  for (size_t i = 1; i + 1 < messages.size(); ++i) EXPECT_TRUE(messages[i].starts_with(R"({"kind":"chunk","text":)"));
  EXPECT_EQ(call.body(), body);
}

TEST_F(ProxyStream, EmptyBodyIsStartThenEnd) {
  TestServer server(TestServer::answer(200, ""));
  auto call = start_stream(get(server.url()));
  EXPECT_EQ(call.wait().text, "null");
  EXPECT_EQ(call.kinds(), (std::vector<std::string>{"start", "end"}));
  EXPECT_EQ(call.events()[0]["body_encoding"], "utf8");
}

TEST_F(ProxyStream, BinaryTypesStreamAsBase64) {
  std::string body;
  for (int i = 0; i < 70000; ++i) body += static_cast<char>(i * 7);
  TestServer server(pieces("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: 70000\r\n\r\n",
                           {body.substr(0, 1), body.substr(1, 1), body.substr(2, 4), body.substr(6)}));
  auto call = start_stream(get(server.url()));
  EXPECT_EQ(call.wait().text, "null");
  EXPECT_EQ(call.events()[0]["body_encoding"], "base64");
  EXPECT_EQ(call.body(), base64_encode(body));
  EXPECT_EQ(call.kinds().back(), "end");
}

// A binary body whose type is unlisted (or absent) is decided by its first bytes, so it
// is not turned into replacement characters; text of such a type stays text.
TEST_F(ProxyStream, UnlistedTypesAreDecidedByTheirBytes) {
  std::string wasm = std::string("\0asm\1\0\0\0", 8) + "\xff\xfe rest";
  std::string font("wOF2\x00\x01\xff", 7);
  TestServer server(route([&](const RawRequest& r, ServerConnection& c) {
    if (r.target == "/font") return c.respond(200, font, {{"Content-Type", "font/woff2"}});
    if (r.target == "/none") return c.respond(200, wasm);
    if (r.target == "/ndjson") return c.respond(200, "{\"a\":\"é\"}\n", {{"Content-Type", "application/x-ndjson"}});
    return c.respond(200, "\x89PNG", {{"Content-Type", "text/plain"}});
  }));
  struct Case {
    const char* path;
    const char* encoding;
    std::string body;
  } cases[] = {
      {"/font", "base64", font},
      {"/none", "base64", wasm},
      {"/ndjson", "utf8", "{\"a\":\"é\"}\n"},
  };
  for (const auto& c : cases) {
    auto call = start_stream(get(server.url(c.path)));
    EXPECT_EQ(call.wait().text, "null");
    EXPECT_EQ(call.events()[0]["body_encoding"], c.encoding) << c.path;
    EXPECT_EQ(call.body(), std::string(c.encoding) == "base64" ? base64_encode(c.body) : c.body) << c.path;
  }
  // A listed text type stays text whatever it holds.
  auto call = start_stream(get(server.url("/text")));
  call.wait();
  EXPECT_EQ(call.events()[0]["body_encoding"], "utf8");
}

// A server that sends its head and then idles (NDJSON, long polling) is shown at once:
// the type settles the encoding where it tells, and where it does not the start event
// waits only briefly for bytes, then base64 carries whatever comes.
TEST_F(ProxyStream, StartDoesNotWaitForAnIdleBody) {
  std::atomic<bool> release{false};
  TestServer server(route([&](const RawRequest& r, ServerConnection& c) {
    std::string type = r.target.substr(1);
    for (char& ch : type) ch = ch == '~' ? '/' : ch;
    std::string head = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n";
    if (!type.empty()) head += "Content-Type: " + type + "\r\n";
    if (!c.write(head + "\r\n")) return false;
    eventually([&] { return release.load(); });
    return c.write("4\r\n\xC3\xA9\n\n\r\n0\r\n\r\n");
  }));
  struct Case {
    const char* type;
    const char* encoding;
  } cases[] = {
      {"text~plain", "utf8"},
      {"text~event-stream", "utf8"},
      {"application~json", "utf8"},
      {"application~x-ndjson", "utf8"},
      {"application~ndjson", "utf8"},
      {"application~jsonl", "utf8"},
      {"application~problem+json;charset=utf-8", "utf8"},
      {"application~atom+xml", "utf8"},
      {"application~xml", "utf8"},
      {"application~javascript", "utf8"},
      {"application~ecmascript", "utf8"},
      {"application~x-www-form-urlencoded", "utf8"},
      {"multipart~form-data;boundary=x", "utf8"},
      {"image~png", "base64"},
      {"", "base64"},
      {"font~woff2", "base64"},
      {"application~x-unheard-of", "base64"},
  };
  std::vector<StreamCall> calls;
  for (const auto& c : cases) {
    calls.push_back(start_stream(get(server.url("/" + std::string(c.type)))));
  }
  for (size_t i = 0; i < calls.size(); ++i) {
    EXPECT_TRUE(eventually([&] { return !calls[i].events().empty(); })) << cases[i].type;
  }
  EXPECT_FALSE(release.load());
  release = true;
  for (size_t i = 0; i < calls.size(); ++i) {
    const auto& c = cases[i];
    EXPECT_EQ(calls[i].wait().text, "null") << c.type;
    auto events = calls[i].events();
    ASSERT_FALSE(events.empty()) << c.type;
    EXPECT_EQ(events[0]["kind"], "start") << c.type;
    EXPECT_EQ(events[0]["body_encoding"], c.encoding) << c.type;
    std::string body = "\xC3\xA9\n\n";
    EXPECT_EQ(calls[i].body(), std::string(c.encoding) == "base64" ? base64_encode(body) : body) << c.type;
  }
}

TEST_F(ProxyStream, SizeLimitCountsReceivedBytes) {
  const size_t limit = 1 << 20;
  TestServer server(route([&](const RawRequest& r, ServerConnection& c) {
    size_t n = r.target == "/exact" ? limit : 3 * limit;
    // Declares more than the limit: the stream still starts and is cut once past it.
    return c.respond(200, std::string(n, 'z'), {{"Content-Type", "text/plain"}});
  }));
  auto exact = start_stream(get(server.url("/exact"), {{"maxResponseBytes", limit}}));
  EXPECT_EQ(exact.wait().text, "null");
  EXPECT_EQ(exact.body().size(), limit);
  EXPECT_EQ(exact.kinds().back(), "end");

  auto over = start_stream(get(server.url("/over"), {{"maxResponseBytes", limit}}));
  auto answer = over.wait();
  EXPECT_FALSE(answer.ok);
  EXPECT_TRUE(answer.text.starts_with("Response is larger than the 1 MB limit for this request (1+ MB received)"))
      << answer.text;
  EXPECT_EQ(over.kinds().front(), "start");
  EXPECT_NE(over.kinds().back(), "end");
  EXPECT_LE(over.body().size(), limit);
}

TEST_F(ProxyStream, SendFailuresUseTheRequestErrorTexts) {
  auto call = start_stream(get("http://127.0.0.1:" + std::to_string(closed_port()) + "/"));
  EXPECT_TRUE(call.wait().text.starts_with("Connection error: "));
  EXPECT_TRUE(call.events().empty());
  call = start_stream(get(" "));
  EXPECT_EQ(call.wait().text, "No URL provided");
}

TEST_F(ProxyStream, CancelBeforeRegistrationSendsNothing) {
  TestServer server(TestServer::answer(200, "x"));
  EXPECT_EQ(cancel("run-early").text, "false");
  auto call = start_stream({{"url", server.url()}, {"method", "POST"}, {"body", "do not send"}}, "run-early");
  EXPECT_EQ(call.wait().text, "null");
  EXPECT_TRUE(call.events().empty());
  EXPECT_EQ(server.accepted(), 0);
  EXPECT_EQ(state->stream_registry.size(), 0u);
}

TEST_F(ProxyStream, CancelWhileWaitingForTheResponse) {
  std::atomic<bool> closed{false};
  TestServer server(route([&](const RawRequest&, ServerConnection& c) {
    closed = c.wait_peer_closed();
    return false;
  }));
  auto call = start_stream(get(server.url()), "run-wait");
  ASSERT_TRUE(server.wait_requests(1));
  EXPECT_EQ(cancel("run-wait").text, "true");
  // The cancel is answered once the run has stopped.
  ASSERT_EQ(call.answer.wait_for(0s), std::future_status::ready);
  EXPECT_EQ(call.wait().text, "null");
  EXPECT_TRUE(call.events().empty());
  EXPECT_TRUE(eventually([&] { return closed.load(); }));
  EXPECT_EQ(state->stream_registry.size(), 0u);
  EXPECT_EQ(cancel("run-wait").text, "false");  // ended: leaves a tombstone
}

TEST_F(ProxyStream, CancelWhileConnecting) {
  // Plain TCP that never answers the TLS handshake: the run stays in its connect phase.
  std::atomic<bool> closed{false};
  TestServer mute([&](ServerConnection& c, TestServer&) { closed = c.wait_peer_closed(); });
  auto call = start_stream(get("https://127.0.0.1:" + std::to_string(mute.port()) + "/"), "run-connect");
  ASSERT_TRUE(eventually([&] { return mute.accepted() == 1; }));
  EXPECT_EQ(cancel("run-connect").text, "true");
  ASSERT_EQ(call.answer.wait_for(0s), std::future_status::ready);
  EXPECT_EQ(call.wait().text, "null");
  EXPECT_TRUE(call.events().empty());
  EXPECT_TRUE(eventually([&] { return closed.load(); }));
}

TEST_F(ProxyStream, CancelBetweenChunksEndsWithoutEnd) {
  std::atomic<bool> closed{false};
  TestServer server(route([&](const RawRequest&, ServerConnection& c) {
    c.write("HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nTransfer-Encoding: chunked\r\n\r\n");
    c.write("8\r\ndata: 1\n\r\n");
    closed = c.wait_peer_closed();
    return false;
  }));
  auto call = start_stream(get(server.url()), "run-sse");
  ASSERT_TRUE(eventually([&] { return call.body() == "data: 1\n"; }));
  EXPECT_EQ(cancel("run-sse").text, "true");
  ASSERT_EQ(call.answer.wait_for(0s), std::future_status::ready);
  EXPECT_EQ(call.wait().text, "null");
  EXPECT_EQ(call.kinds(), (std::vector<std::string>{"start", "chunk"}));
  EXPECT_TRUE(eventually([&] { return closed.load(); }));
}

// While the I/O thread is busy the transfer cannot be removed, and the cancel is not
// answered: "true" means the run has stopped, not that it will.
TEST_F(ProxyStream, CancelIsAnsweredOnlyOnceTheTransferIsGone) {
  std::atomic<bool> closed{false};
  TestServer server(route([&](const RawRequest&, ServerConnection& c) {
    closed = c.wait_peer_closed();
    return false;
  }));
  auto call = start_stream(get(server.url()), "run-busy");
  ASSERT_TRUE(server.wait_requests(1));

  std::promise<void> entered, gate;
  auto open = gate.get_future().share();
  http::IoLoop::acquire()->post([&entered, open] {
    entered.set_value();
    open.wait_for(kHangLimit);
  });
  entered.get_future().wait();
  auto answered = start_command("proxy_cancel_stream", {{"runId", "run-busy"}}, state);
  // A wait that can only pass early: an answer given while the thread is held is wrong
  // however long it took to come.
  EXPECT_EQ(answered.wait_for(200ms), std::future_status::timeout);
  gate.set_value();
  ASSERT_EQ(answered.wait_for(kHangLimit), std::future_status::ready);
  EXPECT_EQ(answered.get().text, "true");
  ASSERT_EQ(call.answer.wait_for(0s), std::future_status::ready);
  EXPECT_EQ(call.wait().text, "null");
  EXPECT_TRUE(eventually([&] { return closed.load(); }));
}

// A cancelled run hands nothing more to the page, also what was already on its way.
TEST_F(ProxyStream, CancelDropsWhatWaitsForThePage) {
  TestServer server(route([&](const RawRequest&, ServerConnection& c) {
    c.write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nTransfer-Encoding: chunked\r\n\r\n");
    std::string piece(64 * 1024, '\x01');
    std::string chunk = "10000\r\n" + piece + "\r\n";
    while (c.write(chunk)) {
    }
    return false;
  }));
  auto call = start_stream(get(server.url()), "run-endless");
  call.channel()->hold();
  ASSERT_TRUE(call.channel()->wait_for_drain_waiter(2));
  EXPECT_FALSE(call.channel()->dropped());
  EXPECT_EQ(cancel("run-endless").text, "true");
  EXPECT_TRUE(call.channel()->dropped());
  // The page never took in what was held, and the run still ended.
  EXPECT_EQ(call.wait().text, "null");
  EXPECT_NE(call.kinds().back(), "end");
}

TEST_F(ProxyStream, RunWithoutUsableRunIdCannotBeCancelled) {
  TestServer server(pieces("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n", {"a", "b"}));
  for (std::optional<std::string> id : {std::optional<std::string>(), std::optional<std::string>(" \t\n")}) {
    auto call = start_stream(get(server.url()), id);
    if (id) {
      EXPECT_EQ(cancel(*id).text, "No run id provided");
    }
    EXPECT_EQ(call.wait().text, "null");
    EXPECT_EQ(call.kinds().back(), "end");
  }
}

TEST_F(ProxyStream, CancelCommandChecksTheRunId) {
  EXPECT_EQ(cancel("  ").text, "No run id provided");
  EXPECT_FALSE(cancel("\n").ok);
  EXPECT_EQ(cancel("nobody").text, "false");
  EXPECT_EQ(cancel("nobody").text, "true");
}

// A stream whose page went away ends by itself, even while its server says nothing.
TEST_F(ProxyStream, PageGoneEndsAnIdleStream) {
  std::atomic<bool> closed{false};
  TestServer server(route([&](const RawRequest&, ServerConnection& c) {
    c.write("HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nTransfer-Encoding: chunked\r\n\r\n");
    closed = c.wait_peer_closed();
    return false;
  }));
  auto call = start_stream(get(server.url()), "run-gone");
  ASSERT_TRUE(eventually([&] { return !call.events().empty(); }));
  call.channel()->close();
  auto answer = call.wait();
  EXPECT_TRUE(answer.text.starts_with("stream channel: ")) << answer.text;
  EXPECT_TRUE(eventually([&] { return closed.load(); }));
  EXPECT_EQ(state->stream_registry.size(), 0u);
}

// Either the first send meets the closed channel, or the client's periodic look for
// abandoned runs (its phase is the loop's, not the run's) finds it first on a slow build.
TEST_F(ProxyStream, ClosedChannelFailsTheFirstSend) {
  TestServer server(TestServer::answer(200, "x"));
  auto hub = std::make_shared<FakeChannelHub>();
  hub->channel(1)->close();
  auto answer = run_command("proxy_request_stream",
                            {{"args", get(server.url())}, {"onStream", {{"__mvChannel", 1u}}}}, state, nullptr, hub);
  EXPECT_FALSE(answer.ok);
  EXPECT_THAT(answer.text, ::testing::AnyOf("stream channel: channel closed",
                                            "stream channel: the page that opened the channel is gone"));
  EXPECT_TRUE(hub->channel(1)->messages().empty());
  EXPECT_EQ(state->stream_registry.size(), 0u);
}

// The page is handed one message at a time: while it works on one, what arrives is held,
// up to a bound, and then the stream stops reading however fast the server sends. Each
// message the page takes in lets the next, of about the bound, go.
TEST_F(ProxyStream, SlowPageTakesOneBoundedMessageAtATime) {
  const size_t total = 24 << 20;
  TestServer server(route([&](const RawRequest&, ServerConnection& c) {
    return c.respond(200, std::string(total, 'q'), {{"Content-Type", "text/plain"}});
  }));
  StreamCall call;
  call.channel()->hold();
  json a = {{"args", get(server.url())}, {"onStream", {{"__mvChannel", 1u}}}};
  call.answer = start_command("proxy_request_stream", a, state, nullptr, call.hub);
  // It asks to send what it holds once the page has caught up, and to read on: it has paused.
  ASSERT_TRUE(call.channel()->wait_for_drain_waiter(2));
  EXPECT_EQ(call.kinds(), std::vector<std::string>{"start"});
  for (size_t taken = 1; taken <= 3; ++taken) {
    call.channel()->take();
    ASSERT_TRUE(call.channel()->wait_for_drain_waiter(2));
    auto messages = call.channel()->messages();
    ASSERT_EQ(messages.size(), taken + 1);
    // A cancel's answer reaches the page behind one such message.
    EXPECT_EQ(call.channel()->backlog(), messages.back().size());
    EXPECT_GE(messages.back().size(), http::kStreamMessageBytes);
    EXPECT_LE(messages.back().size(), http::kStreamMessageBytes + (64 << 10));
  }
  EXPECT_EQ(call.answer.wait_for(0ms), std::future_status::timeout);
  call.channel()->release();
  EXPECT_EQ(call.wait().text, "null");
  // Plain letters need no escaping: each chunk's text is its message less the frame.
  const std::string frame = R"({"kind":"chunk","text":""})";
  size_t received = 0;
  for (const auto& m : call.channel()->messages()) {
    if (m.starts_with(R"({"kind":"chunk")")) received += m.size() - frame.size();
  }
  EXPECT_EQ(received, total);
}

// A chunk that arrives while the page lags waits for it, and goes as soon as the page has
// caught up, not with the next piece or the end. While the page keeps up, chunks go at once.
TEST_F(ProxyStream, HeldChunksGoWhenThePageCatchesUp) {
  std::promise<void> second, third;
  auto go_second = second.get_future().share(), go_third = third.get_future().share();
  TestServer server(route([=](const RawRequest&, ServerConnection& c) {
    c.write("HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nTransfer-Encoding: chunked\r\n\r\n");
    c.write("4\r\none \r\n");
    go_second.wait_for(kHangLimit);
    c.write("4\r\ntwo \r\n");
    go_third.wait_for(kHangLimit);
    return c.write("5\r\nthree\r\n0\r\n\r\n");
  }));
  StreamCall call;
  call.channel()->hold();
  json a = {{"args", get(server.url())}, {"onStream", {{"__mvChannel", 1u}}}};
  call.answer = start_command("proxy_request_stream", a, state, nullptr, call.hub);
  // "one " waits behind the start, which the page has not taken in.
  ASSERT_TRUE(call.channel()->wait_for_drain_waiter());
  EXPECT_EQ(call.kinds(), std::vector<std::string>{"start"});
  call.channel()->release();
  EXPECT_TRUE(eventually([&] { return call.body() == "one "; }));
  call.channel()->hold();
  second.set_value();
  EXPECT_TRUE(eventually([&] { return call.body() == "one two "; }));
  third.set_value();
  EXPECT_EQ(call.wait().text, "null");
  EXPECT_EQ(call.body(), "one two three");
  EXPECT_EQ(call.kinds().back(), "end");
}

TEST_F(ProxyStream, ABodyThatBreaksOffKeepsWhatArrivedBeforeIt) {
  TestServer server(route([](const RawRequest&, ServerConnection& c) {
    c.write("HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nTransfer-Encoding: chunked\r\n\r\n");
    c.write("4\r\none \r\n4\r\ntwo \r\n");
    return false;  // the connection closes mid-body
  }));
  StreamCall call;
  call.channel()->hold();  // the page is behind: what arrives is held for it
  json a = {{"args", get(server.url())}, {"onStream", {{"__mvChannel", 1u}}}};
  call.answer = start_command("proxy_request_stream", a, state, nullptr, call.hub);
  auto answer = call.wait();
  EXPECT_FALSE(answer.ok);
  call.channel()->release();
  EXPECT_TRUE(eventually([&] { return call.body() == "one two "; })) << call.body();
  EXPECT_NE(call.kinds().back(), "end");
}

TEST_F(ProxyStream, ManyRunsAtOnce) {
  TestServer server(route([](const RawRequest& r, ServerConnection& c) {
    return c.respond(200, "body of " + r.target, {{"Content-Type", "text/plain"}});
  }));
  std::vector<StreamCall> calls;
  for (int i = 0; i < 20; ++i) calls.push_back(start_stream(get(server.url("/" + std::to_string(i))), "many-" + std::to_string(i)));
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(calls[i].wait().text, "null");
    EXPECT_EQ(calls[i].body(), "body of /" + std::to_string(i));
  }
}

}  // namespace
}  // namespace mv::test

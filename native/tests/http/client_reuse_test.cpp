#include <future>

#include "http/client.h"
#include "http_fixture.h"

namespace mv::test {
namespace {

// One transfer's outcome, waited for.
class Collect : public http::Observer {
 public:
  bool on_head(http::ResponseHead& head) override {
    status = head.status;
    return true;
  }
  http::Flow on_data(std::string_view piece) override {
    body.append(piece);
    return stop_at_body ? http::Flow::Stop : http::Flow::Continue;
  }
  void on_done(const http::Outcome& outcome) override { done.set_value(outcome.status); }

  bool stop_at_body = false;
  unsigned status = 0;
  std::string body;
  std::promise<http::Outcome::Status> done;
};

struct Sent {
  http::Outcome::Status outcome;
  unsigned status;
  std::string body;
};

Sent send(http::Client& client, http::Request request, bool stop_at_body = false) {
  auto c = std::make_shared<Collect>();
  c->stop_at_body = stop_at_body;
  auto f = c->done.get_future();
  client.start(std::move(request), c);
  if (f.wait_for(kHangLimit) != std::future_status::ready) throw std::runtime_error("no answer");
  return {f.get(), c->status, c->body};
}

// Answers by path; a HEAD gets the head alone, so the connection stays usable.
TestServer::Handler by_path() {
  return route([](const RawRequest& r, ServerConnection& conn) {
    if (r.method == "HEAD") return conn.write("HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\n");
    if (r.target == "/cookie") return conn.respond(200, "set", {{"Set-Cookie", "sid=1; Path=/"}});
    if (r.target == "/moved") return conn.respond(303, "", {{"Location", "/after"}});
    if (r.target == "/big") return conn.respond(200, std::string(200'000, 'b'));
    return conn.respond(200, "body:" + r.target);
  });
}

http::Request make(std::string method, const TestServer& server, std::string path,
                   std::vector<http::Header> headers = {}, std::string body = {}) {
  http::Request r;
  r.method = std::move(method);
  r.url = server.url(path);
  r.headers = std::move(headers);
  if (!body.empty()) {
    r.body_kind = http::Request::Body::Bytes;
    r.body = std::move(body);
  }
  return r;
}

// What a request looks like on the wire, without what differs by connection.
std::string wire(const RawRequest& r) { return r.head + r.body; }

// A client keeps the easy handles of finished transfers for the next ones: what a
// request sends and receives must not depend on what the handle did before.
TEST(ClientReuse, ARequestCarriesNothingOfTheOneBefore) {
  clear_proxy_environment();
  TestServer server(by_path());
  http::Request form = make("PUT", server, "/form");
  form.body_kind = http::Request::Body::Form;
  form.form = {{.name = "f", .data = "file data", .is_file = true, .file_name = "a.txt", .content_type = "text/x"}};
  struct Case {
    const char* name;
    http::Request first;
    bool stop_first = false;
  };
  std::vector<Case> cases = {
      {"post with headers, auth and body",
       make("POST", server, "/p", {{"Authorization", "Bearer t"}, {"Content-Type", "text/plain"}, {"X-A", ""}},
            "hello")},
      {"head", make("HEAD", server, "/h")},
      {"custom method with body", make("PURGE", server, "/c", {}, "x")},
      {"form", form},
      {"cookie offered to a client without a store", make("GET", server, "/cookie")},
      {"redirect turning post into get", make("POST", server, "/moved", {{"X-C", "3"}}, "b")},
      {"stopped in its body", make("GET", server, "/big"), true},
  };
  // Each second request, sent by a client of its own, is the reference.
  std::vector<http::Request> seconds = {make("GET", server, "/g"), make("POST", server, "/e"),
                                        make("DELETE", server, "/d", {{"X-B", "2"}})};
  std::vector<std::string> reference;
  for (const auto& second : seconds) {
    http::Client fresh(http::ClientOptions{});
    size_t before = server.requests().size();
    Sent s = send(fresh, second);
    ASSERT_EQ(s.outcome, http::Outcome::Status::Completed);
    reference.push_back(wire(server.requests().at(before)));
  }

  http::Client client(http::ClientOptions{});
  for (const auto& c : cases) {
    for (size_t i = 0; i < seconds.size(); ++i) {
      SCOPED_TRACE(std::string(c.name) + ", then " + seconds[i].method + " " + seconds[i].url);
      send(client, c.first, c.stop_first);
      size_t before = server.requests().size();
      Sent s = send(client, seconds[i]);
      EXPECT_EQ(s.outcome, http::Outcome::Status::Completed);
      EXPECT_EQ(s.status, 200u);
      EXPECT_EQ(s.body, "body:" + std::string(seconds[i].url.substr(seconds[i].url.rfind('/'))));
      auto recorded = server.requests();
      ASSERT_EQ(recorded.size(), before + 1);
      EXPECT_EQ(wire(recorded.back()), reference[i]);
    }
  }
}

// Spare handles are a client's own: one made with a cookie store keeps its cookies in
// that client, and a client without one never sends them.
TEST(ClientReuse, CookiesStayWithTheClientThatStoresThem) {
  clear_proxy_environment();
  TestServer server(by_path());
  http::ClientOptions with_store;
  with_store.cookie_store = true;
  http::Client jar(with_store);
  http::Client plain(http::ClientOptions{});
  send(jar, make("GET", server, "/cookie"));
  send(plain, make("GET", server, "/cookie"));
  send(jar, make("GET", server, "/a"));
  send(plain, make("GET", server, "/b"));
  auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), 4u);
  EXPECT_EQ(reqs[2].header("Cookie"), "sid=1");
  EXPECT_EQ(reqs[3].count("Cookie"), 0u);
}

}  // namespace
}  // namespace mv::test

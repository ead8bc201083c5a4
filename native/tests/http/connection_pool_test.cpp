#include <dirent.h>

#include <atomic>

#include "http/client.h"
#include "http_fixture.h"

namespace mv::test {
namespace {

using namespace std::chrono_literals;

size_t open_files() {
  size_t n = 0;
  if (DIR* dir = opendir("/proc/self/fd")) {
    while (readdir(dir)) ++n;
    closedir(dir);
  }
  return n;
}

// Counts finished transfers.
class Tally : public http::Observer {
 public:
  explicit Tally(std::atomic<int>& done) : done_(done) {}
  bool on_head(http::ResponseHead&) override { return true; }
  http::Flow on_data(std::string_view) override { return http::Flow::Continue; }
  void on_done(const http::Outcome& outcome) override {
    if (outcome.status == http::Outcome::Status::Completed) ++done_;
  }

 private:
  std::atomic<int>& done_;
};

class ConnectionPool : public HttpTest {
 protected:
  // Sends `n` requests at once and waits for all of them.
  static void burst(http::Client& client, const TestServer& server, int n) {
    std::atomic<int> done{0};
    for (int i = 0; i < n; ++i) {
      http::Request r;
      r.method = "GET";
      r.url = server.url("/" + std::to_string(i));
      client.start(std::move(r), std::make_shared<Tally>(done));
    }
    ASSERT_TRUE(eventually([&] { return done.load() == n; })) << done.load() << " of " << n;
  }
};

// After a burst the pool keeps a few idle connections, and none once the client has
// been idle for a while, even where the server closed them long ago.
TEST_F(ConnectionPool, OpenFilesComeBackAfterABurst) {
  http::ClientOptions options;
  options.idle_connection_life = 1500ms;
  http::Client client(options);
  size_t baseline = open_files();
  {
    // The server answers with keep-alive and then closes: the client is left holding
    // connections its server is done with.
    TestServer server(route([](const RawRequest&, ServerConnection& c) {
      c.respond(200, "ok");
      return false;
    }));
    burst(client, server, 200);
  }
  size_t after = open_files();
  EXPECT_LE(after, baseline + options.idle_connections + 2);
  EXPECT_TRUE(eventually([&] { return open_files() <= baseline; })) << open_files() << " vs " << baseline;
}

// However many requests start at once, the client opens at most so many connections;
// the rest wait their turn and all complete.
TEST_F(ConnectionPool, ConnectionsAtOnceAreBounded) {
  http::ClientOptions options;
  options.max_connections = 24;
  http::Client client(options);
  std::atomic<int> at_once{0}, most{0};
  TestServer server(route([&](const RawRequest&, ServerConnection& c) {
    int now = ++at_once;
    for (int seen = most.load(); now > seen && !most.compare_exchange_weak(seen, now);) {
    }
    std::this_thread::sleep_for(20ms);
    --at_once;
    c.respond(200, "ok");
    return false;
  }));
  burst(client, server, 150);
  EXPECT_LE(most.load(), 24);
  EXPECT_EQ(server.accepted(), 150);
}

}  // namespace
}  // namespace mv::test

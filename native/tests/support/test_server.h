#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "support/hang_limit.h"

namespace mv::test {

// One request as it came off the wire.
struct RawRequest {
  std::string head;  // request line and headers, up to and including the blank line
  std::string body;
  std::string method;
  std::string target;
  std::vector<std::pair<std::string, std::string>> headers;

  // The first value of a header (name compared without regard to ASCII case).
  std::optional<std::string> header(std::string_view name) const;
  size_t count(std::string_view name) const;
};

// A self-signed certificate for 127.0.0.1 and localhost, made once per process with the
// openssl command, held as PEM text (nothing of it stays on disk).
struct TestCertificate {
  std::string cert_pem;
  std::string key_pem;
  static const TestCertificate& get();
};

// One accepted connection, plain or TLS, driven byte by byte by a test's handler.
class ServerConnection {
 public:
  ServerConnection(int fd, void* ssl) : fd_(fd), ssl_(ssl) {}
  ~ServerConnection();
  ServerConnection(const ServerConnection&) = delete;
  ServerConnection& operator=(const ServerConnection&) = delete;

  // Reads one request (Content-Length or chunked body); nullopt when the peer closed
  // or nothing came within the time limit.
  std::optional<RawRequest> read_request(std::chrono::milliseconds limit = kHangLimit);
  bool write(std::string_view bytes);
  // Writes a whole response with a Content-Length.
  bool respond(int status, std::string_view body = {},
               const std::vector<std::pair<std::string, std::string>>& headers = {});
  // True once the peer has closed the connection (waits up to `limit`).
  bool wait_peer_closed(std::chrono::milliseconds limit = kHangLimit);
  void close();

 private:
  long read_some(char* buf, size_t n, std::chrono::milliseconds limit);

  int fd_;
  void* ssl_;
  bool closed_ = false;
  std::string buffered_;
};

// A server on 127.0.0.1 with a port of its own; each connection runs `handler` on a
// thread of its own. Records every request the handler read.
class TestServer {
 public:
  using Handler = std::function<void(ServerConnection&, TestServer&)>;

  explicit TestServer(Handler handler, bool tls = false);
  ~TestServer();
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  uint16_t port() const { return port_; }
  std::string url(std::string_view path = "/") const;
  int accepted() const { return accepted_.load(); }

  void record(const RawRequest& request);
  std::vector<RawRequest> requests() const;
  // Waits until `n` requests were recorded.
  bool wait_requests(size_t n, std::chrono::milliseconds limit = kHangLimit) const;

  // A handler that answers every request on the connection with `status` and `body`.
  static Handler answer(int status, std::string body = {},
                        std::vector<std::pair<std::string, std::string>> headers = {});

 private:
  void accept_loop();

  Handler handler_;
  bool tls_;
  void* ssl_ctx_ = nullptr;
  int listen_fd_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> accepted_{0};
  std::thread acceptor_;
  mutable std::mutex mutex_;
  std::vector<std::thread> workers_;
  std::vector<int> open_fds_;
  std::vector<RawRequest> requests_;
};

// A port on 127.0.0.1 where nothing listens.
uint16_t closed_port();

// Removes the proxy variables so loopback tests talk straight to their servers.
void clear_proxy_environment();

}  // namespace mv::test

/*
 * Provides a loopback HTTP or HTTPS server for client tests. TestServer listens on a port the
 * kernel picks, accepts on its own thread and runs the test's Handler on a further thread per
 * connection, passing a ServerConnection that parses requests (with Content-Length or chunked
 * bodies) and writes raw responses. Handlers call record() so tests can read back or wait for the
 * requests seen. TLS uses one certificate made by the openssl command once per process.
 * Destruction stops the acceptor first, then shuts every open connection so blocked handlers
 * return before their threads are joined.
 */
#include "support/test_server.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "http/io_loop.h"

namespace mv::test {
namespace {

// A loop let go as a test ends finishes on its own thread; the process waits for it, so
// that what the thread holds is freed before the leak check at exit.
class LoopThreadsEnd : public ::testing::Environment {
 public:
  // Gives loop threads up to two seconds to finish before the process goes on to exit.
  void TearDown() override { http::IoLoop::wait_for_threads(std::chrono::seconds(2)); }
};
// Registered during static initialisation, so it applies to every test binary linking this file
// without any call from tests.
[[maybe_unused]] ::testing::Environment* const loop_threads_end = ::testing::AddGlobalTestEnvironment(new LoopThreadsEnd);

// Compares ASCII letters without case, for header names; the cast to unsigned char keeps tolower
// defined for bytes above 127.
bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// Any status not listed gets the generic phrase "Status".
std::string reason_phrase(int status) {
  switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 401: return "Unauthorized";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
  }
}

// A missing file reads as an empty string, which the certificate check below turns into an error.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

std::optional<std::string> RawRequest::header(std::string_view name) const {
  for (const auto& [n, v] : headers) {
    if (iequals(n, name)) return v;
  }
  return std::nullopt;
}

size_t RawRequest::count(std::string_view name) const {
  size_t c = 0;
  for (const auto& [n, v] : headers) c += iequals(n, name) ? 1 : 0;
  return c;
}

const TestCertificate& TestCertificate::get() {
  static TestCertificate cert = [] {
    // openssl writes its files to a private folder; the texts are kept and the folder
    // goes at once, so no key outlives the run.
    auto dir = std::filesystem::temp_directory_path() / ("mirevox-cert-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    auto cert_file = dir / "cert.pem", key_file = dir / "key.pem";
    std::string cmd = "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 "
                      "-addext subjectAltName=IP:127.0.0.1,DNS:localhost -keyout '" +
                      key_file.string() + "' -out '" + cert_file.string() + "' >/dev/null 2>&1";
    bool made = std::system(cmd.c_str()) == 0;
    TestCertificate c{read_file(cert_file), read_file(key_file)};
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    if (!made || c.cert_pem.empty() || c.key_pem.empty()) {
      throw std::runtime_error("openssl could not make a test certificate");
    }
    return c;
  }();
  return cert;
}

ServerConnection::~ServerConnection() {
  close();
  if (ssl_) SSL_free(static_cast<SSL*>(ssl_));
  ::close(fd_);
}

// Ends the connection; the descriptor itself is released by the destructor, once the
// server no longer tracks it.
void ServerConnection::close() {
  // closed_ makes a second close a no-op, as the worker and the destructor both call it.
  if (closed_) return;
  closed_ = true;
  if (ssl_) SSL_shutdown(static_cast<SSL*>(ssl_));
  ::shutdown(fd_, SHUT_RDWR);
}

long ServerConnection::read_some(char* buf, size_t n, std::chrono::milliseconds limit) {
  if (closed_) return -1;
  // Bytes already decrypted inside the SSL object do not make the socket readable, so poll would
  // wait out the limit while data is ready.
  if (ssl_ && SSL_pending(static_cast<SSL*>(ssl_)) > 0) {
    return SSL_read(static_cast<SSL*>(ssl_), buf, static_cast<int>(n));
  }
  pollfd p{fd_, POLLIN, 0};
  // Returns -1 on timeout, poll error, end of stream or read error alike; callers treat all of
  // them as the end.
  if (poll(&p, 1, static_cast<int>(limit.count())) <= 0) return -1;
  if (ssl_) {
    int r = SSL_read(static_cast<SSL*>(ssl_), buf, static_cast<int>(n));
    return r > 0 ? r : -1;
  }
  long r = ::recv(fd_, buf, n, 0);
  return r > 0 ? r : -1;
}

// Reads into buffered_ until a blank line ends the head; bytes past the body stay in buffered_ for
// the next request on the connection.
std::optional<RawRequest> ServerConnection::read_request(std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  auto left = [&] {
    return std::max<std::chrono::milliseconds>(
        std::chrono::milliseconds(0),
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()));
  };
  char buf[65536];
  size_t head_end;
  while ((head_end = buffered_.find("\r\n\r\n")) == std::string::npos) {
    long n = read_some(buf, sizeof buf, left());
    if (n <= 0) return std::nullopt;
    buffered_.append(buf, static_cast<size_t>(n));
  }
  RawRequest req;
  req.head = buffered_.substr(0, head_end + 4);
  buffered_.erase(0, head_end + 4);

  size_t line_end = req.head.find("\r\n");
  std::string line = req.head.substr(0, line_end);
  // The request line is cut at its first and last spaces, so "GET /a b HTTP/1.1" gives method
  // "GET" and target "/a b".
  size_t sp1 = line.find(' ');
  size_t sp2 = line.rfind(' ');
  req.method = line.substr(0, sp1);
  req.target = line.substr(sp1 + 1, sp2 - sp1 - 1);
  size_t pos = line_end + 2;
  while (pos < head_end) {
    size_t e = req.head.find("\r\n", pos);
    std::string h = req.head.substr(pos, e - pos);
    pos = e + 2;
    size_t colon = h.find(':');
    // Lines without a colon are skipped; only leading spaces are trimmed from values.
    if (colon == std::string::npos) continue;
    std::string value = h.substr(colon + 1);
    while (!value.empty() && value.front() == ' ') value.erase(0, 1);
    req.headers.emplace_back(h.substr(0, colon), value);
  }

  // Reads until buffered_ holds at least n bytes, sharing the request's single deadline.
  auto fill = [&](size_t n) {
    while (buffered_.size() < n) {
      long r = read_some(buf, sizeof buf, left());
      if (r <= 0) return false;
      buffered_.append(buf, static_cast<size_t>(r));
    }
    return true;
  };
  // For "5\r\nhello\r\n0\r\n\r\n": size 5, seven bytes filled, "hello" appended and "hello\r\n"
  // erased; then size 0, the last "\r\n" erased and the loop ends with body "hello". std::stoul
  // stops at the first non-hex character, so a ";ext" after the size is ignored.
  if (auto te = req.header("Transfer-Encoding"); te && iequals(*te, "chunked")) {
    while (true) {
      size_t e;
      while ((e = buffered_.find("\r\n")) == std::string::npos) {
        if (!fill(buffered_.size() + 1)) return std::nullopt;
      }
      size_t size = std::stoul(buffered_.substr(0, e), nullptr, 16);
      buffered_.erase(0, e + 2);
      if (!fill(size + 2)) return std::nullopt;
      req.body.append(buffered_, 0, size);
      buffered_.erase(0, size + 2);
      if (size == 0) break;
    }
  } else if (auto cl = req.header("Content-Length")) {
    size_t size = std::stoul(*cl);
    if (!fill(size)) return std::nullopt;
    req.body = buffered_.substr(0, size);
    buffered_.erase(0, size);
  }
  return req;
}

bool ServerConnection::write(std::string_view bytes) {
  while (!bytes.empty()) {
    if (closed_) return false;
    long n;
    if (ssl_) {
      // SSL_write takes an int length, so each call is capped at 1 MiB and the loop sends the
      // rest.
      n = SSL_write(static_cast<SSL*>(ssl_), bytes.data(), static_cast<int>(std::min<size_t>(bytes.size(), 1 << 20)));
    } else {
      // MSG_NOSIGNAL turns a write to a closed peer into an error return rather than a SIGPIPE
      // that would end the test process.
      n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    }
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Content-Length is added from body only when the caller gave neither Content-Length nor
// Transfer-Encoding; with either one the caller frames the body.
bool ServerConnection::respond(int status, std::string_view body,
                               const std::vector<std::pair<std::string, std::string>>& headers) {
  std::string out = "HTTP/1.1 " + std::to_string(status) + " " + reason_phrase(status) + "\r\n";
  bool has_length = false;
  for (const auto& [n, v] : headers) {
    out += n + ": " + v + "\r\n";
    has_length = has_length || iequals(n, "content-length") || iequals(n, "transfer-encoding");
  }
  if (!has_length) out += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  out += "\r\n";
  out.append(body);
  return write(out);
}

// Polls in 20 ms steps; bytes that arrive are read raw from the socket and discarded, and only end
// of stream or a real error, not EAGAIN, counts as closed.
bool ServerConnection::wait_peer_closed(std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  char buf[4096];
  while (std::chrono::steady_clock::now() < deadline) {
    if (closed_) return true;
    pollfd p{fd_, POLLIN, 0};
    int r = poll(&p, 1, 20);
    if (r > 0) {
      long n = ::recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
      if (n == 0 || (n < 0 && errno != EAGAIN)) return true;
    }
  }
  return false;
}

// Reading the PEM texts from memory keeps the key off disk; x509 and key are freed right after
// because SSL_CTX_use_certificate and SSL_CTX_use_PrivateKey keep their own references.
TestServer::TestServer(Handler handler, bool tls) : handler_(std::move(handler)), tls_(tls) {
  if (tls_) {
    const auto& cert = TestCertificate::get();
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    BIO* cert_bio = BIO_new_mem_buf(cert.cert_pem.data(), static_cast<int>(cert.cert_pem.size()));
    BIO* key_bio = BIO_new_mem_buf(cert.key_pem.data(), static_cast<int>(cert.key_pem.size()));
    X509* x509 = cert_bio ? PEM_read_bio_X509(cert_bio, nullptr, nullptr, nullptr) : nullptr;
    EVP_PKEY* key = key_bio ? PEM_read_bio_PrivateKey(key_bio, nullptr, nullptr, nullptr) : nullptr;
    bool ok = ctx && x509 && key && SSL_CTX_use_certificate(ctx, x509) == 1 && SSL_CTX_use_PrivateKey(ctx, key) == 1;
    X509_free(x509);
    EVP_PKEY_free(key);
    BIO_free(cert_bio);
    BIO_free(key_bio);
    if (!ok) {
      SSL_CTX_free(ctx);
      throw std::runtime_error("test server: TLS set-up failed");
    }
    ssl_ctx_ = ctx;
  }
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  // Port 0 from value-initialisation lets the kernel choose a free port, which getsockname then
  // reads back.
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listen_fd_, 128) != 0) {
    throw std::runtime_error("test server: cannot listen");
  }
  socklen_t len = sizeof addr;
  getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  // The acceptor starts last, once port_ and ssl_ctx_ are set.
  acceptor_ = std::thread([this] { accept_loop(); });
}

// The order matters: shutting the listening socket makes accept4 fail so the acceptor sees
// stopping_ and exits; shutting the open connections makes blocked handler reads return; the SSL
// context is freed only after the workers that use it are joined.
TestServer::~TestServer() {
  stopping_ = true;
  ::shutdown(listen_fd_, SHUT_RDWR);
  acceptor_.join();
  ::close(listen_fd_);
  {
    std::lock_guard lock(mutex_);
    for (int fd : open_fds_) ::shutdown(fd, SHUT_RDWR);
  }
  for (auto& t : workers_) t.join();
  if (ssl_ctx_) SSL_CTX_free(static_cast<SSL_CTX*>(ssl_ctx_));
}

void TestServer::accept_loop() {
  while (!stopping_) {
    int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (stopping_) return;
      continue;
    }
    int one = 1;
    // TCP_NODELAY sends small responses without waiting to batch them.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    ++accepted_;
    // The fd is tracked before its worker starts, so the destructor can shut it down while the
    // handler still runs.
    std::lock_guard lock(mutex_);
    open_fds_.push_back(fd);
    workers_.emplace_back([this, fd] {
      SSL* ssl = nullptr;
      if (tls_) {
        ssl = SSL_new(static_cast<SSL_CTX*>(ssl_ctx_));
        SSL_set_fd(ssl, fd);
        // A failed handshake ends that connection quietly; the handler never runs for it.
        if (SSL_accept(ssl) != 1) {
          SSL_free(ssl);
          ::close(fd);
          return;
        }
      }
      ServerConnection conn(fd, ssl);
      handler_(conn, *this);
      conn.close();
      std::lock_guard lock(mutex_);
      // Removed under the lock so the destructor never shuts a descriptor the connection is
      // releasing.
      std::erase(open_fds_, fd);
    });
  }
}

std::string TestServer::url(std::string_view path) const {
  return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

void TestServer::record(const RawRequest& request) {
  std::lock_guard lock(mutex_);
  requests_.push_back(request);
}

std::vector<RawRequest> TestServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

// Polls every 2 ms until at least n requests are recorded; returns false when limit passes first.
bool TestServer::wait_requests(size_t n, std::chrono::milliseconds limit) const {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    {
      std::lock_guard lock(mutex_);
      if (requests_.size() >= n) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

// Serves the same response to each request on a connection, recording each, until a read times out
// or fails or the write fails.
TestServer::Handler TestServer::answer(int status, std::string body,
                                       std::vector<std::pair<std::string, std::string>> headers) {
  return [=](ServerConnection& conn, TestServer& server) {
    while (auto req = conn.read_request()) {
      server.record(*req);
      if (!conn.respond(status, body, headers)) return;
    }
  };
}

// Binds to port 0 for a free loopback port, then releases it unlistened, so a connection to it is
// normally refused.
uint16_t closed_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);  // bound but never listening, then released
  return ntohs(addr.sin_port);
}

void clear_proxy_environment() {
  for (const char* name : {"HTTP_PROXY", "http_proxy", "HTTPS_PROXY", "https_proxy", "ALL_PROXY", "all_proxy",
                           "NO_PROXY", "no_proxy"}) {
    unsetenv(name);
  }
}

}  // namespace mv::test

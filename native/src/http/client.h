#pragma once

#include <chrono>
#include <memory>
#include <optional>

namespace mv::http {

struct ClientOptions {
  std::chrono::milliseconds connect_timeout{10'000};
  std::optional<std::chrono::milliseconds> total_timeout;  // none: no limit
  unsigned max_redirects = 10;
  bool verify_certificates = true;
  bool cookie_store = false;
};

// A shared HTTP client: its settings and its connection pool. Cheap to share by handle.
class Client {
 public:
  explicit Client(ClientOptions options) : options_(options) {}
  const ClientOptions& options() const { return options_; }

 private:
  ClientOptions options_;
};

}  // namespace mv::http

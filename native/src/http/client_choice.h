#pragma once

#include <chrono>
#include <cstdint>
#include <memory>

#include "http/client.h"
#include "http/result.h"

namespace mv::http {

inline constexpr std::chrono::seconds CONNECT_TIMEOUT{10};
inline constexpr std::chrono::seconds REQUEST_TIMEOUT{30};
inline constexpr uint64_t DEFAULT_MAX_REDIRECTS = 10;

// The settings of the two shared clients built at start-up.
ClientOptions shared_client_options();            // whole responses: 30 s in all
ClientOptions shared_streaming_client_options();  // streams: no total time-out

struct ConnectionSettings {
  bool insecure = false;
  uint64_t timeout_ms = 0;  // 0: the client's default
  bool follow = true;
  uint64_t max_redirects = DEFAULT_MAX_REDIRECTS;
  bool cookie_jar = false;

  bool is_default() const;
};

// The shared client when the settings are the defaults, else a client of its own for
// this one request. Failures: "Failed to build HTTP client: {}" and
// "Failed to build streaming HTTP client: {}".
Result<std::shared_ptr<Client>> client_for_request(const std::shared_ptr<Client>& shared,
                                                   const ConnectionSettings& settings);
Result<std::shared_ptr<Client>> streaming_client_for_request(const std::shared_ptr<Client>& shared,
                                                             const ConnectionSettings& settings);

// The options of a per-request client (exposed for tests).
ClientOptions per_request_options(const ConnectionSettings& settings,
                                  std::optional<std::chrono::milliseconds> default_total);

}  // namespace mv::http

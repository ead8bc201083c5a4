/*
 * Picks the HTTP client for one request: the shared client when the request's connection settings
 * are all defaults, otherwise a new client built for that request alone. It also holds the options
 * of the two shared clients, one for whole responses with a 30 s limit and one for streams with
 * none. choose() carries the single decision; the two public entry points differ only in the
 * default total limit and the failure text.
 */
#include "http/client_choice.h"

namespace mv::http {
namespace {

Result<std::shared_ptr<Client>> choose(const std::shared_ptr<Client>& shared, const ConnectionSettings& settings,
                                       std::optional<std::chrono::milliseconds> default_total,
                                       const char* failure_prefix) {
  // The default_total each caller passes matches the total limit of its shared client, so falling
  // back to that client keeps the same timing.
  if (settings.is_default()) return shared;
  auto built = Client::build(per_request_options(settings, default_total));
  if (auto* err = std::get_if<std::string>(&built)) return Failure{failure_prefix + *err};
  // A built client serves only this request; with cookie_jar set, its cookies last only as long as
  // that client.
  return std::get<std::shared_ptr<Client>>(std::move(built));
}

}  // namespace

ClientOptions shared_client_options() {
  ClientOptions o;
  o.connect_timeout = CONNECT_TIMEOUT;
  o.total_timeout = REQUEST_TIMEOUT;
  o.max_redirects = DEFAULT_MAX_REDIRECTS;
  return o;
}

ClientOptions shared_streaming_client_options() {
  ClientOptions o;
  o.connect_timeout = CONNECT_TIMEOUT;
  o.max_redirects = DEFAULT_MAX_REDIRECTS;
  return o;
}

bool ConnectionSettings::is_default() const {
  // Any change from the defaults forces a separate client, e.g. a 5000 ms timeout or max_redirects
  // of 3.
  return !cookie_jar && !insecure && timeout_ms == 0 && follow && max_redirects == DEFAULT_MAX_REDIRECTS;
}

ClientOptions per_request_options(const ConnectionSettings& s, std::optional<std::chrono::milliseconds> default_total) {
  ClientOptions o;
  o.connect_timeout = CONNECT_TIMEOUT;
  // The connect limit stays at 10 s whatever timeout_ms asks for.
  if (s.timeout_ms != 0) {
    // Far beyond any real wait; keeps the arithmetic of deadlines in range.
    constexpr uint64_t kLongest = uint64_t{1} << 40;
    // kLongest is 2^40 ms, about 34.8 years, so a timeout_ms of UINT64_MAX becomes 1099511627776
    // ms and fits int64_t; 5000 stays 5 s.
    o.total_timeout = std::chrono::milliseconds(static_cast<int64_t>(std::min(s.timeout_ms, kLongest)));
  } else {
    // A zero timeout takes the caller's default: 30000 ms for whole responses, no limit for
    // streams.
    o.total_timeout = default_total;
  }
  o.follow_redirects = s.follow;
  o.max_redirects = s.max_redirects;
  o.cookie_store = s.cookie_jar;
  o.verify_certificates = !s.insecure;
  return o;
}

Result<std::shared_ptr<Client>> client_for_request(const std::shared_ptr<Client>& shared,
                                                   const ConnectionSettings& settings) {
  return choose(shared, settings, std::chrono::milliseconds(REQUEST_TIMEOUT), "Failed to build HTTP client: ");
}

Result<std::shared_ptr<Client>> streaming_client_for_request(const std::shared_ptr<Client>& shared,
                                                             const ConnectionSettings& settings) {
  return choose(shared, settings, std::nullopt, "Failed to build streaming HTTP client: ");
}

}  // namespace mv::http

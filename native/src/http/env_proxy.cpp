/*
 * Reads proxy settings from the process environment once and answers which proxy a given URL
 * scheme should use.
 */
#include "http/env_proxy.h"

#include <cstdlib>

namespace mv::http {
namespace {

std::optional<std::string> read_env(const char* upper, const char* lower) {
  // The upper-case name wins; an empty HTTP_PROXY is skipped, so a set http_proxy is then used.
  for (const char* name : {upper, lower}) {
    const char* value = std::getenv(name);
    if (value && *value) return std::string(value);
  }
  return std::nullopt;
}

}  // namespace

ProxyConfig ProxyConfig::from_environment() {
  ProxyConfig config;
  auto all = read_env("ALL_PROXY", "all_proxy");
  config.http = read_env("HTTP_PROXY", "http_proxy");
  // ALL_PROXY fills only a scheme that has no proxy of its own.
  if (!config.http) config.http = all;
  config.https = read_env("HTTPS_PROXY", "https_proxy");
  if (!config.https) config.https = all;
  config.no_proxy = read_env("NO_PROXY", "no_proxy").value_or("");
  return config;
}

std::string ProxyConfig::for_scheme(std::string_view scheme) const {
  // Every scheme other than "https" gets the http proxy, e.g. "ftp".
  const auto& proxy = scheme == "https" ? https : http;
  return proxy.value_or("");
}

}  // namespace mv::http

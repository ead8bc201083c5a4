#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace mv::http {

// Proxies from HTTP_PROXY, HTTPS_PROXY, ALL_PROXY and NO_PROXY, each read upper case
// first, then lower case; an empty value counts as unset.
struct ProxyConfig {
  std::optional<std::string> http;   // for http: URLs
  std::optional<std::string> https;  // for https: URLs
  std::string no_proxy;              // libcurl's list form: hosts, domains, CIDRs, "*"

  static ProxyConfig from_environment();
  // The proxy for a URL of `scheme`, or "" for none.
  std::string for_scheme(std::string_view scheme) const;
};

}  // namespace mv::http

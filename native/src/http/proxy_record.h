#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace mv::http {

// The page's description of one request to send. The maps keep their members in
// ascending byte order of the names, which is the order query pairs and headers go out.
struct ProxyInvokeArgs {
  std::string url;
  std::string method;
  nlohmann::json headers = nlohmann::json::object();
  std::optional<nlohmann::json> body;
  nlohmann::json params = nlohmann::json::object();
  std::optional<std::string> body_mode;
  std::optional<nlohmann::json> form_data;           // an array when present
  std::optional<std::string> body_base64;
  std::optional<nlohmann::json> url_encoded_fields;  // an array when present
  std::optional<bool> insecure_ssl;
  std::optional<uint64_t> timeout_ms;
  bool follow_redirects = true;
  uint64_t max_redirects = 10;
  bool enable_cookie_jar = false;
  std::optional<uint64_t> max_response_bytes;
};

}  // namespace mv::http

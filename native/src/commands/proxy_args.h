#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <variant>

#include "http/oauth.h"
#include "http/proxy_record.h"

namespace mv {

// The decoders of the two request records, with the bridge's reasons for a refused
// value: an object is read by key, an array by position.
std::variant<http::ProxyInvokeArgs, std::string> decode_proxy_invoke_args(const nlohmann::json& value);
std::variant<http::OAuthClientCredentialsArgs, std::string> decode_oauth_args(const nlohmann::json& value);

}  // namespace mv

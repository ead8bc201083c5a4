#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "http/client.h"
#include "http/proxy_record.h"
#include "http/result.h"

namespace mv::http {

// Text of a `params` or `headers` value: null is empty, a string itself, anything
// else its compact JSON text.
std::string value_text(const nlohmann::json& value);
// Text of a form item's `value`: a string itself, anything else (null included) its
// compact JSON text, absent empty.
std::string item_value_text(const nlohmann::json& item);

// The JSON-mode body: none for none or the empty string.
std::optional<std::string> json_body_text(const std::optional<nlohmann::json>& body);
// The raw-mode body from `bodyBase64` (strict base64), else `body` as in the JSON mode.
Result<std::optional<std::string>> raw_body_bytes(const ProxyInvokeArgs& args);
// The urlencoded-mode body; empty when no item is used.
std::string build_urlencoded_body(const std::optional<nlohmann::json>& items);
// The multipart-mode form.
Result<std::vector<FormPart>> build_multipart_form(const std::optional<nlohmann::json>& items);

// True for "type/subtype" with optional "; name=value" parameters.
bool is_valid_media_type(std::string_view text);

}  // namespace mv::http

/*
 * Converts the bridge's JSON arguments into the proxy and OAuth request records. Each record has a
 * static table of keys with setters, and decode_record applies them to an object's members by key
 * or to an array's elements by position. The as_* converters throw Refused with a reason, which
 * decode_record returns as the error alternative. The first `required` entries of a table must be
 * present, and the others keep the record's defaults.
 */
#include "commands/proxy_args.h"

#include <array>
#include <functional>
#include <string_view>

#include "shell/core/args.h"

namespace mv {
namespace {

using json = nlohmann::json;

// A conversion failure carries the reason the bridge reports.
struct Refused {
  std::string reason;
};

std::string as_text(const json& v) {
  if (!v.is_string()) throw Refused{invalid_type(v, "a string")};
  return v.get<std::string>();
}

// For every optional converter, null reads as absent rather than as a type error.
std::optional<std::string> as_optional_text(const json& v) {
  if (v.is_null()) return std::nullopt;
  return as_text(v);
}

json as_map(const json& v) {
  if (!v.is_object()) throw Refused{invalid_type(v, "a map")};
  return v;
}

std::optional<json> as_optional_array(const json& v) {
  if (v.is_null()) return std::nullopt;
  if (!v.is_array()) throw Refused{invalid_type(v, "a sequence")};
  return v;
}

bool as_bool(const json& v) {
  if (!v.is_boolean()) throw Refused{invalid_type(v, "a boolean")};
  return v.get<bool>();
}

std::optional<bool> as_optional_bool(const json& v) {
  if (v.is_null()) return std::nullopt;
  return as_bool(v);
}

// A signed integer is accepted when it is not negative. A negative number is an invalid value,
// while a float or any non-number is an invalid type. `wanted` only names the expected kind in the
// reason.
uint64_t as_unsigned(const json& v, std::string_view wanted) {
  if (v.is_number_unsigned()) return v.get<uint64_t>();
  if (v.is_number_integer()) {
    if (v.get<int64_t>() < 0) throw Refused{invalid_value(v, wanted)};
    return static_cast<uint64_t>(v.get<int64_t>());
  }
  throw Refused{invalid_type(v, wanted)};
}

std::optional<uint64_t> as_optional_u64(const json& v) {
  if (v.is_null()) return std::nullopt;
  return as_unsigned(v, "u64");
}

template <class Record>
struct Field {
  std::string_view key;
  std::function<void(Record&, const json&)> set;
};

// Reads an object by key (members in ascending key order, the first refusal wins) or
// an array by position, then checks the required fields.
template <class Record, size_t N>
std::variant<Record, std::string> decode_record(const json& value, const std::array<Field<Record>, N>& fields,
                                                size_t required, std::string_view name) {
  Record record;
  try {
    if (value.is_object()) {
      std::array<bool, N> seen{};
      // The default nlohmann object keeps its members sorted by key, so setters run in ascending
      // key order and the first throwing setter ends the decode. Keys with no table entry are
      // skipped.
      for (const auto& [key, member] : value.items()) {
        for (size_t i = 0; i < N; ++i) {
          if (fields[i].key != key) continue;
          fields[i].set(record, member);
          seen[i] = true;
        }
      }
      // Only a prefix of the table is checked, so required fields must come first. For the proxy
      // record, {"url":"u"} gives "missing field `method`".
      for (size_t i = 0; i < required; ++i) {
        if (!seen[i]) return "missing field `" + std::string(fields[i].key) + "`";
      }
      return record;
    }
    if (value.is_array()) {
      // Element i feeds fields[i]. For the proxy record, ["u"] stops at i=1, which is below
      // required=2, and gives "invalid length 1, expected struct ProxyInvokeArgs with 15
      // elements". ["u","GET"] succeeds with the rest defaulted.
      for (size_t i = 0; i < N; ++i) {
        if (i >= value.size()) {
          if (i < required) {
            return "invalid length " + std::to_string(value.size()) + ", expected struct " + std::string(name) +
                   " with " + std::to_string(N) + " elements";
          }
          break;
        }
        fields[i].set(record, value[i]);
      }
      // Extra elements are reported only after every setter has accepted its element, so a refused
      // element is reported first.
      if (value.size() > N) return "invalid length " + std::to_string(value.size()) + ", expected fewer elements in array";
      return record;
    }
  } catch (const Refused& r) {
    return r.reason;
  }
  // Reached only for a value that is neither an object nor an array, such as a string or null.
  return invalid_type(value, "struct " + std::string(name));
}

}  // namespace

std::variant<http::ProxyInvokeArgs, std::string> decode_proxy_invoke_args(const json& value) {
  using R = http::ProxyInvokeArgs;
  // The table is built once. Its order sets the array positions and the required prefix, which is
  // url and method.
  static const std::array<Field<R>, 15> fields = {{
      {"url", [](R& r, const json& v) { r.url = as_text(v); }},
      {"method", [](R& r, const json& v) { r.method = as_text(v); }},
      {"headers", [](R& r, const json& v) { r.headers = as_map(v); }},
      {"body", [](R& r, const json& v) { r.body = v.is_null() ? std::nullopt : std::optional<json>(v); }},
      {"params", [](R& r, const json& v) { r.params = as_map(v); }},
      {"bodyMode", [](R& r, const json& v) { r.body_mode = as_optional_text(v); }},
      {"formData", [](R& r, const json& v) { r.form_data = as_optional_array(v); }},
      {"bodyBase64", [](R& r, const json& v) { r.body_base64 = as_optional_text(v); }},
      {"urlEncodedFields", [](R& r, const json& v) { r.url_encoded_fields = as_optional_array(v); }},
      {"insecureSsl", [](R& r, const json& v) { r.insecure_ssl = as_optional_bool(v); }},
      {"timeoutMs", [](R& r, const json& v) { r.timeout_ms = as_optional_u64(v); }},
      {"followRedirects", [](R& r, const json& v) { r.follow_redirects = as_bool(v); }},
      {"maxRedirects", [](R& r, const json& v) { r.max_redirects = as_unsigned(v, "usize"); }},
      {"enableCookieJar", [](R& r, const json& v) { r.enable_cookie_jar = as_bool(v); }},
      {"maxResponseBytes", [](R& r, const json& v) { r.max_response_bytes = as_optional_u64(v); }},
  }};
  return decode_record(value, fields, 2, "ProxyInvokeArgs");
}

std::variant<http::OAuthClientCredentialsArgs, std::string> decode_oauth_args(const json& value) {
  using R = http::OAuthClientCredentialsArgs;
  // The first three entries are required: tokenUrl, clientId and clientSecret.
  static const std::array<Field<R>, 6> fields = {{
      {"tokenUrl", [](R& r, const json& v) { r.token_url = as_text(v); }},
      {"clientId", [](R& r, const json& v) { r.client_id = as_text(v); }},
      {"clientSecret", [](R& r, const json& v) { r.client_secret = as_text(v); }},
      {"scopes", [](R& r, const json& v) { r.scopes = as_optional_text(v); }},
      {"bodyFormat", [](R& r, const json& v) { r.body_format = as_optional_text(v); }},
      {"insecureSsl", [](R& r, const json& v) { r.insecure_ssl = as_optional_bool(v); }},
  }};
  return decode_record(value, fields, 3, "OAuthClientCredentialsArgs");
}

}  // namespace mv

/*
 * Turns a proxy request's JSON fields into what an HTTP request carries: raw and JSON bodies
 * become text, and form items become a urlencoded string or a list of multipart parts. Both form
 * builders read an array of item objects named by a trimmed `key`. They skip items that are not
 * objects, have `enabled` set to false, or have a blank key. Multipart file parts decode
 * `fileData` from base64 and check any given content type with the media-type parser here. A bad
 * part fails the whole form.
 */
#include "http/bodies.h"

#include <cstring>

#include "url/url.h"
#include "util/base64.h"
#include "util/json_write.h"
#include "util/case_mapping.h"
#include "util/text.h"

namespace mv::http {
namespace {

bool is_token_char(char c) {
  auto u = static_cast<unsigned char>(c);
  // Space, control bytes, DEL and bytes from 0x80 up are rejected before the separator lookup, so
  // a zero byte never reaches strchr.
  if (u >= 0x80 || u <= 0x20 || u == 0x7f) return false;
  return std::strchr("\"(),/:;<=>?@[\\]{}", c) == nullptr;
}

size_t token_length(std::string_view s, size_t at) {
  size_t i = at;
  while (i < s.size() && is_token_char(s[i])) ++i;
  return i - at;
}

// The trimmed `key` of a form item, or empty.
std::string item_key(const nlohmann::json& item) {
  auto it = item.find("key");
  if (it == item.end() || !it->is_string()) return {};
  return std::string(text::trim(it->get_ref<const std::string&>()));
}

bool item_disabled(const nlohmann::json& item) {
  auto it = item.find("enabled");
  // Only an explicit false disables; a missing or non-boolean `enabled` keeps the item.
  return it != item.end() && it->is_boolean() && !it->get<bool>();
}

}  // namespace

std::string value_text(const nlohmann::json& value) {
  if (value.is_null()) return {};
  if (value.is_string()) return value.get<std::string>();
  return write_json(value);
}

std::string item_value_text(const nlohmann::json& item) {
  auto it = item.find("value");
  if (it == item.end()) return {};
  if (it->is_string()) return it->get<std::string>();
  return write_json(*it);
}

std::optional<std::string> json_body_text(const std::optional<nlohmann::json>& body) {
  if (!body || body->is_null()) return std::nullopt;
  if (body->is_string()) {
    const auto& s = body->get_ref<const std::string&>();
    // An empty string counts as no body, but an empty object or array is still written out as JSON
    // text.
    if (s.empty()) return std::nullopt;
    return s;
  }
  return write_json(*body);
}

Result<std::optional<std::string>> raw_body_bytes(const ProxyInvokeArgs& args) {
  if (args.body_base64) {
    std::string_view b64 = text::trim(*args.body_base64);
    // A blank `bodyBase64` falls back to `body`, while a non-blank one that fails to decode fails
    // the call with no fallback.
    if (!b64.empty()) {
      std::string bytes;
      if (auto err = base64_decode(b64, bytes)) return Failure{"bodyBase64 decode: " + *err};
      return std::optional<std::string>(std::move(bytes));
    }
  }
  return json_body_text(args.body);
}

std::string build_urlencoded_body(const std::optional<nlohmann::json>& items) {
  if (!items || !items->is_array()) return {};
  url::QueryPairs pairs;
  for (const auto& item : *items) {
    if (!item.is_object() || item_disabled(item)) continue;
    std::string name = item_key(item);
    if (name.empty()) continue;
    // Items keep their array order and duplicate keys stay as repeated pairs.
    pairs.emplace_back(std::move(name), item_value_text(item));
  }
  return url::form_urlencoded_serialize(pairs);
}

bool is_valid_media_type(std::string_view s) {
  size_t type = token_length(s, 0);
  // The type token must end right at '/': "text/plain" gives type 4 with s[4] == '/', while "text"
  // fails because type equals the size.
  if (type == 0 || type >= s.size() || s[type] != '/') return false;
  size_t i = type + 1;
  size_t sub = token_length(s, i);
  if (sub == 0) return false;
  i += sub;
  auto skip_ows = [&] {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  };
  while (true) {
    skip_ows();
    if (i == s.size()) return true;
    if (s[i] != ';') return false;
    ++i;
    skip_ows();
    size_t name = token_length(s, i);
    if (name == 0) return false;
    i += name;
    if (i >= s.size() || s[i] != '=') return false;
    ++i;
    // In a quoted value a backslash skips the next byte, so "a\"b" stays one value; a missing
    // closing quote fails at the size check below.
    if (i < s.size() && s[i] == '"') {
      ++i;
      while (i < s.size() && s[i] != '"') {
        auto c = static_cast<unsigned char>(s[i]);
        if ((c < 0x20 && c != '\t') || c == 0x7f) return false;
        if (s[i] == '\\') ++i;
        ++i;
      }
      if (i >= s.size()) return false;
      ++i;
    } else {
      size_t value = token_length(s, i);
      if (value == 0) return false;
      i += value;
    }
  }
}

Result<std::vector<FormPart>> build_multipart_form(const std::optional<nlohmann::json>& items) {
  std::vector<FormPart> form;
  if (!items || !items->is_array()) return form;
  for (const auto& item : *items) {
    if (!item.is_object() || item_disabled(item)) continue;
    FormPart part;
    part.name = item_key(item);
    if (part.name.empty()) continue;

    const nlohmann::json* kind = nullptr;
    // `partType` takes precedence even when it is not a string, and the part is then a plain
    // field.
    if (auto it = item.find("partType"); it != item.end()) {
      kind = &*it;
    } else if (auto it2 = item.find("part_type"); it2 != item.end()) {
      kind = &*it2;
    }
    // The match is trimmed and case-insensitive, so " File " makes a file part.
    part.is_file = kind && kind->is_string() &&
                   ascii_lower(text::trim(kind->get_ref<const std::string&>())) == "file";

    if (!part.is_file) {
      part.data = item_value_text(item);
      form.push_back(std::move(part));
      continue;
    }
    auto text_field = [&](const char* key) -> const std::string* {
      auto it = item.find(key);
      return it != item.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
    };
    const std::string* data = text_field("fileData");
    // An absent or non-string `fileData` leaves the part's data empty, so an empty file is sent.
    if (data) {
      if (auto err = base64_decode(*data, part.data)) {
        return Failure{"multipart part \"" + part.name + "\": fileData is not valid base64: " + *err};
      }
    }
    const std::string* file_name = text_field("fileName");
    // Only an absent or non-string name defaults to "file"; a given empty string stays empty.
    part.file_name = file_name ? *file_name : "file";
    const std::string* mime = text_field("fileMime");
    part.content_type = mime ? *mime : "application/octet-stream";
    // A part with no type of its own goes without one, as a form runner sends a part whose
    // file was never picked; a type that is given must be one.
    if (!part.content_type.empty() && !is_valid_media_type(part.content_type)) return Failure{"builder error"};
    form.push_back(std::move(part));
  }
  return form;
}

}  // namespace mv::http

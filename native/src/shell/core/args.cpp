/*
 * Turns a call's JSON arguments into typed values and, when one cannot be read, into the exact
 * failure text the page receives. Each Args getter looks its key up through find, then either
 * returns the value or throws ArgError through fail, whose text wraps a reason from invalid_type
 * or missing. The reason names the refused value with describe_found, which quotes strings with
 * quote_debug. Args keeps a reference to the argument JSON, so that JSON must outlive it.
 */
#include "shell/core/args.h"

#include "util/json_write.h"

namespace mv {
namespace {

// How the decoder quotes a refused string: Rust-style debug escaping.
std::string quote_debug(const std::string& s) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string out = "\"";
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          out += "\\u{";
          if (c >= 0x10) out += hex[c >> 4];
          out += hex[c & 0xf];
          out += '}';
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

}  // namespace

std::string describe_found(const nlohmann::json& v) {
  using T = nlohmann::json::value_t;
  // Any type not named here, such as a binary value, reads as "unit value".
  switch (v.type()) {
    case T::null: return "null";
    case T::boolean: return v.get<bool>() ? "boolean `true`" : "boolean `false`";
    case T::number_integer: return "integer `" + std::to_string(v.get<int64_t>()) + "`";
    case T::number_unsigned: return "integer `" + std::to_string(v.get<uint64_t>()) + "`";
    case T::number_float: return "floating point `" + format_double(v.get<double>()) + "`";
    case T::string: return "string " + quote_debug(v.get_ref<const std::string&>());
    case T::array: return "sequence";
    case T::object: return "map";
    default: return "unit value";
  }
}

std::string invalid_type(const nlohmann::json& found, std::string_view expected) {
  return "invalid type: " + describe_found(found) + ", expected " + std::string(expected);
}

std::string invalid_value(const nlohmann::json& found, std::string_view expected) {
  return "invalid value: " + describe_found(found) + ", expected " + std::string(expected);
}

std::string invalid_args(std::string_view command, std::string_view key, std::string_view reason) {
  std::string out = "invalid args `";
  out.append(key).append("` for command `").append(command).append("`: ").append(reason);
  return out;
}

Args::Args(std::string_view command, const nlohmann::json& args, ChannelHub* channels)
    : command_(command), args_(args), channels_(channels) {}

// Arguments that are not an object, null included, have no keys, so every required getter reports
// the key as missing.
const nlohmann::json* Args::find(std::string_view key) const {
  if (!args_.is_object()) return nullptr;
  auto it = args_.find(key);
  return it == args_.end() ? nullptr : &*it;
}

void Args::fail(std::string_view key, std::string_view reason) const {
  throw ArgError(invalid_args(command_, key, reason));
}

// For command open and key path the page receives: invalid args `path` for command `open`: command
// open missing required key path.
void Args::missing(std::string_view key) const {
  std::string reason = "command " + command_ + " missing required key ";
  reason.append(key);
  fail(key, reason);
}

std::string Args::text(std::string_view key) const {
  const auto* v = find(key);
  if (!v) missing(key);
  if (!v->is_string()) fail(key, invalid_type(*v, "a string"));
  return v->get<std::string>();
}

// A null value counts as absent, the same as a missing key.
std::optional<std::string> Args::optional_text(std::string_view key) const {
  const auto* v = find(key);
  if (!v || v->is_null()) return std::nullopt;
  if (!v->is_string()) fail(key, invalid_type(*v, "a string"));
  return v->get<std::string>();
}

std::optional<std::vector<std::string>> Args::optional_texts(std::string_view key) const {
  const auto* v = find(key);
  if (!v || v->is_null()) return std::nullopt;
  if (!v->is_array()) fail(key, invalid_type(*v, "a sequence"));
  std::vector<std::string> out;
  out.reserve(v->size());
  // The first item that is not a string fails the whole key, and the reason describes that item
  // rather than the array.
  for (const auto& item : *v) {
    if (!item.is_string()) fail(key, invalid_type(item, "a string"));
    out.push_back(item.get<std::string>());
  }
  return out;
}

const nlohmann::json& Args::value(std::string_view key) const {
  const auto* v = find(key);
  if (!v) missing(key);
  return *v;
}

std::optional<nlohmann::json> Args::optional_value(std::string_view key) const {
  const auto* v = find(key);
  if (!v || v->is_null()) return std::nullopt;
  return *v;
}

const nlohmann::json& Args::record(std::string_view key) const { return value(key); }

std::shared_ptr<Channel> Args::channel(std::string_view key) const {
  const auto* v = find(key);
  if (!v) missing(key);
  // The page's Channel class serialises as {"__mvChannel": id}.
  if (v->is_object() && v->size() == 1 && v->contains("__mvChannel") &&
      (*v)["__mvChannel"].is_number_unsigned() && channels_) {
    if (auto ch = channels_->open((*v)["__mvChannel"].get<uint64_t>())) return ch;
  }
  std::string reason = "invalid channel value `" + write_json(*v) + "`";
  fail(key, reason);
}

}  // namespace mv

#include "shell/core/page_call.h"

#include <algorithm>
#include <charconv>

#include "util/json_read.h"

namespace mv {

std::string decode_command_name(std::string_view json_text) {
  std::string text(json_text);
  mend_lone_surrogate_escapes(text);
  auto name = parse_json(text);
  if (name && name->is_string()) return name->get<std::string>();
  return std::string(json_text);
}

std::variant<nlohmann::json, std::string> decode_call_args(
    std::string json_text, std::string_view command, const nlohmann::json::parser_callback_t& watch,
    const std::function<std::optional<nlohmann::json>(std::string_view)>& read) {
  mend_lone_surrogate_escapes(json_text);
  if (read) {
    if (auto args = read(json_text)) return std::move(*args);
  }
  std::string error;
  auto args = parse_json(json_text, &error, watch);
  if (!args) return "invalid args for command `" + std::string(command) + "`: " + error;
  return std::move(*args);
}

std::vector<uint64_t> parse_channel_ids(std::string_view list) {
  std::vector<uint64_t> ids;
  while (!list.empty()) {
    size_t comma = list.find(',');
    std::string_view item = list.substr(0, comma);
    uint64_t id = 0;
    auto [end, ec] = std::from_chars(item.data(), item.data() + item.size(), id);
    if (ec == std::errc() && end == item.data() + item.size() && !item.empty()) ids.push_back(id);
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return ids;
}

std::vector<uint64_t> ChannelClaims::claim(const std::vector<uint64_t>& declared) {
  std::vector<uint64_t> granted;
  for (uint64_t id : declared) {
    if (std::find(granted.begin(), granted.end(), id) != granted.end()) continue;  // twice in one call
    if (claimed_.insert(id).second) granted.push_back(id);
  }
  return granted;
}

std::shared_ptr<Channel> CallChannels::open(uint64_t id) {
  if (std::find(declared_.begin(), declared_.end(), id) == declared_.end()) return nullptr;
  return open_declared(id);
}

}  // namespace mv

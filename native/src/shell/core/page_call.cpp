/*
 * Checks and decodes the string fields of a call message from the page. page_text detects strings
 * the engine cut at half a surrogate pair. check_call decides from key, token and command whether
 * the call may run, and the decode helpers read command names and arguments from JSON text.
 * Channel ids the page declares are parsed, claimed once per page by ChannelClaims, and opened
 * only through CallChannels.
 */
#include "shell/core/page_call.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "util/json_read.h"

namespace mv {

namespace {

size_t utf16_units(std::string_view utf8) {
  size_t units = 0;
  for (unsigned char b : utf8) {
    // Every byte that is not a continuation byte (10xxxxxx) starts a character, and a four-byte
    // lead (0xF0 and up) adds a second unit for its surrogate pair. For example, "a€😀" is 1 + 3 +
    // 4 bytes and gives 1 + 1 + 2 = 4 units.
    if ((b & 0xC0) != 0x80) ++units;
    if (b >= 0xF0) ++units;  // one unit more for a character beyond the BMP
  }
  return units;
}

// What the page's bridge names a call by: short, of letters, digits and dashes.
bool is_answer_key(const PageText& key) {
  return !key.lone_surrogate && !key.text.empty() && key.text.size() <= 64 &&
         std::all_of(key.text.begin(), key.text.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-'; });
}

bool is_clean(const PageText& field) {
  return !field.lone_surrogate && field.text.find('\0') == std::string::npos;
}

}  // namespace

PageText page_text(std::string utf8, size_t units, const std::function<std::optional<std::string>()>& well_formed) {
  // A matching count means the engine's conversion was whole, so the text is kept as it came.
  if (utf16_units(utf8) == units) return {std::move(utf8), false};
  // The mended string is accepted only if it has the expected length too; otherwise it is treated
  // as no answer.
  if (auto mended = well_formed ? well_formed() : std::nullopt; mended && utf16_units(*mended) == units) {
    return {std::move(*mended), true};
  }
  // Appending U+FFFD marks the cut even when well_formed cannot help, and the result is flagged as
  // holding a lone surrogate.
  utf8 += "\xEF\xBF\xBD";
  return {std::move(utf8), true};
}

CallCheck check_call(const CallMessage& message, std::string_view token) {
  CallCheck check;
  check.command = decode_command_name(message.command.text);
  // Without a valid key the check keeps only the decoded command: no key, and from_page and
  // may_run stay false.
  if (!is_answer_key(message.key)) return check;
  check.key = message.key.text;
  check.from_page = is_clean(message.token) && message.token.text == token;
  // A command that merely failed cleanliness still counts as from the page, but may not run.
  check.may_run = check.from_page && is_clean(message.command);
  return check;
}

std::string decode_command_name(std::string_view json_text) {
  std::string text(json_text);
  mend_lone_surrogate_escapes(text);
  auto name = parse_json(text);
  // Any parse failure, or JSON that is not a string, falls back to the raw text, which then
  // matches no command.
  if (name && name->is_string()) return name->get<std::string>();
  return std::string(json_text);
}

std::variant<nlohmann::json, std::string> decode_call_args(
    std::string json_text, std::string_view command, const nlohmann::json::parser_callback_t& watch,
    const std::function<std::optional<nlohmann::json>(std::string_view)>& read) {
  mend_lone_surrogate_escapes(json_text);
  if (read) {
    // A text that read turns into a value skips the parser and its watch callback altogether.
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
    // An item counts only when all of it parses as an unsigned decimal, so "", "2x", "-3" and
    // overflowing numbers are skipped. For example, "1,,2x,3" gives {1, 3}.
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
    // An id claimed by this call or by an earlier one is left out. For example, declared {5, 5, 7}
    // with 7 claimed before gives {5}.
    if (claimed_.insert(id).second) granted.push_back(id);
  }
  return granted;
}

std::shared_ptr<Channel> CallChannels::open(uint64_t id) {
  // An id this call did not declare opens nothing, and the subclass is never asked.
  if (std::find(declared_.begin(), declared_.end(), id) == declared_.end()) return nullptr;
  return open_declared(id);
}

}  // namespace mv

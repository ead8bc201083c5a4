#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <variant>
#include <vector>

#include "shell/core/channel.h"

namespace mv {

// One string field of a call message from the page.
struct PageText {
  std::string text;             // UTF-8; each half of a surrogate pair as U+FFFD
  bool lone_surrogate = false;  // the page's string held half a surrogate pair
};

// A field from the engine's UTF-8 for a page string of `units` UTF-16 units. JavaScriptCore's
// conversion stops at the first half of a surrogate pair without a word, so a shorter text
// was cut there; `well_formed`, asked only then, gives the string again with U+FFFD in place
// of each half. Where it cannot, U+FFFD marks the cut: the text then names no call, matches
// no token and ends no JSON text, so nothing cut passes for something whole.
PageText page_text(std::string utf8, size_t units, const std::function<std::optional<std::string>()>& well_formed);

// The string fields of one call message, as page_api.js makes them.
struct CallMessage {
  PageText key;       // q: names the call its answer settles
  PageText command;   // c: the command's name as JSON text
  PageText token;     // t: the page's token
  PageText stash;     // s: the id of its arguments, when they went ahead
  PageText args;      // a: its arguments' JSON text otherwise
  PageText channels;  // h: the ids of its channels
};

// What a message may do, decided before any of it runs.
struct CallCheck {
  // The key its answer settles. None when the message names no call of the page's: it is
  // then refused in its own turn, so its answer can settle no call at all.
  std::optional<std::string> key;
  std::string command;     // the name it asks for, decoded
  bool from_page = false;  // it carries the page's token, so it may take arguments sent ahead
  bool may_run = false;    // and it names its command cleanly: the permission table decides
};

// A key, command or token holding a zero byte or half a surrogate pair is never taken for
// the shorter one an engine or a parser would see.
CallCheck check_call(const CallMessage& message, std::string_view token);

// The command name of a page message, sent as JSON text so that it arrives whole: a NUL
// or half a surrogate pair stays part of the name (the latter as U+FFFD), and such a name
// matches no command. Text that is no JSON string is taken as it stands.
std::string decode_command_name(std::string_view json_text);

// A call's arguments from their JSON text, or the failure message. Half a surrogate pair
// anywhere in a text (pasted into a body, say) becomes U+FFFD, as the web platform does
// when it encodes such text, instead of failing the call. `read`, when given, is tried on
// the text first; a text it gives nothing for goes to the parser, with `watch`.
std::variant<nlohmann::json, std::string> decode_call_args(
    std::string json_text, std::string_view command, const nlohmann::json::parser_callback_t& watch = nullptr,
    const std::function<std::optional<nlohmann::json>(std::string_view)>& read = nullptr);

// The ids of the channels the page made for a call: decimal numbers separated by commas.
// Anything else in the list is skipped.
std::vector<uint64_t> parse_channel_ids(std::string_view list);

// The channel ids one page has handed out so far. Each belongs to the first call that
// declares it; a later call naming it again gets none.
class ChannelClaims {
 public:
  std::vector<uint64_t> claim(const std::vector<uint64_t>& declared);
  void reset() { claimed_.clear(); }

 private:
  std::unordered_set<uint64_t> claimed_;
};

// The channels of one call: only the ids the page declared for it open; any other id,
// forged in the arguments, opens nothing and so fails to decode.
class CallChannels : public ChannelHub {
 public:
  explicit CallChannels(std::vector<uint64_t> declared) : declared_(std::move(declared)) {}
  std::shared_ptr<Channel> open(uint64_t id) final;

 protected:
  // Called for declared ids only, maybe more than once for the same id.
  virtual std::shared_ptr<Channel> open_declared(uint64_t id) = 0;

 private:
  std::vector<uint64_t> declared_;
};

}  // namespace mv

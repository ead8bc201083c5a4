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

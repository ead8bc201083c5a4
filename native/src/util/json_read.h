#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace mv {

// Deepest nesting the native side accepts in any JSON it reads. The writer and
// reader are iterative, but the code that walks documents is not.
inline constexpr int kMaxJsonDepth = 4096;

// Depth of the deepest array or object in `text` (strings skipped); no validation.
int json_nesting_depth(std::string_view text);

// Rewrites every \u escape of a lone UTF-16 surrogate in the strings of JSON `text` to
// \ufffd, in place (both are six characters); answers how many it rewrote. Pages write
// such escapes for text pasted with half a character; the parser refuses them.
size_t mend_lone_surrogate_escapes(std::string& text);

// Parses `text`; on failure answers nullopt and sets `error` to a one-line reason.
// `watch`, when given, sees the parse as it goes (nlohmann's parser callback).
std::optional<nlohmann::json> parse_json(std::string_view text, std::string* error = nullptr,
                                         const nlohmann::json::parser_callback_t& watch = nullptr);

}  // namespace mv

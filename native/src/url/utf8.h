#pragma once

#include <string>
#include <string_view>

namespace mv::url {

// True when `text` is well-formed UTF-8 (no surrogates, no overlong forms).
bool is_well_formed_utf8(std::string_view text);

// Appends `text` with each maximal ill-formed subsequence replaced by U+FFFD, as the
// Encoding Standard's UTF-8 decoder does.
void append_repaired_utf8(std::string_view text, std::string& out);

}  // namespace mv::url

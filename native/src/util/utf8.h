#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace mv {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view bytes);

// The text with every ill-formed sequence replaced by U+FFFD, one for each maximal
// ill-formed prefix, as decoders that substitute do.
std::string to_utf8_lossy(std::string_view bytes);

// Length of valid UTF-8 text in UTF-16 code units, the length a page's string has.
size_t utf16_length(std::string_view valid_utf8);

}  // namespace mv

#pragma once

#include <string>
#include <string_view>

namespace mv {

// Text helpers over UTF-8 with the Unicode rules the commands need.

// True for the characters with the Unicode White_Space property.
bool is_unicode_white_space(char32_t c);
// Removes leading and trailing White_Space characters.
std::string_view trim_unicode(std::string_view text);
// Unicode full case mappings, locale-independent ("ß" -> "SS", "ſ" -> "S").
std::string to_upper_unicode(std::string_view text);
std::string to_lower_unicode(std::string_view text);
// Lower-cases the ASCII letters only.
std::string ascii_lower(std::string_view text);
bool ascii_iequals(std::string_view a, std::string_view b);

}  // namespace mv

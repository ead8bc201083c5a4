#pragma once

#include <string>
#include <string_view>

namespace mv {

// Unicode full case mappings, locale-independent ("ß" -> "SS", "ſ" -> "S").
std::string to_upper_unicode(std::string_view text);
std::string to_lower_unicode(std::string_view text);
// Lower-cases the ASCII letters only.
std::string ascii_lower(std::string_view text);
bool ascii_iequals(std::string_view a, std::string_view b);

}  // namespace mv

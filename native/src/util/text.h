#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Text rules shared by the native side. A "character" is a Unicode scalar value
// (never a byte or a UTF-16 unit); blank means empty after trimming White_Space.
// Every function accepts ill-formed UTF-8 without failing: each ill-formed
// sequence counts as one character and is kept as it is.
namespace mv::text {

bool is_valid_utf8(std::string_view s);

// `s` with every ill-formed sequence replaced by U+FFFD (maximal-subpart rule).
std::string to_valid_utf8(std::string_view s);

size_t code_point_count(std::string_view s);

// The first `max_chars` characters of `s` (all of it when shorter).
std::string_view cut(std::string_view s, size_t max_chars);

// `s` as a person can read it in a dialog: at most `max_chars` characters and
// `max_lines` lines, valid UTF-8. A text that was cut ends with "…" and a line that
// says how much of it is shown.
std::string cut_for_display(std::string_view s, size_t max_chars, size_t max_lines);

// `s` without leading and trailing characters of the Unicode White_Space property.
std::string_view trim(std::string_view s);

inline bool is_blank(std::string_view s) { return trim(s).empty(); }

// `s` without any U+0000.
std::string strip_nul(std::string_view s);

}  // namespace mv::text

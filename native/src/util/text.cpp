/*
 * Counts, cuts, trims and repairs UTF-8 text one character at a time. Every multi-byte step goes
 * through next, which wraps ICU's U8_NEXT, so an ill-formed sequence yields a negative value and
 * moves one step past its maximal subpart. ASCII bytes skip the decoder.
 */
#include "util/text.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>

namespace mv::text {
namespace {

// Decodes the character at `i` and moves `i` past it; ill-formed input gives a
// negative value and moves past the maximal ill-formed subpart.
UChar32 next(std::string_view s, size_t& i) {
  UChar32 c;
  // U8_NEXT takes int32_t offsets, so the length is clamped to INT32_MAX.
  auto len = static_cast<int32_t>(std::min<size_t>(s.size(), INT32_MAX));
  auto pos = static_cast<int32_t>(i);
  U8_NEXT(s.data(), pos, len, c);
  i = static_cast<size_t>(pos);
  return c;
}

bool is_white(UChar32 c) { return c >= 0 && u_isUWhiteSpace(c); }

}  // namespace

bool is_valid_utf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      ++i;
      continue;
    }
    if (next(s, i) < 0) return false;
  }
  return true;
}

std::string to_valid_utf8(std::string_view s) {
  if (is_valid_utf8(s)) return std::string(s);
  std::string out;
  out.reserve(s.size() + 8);
  for (size_t i = 0; i < s.size();) {
    size_t start = i;
    if (next(s, i) < 0) {
      // One U+FFFD, UTF-8 encoded, for each ill-formed sequence.
      out += "\xEF\xBF\xBD";
    } else {
      out.append(s.substr(start, i - start));
    }
  }
  return out;
}

size_t code_point_count(std::string_view s) {
  size_t n = 0;
  for (size_t i = 0; i < s.size(); ++n) {
    if (static_cast<unsigned char>(s[i]) < 0x80) ++i;
    else next(s, i);
  }
  return n;
}

std::string_view cut(std::string_view s, size_t max_chars) {
  if (s.size() <= max_chars) return s;  // at most one byte per character
  size_t i = 0;
  for (size_t n = 0; n < max_chars && i < s.size(); ++n) {
    if (static_cast<unsigned char>(s[i]) < 0x80) ++i;
    else next(s, i);
  }
  return s.substr(0, i);
}

std::string cut_for_display(std::string_view s, size_t max_chars, size_t max_lines) {
  std::string_view shown = cut(s, max_chars);
  size_t lines = 1;
  for (size_t i = 0; i < shown.size(); ++i) {
    // With max_lines 2, the text stops at the second newline, which is dropped along with
    // everything after it.
    if (shown[i] == '\n' && ++lines > max_lines) {
      shown = shown.substr(0, i);
      break;
    }
  }
  // Nothing was cut, so no note is added.
  if (shown.size() == s.size()) return to_valid_utf8(s);
  std::string out = to_valid_utf8(shown);
  // The note counts characters, and ill-formed sequences in `shown` count one each, since each
  // became one U+FFFD.
  out += "\xE2\x80\xA6\n\n(Cut: showing the first " + std::to_string(code_point_count(shown)) + " of " +
         std::to_string(code_point_count(s)) + " characters.)";
  return out;
}

std::string_view trim(std::string_view s) {
  size_t begin = 0;
  while (begin < s.size()) {
    size_t i = begin;
    if (!is_white(next(s, i))) break;
    begin = i;
  }
  size_t end = s.size();
  while (end > begin) {
    // Step back over one character: find its lead byte, then decode forward.
    size_t lead = end - 1;
    while (lead > begin && end - lead < 4 && (static_cast<unsigned char>(s[lead]) & 0xC0) == 0x80) --lead;
    // The lead search stops after three continuation bytes, the longest tail a character can have,
    // and the character must decode to exactly the bytes up to `end`.
    size_t i = lead;
    UChar32 c = next(s, i);
    // The last byte alone is then taken as the character; it counts as not white, so trimming
    // stops there.
    if (i != end) {  // not one well-formed character ending at `end`
      lead = end - 1;
      c = -1;
    }
    if (!is_white(c)) break;
    end = lead;
  }
  return s.substr(begin, end - begin);
}

std::string strip_nul(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    if (c != '\0') out += c;
  }
  return out;
}

}  // namespace mv::text

/*
 * UTF-8 helpers: White_Space trimming with its own small decoder and table, ICU case mapping in
 * the root locale, and ASCII-only case folding and comparison.
 */
#include "util/unicode.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace mv {
namespace {

// Decodes one UTF-8 character at `i`; answers its length, or 0 for a malformed one.
size_t decode_at(std::string_view s, size_t i, char32_t& c) {
  auto b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) {
    c = b;
    return 1;
  }
  // The lead byte alone sets the length; a stray continuation byte or a truncated sequence gives
  // 0.
  size_t len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
  if (len == 0 || i + len > s.size()) return 0;
  // The mask keeps the lead byte's payload: for lead 0xE3 it is 0x7F >> 3 = 0x0F, which leaves 3.
  c = b & (0x7F >> len);
  for (size_t k = 1; k < len; ++k) {
    auto cb = static_cast<unsigned char>(s[i + k]);
    if ((cb & 0xC0) != 0x80) return 0;
    c = (c << 6) | (cb & 0x3F);
  }
  return len;
}

// Length of the White_Space character ending at `end`, or 0.
size_t white_space_before(std::string_view s, size_t end) {
  // Every White_Space character takes at most three bytes, so lengths 1 to 3 are tried, and the
  // first start that decodes to exactly the bytes up to `end` decides.
  for (size_t len = 1; len <= 3 && len <= end; ++len) {
    char32_t c;
    if (decode_at(s, end - len, c) == len) return is_unicode_white_space(c) ? len : 0;
  }
  return 0;
}

}  // namespace

bool is_unicode_white_space(char32_t c) {
  switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0x85: case 0xA0:
    case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    // The spaces U+2000 through U+200A.
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

std::string_view trim_unicode(std::string_view text) {
  size_t begin = 0;
  while (begin < text.size()) {
    char32_t c;
    size_t len = decode_at(text, begin, c);
    // A malformed byte stops the trim and is kept.
    if (len == 0 || !is_unicode_white_space(c)) break;
    begin += len;
  }
  size_t end = text.size();
  while (end > begin) {
    size_t len = white_space_before(text, end);
    if (len == 0) break;
    end -= len;
  }
  return text.substr(begin, end - begin);
}

std::string to_upper_unicode(std::string_view text) {
  std::string out;
  // The root locale gives the same mappings whatever the process locale is.
  icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())))
      .toUpper(icu::Locale::getRoot())
      .toUTF8String(out);
  return out;
}

std::string to_lower_unicode(std::string_view text) {
  std::string out;
  icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())))
      .toLower(icu::Locale::getRoot())
      .toUTF8String(out);
  return out;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace mv

#include "util/utf8.h"


namespace mv {

namespace {

// Length of the well-formed character at the start of `s`, or 0 with `consumed` set
// to the bytes of its longest ill-formed prefix (at least one).
size_t char_length(const unsigned char* s, size_t n, size_t& consumed) {
  const unsigned char c = s[0];
  consumed = 1;
  if (c < 0x80) return 1;
  size_t len;
  unsigned char lo = 0x80, hi = 0xBF;  // bounds of the second byte
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    if (c == 0xE0) lo = 0xA0;  // overlong
    if (c == 0xED) hi = 0x9F;  // surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    if (c == 0xF0) lo = 0x90;  // overlong
    if (c == 0xF4) hi = 0x8F;  // above U+10FFFF
  } else {
    return 0;
  }
  for (size_t k = 1; k < len; ++k) {
    if (k >= n) return 0;
    unsigned char b = s[k];
    if (k == 1 ? (b < lo || b > hi) : (b & 0xC0) != 0x80) return 0;
    consumed = k + 1;
  }
  return len;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  size_t i = 0, consumed = 0;
  while (i < bytes.size()) {
    if (s[i] < 0x80) {
      ++i;
      continue;
    }
    size_t len = char_length(s + i, bytes.size() - i, consumed);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

std::string to_utf8_lossy(std::string_view bytes) {
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  std::string out;
  out.reserve(bytes.size());
  size_t i = 0, consumed = 0;
  while (i < bytes.size()) {
    size_t len = char_length(s + i, bytes.size() - i, consumed);
    if (len == 0) {
      out += "\xEF\xBF\xBD";
      i += consumed;
    } else {
      out.append(bytes.substr(i, len));
      i += len;
    }
  }
  return out;
}

size_t utf16_length(std::string_view valid_utf8) {
  size_t units = 0;
  for (unsigned char c : valid_utf8) {
    if ((c & 0xC0) != 0x80) ++units;  // one per character...
    if (c >= 0xF0) ++units;           // ...and a second for those outside the basic plane
  }
  return units;
}

}  // namespace mv

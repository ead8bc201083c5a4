/*
 * Builds a 256-entry table at compile time whose entries hold one bit per EncodeSet, set when that
 * byte must be percent-encoded under that set. The sets nest: c0 inside fragment and inside query,
 * query inside special_query and path, and path inside userinfo, then component, then form.
 * percent_encode and in_encode_set test one bit per byte, and percent_decode turns valid "%XY"
 * triples back into bytes.
 */
#include "url/percent_encode.h"

#include <array>

namespace mv::url {
namespace {

// Each set's mask is 1 shifted by its enumerator value, kept in a byte.
constexpr std::uint8_t bit(EncodeSet set) { return static_cast<std::uint8_t>(1u << static_cast<unsigned>(set)); }

constexpr bool in_any(unsigned char c, std::string_view extra) { return extra.find(static_cast<char>(c)) != std::string_view::npos; }

// One bit per set for every byte value, built once at compile time.
constexpr std::array<std::uint8_t, 256> make_table() {
  std::array<std::uint8_t, 256> table{};
  for (unsigned i = 0; i < 256; ++i) {
    const auto c = static_cast<unsigned char>(i);
    // Bytes above 0x7E count as controls, so DEL and every UTF-8 byte of non-ASCII text are
    // encoded under every set.
    const bool c0 = c < 0x20 || c > 0x7E;
    const bool fragment = c0 || in_any(c, " \"<>`");
    const bool query = c0 || in_any(c, " \"#<>");
    const bool special_query = query || c == '\'';
    const bool path = query || in_any(c, "?`{}");
    const bool userinfo = path || in_any(c, "/:;=@[\\]^|");
    const bool component = userinfo || in_any(c, "$%&+,");
    const bool form = component || in_any(c, "!'()~");
    std::uint8_t bits = 0;
    if (c0) bits |= bit(EncodeSet::c0_control);
    if (fragment) bits |= bit(EncodeSet::fragment);
    if (query) bits |= bit(EncodeSet::query);
    if (special_query) bits |= bit(EncodeSet::special_query);
    if (path) bits |= bit(EncodeSet::path);
    if (userinfo) bits |= bit(EncodeSet::userinfo);
    if (component) bits |= bit(EncodeSet::component);
    if (form) bits |= bit(EncodeSet::form_urlencoded);
    table[i] = bits;
  }
  return table;
}

constexpr auto kTable = make_table();
constexpr char kHex[] = "0123456789ABCDEF";

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool in_encode_set(unsigned char byte, EncodeSet set) { return (kTable[byte] & bit(set)) != 0; }

// Appends to `out` without clearing it. Hex digits are upper-case: byte 0xE9 becomes "%E9" and a
// space becomes "%20".
void percent_encode(std::string_view bytes, EncodeSet set, std::string& out) {
  const std::uint8_t mask = bit(set);
  for (char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    if (kTable[c] & mask) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    } else {
      out += ch;
    }
  }
}

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A '%' not followed by two hex digits, as in "%zz" or a final "%4", is copied unchanged.
    if (text[i] == '%' && i + 2 < text.size()) {
      const int hi = hex_value(text[i + 1]);
      const int lo = hex_value(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        // Example: "%2F" gives '/', and either hex case is accepted.
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

}  // namespace mv::url

/*
 * Encodes and strictly decodes standard base64 with padding. Encoding packs each 3 bytes into a
 * 24-bit value and writes four 6-bit symbols, padding a final group of 1 or 2 bytes. Decoding
 * checks the whole text first: the symbols, where the padding sits and how long it is, and the
 * unused bits. Only then does it resize `out` and write, so a rejected text leaves `out`
 * unchanged.
 */
#include "util/base64.h"

#include <array>
#include <cstdint>

namespace mv {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<int8_t, 256> make_decode_table() {
  std::array<int8_t, 256> t{};
  // -1 marks each byte outside the alphabet, '=' included.
  for (auto& v : t) v = -1;
  for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int8_t>(i);
  return t;
}
constexpr auto kDecode = make_decode_table();

std::string symbol_error(const char* what, unsigned char byte, size_t offset) {
  return std::string(what) + std::to_string(byte) + ", offset " + std::to_string(offset) + ".";
}

}  // namespace

void base64_encode_append(std::string_view bytes, std::string& out) {
  const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
  size_t n = bytes.size();
  size_t start = out.size();
  // Rounds up to whole 4-symbol groups: 4 bytes give (4+2)/3*4 = 8 symbols.
  out.resize(start + (n + 2) / 3 * 4);
  char* o = out.data() + start;
  size_t i = 0;
  for (; i + 3 <= n; i += 3) {
    uint32_t v = (uint32_t{in[i]} << 16) | (uint32_t{in[i + 1]} << 8) | in[i + 2];
    o[0] = kAlphabet[(v >> 18) & 63];
    o[1] = kAlphabet[(v >> 12) & 63];
    o[2] = kAlphabet[(v >> 6) & 63];
    o[3] = kAlphabet[v & 63];
    o += 4;
  }
  // One leftover byte gives two symbols and "==", so "M" becomes "TQ=="; two bytes give three
  // symbols and "=".
  if (size_t rest = n - i; rest > 0) {
    uint32_t v = uint32_t{in[i]} << 16;
    if (rest == 2) v |= uint32_t{in[i + 1]} << 8;
    o[0] = kAlphabet[(v >> 18) & 63];
    o[1] = kAlphabet[(v >> 12) & 63];
    o[2] = rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    o[3] = '=';
  }
}

std::string base64_encode(std::string_view bytes) {
  std::string out;
  base64_encode_append(bytes, out);
  return out;
}

std::optional<std::string> base64_decode(std::string_view text, std::string& out) {
  // Symbols must all come before the padding, which may only close the text.
  size_t symbols = text.size();
  for (size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c == '=') {
      // Records where the first '=' sits. Any symbol after it is reported as '=' (byte 61) at that
      // offset: "QQ=A" gives "Invalid symbol 61, offset 2.".
      if (symbols == text.size()) symbols = i;
      continue;
    }
    if (symbols != text.size()) return symbol_error("Invalid symbol ", '=', symbols);
    if (kDecode[c] < 0) return symbol_error("Invalid symbol ", c, i);
  }
  size_t padding = text.size() - symbols;
  // One symbol carries 6 bits, too few for a byte, so a remainder of 1 can never be valid.
  size_t rest = symbols % 4;
  if (rest == 1) return "Invalid input length: " + std::to_string(symbols);
  // The padding must complete the last group: 2 '=' after 2 symbols, 1 after 3, none after 0.
  if (padding != (4 - rest) % 4) return std::string("Invalid padding");
  if (rest != 0) {
    // The bits of the last symbol beyond the encoded bytes must be zero.
    size_t last = symbols - 1;
    auto c = static_cast<unsigned char>(text[last]);
    // Two symbols carry 12 bits for 8 used, leaving the low 4 bits of the last symbol; three carry
    // 18 for 16, leaving 2. Example: "QQ==" passes, "QR==" (R = 17) fails.
    int unused = rest == 2 ? 0x0f : 0x03;
    if (kDecode[c] & unused) return symbol_error("Invalid last symbol ", c, last);
  }

  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  size_t start = out.size();
  // Example: 6 symbols ("QUJDQQ==") give 3 bytes from the full group plus 1, making 4.
  out.resize(start + symbols / 4 * 3 + (rest == 0 ? 0 : rest - 1));
  char* o = out.data() + start;
  size_t i = 0;
  for (; i + 4 <= symbols; i += 4) {
    uint32_t v = (uint32_t(kDecode[in[i]]) << 18) | (uint32_t(kDecode[in[i + 1]]) << 12) |
                 (uint32_t(kDecode[in[i + 2]]) << 6) | uint32_t(kDecode[in[i + 3]]);
    *o++ = static_cast<char>(v >> 16);
    *o++ = static_cast<char>(v >> 8);
    *o++ = static_cast<char>(v);
  }
  // The last group of 2 or 3 symbols gives 1 or 2 bytes, with the bits already checked to be zero.
  if (rest >= 2) {
    uint32_t v = (uint32_t(kDecode[in[i]]) << 18) | (uint32_t(kDecode[in[i + 1]]) << 12);
    if (rest == 3) v |= uint32_t(kDecode[in[i + 2]]) << 6;
    *o++ = static_cast<char>(v >> 16);
    if (rest == 3) *o++ = static_cast<char>(v >> 8);
  }
  return std::nullopt;
}

}  // namespace mv

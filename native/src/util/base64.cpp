#include "util/base64.h"

#include <array>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace mv {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<int8_t, 256> make_decode_table() {
  std::array<int8_t, 256> t{};
  for (auto& v : t) v = -1;
  for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int8_t>(i);
  return t;
}
constexpr auto kDecode = make_decode_table();

// Two symbols for each 12-bit value, so a 3-byte group takes two look-ups.
struct PairTable {
  char pairs[4096][2];
  constexpr PairTable() : pairs() {
    for (int i = 0; i < 4096; ++i) {
      pairs[i][0] = kAlphabet[i >> 6];
      pairs[i][1] = kAlphabet[i & 63];
    }
  }
};
constexpr PairTable kPairs;

std::string symbol_error(const char* what, unsigned char byte, size_t offset) {
  return std::string(what) + std::to_string(byte) + ", offset " + std::to_string(offset) + ".";
}

#if defined(__x86_64__)
// 12 bytes to 16 symbols per step with SSSE3 (W. Mula's method); answers the bytes
// consumed, always a multiple of 3, leaving at least 4 bytes for the caller.
__attribute__((target("ssse3"))) size_t encode_ssse3(const unsigned char* in, size_t n, char* out) {
  const __m128i shuffle = _mm_set_epi8(10, 11, 9, 10, 7, 8, 6, 7, 4, 5, 3, 4, 1, 2, 0, 1);
  const __m128i shift_lut = _mm_setr_epi8('a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
                                          '0' - 52, '0' - 52, '0' - 52, '0' - 52, '+' - 62, '/' - 63, 'A', 0, 0);
  size_t i = 0;
  for (; i + 16 <= n; i += 12) {
    __m128i v = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i)), shuffle);
    // Spread the 24 bits of each group into four 6-bit indices, one per byte.
    __m128i t0 = _mm_mulhi_epu16(_mm_and_si128(v, _mm_set1_epi32(0x0fc0fc00)), _mm_set1_epi32(0x04000040));
    __m128i t1 = _mm_mullo_epi16(_mm_and_si128(v, _mm_set1_epi32(0x003f03f0)), _mm_set1_epi32(0x01000010));
    __m128i idx = _mm_or_si128(t0, t1);
    // Index to symbol: add the offset of the index's range.
    __m128i range = _mm_subs_epu8(idx, _mm_set1_epi8(51));
    __m128i low = _mm_cmpgt_epi8(_mm_set1_epi8(26), idx);
    range = _mm_or_si128(range, _mm_and_si128(low, _mm_set1_epi8(13)));
    __m128i sym = _mm_add_epi8(_mm_shuffle_epi8(shift_lut, range), idx);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i / 3 * 4), sym);
  }
  return i;
}

bool has_ssse3() {
  static const bool yes = __builtin_cpu_supports("ssse3");
  return yes;
}
#endif

}  // namespace

void base64_encode_append(std::string_view bytes, std::string& out) {
  const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
  size_t n = bytes.size();
  size_t start = out.size();
  out.resize(start + (n + 2) / 3 * 4);
  char* o = out.data() + start;
  size_t i = 0;
#if defined(__x86_64__)
  if (n >= 16 && has_ssse3()) {
    i = encode_ssse3(in, n, o);
    o += i / 3 * 4;
  }
#endif
  for (; i + 3 <= n; i += 3) {
    uint32_t v = (uint32_t{in[i]} << 16) | (uint32_t{in[i + 1]} << 8) | in[i + 2];
    std::memcpy(o, kPairs.pairs[v >> 12], 2);
    std::memcpy(o + 2, kPairs.pairs[v & 0xfff], 2);
    o += 4;
  }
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
      if (symbols == text.size()) symbols = i;
      continue;
    }
    if (symbols != text.size()) return symbol_error("Invalid symbol ", '=', symbols);
    if (kDecode[c] < 0) return symbol_error("Invalid symbol ", c, i);
  }
  size_t padding = text.size() - symbols;
  size_t rest = symbols % 4;
  if (rest == 1) return "Invalid input length: " + std::to_string(symbols);
  if (padding != (4 - rest) % 4) return std::string("Invalid padding");
  if (rest != 0) {
    // The bits of the last symbol beyond the encoded bytes must be zero.
    size_t last = symbols - 1;
    auto c = static_cast<unsigned char>(text[last]);
    int unused = rest == 2 ? 0x0f : 0x03;
    if (kDecode[c] & unused) return symbol_error("Invalid last symbol ", c, last);
  }

  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  size_t start = out.size();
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
  if (rest >= 2) {
    uint32_t v = (uint32_t(kDecode[in[i]]) << 18) | (uint32_t(kDecode[in[i + 1]]) << 12);
    if (rest == 3) v |= uint32_t(kDecode[in[i + 2]]) << 6;
    *o++ = static_cast<char>(v >> 16);
    if (rest == 3) *o++ = static_cast<char>(v >> 8);
  }
  return std::nullopt;
}

}  // namespace mv

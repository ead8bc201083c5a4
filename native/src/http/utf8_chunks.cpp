#include "http/utf8_chunks.h"

#include <cstdint>
#include <algorithm>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "util/base64.h"

namespace mv::http {
namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";

// Expected length of the sequence led by `c` and the range of its second byte; 0 for a
// byte that cannot lead one.
size_t lead_info(unsigned char c, unsigned char& lo, unsigned char& hi) {
  lo = 0x80;
  hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) return 2;
  if (c == 0xE0) {
    lo = 0xA0;
    return 3;
  }
  if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) return 3;
  if (c == 0xED) {
    hi = 0x9F;
    return 3;
  }
  if (c == 0xF0) {
    lo = 0x90;
    return 4;
  }
  if (c >= 0xF1 && c <= 0xF3) return 4;
  if (c == 0xF4) {
    hi = 0x8F;
    return 4;
  }
  return 0;
}

enum class Seq { Complete, Truncated, Invalid };

// How many bytes from `p` belong to one sequence as far as it is well-formed: the
// whole sequence, the valid beginning of one that the end of the bytes cut off, or the
// maximal subpart (at least 1 byte) of an ill-formed one.
size_t sequence_at(const unsigned char* p, size_t n, Seq& kind) {
  kind = Seq::Invalid;
  unsigned char lo, hi;
  size_t len = lead_info(p[0], lo, hi);
  if (len == 0) return 1;
  if (n < 2) {
    kind = Seq::Truncated;
    return 1;
  }
  if (p[1] < lo || p[1] > hi) return 1;
  size_t k = 2;
  while (k < len && k < n && p[k] >= 0x80 && p[k] <= 0xBF) ++k;
  if (k == len) {
    kind = Seq::Complete;
  } else if (k == n) {
    kind = Seq::Truncated;
  }
  return k;
}

// Length of the complete well-formed sequence at `p` (lead byte 0x80 or above), or 0.
inline size_t complete_sequence(const unsigned char* p, size_t n) {
  unsigned char c = p[0];
  if (c >= 0xC2 && c <= 0xDF) return n >= 2 && (p[1] & 0xC0) == 0x80 ? 2 : 0;
  if (c >= 0xE1 && c <= 0xEF && c != 0xED) {
    return n >= 3 && (p[1] & 0xC0) == 0x80 && (p[2] & 0xC0) == 0x80 ? 3 : 0;
  }
  Seq kind;
  size_t len = sequence_at(p, n, kind);
  return kind == Seq::Complete ? len : 0;
}

struct EscapeTable {
  char chars[256];
  // True for a byte JSON keeps as it is inside a string.
  bool keep(unsigned char c) const { return chars[c] == 0; }
  constexpr EscapeTable() : chars() {
    for (int c = 0; c < 256; ++c) chars[c] = c < 0x20 ? 'u' : 0;
    chars['"'] = '"';
    chars['\\'] = '\\';
    chars['\b'] = 'b';
    chars['\f'] = 'f';
    chars['\n'] = 'n';
    chars['\r'] = 'r';
    chars['\t'] = 't';
  }
};
constexpr EscapeTable kEscapeChar;

}  // namespace

bool is_cut_character(std::string_view rest) {
  if (rest.empty()) return false;
  Seq kind;
  size_t len = sequence_at(reinterpret_cast<const unsigned char*>(rest.data()), rest.size(), kind);
  return kind == Seq::Truncated && len == rest.size();
}

size_t append_json_escaped_utf8(std::string_view bytes, std::string& out) {
  static constexpr char hex[] = "0123456789abcdef";
  // Validation and escaping are two passes: each has fewer, better predicted branches
  // than one pass that stops at every non-ASCII character and every escape.
  size_t n = utf8_valid_prefix(bytes);
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  // Written through a pointer into a scratch buffer with room for the worst case (every
  // byte as \u00XX, plus one 16-byte store past the end), then copied once.
  size_t need = n * 6 + 32;
  thread_local std::string reused;
  std::string local;
  std::string& buf = need <= (1u << 20) ? reused : local;
  if (buf.size() < need) buf.resize(need);
  char* const start = buf.data();
  char* o = start;
  size_t i = 0;
  auto escape = [&](unsigned char c) {
    // The second character of the escape; 'u' for the \u00XX form.
    char e = kEscapeChar.chars[c];
    o[0] = '\\';
    o[1] = e;
    if (e != 'u') {
      o += 2;
    } else {
      o[2] = '0';
      o[3] = '0';
      o[4] = hex[c >> 4];
      o[5] = hex[c & 0xf];
      o += 6;
    }
  };
#ifdef __SSE2__
  // 16 bytes at a time; every escape of a block is handled from the block's one mask.
  // Copies are 16-byte loads and stores that may reach 15 bytes past a block, so this
  // stops 32 bytes before the end.
  while (i + 32 <= n) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(x, _mm_set1_epi8(0x1F)), x);
    const __m128i special = _mm_or_si128(
        control, _mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8('"')), _mm_cmpeq_epi8(x, _mm_set1_epi8('\\'))));
    auto mask = static_cast<unsigned>(_mm_movemask_epi8(special));
    const size_t block = i;
    const size_t block_end = i + 16;
    while (mask != 0) {
      size_t at = block + static_cast<size_t>(__builtin_ctz(mask));
      mask &= mask - 1;
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)));
      o += at - i;
      escape(p[at]);
      i = at + 1;
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)));
    o += block_end - i;
    i = block_end;
  }
#endif
  for (; i < n; ++i) {
    unsigned char c = p[i];
    if (kEscapeChar.keep(c)) {
      *o++ = static_cast<char>(c);
    } else {
      escape(c);
    }
  }
  out.append(start, static_cast<size_t>(o - start));
  return n;
}

size_t utf8_valid_prefix(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  size_t n = bytes.size();
  size_t i = 0;
#ifdef __SSE2__
  // 16 bytes at a time; the non-ASCII characters of a block are checked from its mask.
  while (i + 16 <= n) {
    auto high = static_cast<unsigned>(_mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i))));
    const size_t block = i;
    i += 16;
    while (high != 0) {
      size_t at = block + static_cast<size_t>(__builtin_ctz(high));
      size_t len = complete_sequence(p + at, n - at);
      if (len == 0) return at;
      size_t done = at + len - block;
      if (done >= 16) {
        i = block + done;
        break;
      }
      high &= ~((1u << done) - 1);
    }
  }
#endif
  while (i < n) {
    if (p[i] < 0x80) {
      ++i;
      continue;
    }
    size_t len = complete_sequence(p + i, n - i);
    if (len == 0) return i;
    i += len;
  }
  return n;
}

void append_utf8_lossy(std::string_view bytes, std::string& out) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  size_t n = bytes.size();
  size_t i = 0;
  while (i < n) {
    size_t valid = utf8_valid_prefix(bytes.substr(i));
    out.append(bytes.substr(i, valid));
    i += valid;
    if (i >= n) break;
    Seq kind;
    i += sequence_at(p + i, n - i, kind);
    out += kReplacement;
  }
}

std::string_view decode_stream_chunk(std::string& pending, std::string_view piece, std::string& scratch) {
  if (piece.empty()) return {};
  std::string_view all = piece;
  if (!pending.empty()) {
    scratch.assign(pending);
    scratch.append(piece);
    pending.clear();
    all = scratch;
  }
  size_t valid = utf8_valid_prefix(all);
  if (valid == all.size()) return all;
  std::string_view rest = all.substr(valid);
  if (is_cut_character(rest)) {
    // Only a character cut off at the end: hold it for the next piece.
    pending.assign(rest);
    return all.substr(0, valid);
  }
  std::string text(all.substr(0, valid));
  append_utf8_lossy(rest, text);
  scratch = std::move(text);
  return scratch;
}

std::string decode_stream_chunk(std::string& pending, std::string_view piece) {
  std::string scratch;
  return std::string(decode_stream_chunk(pending, piece, scratch));
}

std::string flush_stream_decoder(std::string& pending) {
  std::string out;
  append_utf8_lossy(pending, out);
  pending.clear();
  return out;
}

bool looks_binary(std::string_view first_bytes) {
  for (unsigned char c : first_bytes) {
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\f' && c != '\r' && c != 0x1B) return true;
  }
  size_t valid = utf8_valid_prefix(first_bytes);
  if (valid == first_bytes.size()) return false;
  return !is_cut_character(first_bytes.substr(valid));
}

bool Base64Chunker::push(std::string_view piece, std::string& out) {
  if (piece.empty()) return false;
  size_t total = carried_ + piece.size();
  if (total < 3) {
    for (char c : piece) carry_[carried_++] = static_cast<unsigned char>(c);
    return false;
  }
  size_t from_piece = 0;
  if (carried_ > 0) {
    unsigned char group[3];
    std::memcpy(group, carry_, carried_);
    from_piece = 3 - carried_;
    std::memcpy(group + carried_, piece.data(), from_piece);
    base64_encode_append(std::string_view(reinterpret_cast<char*>(group), 3), out);
    carried_ = 0;
  }
  std::string_view rest = piece.substr(from_piece);
  size_t whole = rest.size() / 3 * 3;
  base64_encode_append(rest.substr(0, whole), out);
  for (char c : rest.substr(whole)) carry_[carried_++] = static_cast<unsigned char>(c);
  return true;
}

bool Base64Chunker::finish(std::string& out) {
  if (carried_ == 0) return false;
  base64_encode_append(std::string_view(reinterpret_cast<char*>(carry_), carried_), out);
  carried_ = 0;
  return true;
}

}  // namespace mv::http

#include "http/utf8_chunks.h"

#include <cstdint>
#include <cstring>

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

// True when `rest` is only the valid beginning of a character cut off at its end.
bool is_cut_character(std::string_view rest) {
  Seq kind;
  size_t len = sequence_at(reinterpret_cast<const unsigned char*>(rest.data()), rest.size(), kind);
  return kind == Seq::Truncated && len == rest.size();
}

}  // namespace

size_t utf8_valid_prefix(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  size_t n = bytes.size();
  size_t i = 0;
  while (i < n) {
    while (i + 8 <= n) {
      uint64_t w;
      std::memcpy(&w, p + i, 8);
      if (w & 0x8080808080808080ULL) break;
      i += 8;
    }
    if (i >= n) break;
    if (p[i] < 0x80) {
      ++i;
      continue;
    }
    Seq kind;
    size_t len = sequence_at(p + i, n - i, kind);
    if (kind != Seq::Complete) return i;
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

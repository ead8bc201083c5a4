#include "util/json_write.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cstdint>
#include <algorithm>
#include <vector>

namespace mv {
namespace {

void append_double(double value, std::string& out) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  // Zero keeps its sign, so -0.0 reads back as negative zero.
  if (value == 0) {
    out += std::signbit(value) ? "-0.0" : "0.0";
    return;
  }
  // to_chars in scientific form gives the shortest round-trip digits; the layout
  // around them is ours: plain decimals for exponents in [-5, 16), else d.ddde±x.
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<size_t>(res.ptr - buf));
  bool negative = sci.front() == '-';
  if (negative) sci.remove_prefix(1);
  size_t e_pos = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e_pos)) {
    if (c != '.') digits += c;
  }
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  // atoi reads the exponent with its sign, as in "+03" or "-07".
  int exp10 = std::atoi(std::string(sci.substr(e_pos + 1)).c_str());
  int length = static_cast<int>(digits.size());
  // For 1500.0, to_chars gives "1.5e+03": digits "15", exp10 3, kk 4, k 2, so the first branch
  // writes "1500.0"; 1.5 gives kk 1, k -1 and the second branch writes "1.5".
  int kk = exp10 + 1;  // position of the decimal point relative to the digits
  int k = kk - length;

  if (negative) out += '-';
  if (k >= 0 && kk <= 16) {
    out += digits;
    out.append(static_cast<size_t>(k), '0');
    out += ".0";
  } else if (kk > 0 && kk <= 16) {
    out.append(digits, 0, static_cast<size_t>(kk));
    out += '.';
    out.append(digits, static_cast<size_t>(kk));
  } else if (kk > -5 && kk <= 0) {
    // For 0.001, kk is -2 and this writes "0.001"; from 1e-6 down, kk is -5 or less and the
    // exponent form is used.
    out += "0.";
    out.append(static_cast<size_t>(-kk), '0');
    out += digits;
  } else {
    // 1e21 has kk 22 and comes out as "1e21"; the exponent written, kk - 1, is the power of ten of
    // the first digit.
    out += digits[0];
    if (length > 1) {
      out += '.';
      out.append(digits, 1);
    }
    out += 'e';
    out += std::to_string(kk - 1);
  }
}

}  // namespace

std::string format_double(double value) {
  std::string out;
  append_double(value, out);
  return out;
}

namespace {

// True when one of the 8 bytes of `w` is '"', '\\' or below 0x20 (a few false hits are
// harmless: those bytes are looked at one by one).
inline bool needs_escape8(uint64_t w) {
  // A byte below 0x20 borrows when 0x20 is taken from it and, with its own high bit clear, is left
  // with the high bit set; XOR turns each '"' or '\\' byte into zero, and the same
  // subtract-and-mask test flags zero bytes.
  constexpr uint64_t ones = 0x0101010101010101ULL;
  constexpr uint64_t high = 0x8080808080808080ULL;
  uint64_t control = (w - 0x20 * ones) & ~w & high;
  uint64_t q = w ^ (0x22 * ones);
  uint64_t b = w ^ (0x5C * ones);
  return (control | ((q - ones) & ~q & high) | ((b - ones) & ~b & high)) != 0;
}

}  // namespace

void write_json_string(std::string_view text, std::string& out) {
  static constexpr char hex[] = "0123456789abcdef";
  out.reserve(out.size() + text.size() + 2);
  out += '"';
  const char* p = text.data();
  size_t n = text.size();
  size_t run = 0;
  size_t i = 0;
  while (i < n) {
    // Long stretches of plain text are copied whole.
    while (i + 8 <= n) {
      uint64_t w;
      std::memcpy(&w, p + i, 8);
      // A flagged word is checked byte by byte below; word scanning then resumes after those eight
      // bytes.
      if (needs_escape8(w)) break;
      i += 8;
    }
    size_t stop = std::min(n, i + 8);
    for (; i < stop; ++i) {
      auto c = static_cast<unsigned char>(p[i]);
      char esc = 0;
      switch (c) {
        case '"': esc = '"'; break;
        case '\\': esc = '\\'; break;
        case '\b': esc = 'b'; break;
        case '\f': esc = 'f'; break;
        case '\n': esc = 'n'; break;
        case '\r': esc = 'r'; break;
        case '\t': esc = 't'; break;
        default:
          if (c >= 0x20) continue;
      }
      // `run` is where the bytes not yet copied begin; they are flushed before each escape and
      // once more at the end.
      out.append(p + run, i - run);
      run = i + 1;
      if (esc) {
        char pair[2] = {'\\', esc};
        out.append(pair, 2);
      } else {
        char u[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xf]};
        out.append(u, 6);
      }
    }
  }
  out.append(p + run, n - run);
  out += '"';
}

void write_json(const nlohmann::json& root, std::string& out) {
  // Iterative, so a deeply nested document cannot exhaust the stack.
  struct Frame {
    const nlohmann::json* node;
    nlohmann::json::const_iterator it;
    bool first;
  };
  // Each frame's `it` is the next child to write, and `first` says whether a comma is due before
  // it.
  std::vector<Frame> stack;
  auto emit_scalar_or_open = [&](const nlohmann::json& v) {
    using T = nlohmann::json::value_t;
    switch (v.type()) {
      case T::null: out += "null"; break;
      case T::boolean: out += v.get<bool>() ? "true" : "false"; break;
      case T::number_integer: out += std::to_string(v.get<int64_t>()); break;
      case T::number_unsigned: out += std::to_string(v.get<uint64_t>()); break;
      case T::number_float: append_double(v.get<double>(), out); break;
      case T::string: write_json_string(v.get_ref<const std::string&>(), out); break;
      case T::array:
        out += '[';
        stack.push_back({&v, v.cbegin(), true});
        break;
      case T::object:
        out += '{';
        stack.push_back({&v, v.cbegin(), true});
        break;
      case T::binary:
      // Binary and discarded values have no JSON form and are written as null.
      case T::discarded: out += "null"; break;
    }
  };
  emit_scalar_or_open(root);
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.it == f.node->cend()) {
      out += f.node->is_array() ? ']' : '}';
      stack.pop_back();
      continue;
    }
    if (!f.first) out += ',';
    f.first = false;
    // The iterator moves on first because emit_scalar_or_open may push a frame and reallocate
    // `stack`, which leaves `f` dangling.
    auto it = f.it++;
    if (f.node->is_object()) {
      write_json_string(it.key(), out);
      out += ':';
    }
    emit_scalar_or_open(*it);  // may grow the stack; `f` is not used after this
  }
}

std::string write_json(const nlohmann::json& value) {
  std::string out;
  write_json(value, out);
  return out;
}

}  // namespace mv

/*
 * Decides whether text is exactly the JSON the writer would produce, and can list the members of a
 * top-level object. Scanner makes one pass with an explicit stack of frames instead of recursion.
 * It checks that strings use only the writer's escapes, that numbers are spelled as format_double
 * spells them, and that object keys strictly increase. It also checks that no white space appears,
 * since any space fails both as a value start and as a separator. When `members` is given and the
 * text opens with '{', each top-level key is decoded and paired with a view of its raw value text.
 */
#include "util/json_canonical.h"

#include <unicode/utf8.h>

#include <charconv>
#include <cmath>
#include <cstdint>

#include "util/json_read.h"
#include "util/json_write.h"

namespace mv {
namespace {

class Scanner {
 public:
  explicit Scanner(std::string_view s) : s_(s) {}

  bool run(std::vector<std::pair<std::string, std::string_view>>* members);

 private:
  bool at(char c) const { return i_ < s_.size() && s_[i_] == c; }
  bool string(std::string* decoded);
  bool number();
  bool literal(std::string_view word);

  std::string_view s_;
  size_t i_ = 0;
};

bool is_hex_lower(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

int hex_value(char c) { return c <= '9' ? c - '0' : c - 'a' + 10; }

// A string from its opening quote, with only the writer's escapes: \" \\ \b \f \n \r \t
// and \u00xx (lowercase) for the other control characters.
bool Scanner::string(std::string* decoded) {
  // Skips the opening quote. `run` marks the start of the unescaped stretch, which is copied in a
  // single append.
  ++i_;
  size_t run = i_;
  while (i_ < s_.size()) {
    auto c = static_cast<unsigned char>(s_[i_]);
    if (c == '"') {
      if (decoded) decoded->append(s_.substr(run, i_ - run));
      ++i_;
      return true;
    }
    // Raw control characters must be escaped.
    if (c < 0x20) return false;
    if (c == '\\') {
      if (decoded) decoded->append(s_.substr(run, i_ - run));
      if (i_ + 1 >= s_.size()) return false;
      char e = s_[i_ + 1];
      char out;
      switch (e) {
        case '"': out = '"'; break;
        case '\\': out = '\\'; break;
        case 'b': out = '\b'; break;
        case 'f': out = '\f'; break;
        case 'n': out = '\n'; break;
        case 'r': out = '\r'; break;
        case 't': out = '\t'; break;
        case 'u': {
          if (i_ + 6 > s_.size() || s_[i_ + 2] != '0' || s_[i_ + 3] != '0' || !is_hex_lower(s_[i_ + 4]) ||
              !is_hex_lower(s_[i_ + 5])) {
            return false;
          }
          int v = hex_value(s_[i_ + 4]) * 16 + hex_value(s_[i_ + 5]);
          if (v >= 0x20 || v == '\b' || v == '\f' || v == '\n' || v == '\r' || v == '\t') return false;
          out = static_cast<char>(v);
          i_ += 4;
          break;
        }
        default: return false;
      }
      if (decoded) *decoded += out;
      i_ += 2;
      run = i_;
      continue;
    }
    if (c < 0x80) {
      ++i_;
      continue;
    }
    UChar32 cp;
    // U8_NEXT takes int32_t lengths, so the length is clamped.
    auto len = static_cast<int32_t>(std::min<size_t>(s_.size(), INT32_MAX));
    auto pos = static_cast<int32_t>(i_);
    U8_NEXT(s_.data(), pos, len, cp);
    if (cp < 0) return false;
    i_ = static_cast<size_t>(pos);
  }
  return false;
}

// A number as the writer writes the value the reader makes of it.
bool Scanner::number() {
  size_t start = i_;
  bool fraction = false;
  if (at('-')) ++i_;
  // A leading 0 is taken alone. In "01" the '1' is then left where a separator must be, so the
  // whole text fails.
  if (at('0')) {
    ++i_;
  } else {
    if (!(i_ < s_.size() && s_[i_] >= '1' && s_[i_] <= '9')) return false;
    while (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9') ++i_;
  }
  if (at('.')) {
    fraction = true;
    ++i_;
    size_t digits = i_;
    while (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9') ++i_;
    if (i_ == digits) return false;
  }
  if (at('e') || at('E')) {
    fraction = true;
    ++i_;
    if (at('+') || at('-')) ++i_;
    size_t digits = i_;
    while (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9') ++i_;
    if (i_ == digits) return false;
  }
  std::string_view text = s_.substr(start, i_ - start);
  const char* end = text.data() + text.size();
  if (!fraction) {
    // "-0" fails because the writer writes the integer 0 as "0".
    if (text == "-0") return false;  // read as the integer 0
    if (text.front() == '-') {
      int64_t v;
      // Integers must fit int64_t or uint64_t; "18446744073709551616" fails as out of range.
      return std::from_chars(text.data(), end, v).ec == std::errc();
    }
    uint64_t v;
    return std::from_chars(text.data(), end, v).ec == std::errc();
  }
  double v;
  auto res = std::from_chars(text.data(), end, v);
  if (res.ec != std::errc() || res.ptr != end || !std::isfinite(v)) return false;
  // The text must equal format_double's spelling of the parsed value, so at most one spelling of
  // each value passes.
  return format_double(v) == text;
}

bool Scanner::literal(std::string_view word) {
  if (s_.substr(i_, word.size()) != word) return false;
  i_ += word.size();
  return true;
}

bool Scanner::run(std::vector<std::pair<std::string, std::string_view>>* members) {
  // last_key holds the previous key of this object, against which the next key is ordered.
  struct Frame {
    bool object;
    bool has_key = false;
    std::string last_key;
  };
  std::vector<Frame> stack;
  // Members are collected only when the top-level value is an object.
  bool collect = members && at('{');
  size_t value_start = 0;
  std::string key;

  for (;;) {
    // A value at i_.
    if (i_ >= s_.size()) return false;
    // At depth 1 a value is a member of the top-level object, so its start is noted.
    if (collect && stack.size() == 1) value_start = i_;
    // Stays true for scalars and for an empty container closed at once. It becomes false only when
    // a non-empty container is left open.
    bool closed_scalar = true;
    switch (s_[i_]) {
      case '{':
      case '[': {
        bool object = s_[i_] == '{';
        // kMaxJsonDepth caps the nesting depth.
        if (stack.size() >= static_cast<size_t>(kMaxJsonDepth)) return false;
        stack.push_back({object});
        ++i_;
        if (at(object ? '}' : ']')) {
          ++i_;
          stack.pop_back();
          break;
        }
        closed_scalar = false;
        break;
      }
      case '"':
        if (!string(nullptr)) return false;
        break;
      case 't':
        if (!literal("true")) return false;
        break;
      case 'f':
        if (!literal("false")) return false;
        break;
      case 'n':
        if (!literal("null")) return false;
        break;
      default:
        if (!number()) return false;
    }

    // After a value (or inside a container just opened): move to the next value.
    bool need_value = !closed_scalar;
    // The stack is non-empty here whenever need_value is true, because a container was just
    // pushed.
    bool expect_key = need_value && stack.back().object;
    while (!need_value) {
      // Back at depth 1, after a scalar or a closed nested value, this fills in the view of the
      // last member's value.
      if (collect && stack.size() == 1) members->back().second = s_.substr(value_start, i_ - value_start);
      // The top-level value is complete; any text left after it fails.
      if (stack.empty()) return i_ == s_.size();
      Frame& top = stack.back();
      if (at(',')) {
        ++i_;
        need_value = true;
        expect_key = top.object;
      } else if (at(top.object ? '}' : ']')) {
        ++i_;
        stack.pop_back();
      } else {
        return false;
      }
    }
    if (expect_key) {
      if (!at('"')) return false;
      key.clear();
      if (!string(&key)) return false;
      Frame& top = stack.back();
      // Decoded keys must rise strictly in byte order, which also rejects duplicates:
      // {"a":1,"b":2} passes, {"b":1,"a":2} fails.
      if (top.has_key && !(top.last_key < key)) return false;
      top.has_key = true;
      top.last_key = key;
      if (!at(':')) return false;
      ++i_;
      // The empty view is a placeholder filled in once the value ends.
      if (collect && stack.size() == 1) members->emplace_back(key, std::string_view());
    }
  }
}

}  // namespace

bool is_canonical_json(std::string_view text, std::vector<std::pair<std::string, std::string_view>>* members) {
  if (members) members->clear();
  bool ok = Scanner(text).run(members);
  // On failure the list is cleared, so a partial list is never left behind.
  if (!ok && members) members->clear();
  return ok;
}

}  // namespace mv

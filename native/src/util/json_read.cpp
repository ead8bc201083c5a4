#include "util/json_read.h"

namespace mv {

int json_nesting_depth(std::string_view text) {
  int depth = 0;
  int deepest = 0;
  bool in_string = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (in_string) {
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
      continue;
    }
    if (c == '"') in_string = true;
    else if (c == '[' || c == '{') deepest = std::max(deepest, ++depth);
    else if (c == ']' || c == '}') --depth;
  }
  return deepest;
}

namespace {

// The code unit of the \uXXXX escape at text[at], or -1 when there is none.
int escape_unit(std::string_view text, size_t at) {
  if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return -1;
  int unit = 0;
  for (size_t i = at + 2; i < at + 6; ++i) {
    char c = text[i];
    int digit = c >= '0' && c <= '9' ? c - '0' : (c | 0x20) >= 'a' && (c | 0x20) <= 'f' ? (c | 0x20) - 'a' + 10 : -1;
    if (digit < 0) return -1;
    unit = unit * 16 + digit;
  }
  return unit;
}

}  // namespace

size_t mend_lone_surrogate_escapes(std::string& text) {
  // Most texts have no surrogate escape at all: find one before walking the strings.
  bool any = false;
  for (size_t at = text.find("\\u"); at != std::string::npos; at = text.find("\\u", at + 2)) {
    if (at + 2 < text.size() && (text[at + 2] == 'd' || text[at + 2] == 'D')) {
      any = true;
      break;
    }
  }
  if (!any) return 0;

  size_t mended = 0;
  bool in_string = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (!in_string) {
      in_string = c == '"';
      continue;
    }
    if (c == '"') {
      in_string = false;
      continue;
    }
    if (c != '\\') continue;
    int unit = escape_unit(text, i);
    if (unit < 0) {
      ++i;  // a two-character escape
      continue;
    }
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      int next = escape_unit(text, i + 6);
      if (next >= 0xDC00 && next <= 0xDFFF) {
        i += 11;  // a whole pair
        continue;
      }
    }
    if (unit >= 0xD800 && unit <= 0xDFFF) {
      text.replace(i + 2, 4, "fffd");
      ++mended;
    }
    i += 5;
  }
  return mended;
}

std::optional<nlohmann::json> parse_json(std::string_view text, std::string* error,
                                         const nlohmann::json::parser_callback_t& watch) {
  // The parser takes a zero byte for the end of the input and would answer the text before
  // it as the whole document; no JSON text holds one.
  if (size_t zero = text.find('\0'); zero != std::string_view::npos) {
    if (error) *error = "JSON text holds a zero byte at offset " + std::to_string(zero);
    return std::nullopt;
  }
  if (json_nesting_depth(text) > kMaxJsonDepth) {
    if (error) *error = "JSON nested deeper than " + std::to_string(kMaxJsonDepth) + " levels";
    return std::nullopt;
  }
  try {
    return watch ? nlohmann::json::parse(text, watch) : nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& e) {
    if (error) *error = e.what();
    return std::nullopt;
  }
}

}  // namespace mv

/*
 * Checks write_json_string against a slow byte-by-byte reference escaper on 2000 random strings.
 * Each result is appended to a buffer that already holds "prefix", so the test also shows that the
 * writer appends after existing content.
 */
#include <gtest/gtest.h>

#include <random>

#include "util/json_write.h"

namespace mv {
namespace {

// The byte-at-a-time form of the escaping rules.
std::string reference(std::string_view s) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string out = "\"";
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += hex[c >> 4];
          out += hex[c & 0xf];
        } else {
          // Bytes from 0x20 up are copied unchanged, including 0x7f, '/' and each byte of
          // multi-byte UTF-8.
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

TEST(WriteJsonString, MatchesTheRulesOnRandomText) {
  std::mt19937 rng(17);
  static const char kAlphabet[] = "ab \"\\\n\t\x01\x1f\x7f\xc3\xa9/";
  const std::string alphabet(kAlphabet, sizeof kAlphabet);  // the closing NUL included
  for (int round = 0; round < 2000; ++round) {
    // Lengths run from 0 to 69, so the empty string is covered. About one byte in three is drawn
    // from the alphabet, and the fixed seed makes any failure repeat.
    std::string s(rng() % 70, 'x');
    for (char& c : s) {
      if (rng() % 3 == 0) c = alphabet[rng() % alphabet.size()];
    }
    std::string out = "prefix";
    write_json_string(s, out);
    ASSERT_EQ(out, "prefix" + reference(s)) << s;
  }
}

}  // namespace
}  // namespace mv

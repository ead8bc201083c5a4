/*
 * Checks is_valid_utf8 and to_utf8_lossy on the same table of byte strings. Also checks
 * utf16_length, which counts a code point above U+FFFF as two UTF-16 units.
 */
#include <gtest/gtest.h>

#include "util/utf8.h"

namespace mv {
namespace {

TEST(Utf8, ValidationAndLossyRepair) {
  const std::string fffd = "\xEF\xBF\xBD";
  // An overlong form, a surrogate or a value above U+10FFFF gives one U+FFFD per byte, while a
  // truncated but valid prefix such as F0 9F 98 gives just one.
  struct Case {
    std::string bytes;
    bool valid;
    std::string lossy;
  } cases[] = {
      {"", true, ""},
      {"plain \x7F", true, "plain \x7F"},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", true, "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
      {"caf\xE9", false, "caf" + fffd},
      {"\xC0\xAF", false, fffd + fffd},                 // overlong
      {"\xED\xA0\x80", false, fffd + fffd + fffd},      // surrogate
      {"\xF4\x90\x80\x80", false, fffd + fffd + fffd + fffd},  // above U+10FFFF
      {"\xF0\x9F\x98", false, fffd},                    // cut short: one maximal prefix
      {"\xE2\x82x", false, fffd + "x"},
      {"a\x80" "b", false, "a" + fffd + "b"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << c.bytes;
    EXPECT_EQ(to_utf8_lossy(c.bytes), c.lossy) << c.bytes;
  }
}

TEST(Utf8, Utf16LengthCountsSurrogatePairs) {
  EXPECT_EQ(utf16_length(""), 0u);
  EXPECT_EQ(utf16_length("abc"), 3u);
  // é and € each fit in one UTF-16 unit, which makes 2.
  EXPECT_EQ(utf16_length("\xC3\xA9\xE2\x82\xAC"), 2u);
  // U+1F600 needs a surrogate pair, so it counts as 2.
  EXPECT_EQ(utf16_length("\xF0\x9F\x98\x80"), 2u);
}

}  // namespace
}  // namespace mv

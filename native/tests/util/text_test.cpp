/*
 * Checks the mv::text helpers. Trimming follows the Unicode White_Space property, and counting and
 * cutting work in code points, with each ill-formed byte counting as one. Also covers UTF-8
 * validation and U+FFFD repair, NUL stripping, display truncation with a note on what was kept,
 * and the shape of random version-4 UUIDs as 32 hex digits.
 */
#include <gtest/gtest.h>

#include "util/random.h"
#include "util/text.h"

namespace mv::text {
namespace {

using namespace std::string_literals;

TEST(Text, TrimRemovesUnicodeWhiteSpaceOnly) {
  // std::string fields, together with the s suffix, let cases hold embedded NULs.
  struct Case {
    std::string in, out;
  } cases[] = {
      {"  a b  ", "a b"},
      {"\t\n\v\f\r a \x1C", "a \x1C"},                  // U+001C is not White_Space
      {"\xC2\x85\xC2\xA0x\xE3\x80\x80", "x"},           // U+0085, U+00A0, U+3000
      {"\xE2\x80\xA8\xE2\x80\xAFx\xE2\x81\x9F", "x"},   // U+2028, U+202F, U+205F
      {"\xE1\x9A\x80x\xE2\x80\x8A", "x"},               // U+1680, U+200A
      {"\xE2\x80\x8Bx\xE2\x80\x8B", "\xE2\x80\x8Bx\xE2\x80\x8B"},  // U+200B zero width space stays
      {"\0x\0"s, "\0x\0"s},                               // NUL is not White_Space
      {" \xFF ", "\xFF"},                                 // ill-formed bytes are kept, never a crash
      {" \xE2\x80 ", "\xE2\x80"},
      {"\xA0", "\xA0"},
      {"   ", ""},
      {"", ""},
  };
  // Only whole White_Space code points leave the ends. A lone 0xA0 byte is not U+00A0, which needs
  // C2 A0, so it stays, as do truncated sequences.
  for (const auto& c : cases) EXPECT_EQ(trim(c.in), c.out) << c.in;
  // A no-break space and a tab count as blank, but a NUL does not.
  EXPECT_TRUE(is_blank(" \xC2\xA0\t"));
  EXPECT_FALSE(is_blank("\0"s));
}

TEST(Text, CountsAndCutsCharactersNotBytes) {
  std::string emoji = "\xF0\x9F\x98\x80";  // U+1F600, four bytes
  std::string many;
  // That gives 130 characters in 520 bytes.
  for (int i = 0; i < 130; ++i) many += emoji;
  EXPECT_EQ(code_point_count(many), 130u);
  // Keeping 128 four-byte characters gives 512 bytes, with no character split.
  EXPECT_EQ(cut(many, 128).size(), 512u);
  EXPECT_EQ(cut("h\xC3\xA9llo", 2), "h\xC3\xA9");
  EXPECT_EQ(cut("abc", 5), "abc");
  EXPECT_EQ(cut("a\0b"s, 2), "a\0"s);
  // The characters are 'a', the lone 0xFF and é, which makes 3.
  EXPECT_EQ(code_point_count("a\xFF\xC3\xA9"), 3u);  // an ill-formed byte counts as one
  // Each bad byte is one character, so a cut at 2 keeps both bad bytes and drops 'a'.
  EXPECT_EQ(cut("\xFF\xFE" "a", 2), "\xFF\xFE");
}

TEST(Text, Utf8CheckAndLossyRepair) {
  EXPECT_TRUE(is_valid_utf8("h\xC3\xA9 \xF0\x9F\x98\x80"));
  for (const char* bad : {"\xC3", "\xED\xA0\x80", "\xC0\xAF", "\xF4\x90\x80\x80", "\xFF"}) {
    EXPECT_FALSE(is_valid_utf8(bad)) << bad;
  }
  EXPECT_EQ(to_valid_utf8("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
  // E2 80 starts a three-byte sequence that '/' cuts short, so the whole prefix becomes one U+FFFD
  // rather than two.
  EXPECT_EQ(to_valid_utf8("/tmp/\xE2\x80/db"), "/tmp/\xEF\xBF\xBD/db");  // one U+FFFD per maximal subpart
  EXPECT_EQ(to_valid_utf8("ok"), "ok");
}

TEST(Text, StripNul) { EXPECT_EQ(strip_nul("a\0b\0"s), "ab"); }

TEST(Text, CutForDisplayKeepsWholeCharactersAndSaysSo) {
  // These bytes are U+2026, the horizontal ellipsis.
  const std::string ellipsis = "\xE2\x80\xA6";
  struct Case {
    std::string in;
    size_t chars, lines;
    std::string out;
  } cases[] = {
      {"short", 10, 3, "short"},
      {"exactly10!", 10, 3, "exactly10!"},
      {"abcdefghijk", 10, 3, "abcdefghij" + ellipsis + "\n\n(Cut: showing the first 10 of 11 characters.)"},
      // three-byte and four-byte characters are kept whole
      {"\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC", 2, 3,
       "\xE2\x82\xAC\xE2\x82\xAC" + ellipsis + "\n\n(Cut: showing the first 2 of 3 characters.)"},
      {"\xF0\x9F\x98\x80\xF0\x9F\x98\x80", 1, 3,
       "\xF0\x9F\x98\x80" + ellipsis + "\n\n(Cut: showing the first 1 of 2 characters.)"},
      // lines count too
      {"a\nb\nc\nd", 100, 2, "a\nb" + ellipsis + "\n\n(Cut: showing the first 3 of 7 characters.)"},
      {"a\nb\n", 100, 3, "a\nb\n"},
      // ill-formed bytes never reach the dialog
      {"a\xFF" "b", 10, 3, "a\xEF\xBF\xBD" "b"},
      {"ab\xE2\x82", 2, 3, "ab" + ellipsis + "\n\n(Cut: showing the first 2 of 3 characters.)"},
  };
  // The line limit also cuts: "a\nb\nc\nd" stops after the second line, keeping 3 of 7 characters.
  // In "ab\xE2\x82", the truncated tail counts as one character, so the total is 3.
  for (const auto& c : cases) EXPECT_EQ(cut_for_display(c.in, c.chars, c.lines), c.out) << c.in;

  // 10 << 20 gives 10485760 one-byte characters, matching the total in the note.
  std::string huge(10 << 20, 'x');
  std::string shown = cut_for_display(huge, 3000, 40);
  EXPECT_EQ(shown.substr(0, 3000), huge.substr(0, 3000));
  EXPECT_TRUE(shown.ends_with("(Cut: showing the first 3000 of 10485760 characters.)"));
}

TEST(Random, Uuid4Hex) {
  // uuid_v4_hex can fail, hence the optional. The result is 32 lowercase hex digits without
  // dashes, and index 12 holds the version digit.
  auto a = uuid_v4_hex(), b = uuid_v4_hex();
  ASSERT_TRUE(a && b);
  EXPECT_NE(*a, *b);
  EXPECT_EQ(a->size(), 32u);
  EXPECT_EQ(a->find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ((*a)[12], '4');
}

}  // namespace
}  // namespace mv::text

/*
 * Checks trim_unicode against the White_Space property, and full case mappings, where one
 * character can become several, as ß becomes "SS".
 */
#include "util/unicode.h"

#include <gtest/gtest.h>

namespace mv {
namespace {

TEST(Unicode, TrimsWhiteSpaceProperty) {
  EXPECT_EQ(trim_unicode(" \t\n x y \r"), "x y");
  EXPECT_EQ(trim_unicode("\u00a0\u3000x\u2029\u0085"), "x");
  EXPECT_EQ(trim_unicode("\u200bx"), "\u200bx");  // zero-width space is not White_Space
  EXPECT_EQ(trim_unicode("   "), "");
  EXPECT_EQ(trim_unicode("é "), "é");
}

TEST(Unicode, FullCaseMappings) {
  EXPECT_EQ(to_upper_unicode("get"), "GET");
  EXPECT_EQ(to_upper_unicode("stra\u00dfe"), "STRASSE");
  // Long s (U+017F) uppercases to plain S.
  EXPECT_EQ(to_upper_unicode("\u017fet"), "SET");
  EXPECT_EQ(to_lower_unicode("Content-TYPE"), "content-type");
  // ascii_lower changes only A–Z, so É stays.
  EXPECT_EQ(ascii_lower("ÉA"), "Éa");
}

}  // namespace
}  // namespace mv

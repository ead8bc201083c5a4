/*
 * Checks full Unicode case mapping, in which one letter can become two as "STRASSE" shows, against
 * the ASCII-only lowering and comparison that leave other letters as they are.
 */
#include "util/case_mapping.h"

#include <gtest/gtest.h>

namespace mv {
namespace {

TEST(CaseMapping, FullMappings) {
  EXPECT_EQ(to_upper_unicode("get"), "GET");
  EXPECT_EQ(to_upper_unicode("stra\u00dfe"), "STRASSE");
  EXPECT_EQ(to_upper_unicode("\u017fet"), "SET");
  EXPECT_EQ(to_lower_unicode("Content-TYPE"), "content-type");
  EXPECT_EQ(ascii_lower("\u00c9A"), "\u00c9a");
  EXPECT_TRUE(ascii_iequals("Content-Length", "content-length"));
  EXPECT_FALSE(ascii_iequals("\u00c9", "\u00e9"));
}

}  // namespace
}  // namespace mv

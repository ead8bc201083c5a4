/*
 * Pins down the writer's number layout, bytewise key order and minimal escaping, and checks that
 * writing very deep arrays works. Also checks that the reader refuses nesting past kMaxJsonDepth
 * and any raw zero byte.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "util/json_read.h"
#include "util/json_write.h"

namespace mv {
namespace {

// Integral values keep ".0" so they read back as floating point. In these cases, plain decimals
// run from 1e-5 up to 1e15, while 1e16, 1e-6 and 1234e30 switch to exponent form ("1e16", "1e-6",
// "1.234e33").
TEST(FormatDouble, ShortestRoundTripInTheDecoderLayout) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {1.5, "1.5"},       {1000.0, "1000.0"},   {1e21, "1e21"},        {1e16, "1e16"},
      {1e15, "1000000000000000.0"},             {0.1, "0.1"},          {0.0001, "0.0001"},
      {1e-5, "0.00001"}, {1e-6, "1e-6"},     {1.5e-7, "1.5e-7"},   {-2.25, "-2.25"},      {0.0, "0.0"},
      {-0.0, "-0.0"},     {123456.789, "123456.789"},                  {1.7976931348623157e308, "1.7976931348623157e308"},
      {5e-324, "5e-324"}, {0.30000000000000004, "0.30000000000000004"}, {1234e30, "1.234e33"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_double(c.value), c.text) << c.text;
}

TEST(WriteJson, CompactSortedAndEscapedOnlyWhereNeeded) {
  auto doc = nlohmann::json::parse(R"({"b":[1,-2,1.0,"\u0001\t\"\\é/"],"a":{"z":null,"A":true},"é":18446744073709551615})");
  // NaN has no JSON form and is expected to be written as null.
  doc["c"] = std::numeric_limits<double>::quiet_NaN();
  // Keys sort by bytes, so "A" precedes "z" and "é" (0xC3…) follows "c". 1.0 stays apart from 1,
  // the unsigned maximum stays an integer, and é and / stay unescaped.
  EXPECT_EQ(write_json(doc),
            R"({"a":{"A":true,"z":null},"b":[1,-2,1.0,"\u0001\t\"\\é/"],"c":null,"é":18446744073709551615})");
}

TEST(WriteJson, DeepNestingDoesNotRecurse) {
  // With 100000 levels, a writer that recursed once per level would be likely to run out of stack.
  std::string text(100000, '[');
  text.append(100000, ']');
  nlohmann::json doc = nlohmann::json::parse(text);
  EXPECT_EQ(write_json(doc), text);
}

TEST(ParseJson, RefusesNestingBeyondTheLimit) {
  // One level past the limit is enough to be refused.
  std::string deep(kMaxJsonDepth + 1, '[');
  deep.append(kMaxJsonDepth + 1, ']');
  std::string error;
  EXPECT_FALSE(parse_json(deep, &error));
  EXPECT_NE(error.find("nested deeper"), std::string::npos);
  // Brackets inside strings do not count, so the depth here is object, then array "b", then {},
  // which makes 3.
  EXPECT_EQ(json_nesting_depth(R"({"a":"[[[[","b":[{}]})"), 3);
}

// The text before a zero byte can be a whole document; the text as given is not.
TEST(ParseJson, RefusesAZeroByteAnywhere) {
  using namespace std::string_literals;
  // The s suffix keeps the embedded NULs; plain char literals would end at the first one.
  for (const std::string& text : {"{}\0"s, "{\"tabs\":[]}\0\xff"s, "[1,\0 2]"s, "\"a\0b\""s, "\0"s}) {
    std::string error;
    EXPECT_FALSE(parse_json(text, &error)) << text.size();
    EXPECT_NE(error.find("zero byte"), std::string::npos) << error;
  }
  EXPECT_EQ(*parse_json(R"(["a\u0000b"])"), nlohmann::json::array({"a\0b"s}));
}

}  // namespace
}  // namespace mv

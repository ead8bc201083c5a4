/*
 * Tests is_canonical_json, which accepts a text only if write_json would produce exactly that text
 * from parse_json's result. expect_consistent ties the three functions together for each case. The
 * tables list accepted and refused forms. One test probes kMaxJsonDepth and the optional list of
 * top-level members, and a random test writes generated values, checks that they are canonical,
 * then changes single bytes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

#include "util/json_canonical.h"
#include "util/json_read.h"
#include "util/json_write.h"

namespace mv {
namespace {

using namespace std::string_literals;

// Canonical text must be exactly what the writer makes of what the reader makes of it.
void expect_consistent(const std::string& text) {
  auto parsed = parse_json(text);
  bool canonical = is_canonical_json(text);
  if (canonical) {
    ASSERT_TRUE(parsed) << text;
    EXPECT_EQ(write_json(*parsed), text);
  } else if (parsed) {
    EXPECT_NE(write_json(*parsed), text) << "canonical text refused: " << text;
  }
}

TEST(CanonicalJson, AcceptsOnlyTheWritersForm) {
  struct Case {
    std::string text;
    bool canonical;
  } cases[] = {
      {R"({"a":1,"b":[true,false,null,"x"]})", true},
      {R"({"b":1,"a":1})", false},                 // member order
      {R"({"a":1,"a":1})", false},                 // duplicate
      {R"({"Z":1,"a":1,"é":1})", true},            // byte order
      {R"({"a": 1})", false},                      // white space
      {" 1", false},
      {"1 ", false},
      {"0", true},
      {"-0", false},
      {"-5", true},
      {"007", false},
      {"18446744073709551615", true},
      {"18446744073709551616", false},             // read as a double
      {"-9223372036854775808", true},
      {"-9223372036854775809", false},
      {"1.5", true},
      {"1.50", false},
      {"1000.0", true},
      {"1e3", false},
      {"1e21", true},
      {"1E21", false},
      {"1e+21", false},
      {"-0.0", true},
      {"1.5e-7", true},
      {"0.00001", true},
      {"1e400", false},
      {R"("a\"b\\c\n\t\b\f\r")", true},
      {R"("\u001f\u0000")", true},
      {R"("\u001F")", false},                      // upper-case hex
      {R"("\u000a")", false},                      // has a short form
      {R"("\u00e9")", false},
      {R"("\/")", false},
      {"\"\x7f/\xC3\xA9\"", true},
      {"\"\x01\"", false},                         // raw control character
      {"\"\xff\"", false},                         // ill-formed UTF-8
      {"\"\xED\xA0\x80\"", false},                 // a surrogate
      {"[]", true},
      {"{}", true},
      {"[1,]", false},
      {"[", false},
      {"tru", false},
      {"", false},
      {"[1][2]", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_canonical_json(c.text), c.canonical) << c.text;
    expect_consistent(c.text);
  }
}

TEST(CanonicalJson, NestingLimitAndMembers) {
  // A nesting depth of exactly kMaxJsonDepth is accepted, and one level more is refused.
  std::string deep = std::string(kMaxJsonDepth, '[') + std::string(kMaxJsonDepth, ']');
  EXPECT_TRUE(is_canonical_json(deep));
  EXPECT_FALSE(is_canonical_json("[" + deep + "]"));

  // With a members vector, each top-level member comes back as its decoded name, so "b\n" holds a
  // real newline, paired with the raw text of its value. When the text is refused, the vector is
  // left empty.
  std::vector<std::pair<std::string, std::string_view>> members;
  ASSERT_TRUE(is_canonical_json(R"({"a":[1,{"x":2}],"b\n":"t","c":{}})", &members));
  ASSERT_EQ(members.size(), 3u);
  EXPECT_EQ(members[0].first, "a");
  EXPECT_EQ(members[0].second, R"([1,{"x":2}])");
  EXPECT_EQ(members[1].first, "b\n");
  EXPECT_EQ(members[1].second, R"("t")");
  EXPECT_EQ(members[2].second, "{}");
  EXPECT_FALSE(is_canonical_json(R"({"b":1,"a":2})", &members));
  EXPECT_TRUE(members.empty());
}

TEST(CanonicalJson, WriterOutputIsCanonicalAndMutationsStayConsistent) {
  std::mt19937 gen(7);
  // Gives 0 to n-1 by taking the generator's output modulo n.
  auto pick = [&](int n) { return static_cast<int>(gen() % static_cast<unsigned>(n)); };
  std::function<nlohmann::json(int)> make = [&](int depth) -> nlohmann::json {
    // Beyond depth 3 only the scalar cases 0 to 4 are drawn, so the nesting stays bounded.
    switch (depth > 3 ? pick(5) : pick(7)) {
      case 0: return nullptr;
      case 1: return pick(2) == 0;
      // Subtracting 2^31 spreads the 32-bit draw around zero, so negative integers occur.
      case 2: return static_cast<int64_t>(gen()) - (1LL << 31);
      // The scale runs from 2^-40 to 2^39, so both the plain and the exponent forms of doubles
      // come up.
      case 3: return std::ldexp(static_cast<double>(gen()), pick(80) - 40);
      // The string carries a control byte, a quote, a backslash, a newline, non-ASCII bytes and a
      // slash, so each escaping rule is exercised.
      case 4: return std::string("k\x01\"\\\n\xC3\xA9/") + std::to_string(pick(100));
      case 5: {
        nlohmann::json a = nlohmann::json::array();
        for (int i = pick(4); i > 0; --i) a.push_back(make(depth + 1));
        return a;
      }
      default: {
        nlohmann::json o = nlohmann::json::object();
        // Keys are drawn from only 40 single characters starting at "A", so draws collide and
        // overwrite, and the mixed order exercises the writer's sorting.
        for (int i = pick(4); i > 0; --i) o[std::string(1, static_cast<char>('A' + pick(40)))] = make(depth + 1);
        return o;
      }
    }
  };
  for (int round = 0; round < 300; ++round) {
    std::string text = write_json(make(0));
    ASSERT_TRUE(is_canonical_json(text)) << text;
    // Changing one byte must never make the scanner accept a text the writer would
    // write differently.
    for (int m = 0; m < 5 && !text.empty(); ++m) {
      std::string mutated = text;
      // The replacement characters are JSON punctuation, digits, exponent letters and escape
      // letters, so mutations land near valid alternatives. A mutation can also leave the text
      // unchanged.
      mutated[static_cast<size_t>(pick(static_cast<int>(text.size())))] = " ,:[]{}\"\\0-.eE1u"[pick(17)];
      expect_consistent(mutated);
    }
  }
}

}  // namespace
}  // namespace mv

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "util/json_fast.h"
#include "util/json_read.h"
#include "util/json_write.h"

namespace mv {
namespace {

using nlohmann::json;

const TakenArray kNodes{"changes", "nodes", {"defaults"}};

// What the reader gives with the taken elements put back where they were: nothing, or
// exactly what nlohmann's parser makes of the text, down to the kind of each number.
std::optional<json> read_whole(const std::string& text, std::vector<json>* taken = nullptr) {
  std::vector<json> elements;
  std::vector<json> seen_before;
  auto args = parse_json_taking(text, kNodes, [&](const json& before, json& element) {
    seen_before.push_back(before);
    elements.push_back(std::move(element));
  });
  if (!args) {
    EXPECT_TRUE(elements.empty()) << "taken before giving up: " << text;
    return std::nullopt;
  }
  if (args->is_object() && args->contains("changes") && (*args)["changes"].contains("nodes")) {
    EXPECT_EQ((*args)["changes"]["nodes"], json::array());
    (*args)["changes"]["nodes"] = elements;
  }
  if (taken) *taken = elements;
  for (const json& before : seen_before) EXPECT_FALSE(before.contains("nodes"));
  return args;
}

// Same kinds all the way down: write_json writes 1 and 1.0 apart, and nlohmann keeps
// unsigned and signed integers apart.
void expect_same_kinds(const json& a, const json& b) {
  ASSERT_EQ(a.type(), b.type()) << a.dump() << " vs " << b.dump();
  if (a.is_structured()) {
    ASSERT_EQ(a.size(), b.size());
    for (auto x = a.begin(), y = b.begin(); x != a.end(); ++x, ++y) expect_same_kinds(*x, *y);
  }
}

TEST(ParseJsonTaking, ReadsWhatTheParserReads) {
  const std::vector<std::string> texts = {
      // Escapes, raw and escaped non-ASCII, a pair of surrogates, a NUL.
      R"({"changes":{"nodes":[{"name":"q\"uo\\te\n\t\/\u0001 é \u00e9\ud83d\ude00\u0000\u2028"}]}})",
      // Numbers of each kind at their edges.
      R"({"changes":{"nodes":[[0,1,-1,9223372036854775807,-9223372036854775808,18446744073709551615,
          1.0,-0.0,1e2,1E-2,0.1,1.7976931348623157e308,5e-324,1e-400,123.456e-7]]}})",
      // Keys given twice keep their last value; other members before and after the list.
      R"({"workspaceId":"w","a":1,"changes":{"defaults":{"x":1,"x":2},"projectOrder":["p"],"nodes":[],
          "lists":[{"k":1,"k":{"z":[]}}],"removed":[]},"a":[true,false,null]})",
      // Nesting, empty containers, records that are not objects.
      R"({"changes":{"nodes":[{"a":[[[{"b":[{}]}]]]},[],{},1,"s",null,[{"id":"x"}]]}})",
      // No list, no changes, not an object at the root.
      R"({"changes":{"projectOrder":[]}})", R"({"workspaceId":null})", R"([{"changes":{"nodes":[1]}}])", R"("text")",
      " \n\t{ \"changes\" : { \"nodes\" : [ { \"id\" : \"n\" } ] } } \r\n",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    auto want = parse_json(text);
    ASSERT_TRUE(want);
    auto got = read_whole(text);
    ASSERT_TRUE(got);
    EXPECT_EQ(write_json(*got), write_json(*want));
    expect_same_kinds(*got, *want);
  }
  // The one kind told apart by text alone: -0, a signed zero to the parser, reads as the
  // same value written the same.
  auto zero = read_whole("[-0]");
  ASSERT_TRUE(zero);
  EXPECT_EQ(*zero, *parse_json("[-0]"));
  EXPECT_EQ(write_json(*zero), "[0]");
}

TEST(ParseJsonTaking, HandsOverEachElementInOrderWithTheMembersBeforeIt) {
  std::vector<json> taken;
  std::vector<json> before;
  auto args = parse_json_taking(R"({"changes":{"defaults":{"d":1},"a":1,"nodes":[{"id":"x"},2,{"id":"y"}],"b":2}})", kNodes,
                                [&](const json& members, json& element) {
                                  before.push_back(members);
                                  taken.push_back(std::move(element));
                                });
  ASSERT_TRUE(args);
  EXPECT_EQ(json(taken), json::parse(R"([{"id":"x"},2,{"id":"y"}])"));
  for (const json& b : before) EXPECT_EQ(b, json::parse(R"({"defaults":{"d":1},"a":1})"));
  EXPECT_EQ(*args, json::parse(R"({"changes":{"defaults":{"d":1},"a":1,"nodes":[],"b":2}})"));
}

// Text the reader cannot read as the parser does goes back to the parser, which gives the
// value or the message; nothing has been taken.
TEST(ParseJsonTaking, LeavesToTheParserWhatItCannotReadTheSame) {
  const std::vector<std::string> texts = {
      // Malformed: the parser's message is the answer.
      R"({"changes":{"nodes":[{"id":"n"}]})", R"({"changes":{"nodes":[{"id":"n",}]}})", R"({"a":"\x"})",
      "{\"a\":\"tab\tin text\"}", "{\"a\":\"\xff\"}", "{\"a\":\"\xed\xa0\x80\"}", R"({"a":1e400})", R"({"a":01})",
      R"({"a":1} {"b":2})", "", R"({"a":"\ud800"})",
      // Integers past 64 bits, which the parser reads as floating point.
      R"({"changes":{"nodes":[18446744073709551616]}})", R"({"a":-9223372036854775809})",
      // Deeper than this reader goes.
      "{\"a\":" + std::string(2000, '[') + std::string(2000, ']') + "}",
      // A shape whose records the caller must not take: given twice, late, or of another kind.
      R"({"changes":{"nodes":[]},"changes":{"nodes":[]}})", R"({"changes":{"nodes":[],"nodes":[]}})",
      R"({"changes":{"nodes":[{"id":"n"}],"defaults":{}}})", R"({"changes":[{"nodes":[]}]})",
      R"({"changes":{"nodes":{"id":"n"}}})",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text.substr(0, 80));
    EXPECT_FALSE(read_whole(text));
  }
}

}  // namespace
}  // namespace mv

#include <gtest/gtest.h>

#include "shell/core/args.h"
#include "shell/core/page_call.h"
#include "shell/core/permissions.h"
#include "support/harness.h"

namespace mv {
namespace {

using nlohmann::json;
using namespace std::string_literals;

// The names reach the bridge as the page writes them: JSON text, escapes and all.
TEST(PageCall, CommandNamesAreComparedWhole) {
  auto table = PermissionTable::resolve(kDefaultCapability);
  struct Case {
    const char* sent;
    std::string name;
    bool allowed;
  } cases[] = {
      {R"("app_info")", "app_info", true},
      {R"("app_info\u0000xyz")", std::string("app_info\0xyz", 12), false},
      {R"("local_meta\u0000")", std::string("local_meta\0", 11), false},
      {R"("app_info\uD800")", "app_info\xEF\xBF\xBD", false},
      {R"("app_info\udc00")", "app_info\xEF\xBF\xBD", false},
      {R"("plugin:event|listen")", "plugin:event|listen", true},
      {R"("plugin:event|listen\u0000")", std::string("plugin:event|listen\0", 20), false},
      {"app_info", "app_info", true},  // not JSON: taken as it stands
      {"5", "5", false},
  };
  for (const auto& c : cases) {
    std::string name = decode_command_name(c.sent);
    EXPECT_EQ(name, c.name) << c.sent;
    EXPECT_EQ(table.allows("main", true, name), c.allowed) << c.sent;
  }
  EXPECT_EQ(PermissionTable::refusal(decode_command_name(R"("app_info\u0000xyz")")),
            "Command app_info"s + '\0' + "xyz not allowed by ACL");
}

// Half a surrogate pair becomes U+FFFD wherever it stands; whole pairs and everything
// that only looks like an escape stay as they are.
TEST(PageCall, LoneSurrogatesInArgumentsBecomeReplacementCharacters) {
  const std::string fffd = "\xEF\xBF\xBD";
  struct Case {
    const char* args;
    json expected;
  } cases[] = {
      {R"({"body":"a\ud800b"})", {{"body", "a" + fffd + "b"}}},
      {R"({"body":"\uDFFF"})", {{"body", fffd}}},
      {R"({"body":"end\udbff"})", {{"body", "end" + fffd}}},
      {R"({"body":"\ud83d\ude00"})", {{"body", "\xF0\x9F\x98\x80"}}},
      {R"({"body":"\ud83d\ud83d\ude00"})", {{"body", fffd + "\xF0\x9F\x98\x80"}}},
      {R"({"body":"\ude00\ud83d"})", {{"body", fffd + fffd}}},
      {R"({"body":"\\ud800"})", {{"body", "\\ud800"}}},
      {R"({"body":"\\\ud800"})", {{"body", "\\" + fffd}}},
      {R"({"h":{"X-\ud800":["\udc00",1]}})", {{"h", {{"X-" + fffd, {fffd, 1}}}}}},
      {R"({"body":"\u00e9\ud800"})", {{"body", "\xC3\xA9" + fffd}}},
  };
  for (const auto& c : cases) {
    auto decoded = decode_call_args(c.args, "proxy_request");
    ASSERT_TRUE(std::holds_alternative<json>(decoded)) << c.args << ": " << std::get<std::string>(decoded);
    EXPECT_EQ(std::get<json>(decoded), c.expected) << c.args;
  }
  // Other faults still fail with the parser's reason.
  auto bad = decode_call_args(R"({"body":"\ud80"})", "proxy_request");
  ASSERT_TRUE(std::holds_alternative<std::string>(bad));
  EXPECT_TRUE(std::get<std::string>(bad).starts_with("invalid args for command `proxy_request`: "));
}

// Where the engine's text falls short of the page's string and cannot be had again whole,
// U+FFFD marks the cut: such a text parses as no JSON and names no call.
TEST(PageCall, ATextCutShortIsMarkedWhereItWasCut) {
  const std::string fffd = "\xEF\xBF\xBD";
  int asked = 0;
  auto again = [&](std::optional<std::string> text) {
    return [&asked, text] {
      ++asked;
      return text;
    };
  };
  PageText whole = page_text("{\"a\":\"\xC3\xA9\xF0\x9F\x98\x80\"}", 11, again(std::nullopt));
  EXPECT_EQ(asked, 0);
  EXPECT_FALSE(whole.lone_surrogate);
  EXPECT_TRUE(std::holds_alternative<json>(decode_call_args(whole.text, "app_info")));

  // The page's string was {"a":1}, half a surrogate pair and x: nine units.
  PageText mended = page_text("{\"a\":1}", 9, again("{\"a\":1}" + fffd + "x"));
  EXPECT_EQ(mended.text, "{\"a\":1}" + fffd + "x");
  EXPECT_TRUE(mended.lone_surrogate);

  for (auto& given : {std::optional<std::string>(), std::optional<std::string>("{\"a\":1}"),
                      std::optional<std::string>("{\"a\":1}" + fffd)}) {
    PageText cut = page_text("{\"a\":1}", 9, again(given));
    EXPECT_EQ(cut.text, "{\"a\":1}" + fffd);
    EXPECT_TRUE(cut.lone_surrogate);
    EXPECT_TRUE(std::holds_alternative<std::string>(decode_call_args(cut.text, "app_info")));
  }
  EXPECT_EQ(asked, 4);
  EXPECT_EQ(page_text("", 1, nullptr).text, fffd);
}

class TestChannels : public CallChannels {
 public:
  using CallChannels::CallChannels;
  std::shared_ptr<Channel> open_declared(uint64_t id) override { return hub.open(id); }
  test::FakeChannelHub hub;
};

// Only a channel the page declared for the call opens; a forged {"__mvChannel": n}
// naming another call's channel fails to decode.
TEST(PageCall, OnlyTheCallsOwnChannelsOpen) {
  ChannelClaims claims;
  auto listener = claims.claim(parse_channel_ids("1"));
  EXPECT_EQ(listener, std::vector<uint64_t>{1});

  struct Case {
    const char* declared;
    json on_stream;
    bool opens;
  } cases[] = {
      {"2", {{"__mvChannel", 2u}}, true},
      {"", {{"__mvChannel", 1u}}, false},     // the listener's channel, forged
      {"1", {{"__mvChannel", 1u}}, false},    // named again by a later call
      {"4", {{"__mvChannel", 5u}}, false},    // never made
      {"6,6", {{"__mvChannel", 6u}}, true},   // twice in one call
      {"7", {{"__mvChannel", 7u}, {"x", 1}}, false},
      {"8", {{"__mvChannel", "8"}}, false},
      {"9x,", {{"__mvChannel", 9u}}, false},
  };
  for (const auto& c : cases) {
    auto channels = std::make_shared<TestChannels>(claims.claim(parse_channel_ids(c.declared)));
    json args = {{"onStream", c.on_stream}};
    Args in("proxy_request_stream", args, channels.get());
    if (c.opens) {
      EXPECT_NE(in.channel("onStream"), nullptr) << c.declared;
    } else {
      try {
        in.channel("onStream");
        ADD_FAILURE() << "opened " << c.on_stream.dump();
      } catch (const ArgError& e) {
        EXPECT_EQ(e.what(), "invalid args `onStream` for command `proxy_request_stream`: invalid channel value `" +
                                c.on_stream.dump() + "`");
      }
    }
  }
  claims.reset();  // a new page numbers its channels from 1 again
  EXPECT_EQ(claims.claim({1}), std::vector<uint64_t>{1});
}

}  // namespace
}  // namespace mv

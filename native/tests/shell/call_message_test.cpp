#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "shell/core/page_call.h"
#include "shell/glib/message.h"

namespace mv {
namespace {

using namespace std::string_literals;

const std::string kFffd = "\xEF\xBF\xBD";
constexpr const char* kToken = "7f3a9c";
// The key of a call the page is still waiting for.
constexpr const char* kHeld = "0123456789abcdef-6";

struct Unref {
  void operator()(gpointer p) const { g_object_unref(p); }
};

// A message as the page's script would post it, made by the same engine WebKit hands it
// over with; `fields` is the source of a JavaScript object literal.
class Messages : public ::testing::Test {
 protected:
  CallMessage read(const std::string& fields) {
    std::unique_ptr<JSCValue, Unref> value(jsc_context_evaluate(context_.get(), ("({" + fields + "})").c_str(), -1));
    EXPECT_TRUE(jsc_value_is_object(value.get())) << fields;
    return glib::read_call_message(value.get());
  }
  // A call to `command` with the token and arguments the page's own bridge would give it;
  // each given as a JavaScript literal.
  CallMessage call(const std::string& key, const std::string& command, const std::string& token = "'"s + kToken + "'") {
    return read("q: " + key + ", c: " + command + ", t: " + token + ", a: '{}', s: '', h: ''");
  }

 private:
  std::unique_ptr<JSCContext, Unref> context_{jsc_context_new()};
};

TEST_F(Messages, FieldsAreReadWhole) {
  struct Case {
    const char* source;  // a JavaScript string literal
    std::string text;
    bool lone_surrogate;
  } cases[] = {
      {"'ab-6'", "ab-6", false},
      {"'ab-6\\u0000x'", "ab-6\0x"s, false},
      {"'\\u0000'", "\0"s, false},
      {"'ab-6\\ud800'", "ab-6" + kFffd, true},
      {"'ab-6\\udc00'", "ab-6" + kFffd, true},
      {"'\\udbff'", kFffd, true},
      {"'a\\ud800b\\u0101\\u0000c'", "a" + kFffd + "b\xC4\x81\0c"s, true},
      {"'\\ude00\\ud83d'", kFffd + kFffd, true},
      {"'\\ud83d\\ude00\\u00e9'", "\xF0\x9F\x98\x80\xC3\xA9", false},
      {"''", "", false},
      {"5", "", false},
      {"null", "", false},
  };
  for (const auto& c : cases) {
    CallMessage m = read("q: " + std::string(c.source) + ", c: " + c.source + ", t: " + c.source + ", s: " + c.source +
                         ", a: " + c.source + ", h: " + c.source);
    for (const PageText* field : {&m.key, &m.command, &m.token, &m.stash, &m.args, &m.channels}) {
      EXPECT_EQ(field->text, c.text) << c.source;
      EXPECT_EQ(field->lone_surrogate, c.lone_surrogate) << c.source;
    }
  }
  CallMessage absent = read("");
  EXPECT_EQ(absent.key.text, "");
  EXPECT_EQ(absent.args.text, "");
  CallMessage named = read("q: 'q', c: 'c', t: 't', s: 's', a: 'a', h: 'h'");
  EXPECT_EQ(named.key.text + named.command.text + named.token.text + named.stash.text + named.args.text +
                named.channels.text,
            "qctsah");
}

// A key, command or token with a zero byte or half a surrogate pair in it is the name of
// nothing: the message is refused, and its answer never settles the call whose key it would
// read as if cut short.
TEST_F(Messages, AKeyCommandOrTokenCutShortNamesNothing) {
  const std::string held = "'"s + kHeld + "'";
  const std::string own = "'0123456789abcdef-7'";
  const std::string token = "'"s + kToken + "'";
  struct Case {
    const char* what;
    CallMessage message;
    bool refused_at_once;  // answered in its own turn, under no key
  } cases[] = {
      {"key with a zero byte", call("'"s + kHeld + "\\u0000x'", "'\"app_info\"'"), true},
      {"key ending in a high surrogate", call("'"s + kHeld + "\\ud800'", "'\"app_info\"'"), true},
      {"key ending in a low surrogate", call("'"s + kHeld + "\\udfff'", "'\"app_info\"'"), true},
      {"key with a lone surrogate inside", call("'"s + kHeld + "\\ud800-9'", "'\"app_info\"'"), true},
      {"command with a zero byte after it", call(own, "'\"app_info\"\\u0000x'"), false},
      {"command with a zero byte in the name", call(own, "'\"app_info\\u0000x\"'"), false},
      {"command ending in a lone surrogate", call(own, "'\"app_info\"\\ud800'"), false},
      {"command with a lone surrogate in the name", call(own, "'\"app_info\\udc00\"'"), false},
      {"token with a zero byte", call(own, "'\"app_info\"'", "'"s + kToken + "\\u0000x'"), false},
      {"token ending in a lone surrogate", call(own, "'\"app_info\"'", "'"s + kToken + "\\ud800'"), false},
      {"token after a zero byte", call(own, "'\"app_info\"'", "'\\u0000"s + kToken + "'"), false},
  };
  for (const auto& c : cases) {
    CallCheck check = check_call(c.message, kToken);
    EXPECT_NE(check.key, kHeld) << c.what;
    EXPECT_EQ(!check.key, c.refused_at_once) << c.what;
    EXPECT_FALSE(check.may_run) << c.what;
  }

  // The same calls, whole, run under their own key.
  for (const auto& key : {held, own}) {
    CallCheck check = check_call(call(key, "'\"app_info\"'"), kToken);
    EXPECT_EQ(check.key, key.substr(1, key.size() - 2));
    EXPECT_TRUE(check.from_page && check.may_run);
    EXPECT_EQ(check.command, "app_info");
  }
}

// Arguments sent ahead are taken by the page's calls alone, refused or not.
TEST_F(Messages, OnlyThePagesTokenTakesArgumentsSentAhead) {
  EXPECT_TRUE(check_call(call("'k-1'", "'\"App_info\"'"), kToken).from_page);
  EXPECT_TRUE(check_call(call("'k-1'", "'\"app_info\"\\u0000'"), kToken).from_page);
  EXPECT_FALSE(check_call(call("'k-1'", "'\"app_info\"'", "'7f3a9'"), kToken).from_page);
  EXPECT_FALSE(check_call(call("'k-1'", "'\"app_info\"'", "'7f3a9c\\u0000'"), kToken).from_page);
  EXPECT_FALSE(check_call(call("'k-1'", "'\"app_info\"'", "'7f3a9c\\ud800'"), kToken).from_page);
  EXPECT_FALSE(check_call(call("'k-1'", "'\"app_info\"'", "5"), kToken).from_page);
}

// The arguments reach their parser whole: a zero byte stays in the text, and half a
// surrogate pair is U+FFFD there, as when the page writes it as an escape.
TEST_F(Messages, ArgumentsArriveWhole) {
  CallMessage nul = read(R"(a: '{"workspaceId":null}\u0000{"x":1}')");
  EXPECT_EQ(nul.args.text, "{\"workspaceId\":null}\0{\"x\":1}"s);
  CallMessage lone = read(R"(a: '{"body":"x\ud800y","n":1}')");
  auto args = decode_call_args(lone.args.text, "proxy_request");
  ASSERT_TRUE(std::holds_alternative<nlohmann::json>(args)) << std::get<std::string>(args);
  EXPECT_EQ(std::get<nlohmann::json>(args), (nlohmann::json{{"body", "x" + kFffd + "y"}, {"n", 1}}));
}

}  // namespace
}  // namespace mv

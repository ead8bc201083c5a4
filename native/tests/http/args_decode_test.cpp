/*
 * Checks `decode_proxy_invoke_args` and `decode_oauth_args`, which turn a JSON object or
 * positional array into an argument struct or an error reason string. Tables pin the exact reason
 * text, and other tests pin the defaults and the positional field order. A bridge test shows
 * `run_command` wrapping these reasons with the argument key and command name.
 */
#include <gtest/gtest.h>

#include "commands/proxy_args.h"
#include "support/harness.h"

namespace mv {
namespace {

using json = nlohmann::json;

// Flattens the result so a table can compare a successful decode against the marker "(decoded)".
std::string reason(const json& args) {
  auto r = decode_proxy_invoke_args(args);
  if (auto* s = std::get_if<std::string>(&r)) return *s;
  return "(decoded)";
}

// Records any reason as a test failure before taking the decoded struct.
http::ProxyInvokeArgs decoded(const json& args) {
  auto r = decode_proxy_invoke_args(args);
  if (auto* s = std::get_if<std::string>(&r)) ADD_FAILURE() << *s;
  return std::get<http::ProxyInvokeArgs>(r);
}

// Headers and params default to empty JSON objects, every optional field is unset, redirects are
// followed up to 10, and the cookie jar is off.
TEST(ProxyArgs, DefaultsOfAMinimalRecord) {
  auto a = decoded(json::parse(R"({"url":"u","method":"GET"})"));
  EXPECT_EQ(a.url, "u");
  EXPECT_TRUE(a.headers.empty() && a.headers.is_object());
  EXPECT_TRUE(a.params.empty() && a.params.is_object());
  EXPECT_FALSE(a.body || a.body_mode || a.form_data || a.body_base64 || a.url_encoded_fields);
  EXPECT_FALSE(a.insecure_ssl || a.timeout_ms || a.max_response_bytes);
  EXPECT_TRUE(a.follow_redirects);
  EXPECT_EQ(a.max_redirects, 10u);
  EXPECT_FALSE(a.enable_cookie_jar);
}

TEST(ProxyArgs, RefusalTable) {
  struct Case {
    const char* args;
    const char* reason;
  } cases[] = {
      {R"({"url":"u","method":"m","insecureSsl":null})", "(decoded)"},
      {R"({"url":"u","method":"m","followRedirects":null})", "invalid type: null, expected a boolean"},
      {R"({"url":"u","method":"m","maxRedirects":null})", "invalid type: null, expected usize"},
      {R"({"url":"u","method":"m","timeoutMs":1500})", "(decoded)"},
      {R"({"url":"u","method":"m","timeoutMs":1500.0})", "invalid type: floating point `1500.0`, expected u64"},
      {R"({"url":"u","method":"m","timeoutMs":1e3})", "invalid type: floating point `1000.0`, expected u64"},
      {R"({"url":"u","method":"m","timeoutMs":-1})", "invalid value: integer `-1`, expected u64"},
      {R"({"url":"u","method":"m","timeoutMs":"1500"})", "invalid type: string \"1500\", expected u64"},
      {R"({"url":"u","method":"m","maxResponseBytes":18446744073709551615})", "(decoded)"},
      {R"({"url":"u","method":"m","headers":null})", "invalid type: null, expected a map"},
      {R"({"url":"u","method":"m","headers":[]})", "invalid type: sequence, expected a map"},
      {R"({"url":"u","method":"m","formData":{}})", "invalid type: map, expected a sequence"},
      {R"({"url":"u","method":"m","formData":[1,"a"]})", "(decoded)"},
      {R"({"URL":"u","method":"m"})", "missing field `url`"},
      {R"({})", "missing field `url`"},
      {R"({"url":"u"})", "missing field `method`"},
      {R"({"url":null,"followRedirects":"yes"})", "invalid type: string \"yes\", expected a boolean"},
      {R"({"url":"u","method":"m","bodyMode":5})", "invalid type: integer `5`, expected a string"},
      {R"({"url":"u","method":"m","enableCookieJar":1})", "invalid type: integer `1`, expected a boolean"},
      {R"({"url":true,"method":"m"})", "invalid type: boolean `true`, expected a string"},
      {R"(["http://x","GET"])", "(decoded)"},
      {R"(["http://x"])", "invalid length 1, expected struct ProxyInvokeArgs with 15 elements"},
      {R"([])", "invalid length 0, expected struct ProxyInvokeArgs with 15 elements"},
      {R"(["u","m",{},null,{},null,null,null,null,null,null,true,10,false,null,1])",
       "invalid length 16, expected fewer elements in array"},
      {R"(["u","m",{},null,{},null,null,null,null,null,null,"x"])", "invalid type: string \"x\", expected a boolean"},
      {"5", "invalid type: integer `5`, expected struct ProxyInvokeArgs"},
      {"null", "invalid type: null, expected struct ProxyInvokeArgs"},
  };
  for (const auto& c : cases) EXPECT_EQ(reason(json::parse(c.args)), c.reason) << c.args;
}

TEST(ProxyArgs, PositionalFormReadsInDeclaredOrder) {
  // Order: url, method, headers, body, params, bodyMode, formData, bodyBase64, index 8,
  // insecureSsl, timeoutMs, followRedirects, maxRedirects, enableCookieJar, maxResponseBytes.
  auto a = decoded(json::parse(R"(["u","post",{"h":1},"b",{"p":2},"raw",null,"aGk=",null,true,5,false,3,true,7])"));
  EXPECT_EQ(a.method, "post");
  EXPECT_EQ(a.headers, json::parse(R"({"h":1})"));
  EXPECT_EQ(*a.body, "b");
  EXPECT_EQ(*a.body_mode, "raw");
  EXPECT_EQ(*a.body_base64, "aGk=");
  EXPECT_TRUE(*a.insecure_ssl);
  EXPECT_EQ(*a.timeout_ms, 5u);
  EXPECT_FALSE(a.follow_redirects);
  EXPECT_EQ(a.max_redirects, 3u);
  EXPECT_TRUE(a.enable_cookie_jar);
  EXPECT_EQ(*a.max_response_bytes, 7u);
}

TEST(ProxyArgs, BridgeWrapsTheReason) {
  auto state = test::make_state();
  auto answer = test::run_command("proxy_request", json::parse(R"({"args":{"url":"u","method":"m","headers":null}})"),
                                  state);
  EXPECT_FALSE(answer.ok);
  // The decoder's reason follows the prefix unchanged; each command names the argument key it
  // decodes, here `args`, and `runId` for cancel.
  EXPECT_EQ(answer.text, "invalid args `args` for command `proxy_request`: invalid type: null, expected a map");
  answer = test::run_command("proxy_request_stream", json::object(), state);
  EXPECT_EQ(answer.text,
            "invalid args `args` for command `proxy_request_stream`: command proxy_request_stream missing required "
            "key args");
  answer = test::run_command("proxy_cancel_stream", json::parse(R"({"runId":5})"), state);
  EXPECT_EQ(answer.text, "invalid args `runId` for command `proxy_cancel_stream`: invalid type: integer `5`, "
                         "expected a string");
}

// tokenUrl, clientId and clientSecret are required and must be strings. The remaining three fields
// accept null. The positional form takes three to six elements.
TEST(OAuthArgs, RefusalTable) {
  struct Case {
    const char* args;
    const char* reason;
  } cases[] = {
      {R"({"tokenUrl":"t","clientId":"i","clientSecret":"s"})", "(decoded)"},
      {R"({"clientId":"i","clientSecret":"s"})", "missing field `tokenUrl`"},
      {R"({"tokenUrl":"t","clientSecret":"s"})", "missing field `clientId`"},
      {R"({"tokenUrl":"t","clientId":"i","clientSecret":null})", "invalid type: null, expected a string"},
      {R"({"tokenUrl":"t","clientId":"i","clientSecret":"s","scopes":null,"bodyFormat":null,"insecureSsl":null})",
       "(decoded)"},
      {R"(["t","i","s"])", "(decoded)"},
      {R"(["t","i"])", "invalid length 2, expected struct OAuthClientCredentialsArgs with 6 elements"},
      {R"(["t","i","s",null,null,null,1])", "invalid length 7, expected fewer elements in array"},
      {R"("x")", "invalid type: string \"x\", expected struct OAuthClientCredentialsArgs"},
  };
  for (const auto& c : cases) {
    auto r = decode_oauth_args(json::parse(c.args));
    std::string got = std::holds_alternative<std::string>(r) ? std::get<std::string>(r) : "(decoded)";
    EXPECT_EQ(got, c.reason) << c.args;
  }
}

}  // namespace
}  // namespace mv

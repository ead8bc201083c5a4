/*
 * Checks how build_proxy_request turns a ProxyInvokeArgs record into either a Request or a
 * Failure, and how the body helpers encode JSON, raw, urlencoded and multipart bodies. The helpers
 * record, built and failure each wrap one call, so a test can read the built request or the
 * failure message as a plain value. The expectations cover method normalising, query params
 * appended in sorted key order, which fault is reported first, header ordering and dropping, and
 * which methods carry a body at all.
 */
#include <gtest/gtest.h>

#include "http/bodies.h"
#include "http/request_build.h"

namespace mv::http {
namespace {

using json = nlohmann::json;

// Only method and URL are set and every other field keeps its default, so each test sets just the
// fields it exercises.
ProxyInvokeArgs record(std::string method, std::string url = "http://h/") {
  ProxyInvokeArgs a;
  a.method = std::move(method);
  a.url = std::move(url);
  return a;
}

// Passes the record's own url as the target and records a Failure as a non-fatal test failure;
// std::get then throws bad_variant_access, which gtest reports as an error in that test.
Request built(const ProxyInvokeArgs& a) {
  auto r = build_proxy_request(a, a.url);
  if (auto* f = std::get_if<Failure>(&r)) ADD_FAILURE() << f->message;
  return std::get<Request>(r);
}

// Returns the marker "(built)" on success, so a test can assert that building did not fail.
std::string failure(const ProxyInvokeArgs& a) {
  auto r = build_proxy_request(a, a.url);
  if (auto* f = std::get_if<Failure>(&r)) return f->message;
  return "(built)";
}

TEST(RequestBuild, MethodIsTrimmedAndUpperCased) {
  EXPECT_EQ(built(record(" get ")).method, "GET");
  EXPECT_EQ(built(record("Get")).method, "GET");
  EXPECT_EQ(built(record("propfind")).method, "PROPFIND");
  // Upper-casing is not limited to ASCII: a non-ASCII letter that maps to an ASCII one yields an
  // accepted method, while a result that stays non-ASCII is rejected but still shown upper-cased.
  EXPECT_EQ(built(record("\u017fet")).method, "SET");
  EXPECT_EQ(failure(record("GET X")), "Unsupported HTTP method: GET X");
  // A blank method trims to nothing, so the message ends right after the colon.
  EXPECT_EQ(failure(record("  ")), "Unsupported HTTP method: ");
  EXPECT_EQ(failure(record("gé")), "Unsupported HTTP method: GÉ");
}

TEST(RequestBuild, ParamsAreAppendedInKeyOrder) {
  // Params sort by key (a before b), follow the existing z=1 and stay ahead of the fragment; the
  // space encodes as '+'.
  auto a = record("GET", "http://h/p?z=1#f");
  a.params = json::parse(R"({"b":"2","a":"x y"})");
  EXPECT_EQ(built(a).url, "http://h/p?z=1&a=x+y&b=2#f");

  a = record("GET", "http://h/p");
  // Null becomes an empty value, numbers and booleans their JSON text, and an object its compact
  // JSON, percent-encoded.
  a.params = json::parse(R"({"t":true,"o":{"k":[1]},"n":1.5,"a":null})");
  EXPECT_EQ(built(a).url, "http://h/p?a=&n=1.5&o=%7B%22k%22%3A%5B1%5D%7D&t=true");

  // A bare trailing '?' is reused rather than giving "?&a=1".
  a = record("GET", "http://h/p?");
  a.params = json::parse(R"({"a":"1"})");
  EXPECT_EQ(built(a).url, "http://h/p?a=1");

  // Adding params normalises the URL: scheme and host lower-cased, the default port 80 dropped and
  // a root path added. An empty params object leaves the string untouched.
  a = record("GET", "HTTP://EXAMPLE.COM:80");
  a.params = json::parse(R"({"a":"1"})");
  EXPECT_EQ(built(a).url, "http://example.com/?a=1");
  a.params = json::object();
  EXPECT_EQ(built(a).url, "HTTP://EXAMPLE.COM:80");  // handed on unchanged
}

// The URL is only parsed when params are present, so with params the relative URL fails before the
// bad method is looked at, and without them the method error surfaces.
TEST(RequestBuild, UrlFaultsComeBeforeMethodAndBodyFaults) {
  auto a = record("bad method", "example");
  a.params = json::parse(R"({"a":"1"})");
  EXPECT_EQ(failure(a), "relative URL without a base");
  a.params = json::object();
  EXPECT_EQ(failure(a), "Unsupported HTTP method: BAD METHOD");

  struct Case {
    const char* url;
    const char* message;
  } cases[] = {
      {"http://", "empty host"},
      {"http://exa mple.com/", "invalid domain character"},
      {"http://h:99999/", "invalid port number"},
      {"http://1.2.3.256/", "invalid IPv4 address"},
      {"http://[1::2::3]/", "invalid IPv6 address"},
      {"http://xn--a.com/", "invalid international domain name"},
  };
  // Params are set on each case because without them the URL would pass through unparsed.
  for (const auto& c : cases) {
    auto b = record("GET", c.url);
    b.params = json::parse(R"({"a":"1"})");
    EXPECT_EQ(failure(b), c.message) << c.url;
  }
}

// Names sort by byte order, so upper-case names precede lower-case ones and "Accept" and "accept"
// stay separate; Host is dropped, null becomes empty, false its JSON text and the array its
// compact JSON.
TEST(RequestBuild, HeadersInKeyOrderWithHostDropped) {
  auto a = record("POST");
  a.headers = json::parse(R"({"Host":"x","X-A":"1","accept":"a","Accept":"b","X-N":null,"X-B":false,"X-J":[1,"a"]})");
  auto r = built(a);
  std::vector<std::pair<std::string, std::string>> got;
  for (auto& h : r.headers) got.emplace_back(h.name, h.value);
  std::vector<std::pair<std::string, std::string>> want = {
      {"Accept", "b"}, {"X-A", "1"}, {"X-B", "false"}, {"X-J", "[1,\"a\"]"}, {"X-N", ""}, {"accept", "a"}};
  EXPECT_EQ(got, want);
}

// Body mode is trimmed and matched without case; the typed Content-Type is removed even for GET,
// whose body kind is still None.
TEST(RequestBuild, MultipartDropsTheContentTypeForEveryMethod) {
  for (const char* method : {"POST", "GET"}) {
    auto a = record(method);
    a.body_mode = " Multipart ";
    a.form_data = json::parse(R"([{"key":"a","value":"1"}])");
    a.headers = json::parse(R"({"Content-Type":"text/plain"})");
    auto r = built(a);
    EXPECT_TRUE(r.headers.empty()) << method;
    EXPECT_EQ(r.body_kind, std::string(method) == "POST" ? Request::Body::Form : Request::Body::None);
  }
}

TEST(RequestBuild, AFormWithoutPartsIsNoBody) {
  // Disabled items and items with a blank key are skipped, so the third list yields no parts, just
  // like null and an empty array.
  for (const char* items : {"null", "[]", R"([{"key":"a","enabled":false},{"key":"  ","value":"x"}])"}) {
    auto a = record("POST");
    a.body_mode = "multipart";
    a.form_data = json::parse(items);
    EXPECT_EQ(built(a).body_kind, Request::Body::None) << items;
    // Nothing to replace it with: a typed Content-Type goes as typed.
    a.headers = json::parse(R"({"Content-Type":"text/plain"})");
    auto r = built(a);
    ASSERT_EQ(r.headers.size(), 1u) << items;
    EXPECT_EQ(r.headers[0].value, "text/plain");
  }
}

TEST(RequestBuild, BodiesOnlyForBodyMethods) {
  // DELETE carries the body; GET drops it.
  auto a = record("delete");
  a.body = "x";
  EXPECT_EQ(built(a).body, "x");
  a.method = "get";
  EXPECT_EQ(built(a).body_kind, Request::Body::None);
  // A method without a body never fails on a body field.
  a.body_mode = "raw";
  a.body_base64 = "!!";
  EXPECT_EQ(failure(a), "(built)");
  a.method = "PUT";
  // PUT decodes the base64 and reports the decoder's message; 33 is the byte value of '!'.
  EXPECT_EQ(failure(a), "bodyBase64 decode: Invalid symbol 33, offset 0.");
}

// Empty string, JSON null and an absent value give no body; otherwise the JSON is written compact
// with sorted keys, so 2.50 becomes 2.5.
TEST(RequestBodies, JsonMode) {
  EXPECT_FALSE(json_body_text(json("")));
  EXPECT_FALSE(json_body_text(json(nullptr)));
  EXPECT_FALSE(json_body_text(std::nullopt));
  EXPECT_EQ(*json_body_text(json(5)), "5");
  EXPECT_EQ(*json_body_text(json::parse(R"({"b":1,"a":[true,null]})")), R"({"a":[true,null],"b":1})");
  EXPECT_EQ(*json_body_text(json::parse(R"({"b": 1, "a": 2.50})")), R"({"a":2.5,"b":1})");
}

TEST(RequestBodies, RawMode) {
  // Flattens the variant result into one comparable string: decoded bytes, "(none)" or the failure
  // message.
  auto raw = [](std::optional<std::string> b64, std::optional<json> body) {
    ProxyInvokeArgs a;
    a.body_base64 = b64;
    a.body = body;
    auto r = raw_body_bytes(a);
    if (auto* f = std::get_if<Failure>(&r)) return "fail: " + f->message;
    auto& bytes = std::get<std::optional<std::string>>(r);
    return bytes ? *bytes : std::string("(none)");
  };
  EXPECT_EQ(raw("aGk=", std::nullopt), "hi");
  // Base64 is trimmed and takes precedence over body; padding is required, interior spaces are
  // rejected, and a blank base64 falls back to body.
  EXPECT_EQ(raw("  aGk= \n", json("ignored")), "hi");
  EXPECT_EQ(raw("aGk", std::nullopt), "fail: bodyBase64 decode: Invalid padding");
  EXPECT_EQ(raw("aG k=", std::nullopt), "fail: bodyBase64 decode: Invalid symbol 32, offset 2.");
  EXPECT_EQ(raw(" ", json("text")), "text");
  EXPECT_EQ(raw(std::nullopt, std::nullopt), "(none)");
}

TEST(RequestBodies, UrlEncodedMode) {
  // Keys are trimmed; null becomes "null" and a missing value empty; empty keys, non-objects and
  // enabled false are skipped, but enabled given as the string "false" still counts.
  auto items = json::parse(R"([{"key":" a ","value":"x y"},{"key":"b","value":null},{"key":"","value":"z"},
      {"key":"c","value":"1","enabled":false},{"key":"d"},7,{"key":"e","value":12,"enabled":"false"}])");
  EXPECT_EQ(build_urlencoded_body(items), "a=x+y&b=null&d=&e=12");
  EXPECT_EQ(build_urlencoded_body(json::array()), "");
  EXPECT_EQ(build_urlencoded_body(std::nullopt), "");
}

TEST(RequestBodies, MultipartParts) {
  // partType is trimmed and matched without case; part_type is read only when partType is missing,
  // so a numeric partType makes f3 a plain part. File parts default to the name "file" and
  // octet-stream, an explicit empty fileName is kept, missing fileData gives empty data, and
  // "skip" and the blank key drop out, leaving five parts.
  auto form = build_multipart_form(json::parse(R"([
      {"key":"t","value":3},
      {"key":"f1","partType":"FILE","fileData":"aGk="},
      {"key":"f2","partType":" file ","fileName":"","fileMime":"text/plain; charset=utf-8"},
      {"key":"f3","partType":1,"part_type":"file"},
      {"key":"f4","part_type":"file","fileName":"a.bin"},
      "skip", {"key":"  "}])"));
  ASSERT_TRUE(std::holds_alternative<std::vector<FormPart>>(form));
  auto& parts = std::get<std::vector<FormPart>>(form);
  ASSERT_EQ(parts.size(), 5u);
  EXPECT_FALSE(parts[0].is_file);
  EXPECT_EQ(parts[0].data, "3");
  EXPECT_TRUE(parts[1].is_file);
  EXPECT_EQ(parts[1].data, "hi");
  EXPECT_EQ(parts[1].file_name, "file");
  EXPECT_EQ(parts[1].content_type, "application/octet-stream");
  EXPECT_EQ(parts[2].file_name, "");
  EXPECT_EQ(parts[2].data, "");
  EXPECT_FALSE(parts[3].is_file);
  EXPECT_TRUE(parts[4].is_file);
  EXPECT_EQ(parts[4].file_name, "a.bin");
}

TEST(RequestBodies, MultipartFailures) {
  // Returns the failure message, or "(built)" when the form builds.
  auto fail = [](const char* items) {
    auto r = build_multipart_form(json::parse(items));
    auto* f = std::get_if<Failure>(&r);
    return f ? f->message : std::string("(built)");
  };
  EXPECT_EQ(fail(R"([{"key":"doc","partType":"file","fileData":"!!"}])"),
            "multipart part \"doc\": fileData is not valid base64: Invalid symbol 33, offset 0.");
  // A mime without a slash or one holding CR LF gives the generic "builder error", while a quoted
  // parameter containing a space is accepted.
  EXPECT_EQ(fail(R"([{"key":"doc","partType":"file","fileMime":"text"}])"), "builder error");
  EXPECT_EQ(fail(R"([{"key":"doc","partType":"file","fileMime":"text/plain\r\nX: y"}])"), "builder error");
  EXPECT_EQ(fail(R"([{"key":"doc","partType":"file","fileMime":"text/plain; q=\"a b\""}])"), "(built)");
}

}  // namespace
}  // namespace mv::http

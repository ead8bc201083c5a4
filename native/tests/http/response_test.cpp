/*
 * Checks the response-side helpers: filtering received headers, classifying content types as
 * binary or undecided, choosing text or base64 for a body, the response size limit and its
 * message, serialising a ProxyResponse to JSON, and the fixed prefixes for send errors.
 */
#include "http/response.h"

#include <gtest/gtest.h>

namespace mv::http {
namespace {

TEST(ResponseHeaders, FiltersHopByHopAndUnprintableValues) {
  // Connection, Keep-Alive, Transfer-Encoding and Upgrade are dropped, while Trailer and
  // Proxy-Connection pass; values with bytes from 0x80, control bytes or DEL are dropped but a tab
  // is kept. Names come out lower-cased, and repeats are grouped at the first one's position, so
  // the second set-cookie moves ahead of x-mid.
  std::vector<Header> received = {
      {"Connection", "keep-alive"}, {"Keep-Alive", "timeout=5"}, {"Transfer-Encoding", "chunked"},
      {"Upgrade", "h2c"},           {"Trailer", "X-T"},          {"Proxy-Connection", "close"},
      {"X-Bin", "a\x80"},           {"X-Ctl", "a\x01"},          {"X-Tab", "a\tb"},
      {"Set-Cookie", "a=1"},        {"X-Mid", "m"},              {"set-cookie", "b=2"},
      {"X-Del", "a\x7f"},
  };
  auto list = response_headers_list(received);
  std::vector<std::pair<std::string, std::string>> got;
  for (auto& p : list) got.emplace_back(p.name, p.value);
  std::vector<std::pair<std::string, std::string>> want = {
      {"trailer", "X-T"}, {"proxy-connection", "close"}, {"x-tab", "a\tb"},
      {"set-cookie", "a=1"}, {"set-cookie", "b=2"},     {"x-mid", "m"},
  };
  EXPECT_EQ(got, want);
}

TEST(ResponseHeaders, SkippingOneValueKeepsTheOthers) {
  // Only the bad value of a repeated name is dropped.
  auto list = response_headers_list({{"X-A", "\x80"}, {"X-A", "ok"}});
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].value, "ok");
}

TEST(BinaryContentType, Table) {
  struct Case {
    const char* type;
    bool binary;
  } cases[] = {
      {"Image/PNG", true},
      {"image/svg+xml; charset=utf-8", false},
      {"application/vnd.api+json", false},
      {"application/octet-stream; name=x.bin", true},
      {"application/x-tar-gz", false},
      {"font/woff2", false},
      {"text/event-stream", false},
      {"", false},
      {" APPLICATION/PDF ", true},
      {"video/mp4", true},
      {"application/json", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_binary_content_type(c.type), c.binary) << c.type;
  EXPECT_TRUE(is_undecided_content_type(""));
  EXPECT_TRUE(is_undecided_content_type("font/woff2"));
  EXPECT_FALSE(is_undecided_content_type("text/plain"));
  EXPECT_FALSE(is_undecided_content_type("image/png"));
}

TEST(ResponseBody, TextOrBase64ByTheBytes) {
  ProxyResponse r;
  // Valid UTF-8, even with a leading BOM that is kept, goes as utf8, and so does an empty body;
  // one invalid byte switches the whole body to base64.
  encode_response_body("", r);
  EXPECT_EQ(r.body, "");
  EXPECT_EQ(r.body_encoding, "utf8");
  encode_response_body("\xEF\xBB\xBFhi", r);
  EXPECT_EQ(r.body, "\xEF\xBB\xBFhi");
  EXPECT_EQ(r.body_encoding, "utf8");
  encode_response_body("a\xFF", r);
  EXPECT_EQ(r.body, "Yf8=");
  EXPECT_EQ(r.body_encoding, "base64");
}

TEST(ResponseLimit, MessageAndArithmetic) {
  // A limit of 0 means MAX_RESPONSE_BYTES. The message rounds down whole MiB: 10'485'760 shows as
  // 10 and 12'345'678 as 11+, while 500 and 1000 bytes both show as 0.
  EXPECT_EQ(effective_response_limit(0), MAX_RESPONSE_BYTES);
  EXPECT_EQ(effective_response_limit(5), 5u);
  EXPECT_EQ(saturating_add(UINT64_MAX - 1, 5), UINT64_MAX);
  EXPECT_EQ(response_too_large_message(12'345'678, 10'485'760),
            "Response is larger than the 10 MB limit for this request (11+ MB received). The request was stopped "
            "rather than run the app out of memory. Raise or turn off the limit in the request's Settings tab.");
  EXPECT_NE(response_too_large_message(MAX_RESPONSE_BYTES + 1, MAX_RESPONSE_BYTES).find("the 256 MB limit"),
            std::string::npos);
  EXPECT_NE(response_too_large_message(1000, 500).find("the 0 MB limit for this request (0+ MB"), std::string::npos);
}

TEST(ResponseRecord, DeclaredKeyOrder) {
  // Keys follow declaration order rather than sorted order, and string values get JSON escaping.
  ProxyResponse r{404, {{"content-type", "a\"b"}}, "x\ny", "utf8"};
  EXPECT_EQ(serialize_proxy_response(r),
            R"({"status":404,"headers":[{"name":"content-type","value":"a\"b"}],"body":"x\ny","bodyEncoding":"utf8"})");
}

TEST(RequestErrors, FixedPrefixes) {
  // Timeout drops the detail text; the other kinds prefix it.
  EXPECT_EQ(describe_request_error({SendError::Kind::Timeout, "x"}), "Request timed out");
  EXPECT_EQ(describe_request_error({SendError::Kind::Redirect, "x"}), "Too many redirects: x");
  EXPECT_EQ(describe_request_error({SendError::Kind::Connect, "x"}), "Connection error: x");
  EXPECT_EQ(describe_request_error({SendError::Kind::Other, "x"}), "Request failed: x");
}

}  // namespace
}  // namespace mv::http

/*
 * Drives the proxy_request command through the fixture's request helper against local TestServer
 * instances and checks both sides: what the server recorded on the wire, and the JSON record or
 * error text the command answers with. A successful answer is an object with status, lowercased
 * headers, body and bodyEncoding, which answer_of parses. The tests cover header and method
 * handling, URL and query building, redirects with their limits and credential rules, size limits,
 * error texts by class, TLS checks, multipart bodies, proxies from the environment and connection
 * reuse.
 */
#include <brotli/encode.h>

#include "http/response.h"
#include "http_fixture.h"

namespace mv::test {
namespace {

using namespace std::chrono_literals;

class ProxyRequest : public HttpTest {};

// Fails the test when the command did not succeed and then yields a null json, so later lookups
// compare unequal instead of parse throwing on an error text.
json answer_of(const Answer& a) {
  EXPECT_TRUE(a.ok) << a.text;
  return a.ok ? json::parse(a.text) : json();
}

TEST_F(ProxyRequest, WhatGoesOnTheWire) {
  TestServer server(TestServer::answer(200, "ok"));
  // The method is given in lower case and a Host header is supplied; the checks show the method
  // goes upper-cased and the Host is replaced by the server's real address, sent once.
  json args = {{"url", server.url("/p")},
               {"method", "post"},
               {"headers", {{"Host", "evil.example"}, {"X-Empty", ""}, {"X-Null", nullptr}, {"X-A", "é"}}},
               {"body", "hello"}};
  auto res = answer_of(request(args));
  EXPECT_EQ(res["status"], 200);
  ASSERT_EQ(server.requests().size(), 1u);
  RawRequest r = server.requests()[0];
  EXPECT_TRUE(r.head.starts_with("POST /p HTTP/1.1\r\n")) << r.head;
  EXPECT_EQ(r.count("Host"), 1u);
  EXPECT_EQ(r.header("Host"), "127.0.0.1:" + std::to_string(server.port()));
  // Empty and null values alike go out as a header with no value.
  EXPECT_NE(r.head.find("\r\nX-Empty:\r\n"), std::string::npos) << r.head;
  EXPECT_NE(r.head.find("\r\nX-Null:\r\n"), std::string::npos) << r.head;
  EXPECT_EQ(r.header("X-A"), "é");
  // Accept and Accept-Encoding are added; no Content-Type, Expect or User-Agent is, even with a
  // body.
  EXPECT_EQ(r.header("Accept"), "*/*");
  EXPECT_EQ(r.header("Accept-Encoding"), "gzip,deflate,br");
  EXPECT_EQ(r.count("Content-Type"), 0u);
  EXPECT_EQ(r.count("Expect"), 0u);
  EXPECT_EQ(r.count("User-Agent"), 0u);
  EXPECT_EQ(r.header("Content-Length"), "5");
  EXPECT_EQ(r.body, "hello");
}

TEST_F(ProxyRequest, LargeBodyGoesWithoutExpectOrAddedContentType) {
  TestServer server(TestServer::answer(200));
  // A 3 MiB body still goes with neither an Expect header nor a Content-Type, and arrives whole.
  std::string big(3 << 20, 'x');
  answer_of(request({{"url", server.url()}, {"method", "PUT"}, {"body", big}}));
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].count("Expect"), 0u);
  EXPECT_EQ(server.requests()[0].count("Content-Type"), 0u);
  EXPECT_EQ(server.requests()[0].body.size(), big.size());
}

TEST_F(ProxyRequest, RequestWithoutBody) {
  TestServer server(TestServer::answer(200));
  answer_of(request({{"url", server.url()}, {"method", "POST"}}));
  answer_of(request({{"url", server.url()}, {"method", "GET"}, {"body", "ignored"}}));
  auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), 2u);
  // A POST without a body states Content-Length 0, while a GET drops the body it was given and
  // sends no Content-Length at all.
  EXPECT_EQ(reqs[0].header("Content-Length"), "0");
  EXPECT_EQ(reqs[1].count("Content-Length"), 0u);
  EXPECT_EQ(reqs[1].body, "");
}

TEST_F(ProxyRequest, RefusedHeadersSendNothing) {
  TestServer server(TestServer::answer(200));
  // CR LF, a lone LF and DEL in a value, a space in a name and an empty name are each refused
  // before any connection opens.
  for (json headers : {json{{"X-Bad", "a\r\nInjected: 1"}}, json{{"X-Bad", "a\nb"}}, json{{"X-Bad", "a\x7f"}},
                       json{{"Bad Name", "x"}}, json{{"", "x"}}}) {
    auto a = request({{"url", server.url()}, {"method", "GET"}, {"headers", headers}});
    EXPECT_FALSE(a.ok);
    EXPECT_TRUE(a.text.starts_with("Request failed: builder error")) << a.text;
  }
  // A tab inside a value is allowed; this is the one request that reaches the server, hence one
  // accepted connection.
  EXPECT_TRUE(answer_of(request({{"url", server.url()}, {"method", "GET"}, {"headers", {{"X-T", "a\tb"}}}}))
                  .is_object());
  EXPECT_EQ(server.accepted(), 1);
}

// libcurl fails a request whose line and headers reach 1 MiB with "Out of memory" and sends
// nothing: such headers are refused first, naming the largest. Headers that fit go whole.
TEST_F(ProxyRequest, HeadersTooLargeForTheLibraryAreRefusedByName) {
  TestServer server(TestServer::answer(200));
  // 8 KiB under 1 MiB leaves room for the request line and the other headers.
  std::string fits(1024 * 1024 - 8192, 'a');
  answer_of(request({{"url", server.url()}, {"method", "GET"}, {"headers", {{"X-Big", fits}}}}));
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].header("X-Big").value_or("").size(), fits.size());

  const std::string limit =
      " is too large to send (%s bytes): the HTTP library takes at most 1 MB (1048576 bytes) for the request "
      "line and all headers together. Nothing was sent.";
  struct Case {
    json headers;
    std::string named, size;
  } cases[] = {
      {{{"X-Small", "1"}, {"X-Big", std::string(1 << 20, 'a')}}, "X-Big", "1048581"},
      {{{"X-A", std::string(600000, 'a')}, {"X-B", std::string(600001, 'b')}}, "X-B", "600004"},
  };
  // The size reported is the header's name length plus its value length: 5 + 1048576 = 1048581 for
  // X-Big and 3 + 600001 = 600004 for X-B. Neither header in the second case reaches 1 MiB alone,
  // but together they pass it, and the larger one is named.
  for (const Case& c : cases) {
    auto a = request({{"url", server.url()}, {"method", "GET"}, {"headers", c.headers}});
    EXPECT_FALSE(a.ok);
    std::string expected = limit;
    // Puts the case's size in place of the %s marker in the expected text.
    expected.replace(expected.find("%s"), 2, c.size);
    EXPECT_EQ(a.text, "Header “" + c.named + "”" + expected);
  }
  // Only the first request, whose header fit, reached the server.
  EXPECT_EQ(server.accepted(), 1);
}

TEST_F(ProxyRequest, UrlProblems) {
  auto a = request({{"url", "   "}, {"method", "GET"}});
  EXPECT_EQ(a.text, "No URL provided");
  // Without query pairs a URL fault carries the builder error prefix.
  a = request({{"url", "example"}, {"method", "GET"}});
  EXPECT_EQ(a.text, "Request failed: builder error: relative URL without a base");
  // With query pairs the same fault comes back as the bare parse message.
  a = request({{"url", "example"}, {"method", "GET"}, {"params", {{"a", 1}}}});
  EXPECT_EQ(a.text, "relative URL without a base");
  a = request({{"url", "ftp://127.0.0.1/x"}, {"method", "GET"}});
  EXPECT_EQ(a.text, "Request failed: builder error: URL scheme is not allowed");
  a = request({{"url", "http://h/"}, {"method", "GET X"}});
  EXPECT_EQ(a.text, "Unsupported HTTP method: GET X");

  // With query pairs to append, the URL is parsed first and its fault is the answer.
  struct Case {
    const char* url;
    const char* message;
  } cases[] = {
      {"example", "relative URL without a base"},
      {"http://", "empty host"},
      {"http://xn--a.com/", "invalid international domain name"},
      {"http://exa mple.com/", "invalid domain character"},
      {"http://h:99999/", "invalid port number"},
      {"http://1.2.3.256/", "invalid IPv4 address"},
      {"http://[1::2::3]/", "invalid IPv6 address"},
  };
  // Each case also has a bad method and a body that is not valid base64, yet the URL fault is the
  // answer, so the URL is checked before either.
  for (const auto& c : cases) {
    a = request({{"url", c.url}, {"method", "GET X"}, {"params", {{"a", "1"}}}, {"bodyMode", "raw"},
                 {"bodyBase64", "!!"}});
    EXPECT_EQ(a.text, c.message) << c.url;
  }
}

TEST_F(ProxyRequest, QueryPairsReachTheServer) {
  TestServer server(TestServer::answer(200));
  answer_of(request({{"url", server.url("/q?z=1#frag")},
                     {"method", "GET"},
                     {"params", {{"b", "2"}, {"a", "x y"}, {"c", "é&="}}}}));
  ASSERT_EQ(server.requests().size(), 1u);
  // The pairs follow the existing z=1 in key order as the json object holds them, the fragment is
  // dropped, spaces become '+', and é, & and = are percent-encoded.
  EXPECT_EQ(server.requests()[0].target, "/q?z=1&a=x+y&b=2&c=%C3%A9%26%3D");
}

TEST_F(ProxyRequest, ResponseRecord) {
  TestServer server(route([](const RawRequest& r, ServerConnection& c) {
    if (r.target == "/404") {
      return c.respond(404, R"({"e":1})",
                       {{"Content-Type", "application/json"}, {"Set-Cookie", "a=1"}, {"X-O", "o"}, {"Set-Cookie", "b=2"},
                        {"Connection", "keep-alive"}});
    }
    if (r.target == "/204") return c.respond(204, "", {{"Content-Length", "0"}});
    if (r.target == "/png") return c.respond(200, std::string("\x89PNG\r\n\x1a\n\xff", 9), {{"Content-Type", "image/png"}});
    return c.respond(200, "plain text", {{"Content-Type", "image/png"}});
  }));
  // A 404 is still a successful command: the status is data in the record, not an error.
  auto a = request(get(server.url("/404")));
  ASSERT_TRUE(a.ok) << a.text;
  // Header names are lowercased and both Set-Cookie values are kept, next to each other;
  // Connection is left out of the record and the Content-Length comes last.
  EXPECT_EQ(a.text,
            R"({"status":404,"headers":[{"name":"content-type","value":"application/json"},)"
            R"({"name":"set-cookie","value":"a=1"},{"name":"set-cookie","value":"b=2"},{"name":"x-o","value":"o"},)"
            R"({"name":"content-length","value":"7"}],"body":"{\"e\":1}","bodyEncoding":"utf8"})");
  auto r = answer_of(request(get(server.url("/204"))));
  EXPECT_EQ(r["body"], "");
  EXPECT_EQ(r["bodyEncoding"], "utf8");
  r = answer_of(request(get(server.url("/png"))));
  // Both /png and the fallback answer are labelled image/png, yet only the binary body goes as
  // base64 while plain text stays utf8, so the type alone does not decide the encoding.
  EXPECT_EQ(r["body"], "iVBORw0KGgr/");
  EXPECT_EQ(r["bodyEncoding"], "base64");
  r = answer_of(request(get(server.url("/text-as-png"))));
  EXPECT_EQ(r["body"], "plain text");
  EXPECT_EQ(r["bodyEncoding"], "utf8");
}

TEST_F(ProxyRequest, DecodesBrotli) {
  std::string text(100000, 'a');
  std::string packed(text.size() + 1024, '\0');
  size_t packed_size = packed.size();
  // Quality 5 and window 22 on 100000 'a' bytes; packed_size goes in as the buffer room and comes
  // back as the compressed length.
  ASSERT_TRUE(BrotliEncoderCompress(5, 22, BROTLI_MODE_TEXT, text.size(),
                                    reinterpret_cast<const uint8_t*>(text.data()), &packed_size,
                                    reinterpret_cast<uint8_t*>(packed.data())));
  packed.resize(packed_size);
  TestServer server(TestServer::answer(200, packed, {{"Content-Encoding", "br"}}));
  // The packed length is far below the limit: only the decoded bytes count.
  auto a = request(get(server.url(), {{"maxResponseBytes", 100000}}));
  EXPECT_EQ(answer_of(a)["body"], text);
  // At 99999 the limit is one byte short of the decoded 100000 and the request fails, the limit
  // shown in whole megabytes as 0 MB.
  a = request(get(server.url(), {{"maxResponseBytes", 99999}}));
  EXPECT_FALSE(a.ok);
  EXPECT_TRUE(a.text.starts_with("Response is larger than the 0 MB limit")) << a.text;
}

TEST_F(ProxyRequest, HeadReadsNoBody) {
  TestServer server(route([](const RawRequest&, ServerConnection& c) {
    // Declares a billion bytes and sends none; a HEAD answer has no body, so neither that size nor
    // the 10-byte limit comes into play.
    return c.write("HTTP/1.1 200 OK\r\nContent-Length: 1000000000\r\n\r\n");
  }));
  auto r = answer_of(request({{"url", server.url()}, {"method", "HEAD"}, {"maxResponseBytes", 10}}));
  EXPECT_EQ(r["status"], 200);
  EXPECT_EQ(r["body"], "");
}

// Follows /r/N down to /r/0.
TestServer::Handler redirect_chain() {
  return route([](const RawRequest& r, ServerConnection& c) {
    if (r.target.starts_with("/r/")) {
      // Parses the number after /r/ and answers 302 toward the next lower step, until 0 answers
      // 200.
      int n = std::stoi(r.target.substr(3));
      if (n > 0) return c.respond(302, "moved", {{"Location", "/r/" + std::to_string(n - 1)}});
    }
    return c.respond(200, "landed " + r.target);
  });
}

TEST_F(ProxyRequest, RedirectLimitCountsTheUrlsVisited) {
  TestServer server(redirect_chain());
  EXPECT_EQ(answer_of(request(get(server.url("/r/0"))))["body"], "landed /r/0");
  // /r/10 takes ten redirects and lands, while /r/11 needs eleven and fails: the default allows
  // ten.
  EXPECT_EQ(answer_of(request(get(server.url("/r/10"))))["body"], "landed /r/0");
  auto a = request(get(server.url("/r/11")));
  EXPECT_FALSE(a.ok);
  EXPECT_TRUE(a.text.starts_with("Too many redirects: ")) << a.text;
  EXPECT_EQ(answer_of(request(get(server.url("/r/11"), {{"maxRedirects", 11}})))["body"], "landed /r/0");
  // maxRedirects 0 refuses even a single hop, while followRedirects false hands back the 302
  // itself with its body.
  a = request(get(server.url("/r/1"), {{"maxRedirects", 0}}));
  EXPECT_TRUE(a.text.starts_with("Too many redirects: ")) << a.text;
  auto r = answer_of(request(get(server.url("/r/1"), {{"followRedirects", false}})));
  EXPECT_EQ(r["status"], 302);
  EXPECT_EQ(r["body"], "moved");
}

TEST_F(ProxyRequest, SeeOtherTurnsPostIntoGetWithoutBody) {
  TestServer server(route([](const RawRequest& r, ServerConnection& c) {
    if (r.target == "/303") return c.respond(303, "", {{"Location", "/after"}});
    if (r.target == "/307") return c.respond(307, "", {{"Location", "/after"}});
    return c.respond(200, r.method + " " + r.body);
  }));
  json post = {{"method", "POST"}, {"body", "payload"}, {"headers", {{"Content-Type", "text/plain"}}}};
  post["url"] = server.url("/303");
  // After a 303 the POST becomes a GET with no body, and its Content-Type and Content-Length are
  // dropped; a 307 keeps method, body and headers.
  EXPECT_EQ(answer_of(request(post))["body"], "GET ");
  auto after = server.requests().back();
  EXPECT_EQ(after.count("Content-Type"), 0u);
  EXPECT_EQ(after.count("Content-Length"), 0u);
  post["url"] = server.url("/307");
  EXPECT_EQ(answer_of(request(post))["body"], "POST payload");
  EXPECT_EQ(server.requests().back().header("Content-Type"), "text/plain");
}

TEST_F(ProxyRequest, CredentialsStayBehindOnACrossOriginHop) {
  TestServer other(TestServer::answer(200, "other"));
  TestServer server(route([&](const RawRequest& r, ServerConnection& c) {
    // The other server listens on another port, so this hop changes origin.
    if (r.target == "/away") return c.respond(302, "", {{"Location", other.url("/landing")}});
    if (r.target == "/near") return c.respond(302, "", {{"Location", "/landing"}});
    return c.respond(200, "home");
  }));
  json headers = {{"Authorization", "Bearer s"}, {"Cookie", "c=1"}, {"Proxy-Authorization", "p"}, {"X-Keep", "k"}};
  answer_of(request(get(server.url("/away"), {{"headers", headers}})));
  ASSERT_EQ(other.requests().size(), 1u);
  auto landed = other.requests()[0];
  // Authorization, Cookie and Proxy-Authorization are dropped on the cross-origin hop; other
  // headers go on.
  EXPECT_EQ(landed.count("Authorization"), 0u);
  EXPECT_EQ(landed.count("Cookie"), 0u);
  EXPECT_EQ(landed.count("Proxy-Authorization"), 0u);
  EXPECT_EQ(landed.header("X-Keep"), "k");

  // A relative Location stays on the same origin and keeps the credentials.
  answer_of(request(get(server.url("/near"), {{"headers", headers}})));
  auto near = server.requests().back();
  EXPECT_EQ(near.target, "/landing");
  EXPECT_EQ(near.header("Authorization"), "Bearer s");
  EXPECT_EQ(near.header("Cookie"), "c=1");
}

TEST_F(ProxyRequest, CookieJarLastsForTheRedirectsOfOneRequest) {
  TestServer server(route([](const RawRequest& r, ServerConnection& c) {
    if (r.target == "/set") return c.respond(302, "", {{"Set-Cookie", "sid=42; Path=/"}, {"Location", "/check"}});
    return c.respond(200, r.header("Cookie").value_or("(none)"));
  }));
  // With the jar, a cookie set on the 302 goes with the redirect; without it nothing goes, and a
  // new request with the jar starts empty, so the jar is not kept between commands.
  EXPECT_EQ(answer_of(request(get(server.url("/set"), {{"enableCookieJar", true}})))["body"], "sid=42");
  EXPECT_EQ(answer_of(request(get(server.url("/set"))))["body"], "(none)");
  EXPECT_EQ(answer_of(request(get(server.url("/check"), {{"enableCookieJar", true}})))["body"], "(none)");
}

TEST_F(ProxyRequest, SizeLimitAtAndOverTheLimit) {
  const size_t limit = 1 << 20;
  TestServer server(route([&](const RawRequest& r, ServerConnection& c) {
    if (r.target == "/exact") return c.respond(200, std::string(limit, 'a'));
    if (r.target == "/over") return c.respond(200, std::string(limit + 1, 'a'));
    if (r.target == "/declared") {
      // Declares 5,000,000 bytes and sends none: the refusal must not wait for them.
      c.write("HTTP/1.1 200 OK\r\nContent-Length: 5000000\r\n\r\n");
      c.wait_peer_closed();
      return false;
    }
    // Chunked, so the length is not known before reading.
    c.write("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
    std::string piece(100000, 'b');
    for (int i = 0; i < 50; ++i) {
      // 186a0 is the hex size of the 100000-byte piece; 50 pieces make 5,000,000 bytes.
      std::string chunk = "186a0\r\n" + piece + "\r\n";
      if (!c.write(chunk)) return false;
    }
    c.write("0\r\n\r\n");
    return true;
  }));
  json lim = {{"maxResponseBytes", limit}};
  // Exactly the limit passes; one byte more is refused with the message that
  // response_too_large_message builds from the received and limit sizes.
  EXPECT_EQ(answer_of(request(get(server.url("/exact"), lim)))["body"].get<std::string>().size(), limit);
  auto a = request(get(server.url("/over"), lim));
  EXPECT_EQ(a.text, http::response_too_large_message(limit + 1, limit));
  // The server sends none of what it declares and waits for the client to go: only a
  // refusal made on the head answers with the declared size.
  a = request(get(server.url("/declared"), lim));
  EXPECT_EQ(a.text, http::response_too_large_message(5'000'000, limit));
  // 5,000,000 bytes is about 4.77 MiB, shown as 4+ MB.
  EXPECT_NE(a.text.find("the 1 MB limit for this request (4+ MB received)"), std::string::npos);
  a = request(get(server.url("/chunked"), lim));
  EXPECT_FALSE(a.ok);
  // The chunked body is cut once past 1 MiB, so the message counts what arrived, 1+ MB, not a
  // declared size.
  EXPECT_NE(a.text.find("the 1 MB limit for this request (1+ MB received)"), std::string::npos) << a.text;
}

TEST_F(ProxyRequest, ErrorClasses) {
  auto a = request(get("http://127.0.0.1:" + std::to_string(closed_port()) + "/"));
  EXPECT_TRUE(a.text.starts_with("Connection error: ")) << a.text;

  TestServer silent(route([](const RawRequest&, ServerConnection& c) {
    c.wait_peer_closed();
    return false;
  }));
  // The server reads the request and never answers, so the 200 ms time-out gives the exact Request
  // timed out text.
  a = request(get(silent.url(), {{"timeoutMs", 200}}));
  EXPECT_EQ(a.text, "Request timed out");

  // A time-out while the body is read is the client's own text. The time-out is the one
  // thing here that runs on the clock: it is long enough for the head to be read first
  // on a machine slowed many times over.
  TestServer stalling(route([](const RawRequest&, ServerConnection& c) {
    // Declares 10 bytes and sends 3, then waits, so the time-out falls while the body is read.
    c.write("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc");
    c.wait_peer_closed();
    return false;
  }));
  a = request(get(stalling.url(), {{"timeoutMs", 5000}}));
  EXPECT_FALSE(a.ok);
  EXPECT_NE(a.text, "Request timed out");
  EXPECT_NE(a.text.find("timed out"), std::string::npos) << a.text;

  // Closes without answering at all: the failure falls under the generic Request failed: prefix.
  TestServer nothing(route([](const RawRequest&, ServerConnection&) { return false; }));
  a = request(get(nothing.url()));
  EXPECT_TRUE(a.text.starts_with("Request failed: ")) << a.text;
}

TEST_F(ProxyRequest, CertificatesAreCheckedUnlessInsecure) {
  TestServer tls(TestServer::answer(200, "secret"), true);
  auto a = request(get(tls.url()));
  EXPECT_TRUE(a.text.starts_with("Connection error: ")) << a.text;
  EXPECT_EQ(answer_of(request(get(tls.url(), {{"insecureSsl", true}})))["body"], "secret");
  // The test certificate's key is not left behind in the temp folder.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::temp_directory_path() /
                                       ("mirevox-cert-" + std::to_string(getpid()))));
}

TEST_F(ProxyRequest, MultipartOnTheWire) {
  TestServer server(TestServer::answer(200));
  json form = json::array({
      {{"key", "note"}, {"value", "hi there"}},
      {{"key", "doc"}, {"partType", "file"}, {"fileData", "AAEC"}, {"fileName", "a\"b.bin"}, {"fileMime", "x/y"}},
      // A file part whose file was never picked.
      {{"key", "none"}, {"partType", "file"}, {"fileData", ""}, {"fileName", ""}, {"fileMime", ""}},
  });
  // The caller's Content-Type is replaced by the generated multipart one, sent once along with a
  // Content-Length.
  answer_of(request({{"url", server.url()},
                     {"method", "POST"},
                     {"bodyMode", "multipart"},
                     {"formData", form},
                     {"headers", {{"Content-Type", "text/plain"}}}}));
  // A multipart request with no formData at all.
  answer_of(request({{"url", server.url()}, {"method", "POST"}, {"bodyMode", "multipart"}}));
  auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), 2u);
  auto type = reqs[0].header("Content-Type").value_or("");
  ASSERT_TRUE(type.starts_with("multipart/form-data; boundary=")) << type;
  EXPECT_EQ(reqs[0].count("Content-Type"), 1u);
  EXPECT_TRUE(reqs[0].header("Content-Length").has_value());
  std::string boundary = type.substr(type.find('=') + 1);
  const std::string& body = reqs[0].body;
  EXPECT_NE(body.find("Content-Disposition: form-data; name=\"note\"\r\n\r\nhi there\r\n"), std::string::npos) << body;
  // fileData is base64 and arrives as the three bytes 0, 1, 2; the quote in the file name goes as
  // %22.
  EXPECT_NE(body.find("name=\"doc\"; filename=\"a%22b.bin\"\r\nContent-Type: x/y\r\n\r\n" + std::string("\0\1\2", 3)),
            std::string::npos)
      << body;
  // The unpicked file part still goes, with an empty file name and empty content, right before the
  // closing boundary.
  EXPECT_NE(body.find("Content-Disposition: form-data; name=\"none\"; filename=\"\"\r\n\r\n\r\n--" + boundary + "--\r\n"),
            std::string::npos)
      << body;
  EXPECT_TRUE(body.ends_with("--" + boundary + "--\r\n"));
  // A form without parts goes as no body, unlabelled.
  EXPECT_FALSE(reqs[1].header("Content-Type").has_value());
  EXPECT_EQ(reqs[1].body, "");
}

TEST_F(ProxyRequest, ProxiesFromTheEnvironmentInUpperCase) {
  TestServer proxy(TestServer::answer(200, "via proxy"));
  TestServer direct(TestServer::answer(200, "direct"));
  setenv("HTTP_PROXY", proxy.url().c_str(), 1);
  setenv("NO_PROXY", "localhost", 1);
  // The proxy variables are cleared right after make_state and before any request, so the routing
  // below shows the state keeps what it read when built.
  auto proxied = make_state();
  clear_proxy_environment();
  auto a = run_command("proxy_request", {{"args", get("http://example.invalid/x?y=1")}}, proxied);
  EXPECT_EQ(answer_of(a)["body"], "via proxy");
  ASSERT_EQ(proxy.requests().size(), 1u);
  // Through a proxy the request line carries the absolute URL, query included.
  EXPECT_EQ(proxy.requests()[0].target, "http://example.invalid/x?y=1");
  // localhost is in NO_PROXY, so this request goes straight to the server.
  a = run_command("proxy_request",
                  {{"args", get("http://localhost:" + std::to_string(direct.port()) + "/")}}, proxied);
  EXPECT_EQ(answer_of(a)["body"], "direct");
}

TEST_F(ProxyRequest, SharedClientReusesItsConnection) {
  TestServer server(TestServer::answer(200, "x"));
  for (int i = 0; i < 5; ++i) answer_of(request(get(server.url())));
  // Five commands on the one fixture state share a connection: the server accepted only one.
  EXPECT_EQ(server.accepted(), 1);
}

}  // namespace
}  // namespace mv::test

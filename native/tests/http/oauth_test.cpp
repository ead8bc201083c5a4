/*
 * Runs the oauth_client_credentials command against local test servers. Each test builds
 * arguments, calls token through run_command on the fixture's state, and checks both what the
 * server recorded and the text the command answers with. The cases cover the body format, how
 * answers are wrapped by status and content, URL and certificate checks, and a cap on the answer's
 * size.
 */
#include "http/oauth.h"
#include "http_fixture.h"

namespace mv::test {
namespace {

class OAuth : public HttpTest {
 protected:
  Answer token(json args) { return run_command("oauth_client_credentials", {{"args", std::move(args)}}, state); }
  json creds(const TestServer& server, json extra = json::object()) {
    // Pads tokenUrl and clientId with spaces and leaves the secret empty: the URL is trimmed,
    // since the request still reaches /token, while the client id goes as given, spaces and all.
    json a = {{"tokenUrl", "  " + server.url("/token") + " "}, {"clientId", " id "}, {"clientSecret", ""}};
    a.update(extra);
    return a;
  }
};

TEST_F(OAuth, FormBodyByDefault) {
  TestServer server(TestServer::answer(200, R"({"access_token":"t","expires_in":3600})"));
  auto a = token(creds(server, {{"scopes", "  read  write "}}));
  ASSERT_TRUE(a.ok) << a.text;
  EXPECT_EQ(a.text, R"({"access_token":"t","expires_in":3600})");
  auto r = server.requests().at(0);
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.target, "/token");
  EXPECT_EQ(r.header("Content-Type"), "application/x-www-form-urlencoded");
  // Scopes are trimmed at the ends but inner spaces stay, each encoded as '+', so "  read  write "
  // becomes read++write; an empty secret still goes as an empty field.
  EXPECT_EQ(r.body, "grant_type=client_credentials&client_id=+id+&client_secret=&scope=read++write");
}

TEST_F(OAuth, JsonBodyAndBlankScopes) {
  TestServer server(TestServer::answer(200, "[1,\"a\"]"));
  for (json format : {json(" JSON "), json("json")}) {
    auto a = token(creds(server, {{"bodyFormat", format}, {"scopes", "   "}}));
    EXPECT_EQ(a.text, "[1,\"a\"]");
  }
  // Unknown, empty and null formats all fall back to the form body, so requests 2 to 4 carry the
  // form fields.
  for (json format : {json("xml"), json(""), json(nullptr)}) token(creds(server, {{"bodyFormat", format}}));
  auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), 5u);
  EXPECT_EQ(reqs[0].header("Content-Type"), "application/json; charset=utf-8");
  // Keys come out in alphabetical order, and blank scopes leave out the scope key entirely.
  EXPECT_EQ(reqs[0].body, R"({"client_id":" id ","client_secret":"","grant_type":"client_credentials"})");
  for (size_t i = 2; i < 5; ++i) EXPECT_EQ(reqs[i].body, "grant_type=client_credentials&client_id=+id+&client_secret=");
}

TEST_F(OAuth, AnswersAndFailuresByStatus) {
  TestServer server(route([](const RawRequest& r, ServerConnection& c) {
    if (r.target == "/token?text") return c.respond(200, "not json");
    if (r.target == "/token?204") return c.respond(204, "", {{"Content-Length", "0"}});
    if (r.target == "/token?401") return c.respond(401, R"({"z":1,  "error":"invalid_client","n":1.50})");
    if (r.target == "/token?500") return c.respond(500, "boom\x01\"");
    return c.respond(200, "\"bare\"");
  }));
  auto at = [&](const char* q) {
    return json{{"tokenUrl", server.url(std::string("/token?") + q)}, {"clientId", "i"}, {"clientSecret", "s"}};
  };
  // A body that is not JSON, or is empty, comes back wrapped as a raw string; a body that parses
  // as JSON, even a bare string, goes back unchanged.
  EXPECT_EQ(token(at("text")).text, R"({"raw":"not json"})");
  EXPECT_EQ(token(at("204")).text, R"({"raw":""})");
  EXPECT_EQ(token(at("bare")).text, "\"bare\"");
  auto a = token(at("401"));
  EXPECT_FALSE(a.ok);
  // A failing status makes the answer an error whose JSON is re-serialised: keys sorted, spaces
  // dropped and 1.50 written as 1.5.
  EXPECT_EQ(a.text, R"(Token endpoint HTTP 401: {"error":"invalid_client","n":1.5,"z":1})");
  a = token(at("500"));
  EXPECT_EQ(a.text, "Token endpoint HTTP 500: {\"raw\":\"boom\\u0001\\\"\"}");
}

TEST_F(OAuth, BlankTokenUrlSendsNothing) {
  auto a = token({{"tokenUrl", " \t"}, {"clientId", "i"}, {"clientSecret", "s"}});
  EXPECT_EQ(a.text, "tokenUrl is required");
  a = token({{"tokenUrl", "nope"}, {"clientId", "i"}, {"clientSecret", "s"}});
  EXPECT_TRUE(a.text.starts_with("builder error")) << a.text;
}

TEST_F(OAuth, SelfSignedCertificateOnlyWhenInsecure) {
  TestServer tls(TestServer::answer(200, R"({"access_token":"x"})"), true);
  json a = {{"tokenUrl", tls.url("/token")}, {"clientId", "i"}, {"clientSecret", "s"}};
  auto refused = token(a);
  EXPECT_TRUE(refused.text.starts_with("error sending request for url (" + tls.url("/token") + ")")) << refused.text;
  // A null insecureSsl counts as false, so the certificate is still checked.
  a["insecureSsl"] = nullptr;
  EXPECT_FALSE(token(a).ok);
  a["insecureSsl"] = true;
  EXPECT_EQ(token(a).text, R"({"access_token":"x"})");
}

// A token endpoint cannot make the program hold an unbounded answer.
TEST_F(OAuth, OversizedAnswerIsRefused) {
  TestServer server(route([](const RawRequest&, ServerConnection& c) {
    c.write("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
    std::string piece(1 << 20, ' ');
    char size[32];
    // Each of the 40 chunks holds 1 MiB, 40 MiB in all, well past the 16 MB cap; the loop stops
    // once a write fails because the client has gone.
    snprintf(size, sizeof size, "%zx\r\n", piece.size());
    for (int i = 0; i < 40; ++i) {
      if (!c.write(size + piece + "\r\n")) return false;
    }
    c.write("0\r\n\r\n");
    return true;
  }));
  auto a = token({{"tokenUrl", server.url()}, {"clientId", "i"}, {"clientSecret", "s"}});
  EXPECT_FALSE(a.ok);
  EXPECT_NE(a.text.find("larger than 16 MB"), std::string::npos) << a.text;
}

}  // namespace
}  // namespace mv::test

/*
 * Tests the URL parser through its public calls: parse, href and the accessors, the query and
 * fragment setters, origins, form-urlencoded text and domain_to_ascii. Most tables go through
 * href_or_error, which turns a failed parse into an "error: " string so that an expected result
 * and an expected failure fit in one column. Two tests check limits and stability rather than
 * single outputs. The mmap test checks the length cap, and the random test checks that every
 * accepted input serialises to text that parses back to the same href.
 */
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <random>

#include "url/url.h"

namespace mv::url {
namespace {

// An empty base_text means no base at all, so no row can test an empty-string base. A base that
// fails to parse also leaves base empty, and the input is then parsed without one.
std::string href_or_error(std::string_view input, std::string_view base_text = {}) {
  std::optional<Url> base;
  if (!base_text.empty()) base = parse(base_text);
  std::string error;
  const auto url = parse(input, base ? &*base : nullptr, &error);
  // The error text is read only when parse returns nullopt, so it may stay empty after a success.
  return url ? url->href() : "error: " + error;
}

TEST(UrlParse, EachFailureHasItsMessage) {
  struct Case {
    const char* input;
    const char* base;
    std::string_view message;
  } cases[] = {
      {"example", "", kRelativeUrlWithoutBase},
      {"/path?q", "", kRelativeUrlWithoutBase},
      {"x", "mailto:a@b.c", kRelativeUrlWithOpaqueBase},
      {"http://", "", kEmptyHost},
      {"http://user@/x", "", kEmptyHost},
      {"https://:443/", "", kEmptyHost},
      {"http://xn--a/", "", kInvalidDomain},
      {"http://a\xEF\xBF\xBD.com/", "", kInvalidDomain},
      {"http://exa mple.com/", "", kInvalidDomainCharacter},
      {"http://a%25b/", "", kInvalidDomainCharacter},
      {"sc://a<b/", "", kInvalidDomainCharacter},
      {"http://h:65536/", "", kInvalidPort},
      {"http://h:8x/", "", kInvalidPort},
      {"http://1.2.3.256/", "", kInvalidIpv4},
      {"http://0x100000000/", "", kInvalidIpv4},
      {"http://a.0x/", "", kInvalidIpv4},
      {"http://[::1/", "", kInvalidIpv6},
      {"http://[1::2::3]/", "", kInvalidIpv6},
      {"http://[::1.2.3.256]/", "", kInvalidIpv6},
  };
  for (const auto& c : cases) {
    // The input is streamed after the check so that a failing row names itself.
    EXPECT_EQ(href_or_error(c.input, c.base), "error: " + std::string(c.message)) << c.input;
  }
}

TEST(UrlParse, InputOver4GbFailsBeforeAnyByteIsRead) {
  // This is 2^32 + 1 bytes, one more than a 32-bit length can hold. MAP_NORESERVE with an
  // anonymous read-only mapping reserves address space without committing memory, so the view can
  // be this large on an ordinary machine.
  const std::size_t size = (std::size_t{1} << 32) + 1;
  void* region = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  ASSERT_NE(region, MAP_FAILED);
  std::string error;
  EXPECT_FALSE(parse(std::string_view(static_cast<const char*>(region), size), nullptr, &error));
  // The length check must reject the view before any scanning starts. The expected message is
  // kTooLong, not one of the per-character errors.
  EXPECT_EQ(error, kTooLong);
  // This line is reached only when ASSERT_NE passed, so a mapping exists to release.
  munmap(region, size);
}

TEST(UrlParse, SchemeHostAndDefaultPortAreNormalised) {
  struct Case {
    const char* input;
    const char* href;
    std::optional<std::uint16_t> port;
    std::optional<std::uint16_t> port_or_default;
  } cases[] = {
      {"HTTPS://Example.COM:443/a", "https://example.com/a", std::nullopt, 443},
      {"HTTP://EXAMPLE.COM:80", "http://example.com/", std::nullopt, 80},
      {"http://EXAMPLE.com:8080", "http://example.com:8080/", 8080, 8080},
      {"http://h:443/", "http://h:443/", 443, 443},
      {"ws://h:80/", "ws://h/", std::nullopt, 80},
      {"wss://h:00443", "wss://h/", std::nullopt, 443},
      {"ftp://h:21", "ftp://h/", std::nullopt, 21},
      {"sc://H:80/", "sc://H:80/", 80, 80},
      {"sc://h/", "sc://h/", std::nullopt, std::nullopt},
      {"http://0x7f.1/", "http://127.0.0.1/", std::nullopt, 80},
      {"http://Bücher.example/", "http://xn--bcher-kva.example/", std::nullopt, 80},
  };
  for (const auto& c : cases) {
    const auto url = parse(c.input);
    ASSERT_TRUE(url) << c.input;
    EXPECT_EQ(url->href(), c.href);
    EXPECT_EQ(url->port(), c.port) << c.input;
    EXPECT_EQ(url->port_or_default(), c.port_or_default) << c.input;
  }
}

// host() and host_and_port() keep the brackets, while hostname_unbracketed() drops them for
// callers that want a bare address. "0:0::1" is serialised in its compressed form "::1".
TEST(UrlParse, Ipv6HostFormsForHttpClients) {
  const auto url = parse("http://[0:0::1]:8080/x");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->host_kind(), HostKind::ipv6);
  EXPECT_EQ(url->host(), "[::1]");
  EXPECT_EQ(url->hostname_unbracketed(), "::1");
  EXPECT_EQ(url->host_and_port(), "[::1]:8080");
  EXPECT_EQ(url->href(), "http://[::1]:8080/x");
}

TEST(UrlParse, RelativeReferencesResolveAgainstABase) {
  const char* base = "https://h/a/b?q#f";
  struct Case {
    const char* input;
    const char* href;
  } cases[] = {
      {"/c", "https://h/c"},         {"../d", "https://h/d"},           {"?x", "https://h/a/b?x"},
      {"#g", "https://h/a/b?q#g"},   {"", "https://h/a/b?q"},           {"//o.com/p", "https://o.com/p"},
      {"http://x/", "http://x/"},    {"https:c", "https://h/a/c"},      {"\\\\o.com\\p", "https://o.com/p"},
  };
  for (const auto& c : cases) EXPECT_EQ(href_or_error(c.input, base), c.href) << c.input;
}

// A "localhost" host becomes empty, and a drive written "C|" becomes "C:" that ".." cannot climb
// above. A path starting with "/" against a base that has a drive keeps that drive. A UNC-style
// backslash input becomes a host.
TEST(UrlParse, FileUrls) {
  struct Case {
    const char* input;
    const char* base;
    const char* href;
  } cases[] = {
      {"file://localhost/tmp/x", "", "file:///tmp/x"},
      {"FILE://Example.COM/share", "", "file://example.com/share"},
      {"file:///C|/a/../..", "", "file:///C:/"},
      {"file:c:\\foo\\bar.html", "file:///tmp/mock/path", "file:///c:/foo/bar.html"},
      {"/x", "file:///C:/a/b", "file:///C:/x"},
      {"\\\\server\\file", "file:///tmp/", "file://server/file"},
      {"file:///x?q#f", "", "file:///x?q#f"},
      {"file://1.2.3.4/x", "", "file://1.2.3.4/x"},
  };
  for (const auto& c : cases) EXPECT_EQ(href_or_error(c.input, c.base), c.href) << c.input;
  // A file URL's origin serialises as "null".
  EXPECT_EQ(parse("file:///x")->origin(), "null");
}

// append_query_pairs joins new form-urlencoded pairs to any existing query with "&" and keeps the
// fragment last. The existing query text is not re-encoded, so its "%20y+" stays as it is. A bare
// "?" takes the pairs with no leading "&", and no pairs leaves the URL unchanged. An opaque URL
// such as mailto: can take a query too.
TEST(UrlQuery, AppendedPairsKeepTheQueryAndFragment) {
  struct Case {
    const char* input;
    QueryPairs pairs;
    const char* href;
  } cases[] = {
      {"http://h/p?z=1#f", {{"a", "x y"}, {"b", "2"}}, "http://h/p?z=1&a=x+y&b=2#f"},
      {"http://h/p", {{"k", "v"}}, "http://h/p?k=v"},
      {"http://h/p?", {{"k", "v"}}, "http://h/p?k=v"},
      {"http://h/p?#f", {{"k", "v"}}, "http://h/p?k=v#f"},
      {"HTTP://EXAMPLE.COM:80", {{"a", "1"}}, "http://example.com/?a=1"},
      {"https://h/",
       {{"a", ""}, {"n", "1.5"}, {"o", R"({"k":[1]})"}, {"t", "true"}},
       "https://h/?a=&n=1.5&o=%7B%22k%22%3A%5B1%5D%7D&t=true"},
      {"https://h/?x=%20y+'", {{"\xC3\xA9", "&=+"}}, "https://h/?x=%20y+%27&%C3%A9=%26%3D%2B"},
      {"http://h/p?z", {}, "http://h/p?z"},
      {"mailto:a@b", {{"s", "hi there"}}, "mailto:a@b?s=hi+there"},
  };
  for (const auto& c : cases) {
    auto url = parse(c.input);
    ASSERT_TRUE(url) << c.input;
    url->append_query_pairs(c.pairs);
    EXPECT_EQ(url->href(), c.href) << c.input;
  }
}

// href(true) leaves out the fragment without changing the URL. set_fragment percent-encodes a
// space but keeps a second "#". An empty string leaves a bare "#", and nullopt removes the
// fragment altogether.
TEST(UrlFragment, DroppedOrReplacedAndAlwaysLast) {
  auto url = parse("http://h/p?q#f");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->href(true), "http://h/p?q");
  url->set_fragment("a b#");
  EXPECT_EQ(url->href(), "http://h/p?q#a%20b#");
  url->set_fragment("");
  EXPECT_EQ(url->href(), "http://h/p?q#");
  url->set_fragment(std::nullopt);
  EXPECT_EQ(url->href(), "http://h/p?q");

  // A space before the fragment of an opaque path is encoded, so dropping the fragment
  // leaves a URL that reads back unchanged.
  auto opaque = parse("sc:a #f");
  ASSERT_TRUE(opaque);
  opaque->set_fragment(std::nullopt);
  EXPECT_EQ(opaque->href(), "sc:a%20");
  EXPECT_EQ(parse(opaque->href())->href(), "sc:a%20");
}

// same_origin is checked in both directions for every row. Letter case and a written default port
// do not matter, but any other port does. A blob: URL takes the origin of the URL it wraps. Opaque
// origins serialise as "null" and never match, even for identical URLs.
TEST(UrlOrigin, SerialisationAndSameOrigin) {
  struct Case {
    const char* a;
    const char* b;
    const char* origin_a;
    bool same;
  } cases[] = {
      {"https://a.com/x", "https://A.com:443/y?z", "https://a.com", true},
      {"http://a.com", "https://a.com", "http://a.com", false},
      {"http://a.com:8080", "http://a.com", "http://a.com:8080", false},
      {"http://a.com", "http://b.a.com", "http://a.com", false},
      {"http://[::1]:81/", "http://[0::1]:81", "http://[::1]:81", true},
      {"blob:https://a.com/uuid", "https://a.com/", "https://a.com", true},
      {"file:///x", "file:///x", "null", false},
      {"sc://h/", "sc://h/", "null", false},
  };
  for (const auto& c : cases) {
    const auto a = parse(c.a);
    const auto b = parse(c.b);
    ASSERT_TRUE(a && b) << c.a;
    EXPECT_EQ(a->origin(), c.origin_a);
    EXPECT_EQ(a->same_origin(*b), c.same) << c.a << " vs " << c.b;
    EXPECT_EQ(b->same_origin(*a), c.same) << c.b << " vs " << c.a;
  }
}

// Everything except ASCII alphanumerics and "*-._" is percent-encoded, and spaces become "+".
// Pairs are joined with "&", and "=" is written even for an empty value, so two empty pairs give
// "=&=".
TEST(FormUrlencoded, Serializer) {
  struct Case {
    QueryPairs pairs;
    const char* text;
  } cases[] = {
      {{}, ""},
      {{{"a", "1"}, {"b", "2"}}, "a=1&b=2"},
      {{{"a b", "c d"}}, "a+b=c+d"},
      {{{"*-._", "~!'()"}}, "*-._=%7E%21%27%28%29"},
      {{{"\xC3\xA9", "\xE2\x82\xAC"}}, "%C3%A9=%E2%82%AC"},
      {{{"=&+%", ""}}, "%3D%26%2B%25="},
      {{{"\n", "/?#"}}, "%0A=%2F%3F%23"},
      {{{"", ""}, {"", ""}}, "=&="},
  };
  for (const auto& c : cases) EXPECT_EQ(form_urlencoded_serialize(c.pairs), c.text);
}

// The parser turns "+" back into a space and skips the empty piece between "&&". A piece with no
// "=" gets an empty value, and a percent escape that is not valid UTF-8 decodes to the replacement
// character.
TEST(FormUrlencoded, ParserUndoesTheSerializer) {
  const QueryPairs pairs = {{"a b", "x+y=z"}, {"\xC3\xA9", ""}, {"k", "&%"}};
  EXPECT_EQ(form_urlencoded_parse(form_urlencoded_serialize(pairs)), pairs);
  EXPECT_EQ(form_urlencoded_parse("a&&b=%FF&=c"),
            (QueryPairs{{"a", ""}, {"b", "\xEF\xBF\xBD"}, {"", "c"}}));
}

// Raw bytes that are not valid UTF-8 become one replacement character per ill-formed piece before
// percent-encoding, while a written "%FF" escape is kept as it is. In a special scheme's host, the
// same bytes, raw or escaped, fail the domain conversion. An sc: host is opaque and takes the
// encoded character instead. A tab is stripped from the input. A first byte that is not ASCII
// means there is no scheme, so the input is relative and fails without a base.
TEST(UrlParse, IllFormedUtf8BecomesReplacementCharacters) {
  struct Case {
    std::string input;
    const char* result;
  } cases[] = {
      {"http://h/\xFF", "http://h/%EF%BF%BD"},
      {"http://h/?\xED\xA0\x80", "http://h/?%EF%BF%BD%EF%BF%BD%EF%BF%BD"},
      {"http://h/#\xE2\x82", "http://h/#%EF%BF%BD"},
      {"http://h/\xC0\xAF", "http://h/%EF%BF%BD%EF%BF%BD"},
      {"http://h/\xF4\x90\x80\x80", "http://h/%EF%BF%BD%EF%BF%BD%EF%BF%BD%EF%BF%BD"},
      {"http://h/%FF", "http://h/%FF"},
      {"sc://\xFF/", "sc://%EF%BF%BD/"},
      {"sc:\xFE\t\xFF", "sc:%EF%BF%BD%EF%BF%BD"},
      {"http://\xFF/", "error: invalid international domain name"},
      {"http://%FF/", "error: invalid international domain name"},
      {"\xFF:x", "error: relative URL without a base"},
      {std::string("http://h/\0x", 11), "http://h/%00x"},
  };
  for (const auto& c : cases) EXPECT_EQ(href_or_error(c.input), c.result) << c.input;
}

// Strict mode refuses what lenient mode lets through: here an underscore and a label longer than
// 63 bytes. Lenient mode also keeps a leading hyphen. When an error pointer is passed, it receives
// the same constants that parse reports.
TEST(DomainToAscii, LenientAndStrict) {
  const std::string long_label(64, 'a');
  struct Case {
    std::string input;
    bool strict;
    std::optional<std::string> output;
  } cases[] = {
      {"Ex.COM", false, "ex.com"},
      {"B\xC3\xBC" "cher.de", false, "xn--bcher-kva.de"},
      {"a_b.com", false, "a_b.com"},
      {"a_b.com", true, std::nullopt},
      {long_label + ".com", false, long_label + ".com"},
      {long_label + ".com", true, std::nullopt},
      {"-x.com", false, "-x.com"},
      // Digit-only labels do not count against the Bidi rule; mixed labels still do.
      {"1.\xD9\x8A", false, "1.xn--mhb"},
      {"\xD8\xA7.1x", false, std::nullopt},
      {"a%b", false, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(domain_to_ascii(c.input, c.strict), c.output) << c.input;
  std::string error;
  EXPECT_FALSE(domain_to_ascii("a%b", false, &error));
  EXPECT_EQ(error, kInvalidDomainCharacter);
  EXPECT_FALSE(domain_to_ascii("xn--a", false, &error));
  EXPECT_EQ(error, kInvalidDomain);
}

// Random inputs built from pieces that steer the parser into its corners: whatever
// parses must serialise to a URL that parses back to the same text.
TEST(UrlParse, SerialisationIsStableOnRandomInputs) {
  // The pieces mix scheme prefixes, delimiters, percent escapes, IPv4 and IPv6 fragments, drive
  // letters, and non-ASCII and NUL bytes. The NUL piece is built with an explicit length because a
  // plain literal would end at it.
  static constexpr std::string_view pieces[] = {
      "http:", "https:", "file:", "sc:", "ws:", "//", "/", "\\", "?", "#", "@", ":", "[", "]", ".", "..",
      "%2e", "%2E%2e", "%41", "%", " ", "\t", "a", "Z", "0", "9", "1.2", "0x1f", "::", "[::1]", "-", "+", "|",
      "C:", "c|", "localhost", "xn--", "\xC3\xA9", "\xFF", "\xE2\x80\x8D", std::string_view("\0", 1), "&", "=",
  };
  // One base has credentials, a port and a query, and the other is a file base with a drive, so
  // that relative inputs reach both the special and the file resolution paths.
  const auto base = parse("https://user:pw@base.example:8443/d1/d2/f?q#frag");
  const auto file_base = parse("file:///C:/dir/f");
  ASSERT_TRUE(base && file_base);
  // A fixed seed makes every run try the same inputs, so a failure reproduces.
  std::mt19937 random(20240611);
  std::uniform_int_distribution<std::size_t> piece(0, std::size(pieces) - 1);
  std::uniform_int_distribution<int> length(1, 12);
  int parsed = 0;
  for (int i = 0; i < 20000; ++i) {
    std::string input;
    for (int n = length(random); n > 0; --n) input += pieces[piece(random)];
    // Each input is tried with no base and with both bases. Failed parses are skipped, because
    // only accepted inputs carry the round-trip promise.
    for (const Url* b : {static_cast<const Url*>(nullptr), &*base, &*file_base}) {
      const auto url = parse(input, b);
      if (!url) continue;
      ++parsed;
      const std::string href = url->href();
      const auto again = parse(href);
      ASSERT_TRUE(again) << "input <" << input << "> gave <" << href << ">";
      EXPECT_EQ(again->href(), href) << "input <" << input << ">";
    }
  }
  // This guards against a piece set so hostile that almost nothing parses, which would let the
  // round-trip check pass without testing anything.
  EXPECT_GT(parsed, 1000);
}

}  // namespace
}  // namespace mv::url

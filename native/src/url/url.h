#pragma once

// WHATWG URL parsing, serialisation and origins, plus the
// application/x-www-form-urlencoded serializer.
//
// Input text is UTF-8. The standard parses strings of Unicode scalar values, so bytes
// that are not well-formed UTF-8 (and encoded surrogates) are first replaced by U+FFFD,
// one replacement per maximal ill-formed subsequence, as the Encoding Standard's UTF-8
// decoder does. In a path, query or fragment that gives "%EF%BF%BD"; in a host it fails
// as an invalid international domain name.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mv::url {

// Failure texts of the parser; each is the whole message.
inline constexpr std::string_view kRelativeUrlWithoutBase = "relative URL without a base";
inline constexpr std::string_view kRelativeUrlWithOpaqueBase = "relative URL with a cannot-be-a-base base";
inline constexpr std::string_view kEmptyHost = "empty host";
inline constexpr std::string_view kInvalidDomain = "invalid international domain name";
inline constexpr std::string_view kInvalidDomainCharacter = "invalid domain character";
inline constexpr std::string_view kInvalidPort = "invalid port number";
inline constexpr std::string_view kInvalidIpv4 = "invalid IPv4 address";
inline constexpr std::string_view kInvalidIpv6 = "invalid IPv6 address";
inline constexpr std::string_view kTooLong = "URLs more than 4 GB are not supported";

enum class HostKind : std::uint8_t {
  none,    // no host at all (opaque paths, "sc:/p")
  empty,   // the empty host ("file:///p", "sc:///p")
  domain,  // an ASCII domain after IDNA processing
  ipv4,
  ipv6,    // serialised in brackets
  opaque,  // host of a non-special URL, percent-encoded as written
};

using QueryPairs = std::vector<std::pair<std::string, std::string>>;

class Url;

// Parses `input` against `base` (may be null). On failure answers nullopt and, when
// `error` is given, sets it to one of the messages above.
std::optional<Url> parse(std::string_view input, const Url* base = nullptr, std::string* error = nullptr);

// A parsed URL record. Components are stored already serialised.
class Url {
 public:
  // The URL serializer.
  std::string href(bool exclude_fragment = false) const;

  const std::string& scheme() const { return scheme_; }  // lower-case, without ':'
  std::string protocol() const { return scheme_ + ':'; }
  const std::string& username() const { return username_; }
  const std::string& password() const { return password_; }
  bool has_credentials() const { return !username_.empty() || !password_.empty(); }

  // The serialised host (IPv6 in brackets), nullopt when the URL has none.
  const std::optional<std::string>& host() const { return host_; }
  HostKind host_kind() const { return host_kind_; }
  // The serialised host or "" (the standard's hostname getter).
  std::string hostname() const { return host_.value_or(std::string()); }
  // As hostname(), with an IPv6 address given without its brackets.
  std::string hostname_unbracketed() const;
  // Host and non-default port, "example.com:8080" (the standard's host getter).
  std::string host_and_port() const;

  // The explicit port; nullopt when absent or equal to the scheme's default.
  std::optional<std::uint16_t> port() const { return port_; }
  // The explicit port, else the scheme's default port, else nullopt.
  std::optional<std::uint16_t> port_or_default() const;

  // The path as serialised ("/a/b", or the opaque path as written).
  const std::string& pathname() const { return path_; }
  bool has_opaque_path() const { return opaque_path_; }

  const std::optional<std::string>& query() const { return query_; }  // without '?'
  std::string search() const;  // "?" + query, or "" when the query is null or empty
  const std::optional<std::string>& fragment() const { return fragment_; }  // without '#'
  std::string hash() const;    // "#" + fragment, or "" when the fragment is null or empty

  bool is_special() const { return special_; }

  // ASCII serialisation of the origin; "null" for an opaque origin.
  std::string origin() const;
  // True when both URLs have the same tuple origin. Opaque origins are never equal
  // here: two parses never give the same opaque origin.
  bool same_origin(const Url& other) const;

  // Appends name/value pairs to the query with the form-urlencoded serializer: "?"
  // first when there is no query, "&" first when the query is non-empty, nothing when
  // it is empty. The existing query is kept byte for byte; the fragment stays last.
  // An empty list changes nothing.
  void append_query_pairs(const QueryPairs& pairs);

  // nullopt removes the fragment; a text becomes the fragment, percent-encoded with
  // the fragment percent-encode set (a leading '#' is part of the text).
  void set_fragment(std::optional<std::string_view> fragment);

  friend bool operator==(const Url& a, const Url& b) = default;

 private:
  friend class Parser;

  std::string scheme_;
  std::string username_;
  std::string password_;
  std::optional<std::string> host_;
  std::string path_;
  std::optional<std::string> query_;
  std::optional<std::string> fragment_;
  std::optional<std::uint16_t> port_;
  HostKind host_kind_ = HostKind::none;
  bool special_ = false;
  bool opaque_path_ = false;
};

// Default port of a special scheme ("http" -> 80); nullopt for "file" and the rest.
std::optional<std::uint16_t> default_port(std::string_view scheme);
bool is_special_scheme(std::string_view scheme);

// application/x-www-form-urlencoded: ASCII alphanumerics and "*-._" stay, a space
// becomes "+", every other byte "%XX" (upper-case hex); pairs "name=value" joined by "&".
std::string form_urlencoded_serialize(const QueryPairs& pairs);
// Appends one name or value in that encoding.
void form_urlencoded_byte_serialize(std::string_view bytes, std::string& out);
// The matching parser: "&"-separated, "+" as space, percent-decoded, invalid UTF-8
// replaced by U+FFFD.
QueryPairs form_urlencoded_parse(std::string_view input);

// Domain to ASCII (UTS #46 ToASCII with the standard's options; VerifyDnsLength and
// STD3 rules only when `be_strict`). On failure answers nullopt and sets `error` to
// kInvalidDomain, or, without `be_strict`, kInvalidDomainCharacter when the result
// holds a character no host may hold ("%", "/", a space...).
std::optional<std::string> domain_to_ascii(std::string_view domain, bool be_strict, std::string* error = nullptr);

}  // namespace mv::url

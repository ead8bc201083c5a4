/*
 * Serialises a parsed URL record back to text and derives the standard's getters, origin and
 * setters from the already serialised fields it stores. href joins scheme, authority, path, query
 * and fragment in that order. origin and same_origin share one rule: only special schemes other
 * than "file" have a tuple origin, and a blob URL takes the origin of the URL parsed from its
 * path. append_query_pairs and set_fragment change the stored query and fragment in place,
 * encoding new text as they go.
 */
#include "url/url.h"

#include "url/percent_encode.h"

namespace mv::url {
namespace {

// The scheme, host and port compared as one value. The views point into the two Url objects, so a
// TupleOrigin lasts only for the comparison.
struct TupleOrigin {
  std::string_view scheme;
  std::string_view host;
  std::optional<std::uint16_t> port;
  friend bool operator==(const TupleOrigin&, const TupleOrigin&) = default;
};

// "file" and every non-special scheme fall to the opaque "null" origin.
bool has_tuple_origin(const Url& url) {
  const std::string& s = url.scheme();
  return url.is_special() && s != "file";
}

}  // namespace

std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

bool is_special_scheme(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp" ||
         scheme == "file";
}

std::string Url::href(bool exclude_fragment) const {
  std::string out;
  // The extra 16 bytes cover the separators and up to five port digits; the reserve only avoids
  // regrowth.
  out.reserve(scheme_.size() + username_.size() + password_.size() + (host_ ? host_->size() : 0) + path_.size() +
              (query_ ? query_->size() : 0) + (fragment_ ? fragment_->size() : 0) + 16);
  out += scheme_;
  out += ':';
  if (host_) {
    out += "//";
    if (has_credentials()) {
      out += username_;
      // An empty password drops its ':' as well, so "u:@h" serialises as "u@h".
      if (!password_.empty()) {
        out += ':';
        out += password_;
      }
      out += '@';
    }
    out += *host_;
    if (port_) {
      out += ':';
      out += std::to_string(*port_);
    }
  } else if (!opaque_path_ && path_.size() > 1 && path_[0] == '/' && path_[1] == '/') {
    // Without "/." a path whose first segment is empty would read back as a host.
    out += "/.";
  }
  out += path_;
  if (query_) {
    out += '?';
    out += *query_;
  }
  if (!exclude_fragment && fragment_) {
    out += '#';
    out += *fragment_;
  }
  return out;
}

std::string Url::hostname_unbracketed() const {
  if (!host_) return std::string();
  // Strips the first and last byte, the brackets: "[::1]" has size 5, and substr(1, 3) gives
  // "::1".
  if (host_kind_ == HostKind::ipv6) return host_->substr(1, host_->size() - 2);
  return *host_;
}

std::string Url::host_and_port() const {
  std::string out = host_.value_or(std::string());
  if (host_ && port_) {
    out += ':';
    out += std::to_string(*port_);
  }
  return out;
}

std::optional<std::uint16_t> Url::port_or_default() const { return port_ ? port_ : default_port(scheme_); }

// A query that is present but empty ("a?") also gives "".
std::string Url::search() const { return query_ && !query_->empty() ? '?' + *query_ : std::string(); }

std::string Url::hash() const { return fragment_ && !fragment_->empty() ? '#' + *fragment_ : std::string(); }

std::string Url::origin() const {
  if (scheme_ == "blob") {
    // A blob URL has the origin of the http(s) URL it wraps; any other is opaque.
    const auto inner = parse(path_);
    if (inner && (inner->scheme() == "http" || inner->scheme() == "https")) return inner->origin();
    return "null";
  }
  if (!has_tuple_origin(*this)) return "null";
  return scheme_ + "://" + host_and_port();
}

bool Url::same_origin(const Url& other) const {
  // Blob origins are compared by their serialisation, and "null" is never equal to anything,
  // including itself.
  if (scheme_ == "blob" || other.scheme_ == "blob") {
    const std::string mine = origin();
    return mine != "null" && mine == other.origin();
  }
  if (!has_tuple_origin(*this) || !has_tuple_origin(other)) return false;
  // Host and port are compared as stored strings and values, with no further normalisation.
  return TupleOrigin{scheme_, *host_, port_} == TupleOrigin{other.scheme_, *other.host_, other.port_};
}

void Url::append_query_pairs(const QueryPairs& pairs) {
  // An empty list leaves even a null query null, so no bare "?" appears.
  if (pairs.empty()) return;
  // A null query becomes empty, so href writes "?". A non-empty query gets '&' before the first
  // new pair. Example: query "a=1" with {("b", "c d")} becomes "a=1&b=c+d".
  if (!query_) {
    query_.emplace();
  } else if (!query_->empty()) {
    *query_ += '&';
  }
  std::string& query = *query_;
  bool first = true;
  for (const auto& [name, value] : pairs) {
    if (!first) query += '&';
    first = false;
    form_urlencoded_byte_serialize(name, query);
    query += '=';
    form_urlencoded_byte_serialize(value, query);
  }
}

void Url::set_fragment(std::optional<std::string_view> fragment) {
  if (!fragment) {
    fragment_.reset();
    return;
  }
  // The old fragment is replaced by an empty string first, because percent_encode appends to it.
  fragment_.emplace();
  percent_encode(*fragment, EncodeSet::fragment, *fragment_);
}

}  // namespace mv::url

// The basic URL parser of the URL standard, without state overrides (no setters).
// It works on UTF-8 bytes: every state that copies non-ASCII text percent-encodes it,
// and all delimiters are ASCII, so bytes stand in for code points throughout.

#include <cstdint>
#include <limits>

#include "url/host.h"
#include "url/percent_encode.h"
#include "url/url.h"
#include "url/utf8.h"

namespace mv::url {
namespace {

// States of the parsing state machine; run() keeps the current one in a local and switches on it
// once per input position.
enum class State : std::uint8_t {
  scheme_start,
  scheme,
  no_scheme,
  special_relative_or_authority,
  path_or_authority,
  relative,
  relative_slash,
  special_authority_slashes,
  special_authority_ignore_slashes,
  authority,
  host,
  port,
  file,
  file_slash,
  file_host,
  path_start,
  path,
  opaque_path,
  query,
  fragment,
};

// Returned by at() for any position outside the input, including -1; bytes are read as unsigned
// 0-255, so it never collides with a real byte.
constexpr int kEof = -1;

bool is_alpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(int c) { return c >= '0' && c <= '9'; }
char to_lower(int c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); }

bool is_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}
bool is_normalized_windows_drive_letter(std::string_view s) { return s.size() == 2 && is_alpha(s[0]) && s[1] == ':'; }
bool starts_with_windows_drive_letter(std::string_view s) {
  if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
  return s.size() == 2 || s[2] == '/' || s[2] == '\\' || s[2] == '?' || s[2] == '#';
}

// Matches "." or its encoded form "%2e", with the 'e' in either case, because path bytes are
// percent-encoded into the buffer before the dot tests run.
bool is_dot(std::string_view s) { return s == "." || (s.size() == 3 && s[0] == '%' && s[1] == '2' && (s[2] | 0x20) == 'e'); }
bool is_single_dot_segment(std::string_view s) { return is_dot(s); }
// Accepts "..", ".%2e", "%2e." and "%2e%2e", case-insensitive in the 'e'; any other length cannot
// be a double dot.
bool is_double_dot_segment(std::string_view s) {
  if (s == "..") return true;
  if (s.size() == 4) return (s[0] == '.' && is_dot(s.substr(1))) || (is_dot(s.substr(0, 3)) && s[3] == '.');
  if (s.size() == 6) return is_dot(s.substr(0, 3)) && is_dot(s.substr(3));
  return false;
}

// Encodes one byte at a time, since the states feed bytes one by one; a byte outside `set` is
// appended unchanged.
void encode_byte(int c, EncodeSet set, std::string& out) {
  const char ch = static_cast<char>(c);
  percent_encode(std::string_view(&ch, 1), set, out);
}

// Leading and trailing C0 controls and spaces go; tabs and newlines go everywhere;
// ill-formed UTF-8 becomes U+FFFD. Copies only when something has to change.
std::string_view preprocess(std::string_view input, std::string& storage) {
  while (!input.empty() && static_cast<unsigned char>(input.front()) <= 0x20) input.remove_prefix(1);
  while (!input.empty() && static_cast<unsigned char>(input.back()) <= 0x20) input.remove_suffix(1);
  // Returns a view into the caller's input when nothing changes; otherwise the view points into
  // `storage`, so the caller must keep `storage` alive for as long as the view.
  const bool has_tab_or_newline = input.find_first_of("\t\n\r") != std::string_view::npos;
  if (!has_tab_or_newline && is_well_formed_utf8(input)) return input;
  std::string stripped;
  if (has_tab_or_newline) {
    stripped.reserve(input.size());
    for (char c : input) {
      if (c != '\t' && c != '\n' && c != '\r') stripped += c;
    }
    input = stripped;
  }
  // Here `stripped` is only empty when no tab or newline was found, so moving it never drops
  // repaired text; in the ill-formed case `input` may still view `stripped`, which is alive until
  // the function returns.
  if (is_well_formed_utf8(input)) {
    storage = std::move(stripped);
  } else {
    append_repaired_utf8(input, storage);
  }
  return storage;
}

}  // namespace

class Parser {
 public:
  // Positions are signed so that the pointer can step back to -1, which the loop's increment turns
  // into 0.
  Parser(std::string_view input, const Url* base) : in_(input), n_(static_cast<std::ptrdiff_t>(input.size())), base_(base) {}

  std::optional<Url> run(std::string_view& error);

 private:
  // Reads the byte at `i` as unsigned, or kEof when `i` is negative or at or past the end.
  int at(std::ptrdiff_t i) const { return i >= 0 && i < n_ ? static_cast<unsigned char>(in_[static_cast<std::size_t>(i)]) : kEof; }
  // The text after the current byte; empty when the pointer is at or past the last byte.
  std::string_view remaining() const { return p_ + 1 < n_ ? in_.substr(static_cast<std::size_t>(p_ + 1)) : std::string_view(); }
  // Starts at the current byte itself; the drive-letter tests use it to look ahead from the byte
  // being processed.
  std::string_view from_pointer() const { return p_ < n_ ? in_.substr(static_cast<std::size_t>(p_)) : std::string_view(); }
  // A backslash counts as a path separator only for special schemes.
  bool special_slash(int c) const { return url_.special_ && c == '\\'; }

  void set_scheme(std::string scheme) {
    url_.special_ = is_special_scheme(scheme);
    url_.scheme_ = std::move(scheme);
  }
  void copy_authority_from_base() {
    url_.username_ = base_->username_;
    url_.password_ = base_->password_;
    url_.host_ = base_->host_;
    url_.host_kind_ = base_->host_kind_;
    url_.port_ = base_->port_;
  }
  void set_host(ParsedHost host) {
    url_.host_ = std::move(host.text);
    url_.host_kind_ = host.kind;
  }
  void set_empty_host() {
    url_.host_ = std::string();
    url_.host_kind_ = HostKind::empty;
  }

  // The path is kept serialised ("/a/b"); segments never hold '/', so a segment is the
  // text after a '/'.
  static std::string_view first_segment(const std::string& path) {
    // Example: "/C:/x" gives "C:", "/a" gives "a", and an empty path gives an empty view.
    if (path.empty()) return {};
    const auto end = path.find('/', 1);
    return std::string_view(path).substr(1, end == std::string::npos ? std::string::npos : end - 1);
  }
  // Removes the last segment, except a lone normalised drive letter in a file path: "/C:" stays,
  // "/a/b" becomes "/a", and an empty path is left as is.
  void shorten_path() {
    std::string& path = url_.path_;
    if (url_.scheme_ == "file" && !path.empty() && path.find('/', 1) == std::string::npos &&
        is_normalized_windows_drive_letter(first_segment(path))) {
      return;
    }
    const auto slash = path.rfind('/');
    if (slash != std::string::npos) path.erase(slash);
  }

  std::string_view in_;
  std::ptrdiff_t n_;
  const Url* base_;
  std::ptrdiff_t p_ = 0;
  Url url_;
};

// Each iteration handles the byte at p_, which is kEof at the end. A state reprocesses the same
// byte with --p_, skips ahead with ++p_, or restarts with p_ = -1.
std::optional<Url> Parser::run(std::string_view& error) {
  State state = State::scheme_start;
  std::string buffer;
  bool at_sign_seen = false;
  bool inside_brackets = false;
  bool password_token_seen = false;
  // The lambda returns std::nullopt_t, which converts to the empty optional<Url> at each return
  // site.
  auto failure = [&](std::string_view message) {
    error = message;
    return std::nullopt;
  };

  for (p_ = 0;; ++p_) {
    const int c = at(p_);
    switch (state) {
      case State::scheme_start:
        if (is_alpha(c)) {
          buffer += to_lower(c);
          state = State::scheme;
        } else {
          state = State::no_scheme;
          --p_;
        }
        break;

      case State::scheme:
        if (is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.') {
          buffer += to_lower(c);
        } else if (c == ':') {
          // The buffer is moved from, so it is cleared before being reused for later components.
          set_scheme(std::move(buffer));
          buffer.clear();
          if (url_.scheme_ == "file") {
            state = State::file;
          } else if (url_.special_ && base_ && base_->scheme_ == url_.scheme_) {
            state = State::special_relative_or_authority;
          } else if (url_.special_) {
            state = State::special_authority_slashes;
          } else if (at(p_ + 1) == '/') {
            state = State::path_or_authority;
            ++p_;
          } else {
            // A non-special scheme not followed by '/', such as "mailto:x", takes an opaque path.
            url_.opaque_path_ = true;
            state = State::opaque_path;
          }
        } else {
          buffer.clear();
          state = State::no_scheme;
          // Restarts from byte 0 in no_scheme, because the bytes read so far were not a scheme
          // after all.
          p_ = -1;
        }
        break;

      case State::no_scheme:
        if (!base_) return failure(kRelativeUrlWithoutBase);
        // Against an opaque base, only a fragment-only reference such as "#x" resolves; it copies
        // the path and query and starts a new fragment.
        if (base_->opaque_path_ && c != '#') return failure(kRelativeUrlWithOpaqueBase);
        if (base_->opaque_path_) {
          set_scheme(base_->scheme_);
          url_.path_ = base_->path_;
          url_.opaque_path_ = true;
          url_.query_ = base_->query_;
          url_.fragment_.emplace();
          state = State::fragment;
        } else {
          state = base_->scheme_ == "file" ? State::file : State::relative;
          --p_;
        }
        break;

      case State::special_relative_or_authority:
        if (c == '/' && at(p_ + 1) == '/') {
          state = State::special_authority_ignore_slashes;
          ++p_;
        } else {
          state = State::relative;
          --p_;
        }
        break;

      case State::path_or_authority:
        if (c == '/') {
          state = State::authority;
        } else {
          state = State::path;
          --p_;
        }
        break;

      case State::relative:
        set_scheme(base_->scheme_);
        if (c == '/' || special_slash(c)) {
          state = State::relative_slash;
        } else {
          copy_authority_from_base();
          url_.path_ = base_->path_;
          url_.query_ = base_->query_;
          if (c == '?') {
            url_.query_.emplace();
            state = State::query;
          } else if (c == '#') {
            url_.fragment_.emplace();
            state = State::fragment;
          } else if (c != kEof) {
            url_.query_.reset();
            shorten_path();
            state = State::path;
            --p_;
          }
        }
        break;

      case State::relative_slash:
        if (url_.special_ && (c == '/' || c == '\\')) {
          state = State::special_authority_ignore_slashes;
        } else if (c == '/') {
          state = State::authority;
        } else {
          // A single slash keeps the base's authority but starts a new absolute path, so "/x"
          // resolves to "/x" on the base host.
          copy_authority_from_base();
          state = State::path;
          --p_;
        }
        break;

      case State::special_authority_slashes:
        // Skips "//" when present; otherwise the byte is reprocessed, and the next state drops any
        // further slashes or backslashes.
        state = State::special_authority_ignore_slashes;
        if (c == '/' && at(p_ + 1) == '/') {
          ++p_;
        } else {
          --p_;
        }
        break;

      case State::special_authority_ignore_slashes:
        if (c != '/' && c != '\\') {
          state = State::authority;
          --p_;
        }
        break;

      case State::authority:
        if (c == '@') {
          if (at_sign_seen) buffer.insert(0, "%40");
          at_sign_seen = true;
          std::string_view rest = buffer;
          // Only the first ':' splits username from password; once it has been seen, all later
          // chunks and colons go to the password, so "u:p:q@h" gives password "p%3Aq".
          if (!password_token_seen) {
            const auto colon = rest.find(':');
            percent_encode(rest.substr(0, colon), EncodeSet::userinfo, url_.username_);
            rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
            password_token_seen = colon != std::string_view::npos;
          }
          percent_encode(rest, EncodeSet::userinfo, url_.password_);
          buffer.clear();
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || special_slash(c)) {
          if (at_sign_seen && buffer.empty()) return failure(kEmptyHost);
          p_ -= static_cast<std::ptrdiff_t>(buffer.size()) + 1;
          buffer.clear();
          state = State::host;
        } else {
          buffer += static_cast<char>(c);
        }
        break;

      case State::host:
        // A ':' inside brackets belongs to an IPv6 literal, not to a port.
        if (c == ':' && !inside_brackets) {
          if (buffer.empty()) return failure(kEmptyHost);
          auto host = parse_host(buffer, !url_.special_, error);
          if (!host) return std::nullopt;
          set_host(std::move(*host));
          buffer.clear();
          state = State::port;
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || special_slash(c)) {
          // The delimiter is left for path_start. Non-special URLs may have an empty host here.
          --p_;
          if (url_.special_ && buffer.empty()) return failure(kEmptyHost);
          auto host = parse_host(buffer, !url_.special_, error);
          if (!host) return std::nullopt;
          set_host(std::move(*host));
          buffer.clear();
          state = State::path_start;
        } else {
          if (c == '[') inside_brackets = true;
          if (c == ']') inside_brackets = false;
          buffer += static_cast<char>(c);
        }
        break;

      case State::port:
        if (is_digit(c)) {
          buffer += static_cast<char>(c);
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || special_slash(c)) {
          if (!buffer.empty()) {
            // The limit is checked after every digit, so the value never gets far past 65535:
            // "65536" fails on its last digit, and "0080" gives 80.
            std::uint32_t port = 0;
            for (char d : buffer) {
              port = port * 10 + static_cast<std::uint32_t>(d - '0');
              if (port > 65535) return failure(kInvalidPort);
            }
            if (default_port(url_.scheme_) == port) {
              url_.port_.reset();
            } else {
              url_.port_ = static_cast<std::uint16_t>(port);
            }
            buffer.clear();
          }
          state = State::path_start;
          --p_;
        } else {
          return failure(kInvalidPort);
        }
        break;

      case State::file:
        set_scheme("file");
        set_empty_host();
        if (c == '/' || c == '\\') {
          state = State::file_slash;
        } else if (base_ && base_->scheme_ == "file") {
          url_.host_ = base_->host_;
          url_.host_kind_ = base_->host_kind_;
          url_.path_ = base_->path_;
          url_.query_ = base_->query_;
          if (c == '?') {
            url_.query_.emplace();
            state = State::query;
          } else if (c == '#') {
            url_.fragment_.emplace();
            state = State::fragment;
          } else if (c != kEof) {
            url_.query_.reset();
            // A reference that begins with its own drive letter, such as "C:/x", replaces the base
            // path rather than resolving against it.
            if (!starts_with_windows_drive_letter(from_pointer())) {
              shorten_path();
            } else {
              url_.path_.clear();
            }
            state = State::path;
            --p_;
          }
        } else {
          state = State::path;
          --p_;
        }
        break;

      case State::file_slash:
        if (c == '/' || c == '\\') {
          state = State::file_host;
        } else {
          if (base_ && base_->scheme_ == "file") {
            url_.host_ = base_->host_;
            url_.host_kind_ = base_->host_kind_;
            const std::string_view drive = first_segment(base_->path_);
            if (!starts_with_windows_drive_letter(from_pointer()) && is_normalized_windows_drive_letter(drive)) {
              url_.path_ += '/';
              url_.path_ += drive;
            }
          }
          state = State::path;
          --p_;
        }
        break;

      case State::file_host:
        if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
          --p_;
          // The buffer is not cleared, so the path state finishes it as the first segment and
          // turns "C|" into "C:".
          if (is_windows_drive_letter(buffer)) {
            // The buffer is not a host but the first path segment: the path state takes it.
            state = State::path;
          } else if (buffer.empty()) {
            set_empty_host();
            state = State::path_start;
          } else {
            auto host = parse_host(buffer, false, error);
            if (!host) return std::nullopt;
            // A host of "localhost" serialises as the empty host for file URLs.
            if (host->text == "localhost") {
              set_empty_host();
            } else {
              set_host(std::move(*host));
            }
            buffer.clear();
            state = State::path_start;
          }
        } else {
          buffer += static_cast<char>(c);
        }
        break;

      case State::path_start:
        if (url_.special_) {
          state = State::path;
          if (c != '/' && c != '\\') --p_;
        } else if (c == '?') {
          url_.query_.emplace();
          state = State::query;
        } else if (c == '#') {
          url_.fragment_.emplace();
          state = State::fragment;
        } else if (c != kEof) {
          state = State::path;
          if (c != '/') --p_;
        }
        break;

      case State::path:
        // A segment ends at a separator, '?', '#' or kEof; the buffer holds it already
        // percent-encoded.
        if (c == kEof || c == '/' || special_slash(c) || c == '?' || c == '#') {
          const bool slash = c == '/' || special_slash(c);
          if (is_double_dot_segment(buffer)) {
            shorten_path();
            // A dot segment at the end leaves a trailing slash: "/a/b/.." gives "/a/", while
            // "/a/../b" gives "/b".
            if (!slash) url_.path_ += '/';
          } else if (is_single_dot_segment(buffer)) {
            if (!slash) url_.path_ += '/';
          } else {
            // Only the first segment of a file path is normalised, so "C|" becomes "C:".
            if (url_.scheme_ == "file" && url_.path_.empty() && is_windows_drive_letter(buffer)) buffer[1] = ':';
            url_.path_ += '/';
            url_.path_ += buffer;
          }
          buffer.clear();
          if (c == '?') {
            url_.query_.emplace();
            state = State::query;
          } else if (c == '#') {
            url_.fragment_.emplace();
            state = State::fragment;
          }
        } else {
          encode_byte(c, EncodeSet::path, buffer);
        }
        break;

      case State::opaque_path:
        if (c == '?') {
          url_.query_.emplace();
          state = State::query;
        } else if (c == '#') {
          url_.fragment_.emplace();
          state = State::fragment;
        } else if (c == ' ') {
          // Encoded when a query or fragment follows, so that dropping either never
          // leaves a trailing space that a second parse would strip.
          const int next = at(p_ + 1);
          url_.path_ += next == '?' || next == '#' ? "%20" : " ";
        } else if (c != kEof) {
          // Only controls and non-ASCII bytes are encoded in an opaque path.
          encode_byte(c, EncodeSet::c0_control, url_.path_);
        }
        break;

      case State::query:
        if (c == '#') {
          url_.fragment_.emplace();
          state = State::fragment;
        } else if (c != kEof) {
          // Special schemes also encode the single quote in the query.
          encode_byte(c, url_.special_ ? EncodeSet::special_query : EncodeSet::query, *url_.query_);
        }
        break;

      case State::fragment:
        if (c != kEof) encode_byte(c, EncodeSet::fragment, *url_.fragment_);
        break;
    }
    // The check comes after the switch, so a state that steps back at kEof runs again with kEof.
    // Each path ends the loop at p_ == n_.
    if (p_ >= n_) break;
  }
  return std::move(url_);
}

std::optional<Url> parse(std::string_view input, const Url* base, std::string* error) {
  std::string_view message;
  std::optional<Url> result;
  // Oversized input fails with kTooLong without being scanned.
  if (input.size() > std::numeric_limits<std::uint32_t>::max()) {
    message = kTooLong;
  } else {
    std::string storage;
    // `storage` lives in this block together with the parser, so a `text` that views it stays
    // valid for the whole run.
    const std::string_view text = preprocess(input, storage);
    Parser parser(text, base);
    result = parser.run(message);
  }
  // `error` is written only on failure, and only when the caller supplied one.
  if (!result && error) *error = message;
  return result;
}

}  // namespace mv::url

/*
 * Parses a URL host into one of five kinds, with its serialized text: bracketed IPv6, opaque,
 * empty, IPv4 or domain. Bracketed input goes through parse_ipv6 and serialize_ipv6. Opaque hosts
 * are only checked for forbidden bytes and percent-encoded. Other hosts are percent-decoded,
 * passed through domain_to_ascii, and then must parse as IPv4 whenever ends_in_number says so.
 * Failures set the error view and answer nullopt.
 */
#include "url/host.h"

#include <array>
#include <cstdint>

#include "url/percent_encode.h"
#include "url/utf8.h"

namespace mv::url {
namespace {

constexpr char kHexLower[] = "0123456789abcdef";

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ascii_hex(char c) { return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Assumes c is a hex digit; OR-ing with 0x20 folds 'A'–'F' onto 'a'–'f'.
int hex_value(char c) {
  if (is_ascii_digit(c)) return c - '0';
  return (c | 0x20) - 'a' + 10;
}

bool is_forbidden_host_byte(unsigned char c) {
  switch (c) {
    case 0x00: case '\t': case '\n': case '\r': case ' ': case '#': case '/': case ':': case '<': case '>':
    case '?': case '@': case '[': case '\\': case ']': case '^': case '|':
      return true;
    default:
      return false;
  }
}

// --- IPv4 -------------------------------------------------------------------------

// Values this large already fail every range check, so parsing stops growing there.
constexpr std::uint64_t kIpv4Saturated = std::uint64_t{1} << 40;

// The IPv4 number parser: decimal, "0x" hexadecimal or "0" octal.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view input) {
  if (input.empty()) return std::nullopt;
  // "0x1F" reads as hexadecimal 31 and "017" as octal 15. "0x" alone leaves no digits and reads as
  // 0, while a lone "0" stays decimal.
  unsigned radix = 10;
  if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
    input.remove_prefix(2);
    radix = 16;
  } else if (input.size() >= 2 && input[0] == '0') {
    input.remove_prefix(1);
    radix = 8;
  }
  std::uint64_t value = 0;
  for (char c : input) {
    unsigned digit;
    if (radix == 16) {
      if (!is_ascii_hex(c)) return std::nullopt;
      digit = static_cast<unsigned>(hex_value(c));
    } else {
      // In octal, '8' and '9' fail here.
      if (c < '0' || c >= static_cast<char>('0' + radix)) return std::nullopt;
      digit = static_cast<unsigned>(c - '0');
    }
    value = value * radix + digit;
    // Saturating keeps long digit strings from overflowing while the value stays above every
    // allowed one.
    if (value > kIpv4Saturated) value = kIpv4Saturated;
  }
  return value;
}

// The "ends in a number" checker: the last label, ignoring one trailing empty label,
// is all digits or a valid IPv4 number.
bool ends_in_number(std::string_view input) {
  if (input.empty()) return false;
  if (input.back() == '.') input.remove_suffix(1);
  const auto dot = input.rfind('.');
  const std::string_view last = dot == std::string_view::npos ? input : input.substr(dot + 1);
  if (last.empty()) return false;
  bool digits = true;
  for (char c : last) digits = digits && is_ascii_digit(c);
  return digits || parse_ipv4_number(last).has_value();
}

std::optional<std::uint32_t> parse_ipv4(std::string_view input) {
  std::array<std::uint64_t, 4> numbers{};
  std::size_t count = 0;
  if (!input.empty() && input.back() == '.') input.remove_suffix(1);
  std::size_t start = 0;
  while (true) {
    const auto dot = input.find('.', start);
    const std::string_view part = input.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    // A fifth part fails.
    if (count == 4) return std::nullopt;
    const auto number = parse_ipv4_number(part);
    if (!number) return std::nullopt;
    numbers[count++] = *number;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  for (std::size_t i = 0; i + 1 < count; ++i) {
    if (numbers[i] > 255) return std::nullopt;
  }
  const std::uint64_t last = numbers[count - 1];
  if (last >= (std::uint64_t{1} << (8 * (5 - count)))) return std::nullopt;
  std::uint64_t ipv4 = last;
  // Earlier parts fill bytes from the top: "0x7f.1" gives 127 shifted left by 24, plus 1, that is
  // 127.0.0.1.
  for (std::size_t i = 0; i + 1 < count; ++i) ipv4 += numbers[i] << (8 * (3 - i));
  return static_cast<std::uint32_t>(ipv4);
}

std::string serialize_ipv4(std::uint32_t address) {
  std::string out;
  // Most significant byte first.
  for (int shift = 24; shift >= 0; shift -= 8) {
    out += std::to_string((address >> shift) & 0xFF);
    if (shift != 0) out += '.';
  }
  return out;
}

// --- IPv6 -------------------------------------------------------------------------

using Ipv6 = std::array<std::uint16_t, 8>;

std::optional<Ipv6> parse_ipv6(std::string_view input) {
  Ipv6 address{};
  std::size_t piece = 0;
  std::optional<std::size_t> compress;
  std::size_t p = 0;
  const std::size_t n = input.size();
  auto at = [&](std::size_t i) -> int { return i < n ? static_cast<unsigned char>(input[i]) : -1; };

  // A leading colon must be "::"; compress records the piece index where the zeros will later go.
  if (at(p) == ':') {
    if (at(p + 1) != ':') return std::nullopt;
    p += 2;
    compress = ++piece;
  }
  while (at(p) != -1) {
    // More input after eight pieces fails.
    if (piece == 8) return std::nullopt;
    if (at(p) == ':') {
      if (compress) return std::nullopt;
      ++p;
      compress = ++piece;
      continue;
    }
    unsigned value = 0;
    std::size_t length = 0;
    // At most four hex digits per piece. A fifth digit, as in "12345", reaches the checks below
    // and fails.
    while (length < 4 && p < n && is_ascii_hex(input[p])) {
      value = value * 16 + static_cast<unsigned>(hex_value(input[p]));
      ++p;
      ++length;
    }
    // A '.' switches to an embedded IPv4 tail. The hex digits just read are re-read as decimal,
    // and at least two pieces must remain free for it.
    if (at(p) == '.') {
      if (length == 0) return std::nullopt;
      p -= length;
      if (piece > 6) return std::nullopt;
      int numbers_seen = 0;
      while (at(p) != -1) {
        std::optional<unsigned> v4;
        if (numbers_seen > 0) {
          if (at(p) == '.' && numbers_seen < 4) {
            ++p;
          } else {
            return std::nullopt;
          }
        }
        if (p >= n || !is_ascii_digit(input[p])) return std::nullopt;
        while (p < n && is_ascii_digit(input[p])) {
          const unsigned number = static_cast<unsigned>(input[p] - '0');
          if (!v4) {
            v4 = number;
          } else if (*v4 == 0) {
            return std::nullopt;
          } else {
            v4 = *v4 * 10 + number;
          }
          if (*v4 > 255) return std::nullopt;
          ++p;
        }
        address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + *v4);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece;
      }
      if (numbers_seen != 4) return std::nullopt;
      break;
    }
    if (at(p) == ':') {
      ++p;
      // A single trailing ':' fails.
      if (at(p) == -1) return std::nullopt;
    } else if (at(p) != -1) {
      return std::nullopt;
    }
    address[piece++] = static_cast<std::uint16_t>(value);
  }
  if (compress) {
    // Pieces written after the compress point move to the end, and zeros take their place. "1::2"
    // parses to 1,0,2 with compress 2 and piece 3; one swap moves the 2 to index 7, giving
    // 1:0:0:0:0:0:0:2.
    std::size_t swaps = piece - *compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(address[piece], address[*compress + swaps - 1]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    return std::nullopt;
  }
  return address;
}

std::string serialize_ipv6(const Ipv6& address) {
  // The first longest run of two or more zero pieces is written as "::".
  std::optional<std::size_t> compress;
  // Starting at 1 with a strict comparison means a lone zero piece is never compressed, and ties
  // keep the earliest run.
  std::size_t best = 1;
  for (std::size_t i = 0; i < 8;) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < 8 && address[j] == 0) ++j;
    if (j - i > best) {
      best = j - i;
      compress = i;
    }
    i = j;
  }
  std::string out = "[";
  bool ignore_zero = false;
  for (std::size_t i = 0; i < 8; ++i) {
    // Skips the rest of the compressed run.
    if (ignore_zero && address[i] == 0) continue;
    ignore_zero = false;
    if (compress == i) {
      // Only at index 0 are both colons written here; elsewhere the previous piece already wrote
      // one. So [1,0,0,0,0,0,0,2] gives "[1::2]".
      out += i == 0 ? "::" : ":";
      ignore_zero = true;
      continue;
    }
    const unsigned piece = address[i];
    bool started = false;
    for (int shift = 12; shift >= 0; shift -= 4) {
      const unsigned digit = (piece >> shift) & 0xF;
      // Leading zero digits are dropped, but a zero piece still prints "0".
      if (digit != 0 || started || shift == 0) {
        out += kHexLower[digit];
        started = true;
      }
    }
    if (i != 7) out += ':';
  }
  out += ']';
  return out;
}

}  // namespace

std::optional<ParsedHost> parse_host(std::string_view input, bool opaque, std::string_view& error) {
  if (!input.empty() && input.front() == '[') {
    // A lone "[" or a missing closing bracket is an invalid IPv6 host.
    if (input.size() < 2 || input.back() != ']') {
      error = kInvalidIpv6;
      return std::nullopt;
    }
    const auto address = parse_ipv6(input.substr(1, input.size() - 2));
    if (!address) {
      error = kInvalidIpv6;
      return std::nullopt;
    }
    return ParsedHost{serialize_ipv6(*address), HostKind::ipv6};
  }

  if (opaque) {
    for (char c : input) {
      if (is_forbidden_host_byte(static_cast<unsigned char>(c))) {
        error = kInvalidDomainCharacter;
        return std::nullopt;
      }
    }
    // Forbidden bytes are checked before emptiness. '%' is not forbidden, so existing escapes pass
    // unchanged into the text.
    if (input.empty()) return ParsedHost{std::string(), HostKind::empty};
    ParsedHost host{std::string(), HostKind::opaque};
    percent_encode(input, EncodeSet::c0_control, host.text);
    return host;
  }

  // Percent-decoded bytes are decoded as UTF-8 with replacement, so bad escapes end up
  // as U+FFFD, which domain processing refuses.
  std::string decoded = percent_decode(input);
  if (!is_well_formed_utf8(decoded)) {
    std::string repaired;
    append_repaired_utf8(decoded, repaired);
    decoded = std::move(repaired);
  }
  std::string message;
  auto ascii = domain_to_ascii(decoded, false, &message);
  if (!ascii) {
    // Only the forbidden-character message from domain_to_ascii is passed on; any other failure
    // becomes kInvalidDomain.
    error = message == kInvalidDomainCharacter ? kInvalidDomainCharacter : kInvalidDomain;
    return std::nullopt;
  }
  if (ends_in_number(*ascii)) {
    const auto address = parse_ipv4(*ascii);
    if (!address) {
      error = kInvalidIpv4;
      return std::nullopt;
    }
    return ParsedHost{serialize_ipv4(*address), HostKind::ipv4};
  }
  return ParsedHost{std::move(*ascii), HostKind::domain};
}

}  // namespace mv::url

/*
 * Makes a random UUID from sixteen bytes read with getrandom, sets its version and variant bits,
 * and writes it as hexadecimal.
 */
#include "util/random.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdint>

namespace mv {

std::optional<std::string> uuid_v4_hex() {
  uint8_t bytes[16];
  size_t got = 0;
  while (got < sizeof bytes) {
    // getrandom may fill fewer bytes than asked or be interrupted by a signal; both cases loop
    // again, and any other error gives none.
    ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    got += static_cast<size_t>(n);
  }
  bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  static constexpr char hex[] = "0123456789abcdef";
  std::string out(32, '0');
  for (size_t i = 0; i < sizeof bytes; ++i) {
    out[2 * i] = hex[bytes[i] >> 4];
    out[2 * i + 1] = hex[bytes[i] & 0xF];
  }
  return out;
}

}  // namespace mv

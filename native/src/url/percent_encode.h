#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace mv::url {

// The percent-encode sets of the URL standard, from the smallest.
enum class EncodeSet : std::uint8_t {
  c0_control,
  fragment,
  query,
  special_query,
  path,
  userinfo,
  component,
  form_urlencoded,
};

bool in_encode_set(unsigned char byte, EncodeSet set);

// Appends `bytes` with every byte of `set` written as "%XX". Bytes of non-ASCII
// characters are in every set, so encoding byte by byte equals encoding code points.
void percent_encode(std::string_view bytes, EncodeSet set, std::string& out);

// Percent-decodes bytes; a '%' not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view text);

}  // namespace mv::url

#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace mv {

// Standard base64 (RFC 4648 section 4) with "=" padding and no line breaks.
std::string base64_encode(std::string_view bytes);
// Appends the encoding of `bytes` to `out`. Padding is written only for a final group
// of 1 or 2 bytes, so whole 3-byte groups can be encoded piece by piece.
void base64_encode_append(std::string_view bytes, std::string& out);

// Strict decoder: the standard alphabet only (no white space anywhere), padding
// required so the length is a multiple of 4, unused bits of the last symbol zero.
// Appends the bytes to `out` and answers nullopt, or answers one of the messages
// "Invalid symbol {byte}, offset {pos}.", "Invalid input length: {symbols}",
// "Invalid last symbol {byte}, offset {pos}.", "Invalid padding".
std::optional<std::string> base64_decode(std::string_view text, std::string& out);

}  // namespace mv

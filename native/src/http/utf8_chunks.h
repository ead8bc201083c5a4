#pragma once

#include <string>
#include <string_view>

namespace mv::http {

// Length of the longest prefix of `bytes` that is well-formed UTF-8.
size_t utf8_valid_prefix(std::string_view bytes);

// Appends `bytes` decoded as UTF-8, each maximal ill-formed subpart replaced by one
// U+FFFD (the Unicode Standard's substitution practice).
void append_utf8_lossy(std::string_view bytes, std::string& out);

// Incremental decoding of a body that arrives in pieces: the text of `piece` after the
// `pending` bytes of the piece before. A character cut off at the end of a piece is held
// in `pending` (at most 3 bytes) and finished by the next one, so for a well-formed body
// the texts join to exactly the body's text.
std::string decode_stream_chunk(std::string& pending, std::string_view piece);
// The same, answering a view into `piece` when no copy is needed, else into `scratch`.
std::string_view decode_stream_chunk(std::string& pending, std::string_view piece, std::string& scratch);
// The text of the held bytes at the end of the body (U+FFFD for a cut-off character).
std::string flush_stream_decoder(std::string& pending);

// True when the first bytes of a body of unknown type are not text: ill-formed UTF-8
// (a character cut off at the end aside) or a binary data byte (control characters
// other than tab, line feed, form feed, carriage return and escape).
bool looks_binary(std::string_view first_bytes);

// Base64 of a body that arrives in pieces: whole 3-byte groups as they complete, the
// padded rest at the end, so the texts join to the standard base64 of the body.
class Base64Chunker {
 public:
  // Appends the base64 of the whole groups now complete; answers false when none is.
  bool push(std::string_view piece, std::string& out);
  // Appends the padded base64 of the 1 or 2 bytes left; false when none are left.
  bool finish(std::string& out);

 private:
  unsigned char carry_[2];
  size_t carried_ = 0;
};

}  // namespace mv::http

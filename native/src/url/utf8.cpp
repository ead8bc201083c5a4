/*
 * Checks and repairs UTF-8 by the Encoding Standard's decoder. Both public functions drive one
 * decode template through callbacks. is_well_formed_utf8 only notes whether any error occurred.
 * append_repaired_utf8 copies each valid sequence and writes U+FFFD for each error.
 */
#include "url/utf8.h"

namespace mv::url {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Walks `text` with the Encoding Standard's decoder; calls on_valid(begin, end) for
// each well-formed sequence and on_error() for each replacement.
template <typename Valid, typename Error>
void decode(std::string_view text, Valid on_valid, Error on_error) {
  std::size_t needed = 0;
  std::size_t seen = 0;
  std::size_t start = 0;
  // These are the allowed bounds for the next continuation byte. They are narrowed only for the
  // byte after E0, ED, F0 or F4, which shuts out overlong forms, surrogates and values above
  // U+10FFFF.
  unsigned char lower = 0x80;
  unsigned char upper = 0xBF;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (needed == 0) {
      start = i;
      if (byte <= 0x7F) {
        on_valid(i, i + 1);
      } else if (byte >= 0xC2 && byte <= 0xDF) {
        needed = 1;
      } else if (byte >= 0xE0 && byte <= 0xEF) {
        // After E0 only A0..BF may follow, so the overlong "E0 80" is an error.
        if (byte == 0xE0) lower = 0xA0;
        if (byte == 0xED) upper = 0x9F;
        needed = 2;
      } else if (byte >= 0xF0 && byte <= 0xF4) {
        if (byte == 0xF0) lower = 0x90;
        if (byte == 0xF4) upper = 0x8F;
        needed = 3;
      } else {
        on_error();
      }
      ++i;
      continue;
    }
    // Example: "E2 41" gives one replacement, then 0x41 is read again as ASCII.
    if (byte < lower || byte > upper) {
      // The byte is not consumed: it starts over as the first of a new sequence.
      needed = seen = 0;
      lower = 0x80;
      upper = 0xBF;
      on_error();
      continue;
    }
    lower = 0x80;
    upper = 0xBF;
    ++i;
    if (++seen == needed) {
      on_valid(start, i);
      needed = seen = 0;
    }
  }
  // A sequence cut off at the end of the text gives a single replacement.
  if (needed != 0) on_error();
}

}  // namespace

bool is_well_formed_utf8(std::string_view text) {
  for (char c : text) {
    // Text that is all ASCII skips the decoder.
    if (static_cast<unsigned char>(c) >= 0x80) {
      bool ok = true;
      decode(text, [](std::size_t, std::size_t) {}, [&] { ok = false; });
      return ok;
    }
  }
  return true;
}

void append_repaired_utf8(std::string_view text, std::string& out) {
  out.reserve(out.size() + text.size());
  decode(
      text, [&](std::size_t begin, std::size_t end) { out.append(text.substr(begin, end - begin)); },
      [&] { out.append(kReplacement); });
}

}  // namespace mv::url

#include "shell/glib/stream.h"

#include <algorithm>

namespace mv::glib {

namespace {

std::variant<std::string, std::string> failed(std::string why) {
  return std::variant<std::string, std::string>(std::in_place_index<1>, std::move(why));
}

}  // namespace

std::variant<std::string, std::string> read_bounded(GInputStream* stream, size_t limit, size_t expected) {
  if (expected > limit) return failed("more than " + std::to_string(limit) + " bytes");
  // With the length named the buffer is sized once; otherwise it doubles. Either way it is
  // never shrunk between reads, which come in pieces far smaller than the body. One byte
  // past the limit is enough to know it was passed.
  std::string out(expected ? expected : std::min(limit + 1, size_t{1} << 20), '\0');
  size_t have = 0;
  for (;;) {
    if (expected && have == expected) break;
    if (have == out.size()) out.resize(std::min(limit + 1, out.size() * 2));
    GError* error = nullptr;
    gssize n = g_input_stream_read(stream, out.data() + have, out.size() - have, nullptr, &error);
    if (n < 0) {
      std::string why = error ? error->message : "read failed";
      g_clear_error(&error);
      return failed(why);
    }
    have += static_cast<size_t>(n);
    if (have > limit) return failed("more than " + std::to_string(limit) + " bytes");
    if (n == 0) {
      if (expected) return failed(std::to_string(have) + " of " + std::to_string(expected) + " bytes");
      break;
    }
  }
  out.resize(have);
  return std::variant<std::string, std::string>(std::in_place_index<0>, std::move(out));
}

}  // namespace mv::glib

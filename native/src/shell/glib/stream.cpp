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
  std::string out;
  size_t chunk = expected ? expected : size_t{1} << 20;
  for (;;) {
    if (expected && out.size() == expected) break;
    size_t at = out.size();
    // One byte past the limit is enough to know it was passed.
    size_t want = std::min(chunk, (expected ? expected : limit + 1) - at);
    out.resize(at + want);
    GError* error = nullptr;
    gssize n = g_input_stream_read(stream, out.data() + at, want, nullptr, &error);
    if (n < 0) {
      std::string why = error ? error->message : "read failed";
      g_clear_error(&error);
      return failed(why);
    }
    out.resize(at + static_cast<size_t>(n));
    if (out.size() > limit) return failed("more than " + std::to_string(limit) + " bytes");
    if (n == 0) {
      if (expected) return failed(std::to_string(out.size()) + " of " + std::to_string(expected) + " bytes");
      break;
    }
    if (!expected) chunk = std::min<size_t>(chunk * 2, size_t{64} << 20);
  }
  return std::variant<std::string, std::string>(std::in_place_index<0>, std::move(out));
}

}  // namespace mv::glib

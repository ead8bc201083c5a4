#include "shell/glib/stream.h"

#include <algorithm>

namespace mv::glib {

std::variant<std::string, std::string> read_bounded(GInputStream* stream, size_t limit) {
  std::string out;
  size_t chunk = 1 << 20;
  for (;;) {
    size_t at = out.size();
    // One byte past the limit is enough to know it was passed.
    size_t want = std::min(chunk, limit + 1 - at);
    out.resize(at + want);
    GError* error = nullptr;
    gssize n = g_input_stream_read(stream, out.data() + at, want, nullptr, &error);
    if (n < 0) {
      std::string why = error ? error->message : "read failed";
      g_clear_error(&error);
      return std::variant<std::string, std::string>(std::in_place_index<1>, why);
    }
    out.resize(at + static_cast<size_t>(n));
    if (out.size() > limit) {
      return std::variant<std::string, std::string>(std::in_place_index<1>,
                                                    "more than " + std::to_string(limit) + " bytes");
    }
    if (n == 0) return std::variant<std::string, std::string>(std::in_place_index<0>, std::move(out));
    chunk = std::min<size_t>(chunk * 2, 64u << 20);
  }
}

}  // namespace mv::glib

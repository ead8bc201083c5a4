#pragma once

#include <gio/gio.h>

#include <cstddef>
#include <string>
#include <variant>

namespace mv::glib {

// Reads a stream, blocking (call it off the main thread): the bytes, or why not (a read
// error, more than `limit` bytes, or fewer than `expected`). With `expected` it stops
// once that many bytes are in: WebKit's request body stream takes far longer to say it
// has ended than to hand over its bytes.
std::variant<std::string, std::string> read_bounded(GInputStream* stream, size_t limit, size_t expected = 0);

}  // namespace mv::glib

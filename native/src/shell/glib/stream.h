#pragma once

#include <gio/gio.h>

#include <cstddef>
#include <string>
#include <variant>

namespace mv::glib {

// Reads a stream to its end, blocking (call it off the main thread). The bytes, or why
// not: a read error, or more than `limit` bytes.
std::variant<std::string, std::string> read_bounded(GInputStream* stream, size_t limit);

}  // namespace mv::glib

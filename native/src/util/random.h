#pragma once

#include <optional>
#include <string>

namespace mv {

// A random version-4 UUID from the operating system's random source, written as 32
// lowercase hexadecimal digits without hyphens; none when the source fails.
std::optional<std::string> uuid_v4_hex();

}  // namespace mv

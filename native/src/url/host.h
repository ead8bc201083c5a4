#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "url/url.h"

namespace mv::url {

struct ParsedHost {
  std::string text;  // serialised
  HostKind kind;
};

// The host parser. `opaque` is true for hosts of non-special URLs. On failure
// answers nullopt and points `error` at the failure text.
std::optional<ParsedHost> parse_host(std::string_view input, bool opaque, std::string_view& error);

}  // namespace mv::url

#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mv {

// True when `text` is one JSON value exactly as write_json would write it: compact,
// object members in strictly ascending byte order, strings escaped only where the
// writer escapes, numbers in the writer's form, nesting within kMaxJsonDepth. Such
// text equals write_json(parse_json(text)) and can be copied as it stands.
//
// When `members` is given and the value is an object, it receives the object's
// members: the decoded key and the member's value as a view into `text`.
bool is_canonical_json(std::string_view text,
                       std::vector<std::pair<std::string, std::string_view>>* members = nullptr);

}  // namespace mv

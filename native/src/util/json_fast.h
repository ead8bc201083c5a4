#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

namespace mv {

// Where parse_json_taking hands out the elements of one array of the document: the root
// object's member `outer`, an object, and that object's member `inner`, an array. Members
// of `outer` named in `first` must come before `inner`.
struct TakenArray {
  std::string_view outer, inner;
  std::initializer_list<std::string_view> first;
};

// Parses `text` as parse_json does (the same values), through simdjson, which reads the
// text many times faster than nlohmann's parser; each element of the `at` array goes, in
// order, to `take` (with the members of `outer` read before `inner`) instead of into the
// result, where the array stays empty. Nothing, and nothing taken, when simdjson refuses
// the text, when `outer` or `inner` is given twice or is not of its kind, or when a
// member of `first` comes late: the caller then parses with parse_json.
std::optional<nlohmann::json> parse_json_taking(
    std::string_view text, const TakenArray& at,
    const std::function<void(const nlohmann::json& outer_before, nlohmann::json& element)>& take);

}  // namespace mv

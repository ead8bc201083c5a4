#include "util/json_fast.h"

#include <simdjson.h>

#include <algorithm>

namespace mv {
namespace {

using nlohmann::json;
using simdjson::dom::element;
using simdjson::dom::element_type;

// The element as its own type (the type is known: the get cannot fail).
template <class T>
T as(element e) {
  T value{};
  if (e.get(value) != simdjson::SUCCESS) return T{};
  return value;
}

json to_json(element e) {
  switch (e.type()) {
    case element_type::ARRAY: {
      json out = json::array();
      simdjson::dom::array items = as<simdjson::dom::array>(e);
      auto& list = out.get_ref<json::array_t&>();
      list.reserve(items.size());
      for (element item : items) list.push_back(to_json(item));
      return out;
    }
    case element_type::OBJECT: {
      json out = json::object();
      simdjson::dom::object members = as<simdjson::dom::object>(e);
      auto& map = out.get_ref<json::object_t&>();
      // A key given twice keeps its last value, as nlohmann's parser leaves it.
      for (auto member : members) map[std::string(member.key)] = to_json(member.value);
      return out;
    }
    // nlohmann reads every integer without a sign as unsigned: the values compare and write
    // alike either way, but the kinds are kept as it makes them.
    case element_type::INT64: {
      int64_t i = as<int64_t>(e);
      return i >= 0 ? json(static_cast<uint64_t>(i)) : json(i);
    }
    case element_type::UINT64: return as<uint64_t>(e);
    case element_type::DOUBLE: return as<double>(e);
    case element_type::STRING: return json(std::string(as<std::string_view>(e)));
    case element_type::BOOL: return as<bool>(e);
    case element_type::NULL_VALUE: break;
  }
  return json();
}

// The one member of `object` named `key`, or none; false when the key is given twice.
bool only_member(simdjson::dom::object object, std::string_view key, std::optional<element>& found) {
  found.reset();
  for (auto member : object) {
    if (member.key != key) continue;
    if (found) return false;
    found = member.value;
  }
  return true;
}

}  // namespace

std::optional<json> parse_json_taking(std::string_view text, const TakenArray& at,
                                      const std::function<void(const json&, json&)>& take) {
  simdjson::dom::parser parser;
  element root;
  if (parser.parse(text.data(), text.size()).get(root) != simdjson::SUCCESS) return std::nullopt;
  if (root.type() != element_type::OBJECT) return to_json(root);

  // The shape is checked whole before anything is taken.
  simdjson::dom::object top = as<simdjson::dom::object>(root);
  std::optional<element> outer, inner;
  if (!only_member(top, at.outer, outer)) return std::nullopt;
  if (!outer) return to_json(root);
  if (outer->type() != element_type::OBJECT) return std::nullopt;
  simdjson::dom::object members = as<simdjson::dom::object>(*outer);
  if (!only_member(members, at.inner, inner)) return std::nullopt;
  if (inner && inner->type() != element_type::ARRAY) return std::nullopt;

  bool past_inner = false;
  for (auto member : members) {
    past_inner = past_inner || member.key == at.inner;
    if (past_inner && std::find(at.first.begin(), at.first.end(), member.key) != at.first.end()) return std::nullopt;
  }

  json result = json::object();
  auto& root_map = result.get_ref<json::object_t&>();
  for (auto member : top) {
    if (member.key != at.outer) root_map[std::string(member.key)] = to_json(member.value);
  }
  json whole = json::object();
  auto& outer_map = whole.get_ref<json::object_t&>();
  auto member = members.begin();
  for (; member != members.end() && (*member).key != at.inner; ++member) {
    outer_map[std::string((*member).key)] = to_json((*member).value);
  }
  if (inner) {
    simdjson::dom::array items = as<simdjson::dom::array>(*inner);
    for (element item : items) {
      json value = to_json(item);
      take(whole, value);
    }
    outer_map[std::string(at.inner)] = json::array();
    for (++member; member != members.end(); ++member) {
      outer_map[std::string((*member).key)] = to_json((*member).value);
    }
  }
  root_map[std::string(at.outer)] = std::move(whole);
  return result;
}

}  // namespace mv

#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "db/connection.h"

namespace mv::db {

// Parent links followed at most per depth walk, which bounds a walk through a cycle.
inline constexpr uint64_t DEPTH_WALK_LIMIT = 100000;

// Rebuilds one workspace's project tree from its rows, as the compact JSON text of
// the array of projects (members in ascending byte order at every level). The text
// is assembled directly: stored JSON already in the writer's form is copied as it
// stands, so a load never builds a document of the whole tree.
Result<std::string> load_projects_tree(Connection& conn, std::string_view workspace_id);

// ---- pieces of the load, exposed for tests ----

struct NodeRow {
  std::string id;
  std::string project_id;
  std::optional<std::string> parent_id;
  std::string kind;
  std::string name;
};

Result<std::vector<NodeRow>> query_workspace_nodes(Connection& conn, std::string_view workspace_id);

// Stored JSON that is missing, blank, unreadable or of the other kind reads as [] / {}.
nlohmann::json parse_json_array_or_empty(const std::optional<std::string_view>& text);
nlohmann::json parse_json_object_or_empty(const std::optional<std::string_view>& text);

// The same as JSON text: compact, members sorted (write_json of the above).
std::string array_text_or_empty(const std::optional<std::string_view>& text);
// The members of the object (decoded key, value as JSON text), in ascending key order.
using Members = std::vector<std::pair<std::string, std::string>>;
Members object_members_or_empty(const std::optional<std::string_view>& text);

using ParentLinks = std::unordered_map<std::string_view, std::string_view>;
using DepthMemo = std::unordered_map<std::string_view, uint64_t>;

// A node's depth below its project (a parent that names no node still counts one
// step); records the depth of every id it passes. The views must outlive the memo.
uint64_t node_depth(std::string_view id, const ParentLinks& parents, DepthMemo& memo);

}  // namespace mv::db

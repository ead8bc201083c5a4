#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "db/connection.h"

namespace mv::db {

// The deepest node depth stored; depth 0 is a direct child of a project.
inline constexpr size_t MAX_NODE_DEPTH = 512;

// Replaces every project of the workspace (and everything below them) with the given
// items, leaving the rows a delete of the whole tree and a fresh insert would leave but
// writing only the rows that differ. Runs inside the caller's transaction; answers the
// first SQLite error.
Status save_projects(Connection& conn, std::string_view workspace_id, const nlohmann::json::array_t& projects);

// ---- pieces of the save, exposed for tests ----

enum class NodeKind { Folder, Request };

// "folder", "collection", "project" -> folder; "request" -> request; otherwise a
// request when the object has a `method` or `endpoint` key.
NodeKind node_kind(const nlohmann::json& node);

// The id for an object's row: its trimmed `id` when that is non-blank text and not in
// `used`, else a fresh one; added to `used`. Empty when no random id could be made.
std::string allocate_unique_id(std::unordered_set<std::string>& used, const nlohmann::json& object,
                               std::string_view prefix);

// `children` when it is an array, else `collections`, `folders` and `requests` joined.
std::vector<const nlohmann::json*> child_node_list(const nlohmann::json& node);

// "" for absent or null, a string's own text, else compact JSON.
std::string value_text(const nlohmann::json* value);

// Compact JSON of object[key] when it is an array, else "[]".
std::string array_json_text(const nlohmann::json& object, std::string_view key);

// The request's extras: every key without a column of its own, with
// `graphQlVariables` always a string.
std::string request_extras_json(const nlohmann::json& node);

// The columns a save gives each kind of row, id, owner and order aside: what a change
// set writes must be exactly what a save of the whole tree would.
struct ProjectColumns {
  std::string name, base_url_legacy, extras;
};
struct BaseUrlColumns {
  std::string name, value;
};
struct TokenColumns {
  std::string name, auth_type, username, value, extras;
};
struct RequestColumns {
  std::string method, endpoint, body, body_type, headers, form_data, params, extras;
};
ProjectColumns project_columns(const nlohmann::json& project);
BaseUrlColumns base_url_columns(const nlohmann::json& entry);
TokenColumns token_columns(const nlohmann::json& entry);
// With `defaults`, a member the node lacks reads as the value it holds for that key.
std::string node_name_column(const nlohmann::json& node, const nlohmann::json* defaults = nullptr);
// `bare_extras`, when given, is request_bare_extras(defaults): the extras of a node with no
// member outside the request's columns, which most of a change set's records are.
RequestColumns request_columns(const nlohmann::json& node, const nlohmann::json* defaults = nullptr,
                               const std::string* bare_extras = nullptr);
std::string request_bare_extras(const nlohmann::json* defaults);

}  // namespace mv::db

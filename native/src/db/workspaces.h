#pragma once

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "db/connection.h"

namespace mv::db {

inline constexpr size_t WORKSPACE_NAME_MAX = 128;
inline constexpr size_t WORKSPACE_DESCRIPTION_MAX = 2000;
inline constexpr const char* WORKSPACE_FALLBACK_NAME = "Untitled";

// Milliseconds since the Unix epoch; 0 for a clock set before it.
int64_t now_millis();

// NULs removed, trimmed, cut to the limit; an empty name becomes "Untitled".
std::string normalize_workspace_name(std::string_view name);
std::string normalize_workspace_description(std::string_view description);

// A WorkspaceRecord {createdAt, description, id, name, sortIndex, updatedAt} from a
// row of "id, name, sort_index, description, created_at, updated_at".
Result<nlohmann::json> workspace_row_to_json(const Statement& row);

Status create_workspace(Connection& conn, std::string_view id, std::string_view name, std::string_view description);
Result<std::optional<nlohmann::json>> get_workspace(Connection& conn, std::string_view id);
// Records by sort index, then by name under NOCASE.
Result<nlohmann::json> list_workspaces(Connection& conn);
// None when no workspace has the id (then nothing is written).
Result<std::optional<nlohmann::json>> update_workspace(Connection& conn, std::string_view id,
                                                       const std::optional<std::string>& name,
                                                       const std::optional<std::string>& description);
Status touch_workspace(Connection& conn, std::string_view id);
// In one transaction; "Cannot delete the last workspace", "Workspace not found".
Status delete_workspace(Connection& conn, std::string_view id);
// The row, its project tree and a non-empty globals array, in one transaction. Answers
// the new record, or null when it cannot be read back.
Result<nlohmann::json> create_workspace_with_content(Connection& conn, std::string_view id, std::string_view name,
                                                     std::string_view description,
                                                     const nlohmann::json::array_t& projects,
                                                     const nlohmann::json* globals);
// One {folders, globals, id, projects, requests} per workspace, in table order.
Result<nlohmann::json> workspaces_summary(Connection& conn);

}  // namespace mv::db

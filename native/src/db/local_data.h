#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "db/changes.h"
#include "db/connection.h"

namespace mv::db {

// Resolution of the optional workspace id most commands carry. An absent id and an
// empty one both mean "no id"; ids compare exactly.

// The first workspace by sort index, then name under NOCASE; none for an empty table.
Result<std::optional<std::string>> first_workspace_id(Connection& conn);
// The id when a workspace has it; for an empty id, the first workspace.
Result<std::optional<std::string>> resolve_workspace_id(Connection& conn, std::string_view id);
// The given workspace, else the first; "No workspace" for an empty table.
Result<std::string> resolve_session_workspace(Connection& conn, const std::optional<std::string>& id);

// The resolved workspace's project tree as compact JSON text; the first workspace's
// when the id names none; [] when there is no workspace.
Result<std::string> load_workspace_data(Connection& conn, const std::optional<std::string>& id);
// Replaces the workspace's projects and touches it, in one transaction. Never falls
// back from an id that names no workspace: "Invalid workspace or payload".
Status save_workspace_data(Connection& conn, const std::optional<std::string>& id,
                           const nlohmann::json::array_t& projects);

// Applies a change set (db/changes.h) to the workspace and touches it, in one
// transaction; resolves the id as save_workspace_data does.
Status save_workspace_changes(Connection& conn, const std::optional<std::string>& id,
                              const nlohmann::json& changes, const std::vector<NodeDigest>* digests = nullptr);

// The two per-workspace documents of the meta store.
enum class Document { Session, Globals };

// The stored document ({} or [] when missing, blank, unreadable or of the other
// kind) of the given workspace, else of the first one.
Result<nlohmann::json> get_document(Connection& conn, Document kind, const std::optional<std::string>& id);

// Stores the document of the workspace the id names, or of the first workspace when
// no id is given; a globals save also touches the workspace. An id that names no
// workspace fails with "Workspace not found" (a late save for a deleted workspace
// must not land in another one).
Status save_document(Connection& conn, Document kind, const std::optional<std::string>& id,
                     const nlohmann::json& document);

}  // namespace mv::db

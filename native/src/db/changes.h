#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string_view>

#include "db/connection.h"

namespace mv::db {

// The failure when a change set cannot be applied as it stands: the database does not
// hold the tree the page changed, or the rows could differ from those a save of the
// whole tree leaves. Nothing is written; the page then saves the whole tree.
inline constexpr std::string_view kChangesDoNotApply = "Change set does not apply";

// Applies a change set to the workspace's stored tree, leaving exactly the rows that
// save_projects of the whole changed tree would leave, while reading and writing only
// the rows it names. The change set is an object:
//   projectOrder  every project id of the changed tree, in order
//   projects      the project objects that are new or changed, without children
//   nodes         the folder and request objects that are new or changed, without children
//   lists         {parent, project, children}: each child list that changed, whole (a
//                 project's own list has the project as parent)
//   removed       ids of nodes that left the tree; projects leave by their absence
//                 from projectOrder
//   counts        {nodes, requests, baseUrls, tokens}: the rows the changed tree has, and
//                 ids: id_hash of its node, base-URL and credential ids
// Runs inside the caller's transaction. Fails with kChangesDoNotApply (the caller rolls
// back) or with the first SQLite error.
Status save_changes(Connection& conn, std::string_view workspace_id, const nlohmann::json& changes);

// The ids of a tree, summed up so that the page and the database can tell whether they
// hold the same ids without sending them: the sum, modulo 2^32, of one FNV-1a hash per
// id over its UTF-16 code units, started from the kind's tag (1 node, 2 base URL, 3
// credential). The page computes the same over its strings.
uint32_t id_hash(std::string_view utf8_id, uint32_t kind);

}  // namespace mv::db

#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "db/connection.h"
#include "db/projects.h"

namespace mv::db {

// The failure when a change set cannot be applied as it stands: the database does not
// hold the tree the page changed, or the rows could differ from those a save of the
// whole tree leaves. Nothing is written; the page then saves the whole tree.
inline constexpr std::string_view kChangesDoNotApply = "Change set does not apply";

// What a changed node's record writes: all a save needs of it.
struct NodeDigest {
  nlohmann::json id;  // the record's, when digested as it was read
  bool request = false;
  std::string name;                       // the name column
  std::optional<RequestColumns> columns;  // a request's row
};
// `defaults`: the change set's values for the members its request records leave out.
// `bare_extras`: as request_columns takes it.
NodeDigest digest_node(const nlohmann::json& record, const nlohmann::json* defaults = nullptr,
                       const std::string* bare_extras = nullptr);

// Applies a change set to the workspace's stored tree, leaving exactly the rows that
// save_projects of the whole changed tree would leave, while reading and writing only
// the rows it names. The change set is an object:
//   projectOrder  every project id of the changed tree, in order
//   projects      the project objects that are new or changed, without children
//   defaults      (optional, before nodes) an object: a request record of `nodes` that
//                 lacks one of its keys is read as holding its value
//   nodes         the folder and request objects that are new or changed, without children
//   lists         {parent, project, children}: each child list that changed, whole (a
//                 project's own list has the project as parent)
//   removed       ids of nodes that left the tree; projects leave by their absence
//                 from projectOrder
//   counts        {nodes, requests, baseUrls, tokens}: the rows the changed tree has, and
//                 ids: id_hash of its node, base-URL and credential ids
// Runs inside the caller's transaction. Fails with kChangesDoNotApply (the caller rolls
// back) or with the first SQLite error.
//
// `digests`, when given, holds what each item of `nodes` writes, in order, with its id (made
// by NodesDigester, which leaves `nodes` empty).
Status save_changes(Connection& conn, std::string_view workspace_id, const nlohmann::json& changes,
                    const std::vector<NodeDigest>* digests = nullptr);

// Follows the parse of a change-set save's arguments ({workspaceId, changes}; as the
// parser callback of Call::decode_args) to the items of changes.nodes: each record, once
// read whole, becomes its digest, keeps its id there and leaves the list, so that its
// memory serves the next one and ten thousand records are never held at once.
class NodesDigester {
 public:
  explicit NodesDigester(std::vector<NodeDigest>& digests) : digests_(digests) {}
  bool operator()(int depth, nlohmann::json::parse_event_t event, nlohmann::json& parsed);
  // The arguments read from their text by the faster reader, the records digested on the
  // way as above; none when the text must go to the parser with this watching instead.
  std::optional<nlohmann::json> read(std::string_view text);
  // The digests of the arguments' nodes; none when no text was parsed, and none when a key
  // given twice may have left the parser another list than the one digested, or the
  // defaults came after the nodes: then the records have left the list all the same, and the
  // change set must be refused.
  const std::vector<NodeDigest>* digests() const;
  bool cut() const { return used_ && !digests(); }

 private:
  void digest(nlohmann::json& record);

  std::vector<NodeDigest>& digests_;
  std::string keys_[3];
  nlohmann::json defaults_;
  std::string bare_extras_;  // of defaults_
  bool in_nodes_ = false, used_ = false, late_defaults_ = false;
  int changes_ = 0, nodes_lists_ = 0;
};

// The ids of a tree, summed up so that the page and the database can tell whether they
// hold the same ids without sending them: the sum, modulo 2^32, of one FNV-1a hash per
// id over its UTF-16 code units, started from the kind's tag (1 node, 2 base URL, 3
// credential). The page computes the same over its strings.
uint32_t id_hash(std::string_view utf8_id, uint32_t kind);

}  // namespace mv::db

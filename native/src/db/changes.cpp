#include "db/changes.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "db/projects.h"
#include "util/json_fast.h"
#include "util/json_read.h"
#include "util/text.h"
#include "util/timing.h"

namespace mv::db {
namespace {

using nlohmann::json;

// Ids arrive checked (plain_id below), so every insert takes the given id: a change set
// that would need a fresh one is refused instead, and the whole tree is saved.
constexpr const char* kStoredProjects =
    "SELECT rowid, id, name, base_url_legacy, extras_json, sort_order FROM kl_project WHERE workspace_id = ?";
constexpr const char* kProjectAnywhere = "SELECT 1 FROM kl_project WHERE id = ?";
constexpr const char* kInsertProject =
    "INSERT INTO kl_project(id, workspace_id, name, base_url_legacy, extras_json, sort_order) VALUES (?,?,?,?,?,?)";
constexpr const char* kUpdateProject =
    "UPDATE kl_project SET name = ?, base_url_legacy = ?, extras_json = ?, sort_order = ? WHERE rowid = ?";
constexpr const char* kMoveProject = "UPDATE kl_project SET sort_order = ? WHERE rowid = ?";
constexpr const char* kDeleteProject = "DELETE FROM kl_project WHERE rowid = ?";

// The base URLs and tokens of every project of the workspace: their ids are few, and
// every id the change set writes is looked up among them.
constexpr const char* kWorkspaceBaseUrls =
    "SELECT u.rowid, u.id, u.project_id, u.name, u.url_value, u.sort_order FROM kl_project_base_url u\n"
    "  JOIN kl_project p ON p.id = u.project_id WHERE p.workspace_id = ?";
constexpr const char* kWorkspaceTokens =
    "SELECT t.rowid, t.id, t.project_id, t.name, t.auth_type, t.username, t.token_value, t.extras_json,\n"
    "       t.sort_order FROM kl_project_token t\n"
    "  JOIN kl_project p ON p.id = t.project_id WHERE p.workspace_id = ?";
constexpr const char* kBaseUrlAnywhere = "SELECT 1 FROM kl_project_base_url WHERE id = ?";
constexpr const char* kTokenAnywhere = "SELECT 1 FROM kl_project_token WHERE id = ?";
constexpr const char* kInsertBaseUrl =
    "INSERT INTO kl_project_base_url(id, project_id, name, url_value, sort_order) VALUES (?,?,?,?,?)";
constexpr const char* kUpdateBaseUrl =
    "UPDATE kl_project_base_url SET name = ?, url_value = ?, sort_order = ? WHERE rowid = ?";
constexpr const char* kDeleteBaseUrl = "DELETE FROM kl_project_base_url WHERE rowid = ?";
constexpr const char* kInsertToken =
    "INSERT INTO kl_project_token(id, project_id, name, auth_type, username, token_value, extras_json, sort_order)\n"
    "  VALUES (?,?,?,?,?,?,?,?)";
constexpr const char* kUpdateToken =
    "UPDATE kl_project_token SET name = ?, auth_type = ?, username = ?, token_value = ?, extras_json = ?,\n"
    "       sort_order = ? WHERE rowid = ?";
constexpr const char* kDeleteToken = "DELETE FROM kl_project_token WHERE rowid = ?";

// One node by id, in whichever workspace holds it.
constexpr const char* kNodeById =
    "SELECT n.rowid, n.project_id, n.parent_id, n.kind, n.name, n.sort_order, p.workspace_id FROM kl_node n\n"
    "  LEFT JOIN kl_project p ON p.id = n.project_id WHERE n.id = ?";
// The same columns, with the id, for every node under one folder, or at the top of one project
// (read through the project's nodes).
constexpr const char* kNodesUnder =
    "SELECT n.rowid, n.project_id, n.parent_id, n.kind, n.name, n.sort_order, p.workspace_id, n.id FROM kl_node n\n"
    "  LEFT JOIN kl_project p ON p.id = n.project_id WHERE n.parent_id = ?";
constexpr const char* kNodesAtTop =
    "SELECT n.rowid, n.project_id, n.parent_id, n.kind, n.name, n.sort_order, p.workspace_id, n.id FROM kl_node n\n"
    "  LEFT JOIN kl_project p ON p.id = n.project_id WHERE n.project_id = ? AND n.parent_id IS NULL";
constexpr const char* kProjectNodeCount = "SELECT count(*) FROM kl_node WHERE project_id = ?";
// A changed list this long has its stored children read in one pass by their parent: by id,
// each of ten thousand siblings cost a lookup of its own when one of them moved.
constexpr size_t kListReadWhole = 64;
constexpr const char* kInsertNode =
    "INSERT INTO kl_node(id, project_id, parent_id, kind, name, sort_order) VALUES (?,?,?,?,?,?)";
constexpr const char* kUpdateNode =
    "UPDATE kl_node SET project_id = ?, parent_id = ?, name = ?, sort_order = ? WHERE rowid = ?";
constexpr const char* kDeleteNode = "DELETE FROM kl_node WHERE rowid = ?";
constexpr const char* kRequestOf =
    "SELECT rowid, method, endpoint, body, body_type, headers_json, form_data_json, params_json, extras_json\n"
    "  FROM kl_request WHERE node_id = ?";
constexpr const char* kInsertRequest =
    "INSERT INTO kl_request(node_id, method, endpoint, body, body_type, headers_json, form_data_json, params_json,\n"
    "  extras_json) VALUES (?,?,?,?,?,?,?,?,?)";
constexpr const char* kUpdateRequest =
    "UPDATE kl_request SET method = ?, endpoint = ?, body = ?, body_type = ?, headers_json = ?,\n"
    "       form_data_json = ?, params_json = ?, extras_json = ? WHERE rowid = ?";
constexpr const char* kDeleteRequest = "DELETE FROM kl_request WHERE rowid = ?";
// A node new to the database has no request row to compare with: only a damaged file could
// hold one under its id, and that row is replaced whole.
constexpr const char* kReplaceRequest =
    "INSERT OR REPLACE INTO kl_request(node_id, method, endpoint, body, body_type, headers_json, form_data_json,\n"
    "  params_json, extras_json) VALUES (?,?,?,?,?,?,?,?,?)";

// What the workspace holds once the change set is in, one row per node: the page's
// counts and id sum must match, and every node must sit in the project of its parent.
// One pass over the workspace's nodes by index: the safety net that catches a page whose
// idea of the stored tree is wrong (a save that renamed a row, rows the page never saw).
// Parents are looked up among the rows read, not joined: a parent in the same project is
// in this workspace.
constexpr const char* kWorkspaceNodes =
    "SELECT n.id, n.kind = 'REQUEST', r.node_id IS NOT NULL, n.parent_id, n.project_id\n"
    "  FROM kl_node n JOIN kl_project p ON p.id = n.project_id\n"
    "  LEFT JOIN kl_request r ON r.node_id = n.id\n"
    "  WHERE p.workspace_id = ?";

Error refused() { return Error{std::string(kChangesDoNotApply)}; }

const json* member(const json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// An id a save keeps as it stands: text, not blank, no blanks around it.
const std::string* plain_id(const json* v) {
  if (!v || !v->is_string()) return nullptr;
  const std::string& s = v->get_ref<const std::string&>();
  if (s.empty() || text::trim(s).size() != s.size()) return nullptr;
  return &s;
}

// A list member of the change set: absent reads as empty, anything but an array refuses.
const json::array_t* list_member(const json& object, std::string_view key, bool& ok) {
  static const json::array_t kEmpty;
  const json* v = member(object, key);
  if (!v) return &kEmpty;
  if (!v->is_array()) ok = false;
  return v->is_array() ? &v->get_ref<const json::array_t&>() : &kEmpty;
}

std::optional<int64_t> count_member(const json& counts, std::string_view key) {
  const json* v = member(counts, key);
  if (!v || !v->is_number_integer()) return std::nullopt;
  return v->get<int64_t>();
}

// A stored column against the value the save would write: another storage class differs.
bool same_text(sqlite3_stmt* s, int col, std::string_view want) {
  if (sqlite3_column_type(s, col) != SQLITE_TEXT) return false;
  size_t size = static_cast<size_t>(sqlite3_column_bytes(s, col));
  return size == want.size() && (size == 0 || std::memcmp(sqlite3_column_text(s, col), want.data(), size) == 0);
}

bool same_int(sqlite3_stmt* s, int col, int64_t want) {
  return sqlite3_column_type(s, col) == SQLITE_INTEGER && sqlite3_column_int64(s, col) == want;
}

std::optional<std::string> nullable_text(sqlite3_stmt* s, int col) {
  if (sqlite3_column_type(s, col) != SQLITE_TEXT) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(sqlite3_column_text(s, col)),
                     static_cast<size_t>(sqlite3_column_bytes(s, col)));
}

// Binds each value in turn from parameter `first` on.
Status bind_all(Statement& s, int first, std::initializer_list<std::string_view> texts) {
  for (std::string_view t : texts) MV_TRY(s.bind_text(first++, t));
  return success();
}

enum class Kind : uint8_t { Project, BaseUrl, Token, Node };

struct Place {
  std::optional<std::string_view> parent;  // none at the top of a project
  std::string_view project;
  int64_t order = 0;
};

struct StoredNode {
  int64_t rowid = 0;
  std::optional<std::string> project, parent, kind, workspace;
  bool order_is = false;
  int64_t order = 0;
  std::string name;  // NUL-free only when read as text; compared through `name_is`
  bool name_is_text = false;
};

struct NodeWork {
  const NodeDigest* record = nullptr;  // none: only its place changes
  bool request = false;
  bool looked_up = false;  // `stored` is read
  std::optional<StoredNode> stored;
  std::optional<Place> place;  // from a changed list; else it stays where it is
  enum : uint8_t { Waiting, Writing, Written } state = Waiting;
};

class Applier {
 public:
  Applier(Connection& conn, std::string_view workspace, const std::vector<NodeDigest>* digests)
      : conn_(conn), workspace_(workspace), digests_(digests) {}
  Status apply(const json& changes);

 private:
  Status read(const json& changes);
  bool claim(std::string_view id, Kind kind);
  Status sync_projects();
  Status sync_entries(std::string_view project, const json& record, bool tokens);
  Status check_other_kinds();
  Result<std::optional<StoredNode>> stored_node(std::string_view id);
  Status read_list(std::string_view parent, bool top);
  Status plan_nodes();
  Status write_node(std::string_view id);
  Status write_request(std::string_view id, const NodeWork& work, bool fresh);
  Status remove();
  Status check_shape();

  Result<bool> exists(const char* sql, std::string_view id);
  Status run_rowid(const char* sql, int64_t rowid);

  Connection& conn_;
  std::string_view workspace_;
  const std::vector<NodeDigest>* digests_;  // of `nodes`, made as they were read
  std::deque<NodeDigest> own_digests_;      // else made here

  const json::array_t* order_ = nullptr;
  std::unordered_map<std::string_view, const json*> projects_;  // changed, by id
  std::unordered_map<std::string_view, NodeWork> nodes_;         // written, by id
  std::vector<std::string_view> node_order_;                     // as the change set gives them
  std::vector<std::string_view> removed_;
  struct ChangedList {
    std::string_view parent;
    bool top;
    size_t size;
  };
  std::vector<ChangedList> lists_;
  const json* counts_ = nullptr;
  // Every id a row of the change set is written under, with its kind: each at most once.
  std::unordered_map<std::string_view, Kind> written_;
  // The stored project, base-URL and token ids of the workspace, with their kinds.
  std::unordered_map<std::string, Kind> stored_ids_;
  std::vector<int64_t> gone_projects_;
};

Status Applier::apply(const json& changes) {
  auto at = std::chrono::steady_clock::now();
  auto step = [&](std::string_view what) {
    if (!timings_on()) return;
    timing_line("save changes", what, at);
    at = std::chrono::steady_clock::now();
  };
  MV_TRY(read(changes));
  MV_TRY(sync_projects());
  MV_TRY(check_other_kinds());
  step("read, projects");
  MV_TRY(plan_nodes());
  step("plan nodes");
  for (std::string_view id : node_order_) MV_TRY(write_node(id));
  step("write nodes");
  MV_TRY(remove());
  MV_TRY(check_shape());
  step("remove, check shape");
  return success();
}

bool Applier::claim(std::string_view id, Kind kind) {
  auto [it, fresh] = written_.emplace(id, kind);
  return fresh || (kind == Kind::Node && it->second == Kind::Node);
}

Status Applier::read(const json& changes) {
  if (!changes.is_object()) return refused();
  bool ok = true;
  order_ = list_member(changes, "projectOrder", ok);
  const auto* projects = list_member(changes, "projects", ok);
  const auto* nodes = list_member(changes, "nodes", ok);
  const auto* lists = list_member(changes, "lists", ok);
  const auto* removed = list_member(changes, "removed", ok);
  const json* defaults = member(changes, "defaults");
  counts_ = member(changes, "counts");
  if (!ok || !counts_ || !counts_->is_object() || !member(changes, "projectOrder")) return refused();
  if (defaults && !defaults->is_object()) return refused();

  std::unordered_set<std::string_view> in_order;
  for (const json& id : *order_) {
    const std::string* p = plain_id(&id);
    if (!p || !in_order.insert(*p).second) return refused();
  }
  for (const json& project : *projects) {
    const std::string* id = plain_id(member(project, "id"));
    if (!id || !in_order.contains(*id) || !claim(*id, Kind::Project)) return refused();
    projects_.emplace(*id, &project);
    for (auto [key, kind] : {std::pair{"baseUrls", Kind::BaseUrl}, std::pair{"tokens", Kind::Token}}) {
      const json* entries = member(project, key);
      if (!entries || !entries->is_array()) continue;
      for (const json& entry : *entries) {
        if (!entry.is_object()) continue;
        const std::string* entry_id = plain_id(member(entry, "id"));
        if (!entry_id || !claim(*entry_id, kind)) return refused();
      }
    }
  }
  // Records digested as they were read have left the list; their ids came with their digests.
  if (digests_ && !nodes->empty()) return refused();
  for (size_t k = 0, n = digests_ ? digests_->size() : nodes->size(); k < n; ++k) {
    const std::string* id = plain_id(digests_ ? &(*digests_)[k].id : member((*nodes)[k], "id"));
    if (!id || !claim(*id, Kind::Node)) return refused();
    auto [it, fresh] = nodes_.try_emplace(*id);
    if (!fresh) return refused();
    it->second.record = digests_ ? &(*digests_)[k] : &own_digests_.emplace_back(digest_node((*nodes)[k], defaults));
    it->second.request = it->second.record->request;
    node_order_.push_back(*id);
  }
  for (const json& list : *lists) {
    const std::string* parent = plain_id(member(list, "parent"));
    const std::string* project = plain_id(member(list, "project"));
    const json* children = member(list, "children");
    if (!parent || !project || !children || !children->is_array() || !in_order.contains(*project)) return refused();
    bool top = in_order.contains(*parent);
    if (top && *parent != *project) return refused();
    lists_.push_back({*parent, top, children->size()});
    int64_t index = 0;
    for (const json& child : *children) {
      const std::string* id = plain_id(&child);
      if (!id || !claim(*id, Kind::Node)) return refused();
      NodeWork& work = nodes_[*id];
      if (work.place) return refused();  // in two lists
      if (!work.record && work.state == NodeWork::Waiting && !work.place) node_order_.push_back(*id);
      work.place = Place{top ? std::nullopt : std::optional<std::string_view>(*parent), *project, index++};
    }
  }
  for (const json& id : *removed) {
    const std::string* p = plain_id(&id);
    if (!p || written_.contains(*p)) return refused();
    removed_.push_back(*p);
  }
  return success();
}

Result<bool> Applier::exists(const char* sql, std::string_view id) {
  auto stmt = conn_.cached(sql);
  if (!stmt) return stmt.take_error();
  MV_TRY((*stmt)->bind_text(1, id));
  return (*stmt)->step();
}

Status Applier::run_rowid(const char* sql, int64_t rowid) {
  auto stmt = conn_.cached(sql);
  if (!stmt) return stmt.take_error();
  MV_TRY((*stmt)->bind_int64(1, rowid));
  return (*stmt)->run();
}

Status Applier::sync_projects() {
  struct Stored {
    int64_t rowid;
    bool same_columns;
    bool same_order;
  };
  std::unordered_map<std::string_view, int64_t> index_of;
  for (size_t i = 0; i < order_->size(); ++i) index_of.emplace((*order_)[i].get_ref<const std::string&>(), i);

  // Stored rows compared with what the change set asks of them.
  std::unordered_map<std::string, Stored> stored;
  {
    auto stmt = conn_.cached(kStoredProjects);
    if (!stmt) return stmt.take_error();
    MV_TRY((*stmt)->bind_text(1, workspace_));
    for (;;) {
      auto row = (*stmt)->step();
      if (!row) return row.take_error();
      if (!*row) break;
      sqlite3_stmt* s = (*stmt)->get();
      auto id = nullable_text(s, 1);
      int64_t rowid = sqlite3_column_int64(s, 0);
      auto at = id ? index_of.find(*id) : index_of.end();
      if (at == index_of.end()) {
        gone_projects_.push_back(rowid);
        continue;
      }
      bool same_columns = true;
      if (auto changed = projects_.find(at->first); changed != projects_.end()) {
        ProjectColumns c = project_columns(*changed->second);
        same_columns = same_text(s, 2, c.name) && same_text(s, 3, c.base_url_legacy) && same_text(s, 4, c.extras);
      }
      stored.emplace(*id, Stored{rowid, same_columns, same_int(s, 5, at->second)});
      stored_ids_.emplace(std::move(*id), Kind::Project);
    }
  }

  for (const auto& [id, index] : index_of) {
    auto changed = projects_.find(id);
    auto found = stored.find(std::string(id));
    if (found == stored.end()) {
      // New: its id must be free everywhere, as a save would otherwise make it a fresh one.
      if (changed == projects_.end()) return refused();
      auto taken = exists(kProjectAnywhere, id);
      if (!taken) return taken.take_error();
      if (*taken) return refused();
      ProjectColumns c = project_columns(*changed->second);
      auto stmt = conn_.cached(kInsertProject);
      if (!stmt) return stmt.take_error();
      MV_TRY(bind_all(**stmt, 1, {id, workspace_, c.name, c.base_url_legacy, c.extras}));
      MV_TRY((*stmt)->bind_int64(6, index));
      MV_TRY((*stmt)->run());
      continue;
    }
    const Stored& s = found->second;
    if (!s.same_columns) {
      ProjectColumns c = project_columns(*changed->second);
      auto stmt = conn_.cached(kUpdateProject);
      if (!stmt) return stmt.take_error();
      MV_TRY(bind_all(**stmt, 1, {c.name, c.base_url_legacy, c.extras}));
      MV_TRY((*stmt)->bind_int64(4, index));
      MV_TRY((*stmt)->bind_int64(5, s.rowid));
      MV_TRY((*stmt)->run());
    } else if (!s.same_order) {
      auto stmt = conn_.cached(kMoveProject);
      if (!stmt) return stmt.take_error();
      MV_TRY((*stmt)->bind_int64(1, index));
      MV_TRY((*stmt)->bind_int64(2, s.rowid));
      MV_TRY((*stmt)->run());
    }
  }

  // The base URLs and tokens of every project, for the id checks and the entries of
  // changed projects.
  for (bool tokens : {false, true}) {
    auto stmt = conn_.cached(tokens ? kWorkspaceTokens : kWorkspaceBaseUrls);
    if (!stmt) return stmt.take_error();
    MV_TRY((*stmt)->bind_text(1, workspace_));
    for (;;) {
      auto row = (*stmt)->step();
      if (!row) return row.take_error();
      if (!*row) break;
      if (auto id = nullable_text((*stmt)->get(), 1)) stored_ids_.emplace(std::move(*id), tokens ? Kind::Token : Kind::BaseUrl);
    }
  }
  for (const auto& [id, record] : projects_) {
    MV_TRY(sync_entries(id, *record, false));
    MV_TRY(sync_entries(id, *record, true));
  }
  return success();
}

// A changed project's base URLs or tokens: compared with the stored ones by id, written
// where they differ, and the stored ones the list no longer has deleted.
Status Applier::sync_entries(std::string_view project, const json& record, bool tokens) {
  struct Planned {
    const json* entry;
    int64_t order;
  };
  std::unordered_map<std::string_view, Planned> planned;
  if (const json* entries = member(record, tokens ? "tokens" : "baseUrls"); entries && entries->is_array()) {
    int64_t i = -1;
    for (const json& entry : *entries) {
      ++i;
      if (entry.is_object()) planned.emplace(member(entry, "id")->get_ref<const std::string&>(), Planned{&entry, i});
    }
  }

  auto stored = conn_.cached(tokens ? kWorkspaceTokens : kWorkspaceBaseUrls);
  if (!stored) return stored.take_error();
  MV_TRY((*stored)->bind_text(1, workspace_));
  std::vector<int64_t> gone;
  std::unordered_set<std::string_view> kept;
  struct Update {
    int64_t rowid;
    const Planned* plan;
  };
  std::vector<Update> updates;
  for (;;) {
    auto row = (*stored)->step();
    if (!row) return row.take_error();
    if (!*row) break;
    sqlite3_stmt* s = (*stored)->get();
    if (!same_text(s, 2, project)) continue;
    auto id = nullable_text(s, 1);
    auto it = id ? planned.find(*id) : planned.end();
    if (it == planned.end()) {
      gone.push_back(sqlite3_column_int64(s, 0));
      continue;
    }
    kept.insert(it->first);
    const json& e = *it->second.entry;
    bool same;
    if (tokens) {
      TokenColumns c = token_columns(e);
      same = same_text(s, 3, c.name) && same_text(s, 4, c.auth_type) && same_text(s, 5, c.username) &&
             same_text(s, 6, c.value) && same_text(s, 7, c.extras) && same_int(s, 8, it->second.order);
    } else {
      BaseUrlColumns c = base_url_columns(e);
      same = same_text(s, 3, c.name) && same_text(s, 4, c.value) && same_int(s, 5, it->second.order);
    }
    if (!same) updates.push_back({sqlite3_column_int64(s, 0), &it->second});
  }
  (*stored)->reset();

  for (const Update& u : updates) {
    auto stmt = conn_.cached(tokens ? kUpdateToken : kUpdateBaseUrl);
    if (!stmt) return stmt.take_error();
    // Texts are bound without a copy: the columns must live until the statement has run.
    TokenColumns t;
    BaseUrlColumns b;
    if (tokens) {
      t = token_columns(*u.plan->entry);
      MV_TRY(bind_all(**stmt, 1, {t.name, t.auth_type, t.username, t.value, t.extras}));
      MV_TRY((*stmt)->bind_int64(6, u.plan->order));
      MV_TRY((*stmt)->bind_int64(7, u.rowid));
    } else {
      b = base_url_columns(*u.plan->entry);
      MV_TRY(bind_all(**stmt, 1, {b.name, b.value}));
      MV_TRY((*stmt)->bind_int64(3, u.plan->order));
      MV_TRY((*stmt)->bind_int64(4, u.rowid));
    }
    MV_TRY((*stmt)->run());
  }
  for (const auto& [id, plan] : planned) {
    if (kept.contains(id)) continue;
    // Held by another project, here or in another workspace: a save would move or rename it.
    auto taken = exists(tokens ? kTokenAnywhere : kBaseUrlAnywhere, id);
    if (!taken) return taken.take_error();
    if (*taken) return refused();
    auto stmt = conn_.cached(tokens ? kInsertToken : kInsertBaseUrl);
    if (!stmt) return stmt.take_error();
    TokenColumns t;
    BaseUrlColumns b;
    if (tokens) {
      t = token_columns(*plan.entry);
      MV_TRY(bind_all(**stmt, 1, {id, project, t.name, t.auth_type, t.username, t.value, t.extras}));
      MV_TRY((*stmt)->bind_int64(8, plan.order));
    } else {
      b = base_url_columns(*plan.entry);
      MV_TRY(bind_all(**stmt, 1, {id, project, b.name, b.value}));
      MV_TRY((*stmt)->bind_int64(5, plan.order));
    }
    MV_TRY((*stmt)->run());
  }
  for (int64_t rowid : gone) MV_TRY(run_rowid(tokens ? kDeleteToken : kDeleteBaseUrl, rowid));
  return success();
}

// A save gives one id to one row of the whole tree: an id the change set writes that a
// row of another kind already holds in this workspace would be renamed there.
Status Applier::check_other_kinds() {
  for (const auto& [id, kind] : written_) {
    auto it = stored_ids_.find(std::string(id));
    if (it != stored_ids_.end() && it->second != kind) return refused();
    if (kind == Kind::Node) continue;
    auto node = stored_node(id);
    if (!node) return node.take_error();
    if (*node && (*node)->workspace == std::optional<std::string>(std::string(workspace_))) return refused();
  }
  return success();
}

StoredNode stored_columns(sqlite3_stmt* s) {
  StoredNode n;
  n.rowid = sqlite3_column_int64(s, 0);
  n.project = nullable_text(s, 1);
  n.parent = nullable_text(s, 2);
  n.kind = nullable_text(s, 3);
  n.name_is_text = sqlite3_column_type(s, 4) == SQLITE_TEXT;
  if (n.name_is_text) n.name = *nullable_text(s, 4);
  n.order_is = sqlite3_column_type(s, 5) == SQLITE_INTEGER;
  n.order = sqlite3_column_int64(s, 5);
  n.workspace = nullable_text(s, 6);
  return n;
}

Result<std::optional<StoredNode>> Applier::stored_node(std::string_view id) {
  auto stmt = conn_.cached(kNodeById);
  if (!stmt) return stmt.take_error();
  MV_TRY((*stmt)->bind_text(1, id));
  auto row = (*stmt)->step();
  if (!row) return row.take_error();
  if (!*row) return std::optional<StoredNode>();
  return std::optional<StoredNode>(stored_columns((*stmt)->get()));
}

// The stored rows of a list's children that are stored under its parent: each as stored_node
// reads it. A child stored elsewhere (moved in) or nowhere (new) is still looked up by id.
Status Applier::read_list(std::string_view parent, bool top) {
  auto stmt = conn_.cached(top ? kNodesAtTop : kNodesUnder);
  if (!stmt) return stmt.take_error();
  MV_TRY((*stmt)->bind_text(1, parent));
  for (;;) {
    auto row = (*stmt)->step();
    if (!row) return row.take_error();
    if (!*row) break;
    sqlite3_stmt* s = (*stmt)->get();
    auto id = nullable_text(s, 7);
    auto it = id ? nodes_.find(*id) : nodes_.end();
    if (it == nodes_.end() || it->second.looked_up) continue;
    it->second.stored = stored_columns(s);
    it->second.looked_up = true;
  }
  return success();
}

Status Applier::plan_nodes() {
  const std::optional<std::string> here{std::string(workspace_)};
  for (const ChangedList& list : lists_) {
    if (list.size < kListReadWhole) continue;
    if (list.top) {
      // A project's top level is read through all the project's nodes: only when the list is
      // most of them, so the pass reads little that is not in it. The count reads the index alone.
      auto stmt = conn_.cached(kProjectNodeCount);
      if (!stmt) return stmt.take_error();
      MV_TRY((*stmt)->bind_text(1, list.parent));
      auto row = (*stmt)->step();
      if (!row) return row.take_error();
      int64_t stored = *row ? sqlite3_column_int64((*stmt)->get(), 0) : 0;
      (*stmt)->reset();
      if (static_cast<int64_t>(list.size) * 2 < stored) continue;
    }
    MV_TRY(read_list(list.parent, list.top));
  }
  for (auto& [id, work] : nodes_) {
    if (!work.looked_up) {
      auto stored = stored_node(id);
      if (!stored) return stored.take_error();
      work.stored = std::move(*stored);
      work.looked_up = true;
    }
    if (work.stored) {
      const StoredNode& s = *work.stored;
      // Another workspace's node, or one whose kind changes: a save would rename it or
      // rewrite it whole.
      if (s.workspace != here || !s.project) return refused();
      if (work.record && s.kind != std::optional<std::string>(work.request ? "REQUEST" : "FOLDER")) return refused();
      if (!work.record && s.kind != std::optional<std::string>("REQUEST") && s.kind != std::optional<std::string>("FOLDER")) {
        return refused();
      }
      if (!work.record) work.request = s.kind == std::optional<std::string>("REQUEST");
    } else if (!work.record || !work.place) {
      return refused();  // placed but unknown, or new without a place
    }
  }
  // Every folder that takes children in a changed list: a folder, here, in that project. Its
  // children all sit in its project: one look at each such folder serves them all.
  std::unordered_map<std::string_view, std::string_view> checked;  // folder → the project it was checked for
  for (auto& [id, work] : nodes_) {
    if (!work.place || !work.place->parent) continue;
    std::string_view parent = *work.place->parent;
    auto it = nodes_.find(parent);
    if (it != nodes_.end()) {
      const NodeWork& p = it->second;
      std::string_view project = p.place ? p.place->project : std::string_view(*p.stored->project);
      if (p.request || project != work.place->project) return refused();
      continue;
    }
    if (auto done = checked.find(parent); done != checked.end() && done->second == work.place->project) continue;
    auto stored = stored_node(parent);
    if (!stored) return stored.take_error();
    if (!*stored || (*stored)->workspace != here || (*stored)->kind != std::optional<std::string>("FOLDER") ||
        (*stored)->project != std::optional<std::string>(std::string(work.place->project))) {
      return refused();
    }
    checked.insert_or_assign(parent, work.place->project);
  }
  return success();
}

// Parents before children: a node row needs its parent's row.
Status Applier::write_node(std::string_view id) {
  NodeWork& work = nodes_.at(id);
  if (work.state == NodeWork::Written) return success();
  if (work.state == NodeWork::Writing) return refused();  // a cycle of parents
  work.state = NodeWork::Writing;
  if (work.place && work.place->parent && nodes_.contains(*work.place->parent)) {
    MV_TRY(write_node(*work.place->parent));
  }

  const StoredNode* s = work.stored ? &*work.stored : nullptr;
  std::optional<std::string> parent;
  std::string project;
  int64_t order;
  if (work.place) {
    if (work.place->parent) parent = std::string(*work.place->parent);
    project = std::string(work.place->project);
    order = work.place->order;
  } else {
    parent = s->parent;
    project = *s->project;
    order = s->order;
  }
  const std::string& name = work.record ? work.record->name : s->name;

  if (!s) {
    auto stmt = conn_.cached(kInsertNode);
    if (!stmt) return stmt.take_error();
    MV_TRY(bind_all(**stmt, 1, {id, project}));
    if (parent) {
      MV_TRY((*stmt)->bind_text(3, *parent));
    } else {
      MV_TRY((*stmt)->bind_null(3));
    }
    MV_TRY(bind_all(**stmt, 4, {work.request ? "REQUEST" : "FOLDER", name}));
    MV_TRY((*stmt)->bind_int64(6, order));
    MV_TRY((*stmt)->run());
  } else if (s->project != project || s->parent != parent || !s->name_is_text || s->name != name || !s->order_is ||
             s->order != order) {
    if (!work.record && !s->name_is_text) return refused();  // a save would rewrite a name it has no value for
    auto stmt = conn_.cached(kUpdateNode);
    if (!stmt) return stmt.take_error();
    MV_TRY((*stmt)->bind_text(1, project));
    if (parent) {
      MV_TRY((*stmt)->bind_text(2, *parent));
    } else {
      MV_TRY((*stmt)->bind_null(2));
    }
    MV_TRY((*stmt)->bind_text(3, name));
    MV_TRY((*stmt)->bind_int64(4, order));
    MV_TRY((*stmt)->bind_int64(5, s->rowid));
    MV_TRY((*stmt)->run());
  }
  if (work.record) MV_TRY(write_request(id, work, s == nullptr));
  work.state = NodeWork::Written;
  return success();
}

// The request row of a changed node: a request's compared and written, a folder's
// (left by a damaged file) deleted.
Status Applier::write_request(std::string_view id, const NodeWork& work, bool fresh) {
  std::optional<int64_t> rowid;
  bool same = false;
  const RequestColumns* c = work.request && work.record->columns ? &*work.record->columns : nullptr;
  if (!fresh || !c) {
    auto stmt = conn_.cached(kRequestOf);
    if (!stmt) return stmt.take_error();
    MV_TRY((*stmt)->bind_text(1, id));
    auto row = (*stmt)->step();
    if (!row) return row.take_error();
    if (*row) {
      sqlite3_stmt* s = (*stmt)->get();
      rowid = sqlite3_column_int64(s, 0);
      same = c && same_text(s, 1, c->method) && same_text(s, 2, c->endpoint) && same_text(s, 3, c->body) &&
             same_text(s, 4, c->body_type) && same_text(s, 5, c->headers) && same_text(s, 6, c->form_data) &&
             same_text(s, 7, c->params) && same_text(s, 8, c->extras);
    }
  }
  if (!c) return rowid ? run_rowid(kDeleteRequest, *rowid) : success();
  if (same) return success();
  auto stmt = conn_.cached(fresh ? kReplaceRequest : rowid ? kUpdateRequest : kInsertRequest);
  if (!stmt) return stmt.take_error();
  int at = rowid ? 1 : 2;
  if (!rowid) MV_TRY((*stmt)->bind_text(1, id));
  MV_TRY(bind_all(**stmt, at, {c->method, c->endpoint, c->body, c->body_type, c->headers, c->form_data, c->params,
                               c->extras}));
  if (rowid) MV_TRY((*stmt)->bind_int64(at + 8, *rowid));
  return (*stmt)->run();
}

// Nodes that left the tree go with what is still below them; then the projects that left.
Status Applier::remove() {
  const std::optional<std::string> here{std::string(workspace_)};
  for (std::string_view id : removed_) {
    auto stored = stored_node(id);
    if (!stored) return stored.take_error();
    if (*stored && (*stored)->workspace == here) MV_TRY(run_rowid(kDeleteNode, (*stored)->rowid));
  }
  for (int64_t rowid : gone_projects_) MV_TRY(run_rowid(kDeleteProject, rowid));
  return success();
}

Status Applier::check_shape() {
  auto nodes = count_member(*counts_, "nodes"), requests = count_member(*counts_, "requests");
  auto base_urls = count_member(*counts_, "baseUrls"), tokens = count_member(*counts_, "tokens");
  auto ids = count_member(*counts_, "ids");
  if (!nodes || !requests || !base_urls || !tokens || !ids) return refused();
  int64_t node_rows = 0, request_kinds = 0, request_rows = 0;
  uint32_t sum = 0;
  // Projects by their number among the rows read; each node's project by that number.
  std::unordered_map<std::string, uint32_t> project_of, project_number;
  std::vector<std::pair<std::string, uint32_t>> parents;
  std::string last_project;  // rows come by project: most look up none
  uint32_t number = 0;
  project_of.reserve(static_cast<size_t>(std::clamp<int64_t>(*nodes, 0, 1 << 20)));
  auto stmt = conn_.cached(kWorkspaceNodes);
  if (!stmt) return stmt.take_error();
  MV_TRY((*stmt)->bind_text(1, workspace_));
  for (;;) {
    auto row = (*stmt)->step();
    if (!row) return row.take_error();
    if (!*row) break;
    sqlite3_stmt* s = (*stmt)->get();
    auto id = nullable_text(s, 0);
    auto project = nullable_text(s, 4);
    int parent_type = sqlite3_column_type(s, 3);
    if (!id || !project || (parent_type != SQLITE_NULL && parent_type != SQLITE_TEXT)) return refused();
    ++node_rows;
    request_kinds += sqlite3_column_int(s, 1);
    request_rows += sqlite3_column_int(s, 2);
    sum += id_hash(*id, 1);
    if (project_number.empty() || *project != last_project) {
      number = project_number.emplace(*project, static_cast<uint32_t>(project_number.size())).first->second;
      last_project = std::move(*project);
    }
    if (parent_type == SQLITE_TEXT) parents.emplace_back(*nullable_text(s, 3), number);
    project_of.emplace(std::move(*id), number);
  }
  if (node_rows != *nodes || request_kinds != *requests || request_rows != *requests) return refused();
  for (const auto& [parent, project] : parents) {
    auto it = project_of.find(parent);
    if (it == project_of.end() || it->second != project) return refused();
  }
  for (bool is_token : {false, true}) {
    auto list = conn_.cached(is_token ? kWorkspaceTokens : kWorkspaceBaseUrls);
    if (!list) return list.take_error();
    MV_TRY((*list)->bind_text(1, workspace_));
    int64_t n = 0;
    for (;;) {
      auto r = (*list)->step();
      if (!r) return r.take_error();
      if (!*r) break;
      auto id = nullable_text((*list)->get(), 1);
      if (!id) return refused();
      sum += id_hash(*id, is_token ? 3 : 2);
      ++n;
    }
    if (n != (is_token ? *tokens : *base_urls)) return refused();
  }
  if (static_cast<int64_t>(sum) != *ids) return refused();
  return success();
}

}  // namespace

uint32_t id_hash(std::string_view id, uint32_t kind) {
  uint32_t h = 2166136261u ^ kind;
  auto mix = [&](uint32_t unit) { h = (h ^ unit) * 16777619u; };
  for (size_t i = 0; i < id.size();) {
    auto c = static_cast<unsigned char>(id[i]);
    size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    if (i + len > id.size()) len = id.size() - i;
    uint32_t cp = len == 1 ? c : c & (0x3F >> (len - 1));
    for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(id[i + k]) & 0x3F);
    i += len;
    if (cp >= 0x10000) {
      mix(0xD800 + ((cp - 0x10000) >> 10));
      mix(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      mix(cp);
    }
  }
  return h;
}

NodeDigest digest_node(const json& record, const json* defaults, const std::string* bare_extras) {
  NodeDigest d;
  // Only a request's record is read with the defaults: they are a request's members.
  d.request = node_kind(record) == NodeKind::Request;
  if (!d.request) defaults = nullptr;
  d.name = node_name_column(record, defaults);
  if (d.request) d.columns = request_columns(record, defaults, defaults ? bare_extras : nullptr);
  return d;
}

Status save_changes(Connection& conn, std::string_view workspace_id, const json& changes,
                    const std::vector<NodeDigest>* digests) {
  return Applier(conn, workspace_id, digests).apply(changes);
}

bool NodesDigester::operator()(int depth, json::parse_event_t event, json& parsed) {
  using E = json::parse_event_t;
  used_ = true;
  switch (event) {
    case E::key:
      if (depth == 1 || depth == 2) {
        keys_[depth] = parsed.get<std::string>();
        if (depth == 1) keys_[2].clear();
        if (depth == 1 && keys_[1] == "changes") ++changes_;
      }
      break;
    case E::array_start:
      if (depth == 2 && keys_[1] == "changes" && keys_[2] == "nodes") {
        in_nodes_ = true;
        ++nodes_lists_;
      }
      break;
    case E::array_end:
      if (depth == 2 && in_nodes_) {
        in_nodes_ = false;
      } else if (depth == 3 && in_nodes_) {
        digests_.emplace_back();  // not a record: refused when applied
        return false;
      }
      break;
    case E::value:
      if (depth == 3 && in_nodes_) {
        digests_.emplace_back();
        return false;
      }
      break;
    case E::object_end:
      if (depth == 2 && keys_[1] == "changes" && keys_[2] == "defaults") {
        late_defaults_ = late_defaults_ || nodes_lists_ > 0;
        defaults_ = parsed;
        bare_extras_ = request_bare_extras(&defaults_);
      } else if (depth == 3 && in_nodes_) {
        digest(parsed);
        // Left in the list, each record would cost the parser a walk over all before it.
        return false;
      }
      break;
    case E::object_start:
      break;
  }
  return true;
}

void NodesDigester::digest(json& record) {
  NodeDigest& d = digests_.emplace_back(digest_node(record, defaults_.is_object() ? &defaults_ : nullptr, &bare_extras_));
  if (auto id = record.find("id"); id != record.end()) d.id = std::move(*id);
}

std::optional<json> NodesDigester::read(std::string_view text) {
  bool first = true;
  auto args = parse_json_taking(text, {"changes", "nodes", {"defaults"}}, [&](const json& changes, json& record) {
    if (first) {
      first = false;
      if (const json* defaults = member(changes, "defaults"); defaults && defaults->is_object()) {
        defaults_ = *defaults;
        bare_extras_ = request_bare_extras(&defaults_);
      }
    }
    if (record.is_object()) digest(record);
    else digests_.emplace_back();  // not a record: refused when applied
  });
  used_ = used_ || args.has_value();
  return args;
}

const std::vector<NodeDigest>* NodesDigester::digests() const {
  return used_ && changes_ <= 1 && nodes_lists_ <= 1 && !late_defaults_ ? &digests_ : nullptr;
}

}  // namespace mv::db

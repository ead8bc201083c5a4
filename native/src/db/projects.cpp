#include "db/projects.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <optional>
#include <unordered_map>

#include "util/json_write.h"
#include "util/random.h"
#include "util/text.h"

namespace mv::db {
namespace {

using nlohmann::json;

constexpr size_t kProjectNameMax = 512;
constexpr size_t kProjectBaseUrlMax = 2048;
constexpr size_t kBaseUrlNameMax = 256;
constexpr size_t kBaseUrlValueMax = 2048;
constexpr size_t kTokenNameMax = 256;
constexpr size_t kAuthTypeMax = 48;
constexpr size_t kUsernameMax = 512;
constexpr size_t kNodeNameMax = 512;
constexpr size_t kMethodMax = 16;
constexpr size_t kEndpointMax = 4096;
constexpr size_t kBodyTypeMax = 32;

// A save writes only the rows that differ from what the workspace holds: a row the
// tree keeps is updated in place when a column differs, a new one inserted, and a
// stored one the tree no longer has deleted (its cascades take what hangs below it).
// The rows that result are those a delete of the whole tree followed by one insert per
// row would leave.

// A row whose id another workspace already holds is stored under a fresh id, as if an
// earlier row of this save had taken it: ids are keys across the whole database.
constexpr const char* kInsertProject =
    "INSERT INTO kl_project(id, workspace_id, name, base_url_legacy, extras_json, sort_order)\n"
    "      VALUES (?,?,?,?,?,?)\n"
    "      ON CONFLICT(id) DO NOTHING";
constexpr const char* kInsertBaseUrl =
    "INSERT INTO kl_project_base_url(id, project_id, name, url_value, sort_order)\n"
    "          VALUES (?,?,?,?,?)\n"
    "          ON CONFLICT(id) DO NOTHING";
constexpr const char* kInsertToken =
    "INSERT INTO kl_project_token(\n"
    "            id, project_id, name, auth_type, username, token_value, extras_json, sort_order\n"
    "          ) VALUES (?,?,?,?,?,?,?,?)\n"
    "          ON CONFLICT(id) DO NOTHING";
constexpr const char* kInsertNode =
    "INSERT INTO kl_node(id, project_id, parent_id, kind, name, sort_order)\n"
    "          VALUES (?,?,?,?,?,?)\n"
    "          ON CONFLICT(id) DO NOTHING";
constexpr const char* kInsertRequest =
    "INSERT INTO kl_request(\n"
    "              node_id, method, endpoint, body, body_type,\n"
    "              headers_json, form_data_json, params_json, extras_json\n"
    "            ) VALUES (?,?,?,?,?,?,?,?,?)";

// Stored rows are read, updated and deleted by rowid: an id that is not text (a
// damaged file) would match no bound id, yet its row must go like any other.
constexpr const char* kStoredProjects =
    "SELECT rowid, id, name, base_url_legacy, extras_json, sort_order FROM kl_project WHERE workspace_id = ?";
constexpr const char* kStoredBaseUrls =
    "SELECT u.rowid, u.id, u.project_id, u.name, u.url_value, u.sort_order FROM kl_project_base_url u\n"
    "  JOIN kl_project p ON p.id = u.project_id WHERE p.workspace_id = ?";
constexpr const char* kStoredTokens =
    "SELECT t.rowid, t.id, t.project_id, t.name, t.auth_type, t.username, t.token_value, t.extras_json,\n"
    "       t.sort_order FROM kl_project_token t\n"
    "  JOIN kl_project p ON p.id = t.project_id WHERE p.workspace_id = ?";
// A node with its request row, when it has one.
constexpr const char* kStoredNodes =
    "SELECT n.rowid, n.id, n.project_id, n.parent_id, n.kind, n.name, n.sort_order,\n"
    "       r.rowid, r.method, r.endpoint, r.body, r.body_type,\n"
    "       r.headers_json, r.form_data_json, r.params_json, r.extras_json FROM kl_node n\n"
    "  JOIN kl_project p ON p.id = n.project_id LEFT JOIN kl_request r ON r.node_id = n.id\n"
    "  WHERE p.workspace_id = ?";

constexpr const char* kUpdateProject =
    "UPDATE kl_project SET name = ?, base_url_legacy = ?, extras_json = ?, sort_order = ? WHERE rowid = ?";
constexpr const char* kUpdateBaseUrl =
    "UPDATE kl_project_base_url SET project_id = ?, name = ?, url_value = ?, sort_order = ? WHERE rowid = ?";
constexpr const char* kUpdateToken =
    "UPDATE kl_project_token SET project_id = ?, name = ?, auth_type = ?, username = ?, token_value = ?,\n"
    "       extras_json = ?, sort_order = ? WHERE rowid = ?";
constexpr const char* kUpdateNode =
    "UPDATE kl_node SET project_id = ?, parent_id = ?, kind = ?, name = ?, sort_order = ? WHERE rowid = ?";
constexpr const char* kUpdateRequest =
    "UPDATE kl_request SET method = ?, endpoint = ?, body = ?, body_type = ?, headers_json = ?,\n"
    "       form_data_json = ?, params_json = ?, extras_json = ? WHERE rowid = ?";

constexpr const char* kDeleteProject = "DELETE FROM kl_project WHERE rowid = ?";
constexpr const char* kDeleteBaseUrl = "DELETE FROM kl_project_base_url WHERE rowid = ?";
constexpr const char* kDeleteToken = "DELETE FROM kl_project_token WHERE rowid = ?";
constexpr const char* kDeleteNode = "DELETE FROM kl_node WHERE rowid = ?";
constexpr const char* kDeleteRequest = "DELETE FROM kl_request WHERE rowid = ?";

const json* member(const json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// The member, or when the record lacks it, the value `defaults` gives it: a change set's
// request records leave out the members at their first values.
const json* member(const json& object, std::string_view key, const json* defaults) {
  const json* v = member(object, key);
  return v || !defaults ? v : member(*defaults, key);
}

const std::string* string_member(const json& object, std::string_view key, const json* defaults = nullptr) {
  const json* v = member(object, key, defaults);
  return v && v->is_string() ? &v->get_ref<const std::string&>() : nullptr;
}

// value_text without a copy when the value is a string.
std::string_view text_view(const json* value, std::string& storage) {
  if (!value || value->is_null()) return {};
  if (value->is_string()) return value->get_ref<const std::string&>();
  storage = write_json(*value);
  return storage;
}

// A string member trimmed, with a fallback for absent, non-text or blank, then cut.
std::string_view trimmed_or(const json& object, std::string_view key, std::string_view fallback, size_t max_chars,
                            const json* defaults = nullptr) {
  const std::string* s = string_member(object, key, defaults);
  std::string_view v = s ? text::trim(*s) : std::string_view();
  if (v.empty()) v = fallback;
  return text::cut(v, max_chars);
}

// graphQlVariables as the JSON string a request's extras hold: a text as it stands,
// "{}" for absent or null, anything else as its compact JSON text.
void append_graphql(const json& node, const json* defaults, std::string& out) {
  const json* v = member(node, "graphQlVariables", defaults);
  if (!v || v->is_null()) return write_json_string("{}", out);
  if (v->is_string()) return write_json_string(v->get_ref<const std::string&>(), out);
  write_json_string(write_json(*v), out);
}

// Appends the object's members as compact JSON, with those of `defaults` it lacks, leaving
// out `excluded`; with `graphql`, the key graphQlVariables holds append_graphql's text.
// Written directly: the members of both are already in ascending byte order.
template <size_t N>
void append_extras(const json& object, const std::array<std::string_view, N>& excluded, bool graphql,
                   std::string& out, const json* defaults = nullptr) {
  static constexpr std::string_view kGraphQl = "graphQlVariables";
  out += '{';
  bool first = true;
  auto open_member = [&](std::string_view key) {
    if (!first) out += ',';
    first = false;
    write_json_string(key, out);
    out += ':';
  };
  static const json::object_t kNone;
  const json::object_t& own = object.is_object() ? object.get_ref<const json::object_t&>() : kNone;
  const json::object_t& given = defaults && defaults->is_object() ? defaults->get_ref<const json::object_t&>() : kNone;
  bool graphql_pending = graphql;
  size_t next_excluded = 0;
  // The record's members and the defaults it lacks, merged in key order.
  for (auto a = own.begin(), b = given.begin(); a != own.end() || b != given.end();) {
    bool mine = b == given.end() || (a != own.end() && a->first <= b->first);
    if (mine && b != given.end() && a->first == b->first) ++b;
    const auto& [key, value] = mine ? *a++ : *b++;
    if (graphql_pending && std::string_view(key) >= kGraphQl) {
      open_member(kGraphQl);
      append_graphql(object, defaults, out);
      graphql_pending = false;
      if (key == kGraphQl) continue;
    }
    // Both in ascending order: one pass over the two.
    while (next_excluded < N && excluded[next_excluded] < key) ++next_excluded;
    if (next_excluded < N && excluded[next_excluded] == key) continue;
    open_member(key);
    write_json(value, out);
  }
  if (graphql_pending) {
    open_member(kGraphQl);
    append_graphql(object, defaults, out);
  }
  out += '}';
}

template <size_t N>
std::string extras_text(const json& object, const std::array<std::string_view, N>& excluded) {
  std::string out;
  append_extras(object, excluded, false, out);
  return out;
}

// The keys with columns of their own, in ascending order. A project's also holds the
// load's report of what it recovered, which is never stored.
constexpr std::array<std::string_view, 8> kProjectColumns = {"baseUrl", "baseUrls",        "children", "id",
                                                              "name",    "recoveredOnLoad", "tokens",   "type"};
constexpr std::array<std::string_view, 5> kTokenColumns = {"authType", "id", "name", "username", "value"};
constexpr std::array<std::string_view, 11> kRequestColumns = {"body",     "bodyType", "children", "endpoint",
                                                               "formData", "headers",  "id",       "method",
                                                               "name",     "params",   "type"};
static_assert(std::is_sorted(kProjectColumns.begin(), kProjectColumns.end()) &&
              std::is_sorted(kTokenColumns.begin(), kTokenColumns.end()) &&
              std::is_sorted(kRequestColumns.begin(), kRequestColumns.end()));

// Whether every member of the object has a column of its own: its extras then hold only
// what `defaults` gives.
template <size_t N>
bool only_columns(const json& object, const std::array<std::string_view, N>& columns) {
  if (!object.is_object()) return true;
  const json::object_t& own = object.get_ref<const json::object_t&>();
  return std::all_of(own.begin(), own.end(), [&](const auto& member) {
    return std::binary_search(columns.begin(), columns.end(), std::string_view(member.first));
  });
}

// array_json_text, appended.
void append_array(const json& object, std::string_view key, std::string& out, const json* defaults = nullptr) {
  const json* v = member(object, key, defaults);
  if (v && v->is_array()) write_json(*v, out);
  else out += "[]";
}

std::optional<std::string> fresh_id(std::unordered_set<std::string>& used, std::string_view prefix) {
  for (;;) {
    auto hex = uuid_v4_hex();
    if (!hex) return std::nullopt;
    std::string id = std::string(prefix) + "-" + *hex;
    if (used.insert(id).second) return id;
  }
}


// A column's text: a view into the payload, which outlives the save, or text of its own.
class Text {
 public:
  Text() = default;
  static Text view(std::string_view v) {
    Text t;
    t.view_ = v;
    return t;
  }
  static Text own(std::string s) {
    Text t;
    t.own_ = std::move(s);
    t.owned_ = true;
    return t;
  }
  std::string_view get() const { return owned_ ? std::string_view(own_) : view_; }
  // Keeps the first `max_chars` characters.
  void cut(size_t max_chars) {
    std::string_view kept = text::cut(get(), max_chars);
    if (owned_) own_.resize(kept.size());
    else view_ = kept;
  }

 private:
  std::string own_;
  std::string_view view_;
  bool owned_ = false;
};

// value_text, cut to `max_chars` when given.
Text value_column(const json* value, size_t max_chars = 0) {
  Text t;
  if (value && value->is_string()) t = Text::view(value->get_ref<const std::string&>());
  else if (value && !value->is_null()) t = Text::own(write_json(*value));
  if (max_chars) t.cut(max_chars);
  return t;
}

// Where a planned row stands against the rows the workspace holds.
enum class Stored : uint8_t { No, Same, Differs };

struct Planned {
  std::string id;
  Stored stored = Stored::No;
  int64_t rowid = 0;     // of the stored row, when there is one
  bool renamed = false;  // written under a fresh id: another workspace holds the planned one
};

struct ProjectPlan : Planned {
  std::string name, legacy, extras;
  int64_t order = 0;
};

struct BaseUrlPlan : Planned {
  size_t project = 0;
  Text name, value;
  int64_t order = 0;
};

struct TokenPlan : Planned {
  size_t project = 0;
  Text name, auth_type, username, value;
  std::string extras;
  int64_t order = 0;
};

struct NodePlan : Planned {
  size_t project = 0;
  std::optional<size_t> parent;
  bool request = false;
  size_t details = 0;  // the request's columns, in `requests_`
  Text name;
  int64_t order = 0;
};

// The JSON columns (headers, form data, params, extras) are written when they are
// compared or stored, into a buffer used again: most of a save compares rows that
// have not changed.
struct RequestPlan {
  const json* node = nullptr;
  Stored stored = Stored::No;
  int64_t rowid = 0;
  Text method, endpoint, body, body_type;
};

constexpr int kRequestJsonColumns = 4;

// The request's JSON column `i`, in the order headers_json, form_data_json,
// params_json, extras_json.
void append_json_column(const json& node, int i, std::string& out, const json* defaults = nullptr) {
  switch (i) {
    case 0: return append_array(node, "headers", out, defaults);
    case 1: return append_array(node, "formData", out, defaults);
    case 2: return append_array(node, "params", out, defaults);
    default: return append_extras(node, kRequestColumns, true, out, defaults);
  }
}

// Whether a text is exactly what write_json writes for a value, found without writing
// the whole value: structure, integers and strings without escapes are compared in
// place; anything else (escaped strings, floats, deep nesting) is written and compared.
class WrittenAs {
 public:
  explicit WrittenAs(std::string& scratch) : scratch_(scratch) {}

  bool operator()(const json& value, std::string_view text) {
    text_ = text;
    at_ = 0;
    return value_is(value, 0) && at_ == text_.size();
  }

 private:
  static constexpr int kMaxDepth = 64;

  bool literal(char c) {
    if (at_ == text_.size() || text_[at_] != c) return false;
    ++at_;
    return true;
  }

  bool literal(std::string_view s) {
    if (text_.size() - at_ < s.size() || std::memcmp(text_.data() + at_, s.data(), s.size()) != 0) return false;
    at_ += s.size();
    return true;
  }

  bool written(const json& value) {
    scratch_.clear();
    write_json(value, scratch_);
    return literal(scratch_);
  }

  // True when one of the 8 bytes of `w` is '"', '\\' or a control character, which
  // the writer escapes (a few false hits only send the text down the slow path).
  static bool needs_escape8(uint64_t w) {
    constexpr uint64_t ones = 0x0101010101010101ULL;
    constexpr uint64_t high = 0x8080808080808080ULL;
    uint64_t q = w ^ (0x22 * ones);
    uint64_t b = w ^ (0x5C * ones);
    return (((w - 0x20 * ones) & ~w) | ((q - ones) & ~q) | ((b - ones) & ~b)) & high;
  }

  static bool needs_escape(std::string_view s) {
    size_t i = 0;
    for (; i + 8 <= s.size(); i += 8) {
      uint64_t w;
      std::memcpy(&w, s.data() + i, 8);
      if (needs_escape8(w)) return true;
    }
    for (; i < s.size(); ++i) {
      auto c = static_cast<unsigned char>(s[i]);
      if (c == '"' || c == '\\' || c < 0x20) return true;
    }
    return false;
  }

  bool string_is(std::string_view s) {
    if (needs_escape(s)) {
      scratch_.clear();
      write_json_string(s, scratch_);
      return literal(scratch_);
    }
    if (text_.size() - at_ < s.size() + 2 || text_[at_] != '"' || text_[at_ + 1 + s.size()] != '"') return false;
    if (std::memcmp(text_.data() + at_ + 1, s.data(), s.size()) != 0) return false;
    at_ += s.size() + 2;
    return true;
  }

  template <class T>
  bool integer_is(T value) {
    char buf[24];
    auto end = std::to_chars(buf, buf + sizeof buf, value).ptr;
    return literal(std::string_view(buf, static_cast<size_t>(end - buf)));
  }

  bool value_is(const json& v, int depth) {
    using T = json::value_t;
    switch (v.type()) {
      case T::string: return string_is(v.get_ref<const std::string&>());
      case T::number_integer: return integer_is(v.get<int64_t>());
      case T::number_unsigned: return integer_is(v.get<uint64_t>());
      case T::boolean: return literal(v.get<bool>() ? "true" : "false");
      case T::null: return literal("null");
      case T::array:
      case T::object: break;
      default: return written(v);
    }
    if (depth >= kMaxDepth) return written(v);
    // The containers themselves: nlohmann's iterators cost more than the comparison.
    if (v.is_array()) {
      if (!literal('[')) return false;
      bool first = true;
      for (const json& element : v.get_ref<const json::array_t&>()) {
        if (!first && !literal(',')) return false;
        first = false;
        if (!value_is(element, depth + 1)) return false;
      }
      return literal(']');
    }
    if (!literal('{')) return false;
    bool first = true;
    for (const auto& [key, member] : v.get_ref<const json::object_t&>()) {
      if (!first && !literal(',')) return false;
      first = false;
      if (!string_is(key) || !literal(':') || !value_is(member, depth + 1)) return false;
    }
    return literal('}');
  }

  std::string& scratch_;
  std::string_view text_;
  size_t at_ = 0;
};

// Column comparisons against a stored row: a value of another storage class differs.
// The text of a column known to hold text.
std::string_view column_view(sqlite3_stmt* s, int col) {
  auto* data = reinterpret_cast<const char*>(sqlite3_column_text(s, col));
  return {data ? data : "", static_cast<size_t>(sqlite3_column_bytes(s, col))};
}

bool same_text(sqlite3_stmt* s, int col, std::string_view want) {
  if (sqlite3_column_type(s, col) != SQLITE_TEXT) return false;
  const unsigned char* data = sqlite3_column_text(s, col);
  size_t size = static_cast<size_t>(sqlite3_column_bytes(s, col));
  return size == want.size() && (size == 0 || std::memcmp(data, want.data(), size) == 0);
}

bool same_int(sqlite3_stmt* s, int col, int64_t want) {
  return sqlite3_column_type(s, col) == SQLITE_INTEGER && sqlite3_column_int64(s, col) == want;
}

Stored compared(bool same) { return same ? Stored::Same : Stored::Differs; }

class TreeSync {
 public:
  TreeSync(Connection& conn, std::string_view workspace_id) : conn_(conn), workspace_id_(workspace_id) {}

  // Every row the tree asks for, with the values a full write would give it, in the
  // order a full write inserts them (that order decides which row keeps a shared id).
  Status plan(const json::array_t& projects);
  // Pairs each stored row of the workspace with its planned row by id and compares.
  Status match();
  // Inserts new rows and updates changed ones, parents before children.
  Status write();
  // Deletes the stored rows the tree no longer has; rows kept are no longer below them.
  Status remove();

 private:
  enum class Table : uint8_t { Project, BaseUrl, Token, Node };
  struct Slot {
    Table table;
    size_t index;
  };

  Status allocate(const json& object, std::string_view prefix, std::string& id);
  Status plan_project(const json& item, int64_t index);
  Status plan_nodes(const json& project, size_t project_index);
  void plan_request(const json& node, NodePlan& plan);

  // Runs a query of stored rows bound to the workspace id, calling `on_row` per row.
  template <class F>
  Status stored_rows(const char* sql, F&& on_row);
  // The planned row of `table` whose id the column holds, not yet paired.
  Planned* planned(Table table, sqlite3_stmt* s, int col);
  // The stored request columns from `col` on against the planned ones.
  bool same_request(sqlite3_stmt* s, int col, const RequestPlan& r);

  // Runs an INSERT whose first parameter is the row's id, all parameters bound; a
  // conflict on the id gives the row a fresh one.
  Status insert(Statement& stmt, Planned& row, std::string_view prefix);
  // Runs the bound INSERT, or the bound UPDATE with the row's rowid as parameter `rowid_at`.
  Status put(Statement& stmt, Planned& row, bool update, int rowid_at, std::string_view prefix);
  Status write_request(const NodePlan& node);
  Status delete_rows(const char* sql, const std::vector<int64_t>& rowids);

  Connection& conn_;
  std::string_view workspace_id_;
  std::unordered_set<std::string> used_;
  std::vector<ProjectPlan> projects_;
  std::vector<BaseUrlPlan> base_urls_;
  std::vector<TokenPlan> tokens_;
  std::vector<NodePlan> nodes_;
  std::vector<RequestPlan> requests_;
  std::unordered_map<std::string_view, Slot> slots_;
  std::string scratch_;
  // Stored rows the tree no longer has, by rowid.
  std::vector<int64_t> gone_projects_, gone_base_urls_, gone_tokens_, gone_nodes_, gone_requests_;
};

Status TreeSync::allocate(const json& object, std::string_view prefix, std::string& id) {
  id = allocate_unique_id(used_, object, prefix);
  if (id.empty()) return Error{"random source unavailable: cannot make an id"};
  return success();
}

Status TreeSync::plan(const json::array_t& projects) {
  for (size_t i = 0; i < projects.size(); ++i) {
    if (!projects[i].is_object()) continue;
    MV_TRY(plan_project(projects[i], static_cast<int64_t>(i)));
  }
  return success();
}

Status TreeSync::plan_project(const json& item, int64_t index) {
  size_t project = projects_.size();
  {
    ProjectPlan p;
    MV_TRY(allocate(item, "pj", p.id));
    ProjectColumns columns = project_columns(item);
    p.name = std::move(columns.name);
    p.legacy = std::move(columns.base_url_legacy);
    p.extras = std::move(columns.extras);
    p.order = index;
    projects_.push_back(std::move(p));
  }

  if (const json* list = member(item, "baseUrls"); list && list->is_array()) {
    int64_t i = -1;
    for (const json& entry : *list) {
      ++i;
      if (!entry.is_object()) continue;
      BaseUrlPlan b;
      MV_TRY(allocate(entry, "bu", b.id));
      b.project = project;
      b.name = value_column(member(entry, "name"), kBaseUrlNameMax);
      b.value = value_column(member(entry, "value"), kBaseUrlValueMax);
      b.order = i;
      base_urls_.push_back(std::move(b));
    }
  }

  if (const json* list = member(item, "tokens"); list && list->is_array()) {
    int64_t i = -1;
    for (const json& entry : *list) {
      ++i;
      if (!entry.is_object()) continue;
      TokenPlan t;
      MV_TRY(allocate(entry, "tk", t.id));
      t.project = project;
      const std::string* name = string_member(entry, "name");
      t.name = Text::view(name ? text::cut(*name, kTokenNameMax) : std::string_view());
      t.auth_type = Text::view(trimmed_or(entry, "authType", "bearer", kAuthTypeMax));
      t.username = value_column(member(entry, "username"), kUsernameMax);
      t.value = value_column(member(entry, "value"));
      t.extras = extras_text(entry, kTokenColumns);
      t.order = i;
      tokens_.push_back(std::move(t));
    }
  }

  return plan_nodes(item, project);
}

Status TreeSync::plan_nodes(const json& project, size_t project_index) {
  // An explicit stack, so the depth of a tree never grows the native call stack.
  struct Entry {
    std::optional<size_t> parent;  // index into `nodes_`; none at the top of the project
    const json* value;
    int64_t index;
    size_t depth;
  };
  std::vector<Entry> stack;
  auto push_children = [&](const json& node, std::optional<size_t> parent, size_t depth) {
    auto children = child_node_list(node);
    for (size_t i = children.size(); i-- > 0;) {
      stack.push_back({parent, children[i], static_cast<int64_t>(i), depth});
    }
  };
  push_children(project, std::nullopt, 0);

  while (!stack.empty()) {
    Entry entry = stack.back();
    stack.pop_back();
    if (entry.depth > MAX_NODE_DEPTH || !entry.value->is_object()) continue;
    const json& node = *entry.value;
    NodePlan n;
    n.request = node_kind(node) == NodeKind::Request;
    MV_TRY(allocate(node, n.request ? "rq" : "fd", n.id));
    n.project = project_index;
    n.parent = entry.parent;
    n.name = value_column(member(node, "name"), kNodeNameMax);
    n.order = entry.index;
    if (n.request) plan_request(node, n);
    nodes_.push_back(std::move(n));
    if (!nodes_.back().request) push_children(node, nodes_.size() - 1, entry.depth + 1);
  }
  return success();
}

void TreeSync::plan_request(const json& node, NodePlan& plan) {
  RequestPlan r;
  r.method = Text::view(trimmed_or(node, "method", "GET", kMethodMax));
  r.endpoint = value_column(member(node, "endpoint"), kEndpointMax);
  // Unlike value_text, a null body is stored as the text null.
  if (const json* b = member(node, "body")) r.body = b->is_string() ? Text::view(b->get_ref<const std::string&>())
                                                                    : Text::own(write_json(*b));
  r.body_type = Text::view(trimmed_or(node, "bodyType", "json", kBodyTypeMax));
  r.node = &node;
  plan.details = requests_.size();
  requests_.push_back(std::move(r));
}

template <class F>
Status TreeSync::stored_rows(const char* sql, F&& on_row) {
  auto stmt = conn_.cached(sql);
  if (!stmt) return stmt.take_error();
  MV_TRY((*stmt)->bind_text(1, workspace_id_));
  for (;;) {
    auto row = (*stmt)->step();
    if (!row) return row.take_error();
    if (!*row) return success();
    on_row((*stmt)->get());
  }
}

Planned* TreeSync::planned(Table table, sqlite3_stmt* s, int col) {
  if (sqlite3_column_type(s, col) != SQLITE_TEXT) return nullptr;
  auto* data = reinterpret_cast<const char*>(sqlite3_column_text(s, col));
  auto it = slots_.find(std::string_view(data ? data : "", static_cast<size_t>(sqlite3_column_bytes(s, col))));
  if (it == slots_.end() || it->second.table != table) return nullptr;
  size_t i = it->second.index;
  Planned* row = nullptr;
  switch (table) {
    case Table::Project: row = &projects_[i]; break;
    case Table::BaseUrl: row = &base_urls_[i]; break;
    case Table::Token: row = &tokens_[i]; break;
    case Table::Node: row = &nodes_[i]; break;
  }
  return row->stored == Stored::No ? row : nullptr;
}

Status TreeSync::match() {
  slots_.reserve(projects_.size() + base_urls_.size() + tokens_.size() + nodes_.size());
  auto add = [&](Table table, const auto& rows) {
    for (size_t i = 0; i < rows.size(); ++i) slots_.emplace(rows[i].id, Slot{table, i});
  };
  add(Table::Project, projects_);
  add(Table::BaseUrl, base_urls_);
  add(Table::Token, tokens_);
  add(Table::Node, nodes_);

  MV_TRY(stored_rows(kStoredProjects, [&](sqlite3_stmt* s) {
    auto* p = static_cast<ProjectPlan*>(planned(Table::Project, s, 1));
    if (!p) return gone_projects_.push_back(sqlite3_column_int64(s, 0));
    p->rowid = sqlite3_column_int64(s, 0);
    p->stored = compared(same_text(s, 2, p->name) && same_text(s, 3, p->legacy) && same_text(s, 4, p->extras) &&
                         same_int(s, 5, p->order));
  }));
  MV_TRY(stored_rows(kStoredBaseUrls, [&](sqlite3_stmt* s) {
    auto* b = static_cast<BaseUrlPlan*>(planned(Table::BaseUrl, s, 1));
    if (!b) return gone_base_urls_.push_back(sqlite3_column_int64(s, 0));
    b->rowid = sqlite3_column_int64(s, 0);
    b->stored = compared(same_text(s, 2, projects_[b->project].id) && same_text(s, 3, b->name.get()) &&
                         same_text(s, 4, b->value.get()) && same_int(s, 5, b->order));
  }));
  MV_TRY(stored_rows(kStoredTokens, [&](sqlite3_stmt* s) {
    auto* t = static_cast<TokenPlan*>(planned(Table::Token, s, 1));
    if (!t) return gone_tokens_.push_back(sqlite3_column_int64(s, 0));
    t->rowid = sqlite3_column_int64(s, 0);
    t->stored = compared(same_text(s, 2, projects_[t->project].id) && same_text(s, 3, t->name.get()) &&
                         same_text(s, 4, t->auth_type.get()) && same_text(s, 5, t->username.get()) &&
                         same_text(s, 6, t->value.get()) && same_text(s, 7, t->extras) && same_int(s, 8, t->order));
  }));
  return stored_rows(kStoredNodes, [&](sqlite3_stmt* s) {
    auto* n = static_cast<NodePlan*>(planned(Table::Node, s, 1));
    // A node the tree drops takes its request row with it.
    if (!n) return gone_nodes_.push_back(sqlite3_column_int64(s, 0));
    n->rowid = sqlite3_column_int64(s, 0);
    bool same_parent = n->parent ? same_text(s, 3, nodes_[*n->parent].id) : sqlite3_column_type(s, 3) == SQLITE_NULL;
    n->stored = compared(same_text(s, 2, projects_[n->project].id) && same_parent &&
                         same_text(s, 4, n->request ? "REQUEST" : "FOLDER") && same_text(s, 5, n->name.get()) &&
                         same_int(s, 6, n->order));
    if (sqlite3_column_type(s, 7) == SQLITE_NULL) return;
    int64_t rowid = sqlite3_column_int64(s, 7);
    if (!n->request) return gone_requests_.push_back(rowid);
    RequestPlan& r = requests_[n->details];
    r.rowid = rowid;
    r.stored = compared(same_request(s, 8, r));
  });
}

bool TreeSync::same_request(sqlite3_stmt* s, int col, const RequestPlan& r) {
  if (!same_text(s, col, r.method.get()) || !same_text(s, col + 1, r.endpoint.get()) ||
      !same_text(s, col + 2, r.body.get()) || !same_text(s, col + 3, r.body_type.get())) {
    return false;
  }
  static constexpr std::string_view kArrayKeys[] = {"headers", "formData", "params"};
  for (int i = 0; i < 3; ++i) {
    if (sqlite3_column_type(s, col + 4 + i) != SQLITE_TEXT) return false;
    const json* list = member(*r.node, kArrayKeys[i]);
    std::string_view stored = column_view(s, col + 4 + i);
    if (!(list && list->is_array() ? WrittenAs(scratch_)(*list, stored) : stored == "[]")) return false;
  }
  scratch_.clear();
  append_extras(*r.node, kRequestColumns, true, scratch_);
  return same_text(s, col + 7, scratch_);
}

Status TreeSync::insert(Statement& stmt, Planned& row, std::string_view prefix) {
  for (;;) {
    MV_TRY(stmt.bind_text(1, row.id));
    MV_TRY(stmt.run());
    if (sqlite3_changes(conn_.get()) > 0) return success();
    auto fresh = fresh_id(used_, prefix);
    if (!fresh) return Error{"random source unavailable: cannot make an id"};
    row.id = std::move(*fresh);
    row.renamed = true;
  }
}

Status TreeSync::put(Statement& stmt, Planned& row, bool update, int rowid_at, std::string_view prefix) {
  if (!update) return insert(stmt, row, prefix);
  MV_TRY(stmt.bind_int64(rowid_at, row.rowid));
  return stmt.run();
}

Status TreeSync::write() {
  for (ProjectPlan& p : projects_) {
    if (p.stored == Stored::Same) continue;
    bool update = p.stored == Stored::Differs;
    auto stmt = conn_.cached(update ? kUpdateProject : kInsertProject);
    if (!stmt) return stmt.take_error();
    Statement& s = **stmt;
    int at = update ? 1 : 3;
    if (!update) MV_TRY(s.bind_text(2, workspace_id_));
    MV_TRY(s.bind_text(at, p.name));
    MV_TRY(s.bind_text(at + 1, p.legacy));
    MV_TRY(s.bind_text(at + 2, p.extras));
    MV_TRY(s.bind_int64(at + 3, p.order));
    MV_TRY(put(s, p, update, at + 4, "pj"));
  }

  for (BaseUrlPlan& b : base_urls_) {
    const ProjectPlan& project = projects_[b.project];
    if (b.stored == Stored::Same && !project.renamed) continue;
    bool update = b.stored != Stored::No;
    auto stmt = conn_.cached(update ? kUpdateBaseUrl : kInsertBaseUrl);
    if (!stmt) return stmt.take_error();
    Statement& s = **stmt;
    int at = update ? 1 : 2;
    MV_TRY(s.bind_text(at, project.id));
    MV_TRY(s.bind_text(at + 1, b.name.get()));
    MV_TRY(s.bind_text(at + 2, b.value.get()));
    MV_TRY(s.bind_int64(at + 3, b.order));
    MV_TRY(put(s, b, update, at + 4, "bu"));
  }

  for (TokenPlan& t : tokens_) {
    const ProjectPlan& project = projects_[t.project];
    if (t.stored == Stored::Same && !project.renamed) continue;
    bool update = t.stored != Stored::No;
    auto stmt = conn_.cached(update ? kUpdateToken : kInsertToken);
    if (!stmt) return stmt.take_error();
    Statement& s = **stmt;
    int at = update ? 1 : 2;
    MV_TRY(s.bind_text(at, project.id));
    MV_TRY(s.bind_text(at + 1, t.name.get()));
    MV_TRY(s.bind_text(at + 2, t.auth_type.get()));
    MV_TRY(s.bind_text(at + 3, t.username.get()));
    MV_TRY(s.bind_text(at + 4, t.value.get()));
    MV_TRY(s.bind_text(at + 5, t.extras));
    MV_TRY(s.bind_int64(at + 6, t.order));
    MV_TRY(put(s, t, update, at + 7, "tk"));
  }

  // Nodes are planned parents first, so a parent's final id is known before its children.
  for (NodePlan& n : nodes_) {
    const ProjectPlan& project = projects_[n.project];
    const NodePlan* parent = n.parent ? &nodes_[*n.parent] : nullptr;
    bool moved = project.renamed || (parent && parent->renamed);
    if (n.stored != Stored::Same || moved) {
      bool update = n.stored != Stored::No;
      auto stmt = conn_.cached(update ? kUpdateNode : kInsertNode);
      if (!stmt) return stmt.take_error();
      Statement& s = **stmt;
      int at = update ? 1 : 2;
      MV_TRY(s.bind_text(at, project.id));
      if (parent) {
        MV_TRY(s.bind_text(at + 1, parent->id));
      } else {
        MV_TRY(s.bind_null(at + 1));
      }
      MV_TRY(s.bind_text(at + 2, n.request ? "REQUEST" : "FOLDER"));
      MV_TRY(s.bind_text(at + 3, n.name.get()));
      MV_TRY(s.bind_int64(at + 4, n.order));
      MV_TRY(put(s, n, update, at + 5, n.request ? "rq" : "fd"));
    }
    if (n.request) MV_TRY(write_request(n));
  }
  return success();
}

Status TreeSync::write_request(const NodePlan& node) {
  const RequestPlan& r = requests_[node.details];
  if (r.stored == Stored::Same) return success();
  bool update = r.stored == Stored::Differs;
  auto stmt = conn_.cached(update ? kUpdateRequest : kInsertRequest);
  if (!stmt) return stmt.take_error();
  Statement& s = **stmt;
  int at = update ? 1 : 2;
  if (!update) MV_TRY(s.bind_text(1, node.id));
  MV_TRY(s.bind_text(at, r.method.get()));
  MV_TRY(s.bind_text(at + 1, r.endpoint.get()));
  MV_TRY(s.bind_text(at + 2, r.body.get()));
  MV_TRY(s.bind_text(at + 3, r.body_type.get()));
  std::array<std::string, kRequestJsonColumns> texts;
  for (int i = 0; i < kRequestJsonColumns; ++i) {
    append_json_column(*r.node, i, texts[i]);
    MV_TRY(s.bind_text(at + 4 + i, texts[i]));
  }
  if (update) MV_TRY(s.bind_int64(at + 8, r.rowid));
  return s.run();
}

Status TreeSync::delete_rows(const char* sql, const std::vector<int64_t>& rowids) {
  if (rowids.empty()) return success();
  auto stmt = conn_.cached(sql);
  if (!stmt) return stmt.take_error();
  for (int64_t rowid : rowids) {
    MV_TRY((*stmt)->bind_int64(1, rowid));
    MV_TRY((*stmt)->run());
  }
  return success();
}

Status TreeSync::remove() {
  MV_TRY(delete_rows(kDeleteRequest, gone_requests_));
  MV_TRY(delete_rows(kDeleteNode, gone_nodes_));
  MV_TRY(delete_rows(kDeleteToken, gone_tokens_));
  MV_TRY(delete_rows(kDeleteBaseUrl, gone_base_urls_));
  return delete_rows(kDeleteProject, gone_projects_);
}

}  // namespace

NodeKind node_kind(const json& node) {
  if (const std::string* type = string_member(node, "type")) {
    if (*type == "folder" || *type == "collection" || *type == "project") return NodeKind::Folder;
    if (*type == "request") return NodeKind::Request;
  }
  return member(node, "method") || member(node, "endpoint") ? NodeKind::Request : NodeKind::Folder;
}

std::string allocate_unique_id(std::unordered_set<std::string>& used, const json& object, std::string_view prefix) {
  std::string candidate;
  if (const std::string* given = string_member(object, "id")) candidate = std::string(text::trim(*given));
  if (candidate.empty()) {
    auto hex = uuid_v4_hex();
    if (!hex) return {};
    candidate = std::string(prefix) + "-" + hex->substr(0, 12);
  }
  if (used.insert(candidate).second) return candidate;
  auto fresh = fresh_id(used, prefix);
  return fresh ? std::move(*fresh) : std::string();
}

std::vector<const json*> child_node_list(const json& node) {
  std::vector<const json*> out;
  if (const json* children = member(node, "children"); children && children->is_array()) {
    out.reserve(children->size());
    for (const json& c : *children) out.push_back(&c);
    return out;
  }
  for (const char* key : {"collections", "folders", "requests"}) {
    if (const json* list = member(node, key); list && list->is_array()) {
      for (const json& c : *list) out.push_back(&c);
    }
  }
  return out;
}

std::string value_text(const json* value) {
  std::string storage;
  std::string_view v = text_view(value, storage);
  return storage.empty() ? std::string(v) : storage;
}

std::string array_json_text(const json& object, std::string_view key) {
  std::string out;
  append_array(object, key, out);
  return out;
}

std::string request_extras_json(const json& node) {
  std::string out;
  append_extras(node, kRequestColumns, true, out);
  return out;
}

ProjectColumns project_columns(const json& project) {
  ProjectColumns c;
  std::string storage;
  std::string name = text::strip_nul(text_view(member(project, "name"), storage));
  c.name = std::string(text::cut(name, kProjectNameMax));
  if (const std::string* base_url = string_member(project, "baseUrl")) {
    std::string legacy = text::strip_nul(*base_url);
    c.base_url_legacy = std::string(text::cut(legacy, kProjectBaseUrlMax));
  }
  c.extras = extras_text(project, kProjectColumns);
  return c;
}

BaseUrlColumns base_url_columns(const json& entry) {
  return {std::string(value_column(member(entry, "name"), kBaseUrlNameMax).get()),
          std::string(value_column(member(entry, "value"), kBaseUrlValueMax).get())};
}

TokenColumns token_columns(const json& entry) {
  const std::string* name = string_member(entry, "name");
  return {std::string(name ? text::cut(*name, kTokenNameMax) : std::string_view()),
          std::string(trimmed_or(entry, "authType", "bearer", kAuthTypeMax)),
          std::string(value_column(member(entry, "username"), kUsernameMax).get()),
          std::string(value_column(member(entry, "value")).get()), extras_text(entry, kTokenColumns)};
}

std::string node_name_column(const json& node, const json* defaults) {
  return std::string(value_column(member(node, "name", defaults), kNodeNameMax).get());
}

std::string request_bare_extras(const json* defaults) {
  std::string out;
  append_extras(json::object(), kRequestColumns, true, out, defaults);
  return out;
}

RequestColumns request_columns(const json& node, const json* defaults, const std::string* bare_extras) {
  RequestColumns c;
  c.method = std::string(trimmed_or(node, "method", "GET", kMethodMax, defaults));
  c.endpoint = std::string(value_column(member(node, "endpoint", defaults), kEndpointMax).get());
  // Unlike value_text, a null body is stored as the text null.
  if (const json* b = member(node, "body", defaults)) c.body = b->is_string() ? b->get<std::string>() : write_json(*b);
  c.body_type = std::string(trimmed_or(node, "bodyType", "json", kBodyTypeMax, defaults));
  append_json_column(node, 0, c.headers, defaults);
  append_json_column(node, 1, c.form_data, defaults);
  append_json_column(node, 2, c.params, defaults);
  if (bare_extras && only_columns(node, kRequestColumns)) c.extras = *bare_extras;
  else append_json_column(node, 3, c.extras, defaults);
  return c;
}

Status save_projects(Connection& conn, std::string_view workspace_id, const json::array_t& projects) {
  TreeSync sync(conn, workspace_id);
  MV_TRY(sync.plan(projects));
  MV_TRY(sync.match());
  MV_TRY(sync.write());
  return sync.remove();
}

}  // namespace mv::db

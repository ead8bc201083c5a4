#include "db/projects.h"

#include <algorithm>
#include <array>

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

const json* member(const json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

const std::string* string_member(const json& object, std::string_view key) {
  const json* v = member(object, key);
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
std::string_view trimmed_or(const json& object, std::string_view key, std::string_view fallback, size_t max_chars) {
  const std::string* s = string_member(object, key);
  std::string_view v = s ? text::trim(*s) : std::string_view();
  if (v.empty()) v = fallback;
  return text::cut(v, max_chars);
}

// The object's members as compact JSON, leaving out `excluded`; with `graphql`, the
// key graphQlVariables is set to that text. Written directly: the object's members
// are already in ascending byte order.
template <size_t N>
std::string extras_text(const json& object, const std::array<std::string_view, N>& excluded,
                        const std::string* graphql = nullptr) {
  static constexpr std::string_view kGraphQl = "graphQlVariables";
  std::string out = "{";
  bool first = true;
  auto open_member = [&](std::string_view key) {
    if (!first) out += ',';
    first = false;
    write_json_string(key, out);
    out += ':';
  };
  bool graphql_pending = graphql != nullptr;
  for (auto it = object.begin(); it != object.end(); ++it) {
    const std::string& key = it.key();
    if (graphql_pending && std::string_view(key) >= kGraphQl) {
      open_member(kGraphQl);
      write_json_string(*graphql, out);
      graphql_pending = false;
      if (key == kGraphQl) continue;
    }
    if (std::find(excluded.begin(), excluded.end(), key) != excluded.end()) continue;
    open_member(key);
    write_json(*it, out);
  }
  if (graphql_pending) {
    open_member(kGraphQl);
    write_json_string(*graphql, out);
  }
  out += '}';
  return out;
}

constexpr std::array<std::string_view, 7> kProjectColumns = {"id",      "type",     "name",    "tokens",
                                                              "baseUrl", "baseUrls", "children"};
constexpr std::array<std::string_view, 5> kTokenColumns = {"id", "name", "value", "authType", "username"};
constexpr std::array<std::string_view, 11> kRequestColumns = {"id",       "type",    "name",     "body",
                                                               "method",   "params",  "headers",  "children",
                                                               "endpoint", "bodyType", "formData"};

std::string graphql_text(const json& node) {
  const json* v = member(node, "graphQlVariables");
  if (!v || v->is_null()) return "{}";
  if (v->is_string()) return v->get<std::string>();
  return write_json(*v);
}

std::optional<std::string> fresh_id(std::unordered_set<std::string>& used, std::string_view prefix) {
  for (;;) {
    auto hex = uuid_v4_hex();
    if (!hex) return std::nullopt;
    std::string id = std::string(prefix) + "-" + *hex;
    if (used.insert(id).second) return id;
  }
}

class TreeWriter {
 public:
  TreeWriter(Connection& conn, std::string_view workspace_id) : conn_(conn), workspace_id_(workspace_id) {}

  Status project(const json& item, int64_t index);

 private:
  Status allocate(const json& object, std::string_view prefix, std::string& id);
  // Runs an INSERT whose first parameter is the row's id, all parameters bound; a
  // conflict on the id gives the row a fresh one.
  Status insert(Statement& stmt, std::string& id, std::string_view prefix);
  Status nodes(const json& project, const std::string& project_id);
  Status request(const json& node, const std::string& node_id);

  Connection& conn_;
  std::string_view workspace_id_;
  std::unordered_set<std::string> used_;
};

Status TreeWriter::allocate(const json& object, std::string_view prefix, std::string& id) {
  id = allocate_unique_id(used_, object, prefix);
  if (id.empty()) return Error{"random source unavailable: cannot make an id"};
  return success();
}

Status TreeWriter::insert(Statement& stmt, std::string& id, std::string_view prefix) {
  for (;;) {
    MV_TRY(stmt.bind_text(1, id));
    MV_TRY(stmt.run());
    if (sqlite3_changes(conn_.get()) > 0) return success();
    auto fresh = fresh_id(used_, prefix);
    if (!fresh) return Error{"random source unavailable: cannot make an id"};
    id = std::move(*fresh);
  }
}

Status TreeWriter::project(const json& item, int64_t index) {
  std::string id;
  MV_TRY(allocate(item, "pj", id));
  {
    std::string storage;
    std::string name = text::strip_nul(text_view(member(item, "name"), storage));
    const std::string* base_url = string_member(item, "baseUrl");
    std::string legacy = base_url ? text::strip_nul(*base_url) : std::string();
    std::string extras = extras_text(item, kProjectColumns);
    auto stmt = conn_.cached(kInsertProject);
    if (!stmt) return stmt.take_error();
    Statement& s = **stmt;
    MV_TRY(s.bind_text(2, workspace_id_));
    MV_TRY(s.bind_text(3, text::cut(name, kProjectNameMax)));
    MV_TRY(s.bind_text(4, text::cut(legacy, kProjectBaseUrlMax)));
    MV_TRY(s.bind_text(5, extras));
    MV_TRY(s.bind_int64(6, index));
    MV_TRY(insert(s, id, "pj"));
  }

  if (const json* list = member(item, "baseUrls"); list && list->is_array()) {
    int64_t i = -1;
    for (const json& entry : *list) {
      ++i;
      if (!entry.is_object()) continue;
      std::string entry_id;
      MV_TRY(allocate(entry, "bu", entry_id));
      std::string name_storage, value_storage;
      auto stmt = conn_.cached(kInsertBaseUrl);
      if (!stmt) return stmt.take_error();
      Statement& s = **stmt;
      MV_TRY(s.bind_text(2, id));
      MV_TRY(s.bind_text(3, text::cut(text_view(member(entry, "name"), name_storage), kBaseUrlNameMax)));
      MV_TRY(s.bind_text(4, text::cut(text_view(member(entry, "value"), value_storage), kBaseUrlValueMax)));
      MV_TRY(s.bind_int64(5, i));
      MV_TRY(insert(s, entry_id, "bu"));
    }
  }

  if (const json* list = member(item, "tokens"); list && list->is_array()) {
    int64_t i = -1;
    for (const json& entry : *list) {
      ++i;
      if (!entry.is_object()) continue;
      std::string entry_id;
      MV_TRY(allocate(entry, "tk", entry_id));
      const std::string* name = string_member(entry, "name");
      std::string username_storage, value_storage;
      std::string extras = extras_text(entry, kTokenColumns);
      auto stmt = conn_.cached(kInsertToken);
      if (!stmt) return stmt.take_error();
      Statement& s = **stmt;
      MV_TRY(s.bind_text(2, id));
      MV_TRY(s.bind_text(3, name ? text::cut(*name, kTokenNameMax) : std::string_view()));
      MV_TRY(s.bind_text(4, trimmed_or(entry, "authType", "bearer", kAuthTypeMax)));
      MV_TRY(s.bind_text(5, text::cut(text_view(member(entry, "username"), username_storage), kUsernameMax)));
      MV_TRY(s.bind_text(6, text_view(member(entry, "value"), value_storage)));
      MV_TRY(s.bind_text(7, extras));
      MV_TRY(s.bind_int64(8, i));
      MV_TRY(insert(s, entry_id, "tk"));
    }
  }

  return nodes(item, id);
}

Status TreeWriter::nodes(const json& project, const std::string& project_id) {
  // An explicit stack, so the depth of a tree never grows the native call stack.
  struct Entry {
    int parent;  // index into `folders`, -1 at the top of the project
    const json* value;
    int64_t index;
    size_t depth;
  };
  std::vector<std::string> folders;
  std::vector<Entry> stack;
  auto push_children = [&](const json& node, int parent, size_t depth) {
    auto children = child_node_list(node);
    for (size_t i = children.size(); i-- > 0;) {
      stack.push_back({parent, children[i], static_cast<int64_t>(i), depth});
    }
  };
  push_children(project, -1, 0);

  while (!stack.empty()) {
    Entry entry = stack.back();
    stack.pop_back();
    if (entry.depth > MAX_NODE_DEPTH || !entry.value->is_object()) continue;
    const json& node = *entry.value;
    NodeKind kind = node_kind(node);
    std::string_view prefix = kind == NodeKind::Folder ? "fd" : "rq";
    std::string id;
    MV_TRY(allocate(node, prefix, id));
    {
      std::string name_storage;
      auto stmt = conn_.cached(kInsertNode);
      if (!stmt) return stmt.take_error();
      Statement& s = **stmt;
      MV_TRY(s.bind_text(2, project_id));
      if (entry.parent < 0) {
        MV_TRY(s.bind_null(3));
      } else {
        MV_TRY(s.bind_text(3, folders[static_cast<size_t>(entry.parent)]));
      }
      MV_TRY(s.bind_text(4, kind == NodeKind::Folder ? "FOLDER" : "REQUEST"));
      MV_TRY(s.bind_text(5, text::cut(text_view(member(node, "name"), name_storage), kNodeNameMax)));
      MV_TRY(s.bind_int64(6, entry.index));
      MV_TRY(insert(s, id, prefix));
    }
    if (kind == NodeKind::Request) {
      MV_TRY(request(node, id));
    } else {
      folders.push_back(std::move(id));
      push_children(node, static_cast<int>(folders.size() - 1), entry.depth + 1);
    }
  }
  return success();
}

Status TreeWriter::request(const json& node, const std::string& node_id) {
  std::string endpoint_storage, body_storage;
  std::string_view body;
  if (const json* b = member(node, "body")) {
    if (b->is_string()) {
      body = b->get_ref<const std::string&>();
    } else {
      body_storage = write_json(*b);
      body = body_storage;
    }
  }
  std::string headers = array_json_text(node, "headers");
  std::string form_data = array_json_text(node, "formData");
  std::string params = array_json_text(node, "params");
  std::string graphql = graphql_text(node);
  std::string extras = extras_text(node, kRequestColumns, &graphql);

  auto stmt = conn_.cached(kInsertRequest);
  if (!stmt) return stmt.take_error();
  Statement& s = **stmt;
  MV_TRY(s.bind_text(1, node_id));
  MV_TRY(s.bind_text(2, trimmed_or(node, "method", "GET", kMethodMax)));
  MV_TRY(s.bind_text(3, text::cut(text_view(member(node, "endpoint"), endpoint_storage), kEndpointMax)));
  MV_TRY(s.bind_text(4, body));
  MV_TRY(s.bind_text(5, trimmed_or(node, "bodyType", "json", kBodyTypeMax)));
  MV_TRY(s.bind_text(6, headers));
  MV_TRY(s.bind_text(7, form_data));
  MV_TRY(s.bind_text(8, params));
  MV_TRY(s.bind_text(9, extras));
  return s.run();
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
  const json* v = member(object, key);
  return v && v->is_array() ? write_json(*v) : "[]";
}

std::string request_extras_json(const json& node) {
  std::string graphql = graphql_text(node);
  return extras_text(node, kRequestColumns, &graphql);
}

Status save_projects(Connection& conn, std::string_view workspace_id, const json::array_t& projects) {
  {
    auto remove = conn.prepare("DELETE FROM kl_project WHERE workspace_id = ?");
    if (!remove) return remove.take_error();
    MV_TRY(remove->bind_text(1, workspace_id));
    MV_TRY(remove->run());
  }
  TreeWriter writer(conn, workspace_id);
  for (size_t i = 0; i < projects.size(); ++i) {
    if (!projects[i].is_object()) continue;
    MV_TRY(writer.project(projects[i], static_cast<int64_t>(i)));
  }
  return success();
}

}  // namespace mv::db

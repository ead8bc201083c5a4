#include "db/export.h"

#include <algorithm>
#include <array>
#include <variant>

#include "util/json_canonical.h"
#include "util/json_read.h"
#include "util/json_write.h"
#include "util/text.h"

namespace mv::db {
namespace {

using nlohmann::json;

constexpr size_t kAuthTypeMax = 48;

constexpr const char* kSelectProjects =
    "SELECT id, name, base_url_legacy, extras_json FROM kl_project\n"
    "       WHERE workspace_id = ?\n"
    "       ORDER BY sort_order ASC, id ASC";
constexpr const char* kSelectBaseUrls =
    "SELECT u.project_id, u.id, u.name, u.url_value FROM kl_project_base_url u\n"
    "       JOIN kl_project p ON p.id = u.project_id\n"
    "       WHERE p.workspace_id = ?\n"
    "       ORDER BY u.sort_order ASC, u.id ASC";
constexpr const char* kSelectTokens =
    "SELECT t.project_id, t.id, t.name, t.auth_type, t.username, t.token_value, t.extras_json\n"
    "       FROM kl_project_token t\n"
    "       JOIN kl_project p ON p.id = t.project_id\n"
    "       WHERE p.workspace_id = ?\n"
    "       ORDER BY t.sort_order ASC, t.id ASC";
constexpr const char* kSelectNodes =
    "SELECT n.id, n.project_id, n.parent_id, n.kind, n.name\n"
    "       FROM kl_node n\n"
    "       JOIN kl_project p ON p.id = n.project_id\n"
    "       WHERE p.workspace_id = ?\n"
    "       ORDER BY n.project_id ASC, n.sort_order ASC, n.id ASC";
constexpr const char* kSelectRequests =
    "SELECT r.node_id, r.method, r.endpoint, r.body, r.body_type,\n"
    "       r.headers_json, r.form_data_json, r.params_json, r.extras_json\n"
    "       FROM kl_request r\n"
    "       JOIN kl_node n ON n.id = r.node_id\n"
    "       JOIN kl_project p ON p.id = n.project_id\n"
    "       WHERE p.workspace_id = ?";

// Steps a cached statement bound to the workspace id, calling `on_row` per row.
template <class F>
Status for_each_row(Connection& conn, const char* sql, std::string_view workspace_id, F&& on_row) {
  auto stmt = conn.cached(sql);
  if (!stmt) return stmt.take_error();
  MV_TRY((*stmt)->bind_text(1, workspace_id));
  for (;;) {
    auto row = (*stmt)->step();
    if (!row) return row.take_error();
    if (!*row) return success();
    MV_TRY(on_row(**stmt));
  }
}

std::optional<json> parse_stored(const std::optional<std::string_view>& text) {
  if (!text || text::is_blank(*text)) return std::nullopt;
  return parse_json(*text);
}

std::string json_string(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  write_json_string(text, out);
  return out;
}

// `over` merged onto `base`, both in ascending key order; `over` wins a shared key.
Members merge(Members base, Members over) {
  if (over.empty()) return base;
  Members out;
  out.reserve(base.size() + over.size());
  auto b = base.begin(), o = over.begin();
  while (b != base.end() || o != over.end()) {
    if (o == over.end() || (b != base.end() && b->first < o->first)) {
      out.push_back(std::move(*b++));
    } else {
      if (b != base.end() && b->first == o->first) ++b;
      out.push_back(std::move(*o++));
    }
  }
  return out;
}

// The answer is assembled from pieces: a piece is text with, in places, lists of other
// finished pieces (the elements of an array). Each piece sits in at most one list, so
// the whole answer is written once, at the end, without a tree of documents.
class Assembly {
 public:
  // Text, a view into text that outlives the assembly, or the elements of an array.
  using Segment = std::variant<std::string, std::string_view, std::vector<size_t>>;

  // One member of an object being built: its JSON text, or for a list, the text of
  // the elements before `items` (no brackets) and then the pieces `items`.
  struct Field {
    std::string key;
    std::string raw;
    bool list = false;
    std::vector<size_t> items;
  };

  size_t add_text(std::string text) {
    Piece p;
    p.size = text.size();
    p.segments.emplace_back(std::move(text));
    pieces_.push_back(std::move(p));
    return pieces_.size() - 1;
  }

  // A piece of text segments only.
  size_t add_texts(std::vector<Segment> segments) {
    Piece p;
    for (const Segment& segment : segments) {
      if (const auto* text = std::get_if<std::string>(&segment)) p.size += text->size();
      if (const auto* view = std::get_if<std::string_view>(&segment)) p.size += view->size();
    }
    p.segments = std::move(segments);
    pieces_.push_back(std::move(p));
    return pieces_.size() - 1;
  }

  size_t add_object(std::vector<Field> fields) {
    Piece p;
    size_t estimate = 2;
    for (const Field& f : fields) estimate += f.key.size() + 6 + (f.raw.size() < 4096 ? f.raw.size() : 0);
    std::string current;
    current.reserve(estimate);
    current += '{';
    bool first = true;
    for (Field& f : fields) {
      if (!first) current += ',';
      first = false;
      write_json_string(f.key, current);
      current += ':';
      if (!f.list) {
        append(p, current, std::move(f.raw));
        continue;
      }
      current += '[';
      bool inner = !f.raw.empty();
      append(p, current, std::move(f.raw));
      if (!f.items.empty()) {
        if (inner) current += ',';
        flush(p, current);
        for (size_t i : f.items) p.size += pieces_[i].size;
        p.size += f.items.size() - 1;
        p.segments.emplace_back(std::move(f.items));
      }
      current += ']';
    }
    current += '}';
    flush(p, current);
    pieces_.push_back(std::move(p));
    return pieces_.size() - 1;
  }

  size_t add_array(std::vector<size_t> items) {
    Piece p;
    p.segments.emplace_back(std::string("["));
    p.size = 2;
    if (!items.empty()) {
      for (size_t i : items) p.size += pieces_[i].size;
      p.size += items.size() - 1;
      p.segments.emplace_back(std::move(items));
    }
    p.segments.emplace_back(std::string("]"));
    pieces_.push_back(std::move(p));
    return pieces_.size() - 1;
  }

  std::string write(size_t root) const {
    std::string out;
    out.reserve(pieces_[root].size);
    struct Frame {
      size_t piece, segment, item;
    };
    std::vector<Frame> stack{{root, 0, 0}};
    while (!stack.empty()) {
      Frame& f = stack.back();
      const Piece& p = pieces_[f.piece];
      if (f.segment == p.segments.size()) {
        stack.pop_back();
        continue;
      }
      const Segment& s = p.segments[f.segment];
      if (const auto* text = std::get_if<std::string>(&s)) {
        out += *text;
        ++f.segment;
        continue;
      }
      if (const auto* view = std::get_if<std::string_view>(&s)) {
        out += *view;
        ++f.segment;
        continue;
      }
      const auto& items = std::get<std::vector<size_t>>(s);
      if (f.item == items.size()) {
        ++f.segment;
        f.item = 0;
        continue;
      }
      if (f.item > 0) out += ',';
      size_t child = items[f.item++];
      stack.push_back({child, 0, 0});  // `f` is not used after this
    }
    return out;
  }

 private:
  struct Piece {
    std::vector<Segment> segments;
    size_t size = 0;
  };

  // Small texts are gathered; a large one (a body) keeps its own buffer.
  static void append(Piece& p, std::string& current, std::string raw) {
    if (raw.size() < 4096) {
      current += raw;
      return;
    }
    flush(p, current);
    p.size += raw.size();
    p.segments.emplace_back(std::move(raw));
  }

  static void flush(Piece& p, std::string& current) {
    if (current.empty()) return;
    p.size += current.size();
    p.segments.emplace_back(std::move(current));
    current.clear();
  }

  std::vector<Piece> pieces_;
};

// Turns merged members into object fields; the members named in `lists` become lists
// that take `items` when their value is an array, and drop them otherwise.
std::vector<Assembly::Field> to_fields(Members members,
                                       std::initializer_list<std::pair<std::string_view, std::vector<size_t>*>> lists) {
  std::vector<Assembly::Field> fields;
  fields.reserve(members.size());
  for (auto& [key, raw] : members) {
    Assembly::Field f{key, std::move(raw)};
    for (const auto& [name, items] : lists) {
      if (key != name || f.raw.empty() || f.raw.front() != '[') continue;
      f.raw = f.raw.substr(1, f.raw.size() - 2);
      f.list = true;
      f.items = std::move(*items);
    }
    fields.push_back(std::move(f));
  }
  return fields;
}

struct Project {
  Members members;
  std::vector<size_t> base_urls, tokens, children;
  std::string recovered;  // the report's entries, comma-separated
};

// The report of what the load had to place or keep in a way of its own, under this key
// of the project object. The page says so once and leaves it out of what it saves.
constexpr std::string_view kRecoveredKey = "recoveredOnLoad";

void note_recovered(Project& p, std::string_view id, std::string_view name, std::string_view what) {
  if (!p.recovered.empty()) p.recovered += ',';
  p.recovered += "{\"id\":";
  write_json_string(id, p.recovered);
  p.recovered += ",\"name\":";
  write_json_string(name, p.recovered);
  p.recovered += ",\"what\":";
  write_json_string(what, p.recovered);
  p.recovered += '}';
}

// The members a request row gives its node (the columns, then the extras merged over
// them), written once as one text of ",\"key\":value" members in key order, with the
// places where the node's own `id`, `name` and `type` fall among them.
struct RequestText {
  static constexpr std::array<std::string_view, 3> kNodeKeys = {"id", "name", "type"};
  std::string text;
  std::array<size_t, 3> at{};
  std::array<bool, 3> held{};  // the row has that key itself, which beats the node's
  std::vector<std::string_view> unreadable;  // the lists answered as a kept text
};

// The extras' members in key order, values as JSON text: views into `text` when it is
// already in the writer's form, else written into `storage`.
std::vector<std::pair<std::string, std::string_view>> extras_members(const std::optional<std::string_view>& text,
                                                                     std::string& storage) {
  std::vector<std::pair<std::string, std::string_view>> views;
  if (text && !text->empty() && text->front() == '{' && is_canonical_json(*text, &views)) return views;
  views.clear();
  json object = parse_json_object_or_empty(text);
  std::vector<size_t> ends;
  for (auto it = object.begin(); it != object.end(); ++it) {
    write_json(*it, storage);
    ends.push_back(storage.size());
  }
  size_t start = 0, i = 0;
  for (auto it = object.begin(); it != object.end(); ++it, ++i) {
    views.emplace_back(it.key(), std::string_view(storage).substr(start, ends[i] - start));
    start = ends[i];
  }
  return views;
}

// Appends a list column. A text that holds something but no list (damaged outside the
// program) would read as [] and be overwritten by the next save: it is answered as one
// disabled row holding the text instead, which the user sees and a save keeps. False
// then.
bool append_array_text(const std::optional<std::string_view>& text, std::string& out) {
  if (text && !text->empty() && text->front() == '[' && is_canonical_json(*text)) {
    out += *text;
    return true;
  }
  std::optional<json> parsed = parse_stored(text);
  bool empty = !text || text::is_blank(*text) ||
               (parsed && (parsed->is_null() || (parsed->is_object() && parsed->empty())));
  if (empty || (parsed && parsed->is_array())) {
    write_json(parsed && parsed->is_array() ? *parsed : json::array(), out);
    return true;
  }
  out += R"([{"enabled":false,"id":"unreadable","key":"unreadable","value":)";
  write_json_string(text::to_valid_utf8(*text), out);
  out += "}]";
  return false;
}

// True when the text holds `"secret": true` (blanks allowed around the colon): a damaged
// text that held a secret variable stays masked where it is shown.
bool mentions_secret(std::string_view text) {
  static constexpr std::string_view kKey = "\"secret\"";
  for (size_t at = text.find(kKey); at != std::string_view::npos; at = text.find(kKey, at + 1)) {
    std::string_view rest = text::trim(text.substr(at + kKey.size()));
    if (rest.starts_with(':') && text::trim(rest.substr(1)).starts_with("true")) return true;
  }
  return false;
}

// The project's extras. A text that holds something but no object (damaged outside the
// program) would merge nothing and be overwritten by the next save: it is answered as one
// project variable named "unreadable" holding the text instead, which the user sees and a
// save keeps.
struct ProjectExtras {
  Members members;
  bool unreadable = false;
};

ProjectExtras project_extras(const std::optional<std::string_view>& text) {
  if (!text || text::is_blank(*text) || (text->front() == '{' && is_canonical_json(*text))) {
    return {object_members_or_empty(text)};
  }
  std::optional<json> parsed = parse_stored(text);
  if (parsed && (parsed->is_object() || parsed->is_null() || (parsed->is_array() && parsed->empty()))) {
    return {object_members_or_empty(text)};
  }
  std::string variable = R"([{"id":"unreadable","name":"unreadable","scope":"project","secret":)";
  variable += mentions_secret(*text) ? "true" : "false";
  variable += ",\"value\":";
  write_json_string(text::to_valid_utf8(*text), variable);
  variable += "}]";
  return {{{"variables", std::move(variable)}}, true};
}

// The request fields of an R row, columns from 1 on.
Result<RequestText> render_request(const Statement& s) {
  // The column keys in ascending order, with their columns.
  static constexpr std::pair<std::string_view, int> kColumns[] = {
      {"body", 3},     {"bodyType", 4}, {"endpoint", 2}, {"formData", 6},
      {"headers", 5},  {"method", 1},   {"params", 7}};
  std::array<std::optional<std::string_view>, 8> values;
  for (int col = 1; col <= 4; ++col) {
    auto value = s.text_view(col);
    if (!value) return value.take_error();
    values[static_cast<size_t>(col)] = *value;
  }
  for (int col = 5; col <= 7; ++col) {
    auto value = s.nullable_text_view(col);
    if (!value) return value.take_error();
    values[static_cast<size_t>(col)] = *value;
  }
  auto extras_text = s.nullable_text_view(8);
  if (!extras_text) return extras_text.take_error();
  std::string storage;
  auto extras = extras_members(*extras_text, storage);

  RequestText r;
  size_t estimate = 64 + extras_text->value_or("").size();
  for (int col = 1; col <= 7; ++col) estimate += values[static_cast<size_t>(col)].value_or("").size() + 16;
  r.text.reserve(estimate);
  size_t next_node_key = 0;
  auto open_member = [&](std::string_view key) {
    for (; next_node_key < 3 && key >= RequestText::kNodeKeys[next_node_key]; ++next_node_key) {
      r.at[next_node_key] = r.text.size();
      r.held[next_node_key] = key == RequestText::kNodeKeys[next_node_key];
    }
    r.text += ',';
    write_json_string(key, r.text);
    r.text += ':';
  };
  // Both lists are in key order; on a shared key the extras win.
  size_t c = 0, e = 0;
  while (c < std::size(kColumns) || e < extras.size()) {
    if (e == extras.size() || (c < std::size(kColumns) && kColumns[c].first < extras[e].first)) {
      auto [key, col] = kColumns[c++];
      open_member(key);
      const auto& value = values[static_cast<size_t>(col)];
      if (col <= 4) {
        write_json_string(*value, r.text);
      } else if (!append_array_text(value, r.text)) {
        r.unreadable.push_back(key);
      }
      continue;
    }
    if (c < std::size(kColumns) && kColumns[c].first == extras[e].first) ++c;
    open_member(extras[e].first);
    r.text += extras[e].second;
    ++e;
  }
  for (; next_node_key < 3; ++next_node_key) r.at[next_node_key] = r.text.size();
  return r;
}

// The request node's object: `id`, `name` and `type` among the row's fields, which
// are not copied.
std::vector<Assembly::Segment> request_object(const NodeRow& row, const RequestText* fields) {
  std::string id = ",\"id\":";
  write_json_string(row.id, id);
  std::string name = ",\"name\":";
  write_json_string(row.name, name);
  static constexpr std::string_view kType = ",\"type\":\"request\"";
  std::vector<Assembly::Segment> out;
  if (!fields) {
    id.front() = '{';
    out.emplace_back(std::move(id));
    out.emplace_back(std::move(name));
    out.emplace_back(kType);
    out.emplace_back(std::string_view("}"));
    return out;
  }
  std::string_view text = fields->text;
  std::string node_members[] = {std::move(id), std::move(name), std::string(kType)};
  out.reserve(8);
  out.emplace_back(std::string_view("{"));
  // The first member is always one of the row's: "body" sorts before the node's keys.
  size_t from = 1;
  for (size_t k = 0; k < 3; ++k) {
    if (fields->at[k] > from) out.emplace_back(text.substr(from, fields->at[k] - from));
    from = fields->at[k];
    if (!fields->held[k]) out.emplace_back(std::move(node_members[k]));
  }
  if (from < text.size()) out.emplace_back(text.substr(from));
  out.emplace_back(std::string_view("}"));
  return out;
}

}  // namespace

json parse_json_array_or_empty(const std::optional<std::string_view>& text) {
  auto parsed = parse_stored(text);
  return parsed && parsed->is_array() ? std::move(*parsed) : json::array();
}

json parse_json_object_or_empty(const std::optional<std::string_view>& text) {
  auto parsed = parse_stored(text);
  return parsed && parsed->is_object() ? std::move(*parsed) : json::object();
}

std::string array_text_or_empty(const std::optional<std::string_view>& text) {
  if (text && !text->empty() && text->front() == '[' && is_canonical_json(*text)) return std::string(*text);
  return write_json(parse_json_array_or_empty(text));
}

Members object_members_or_empty(const std::optional<std::string_view>& text) {
  Members out;
  std::vector<std::pair<std::string, std::string_view>> views;
  if (text && !text->empty() && text->front() == '{' && is_canonical_json(*text, &views)) {
    out.reserve(views.size());
    for (auto& [key, value] : views) out.emplace_back(std::move(key), std::string(value));
    return out;
  }
  json object = parse_json_object_or_empty(text);
  for (auto it = object.begin(); it != object.end(); ++it) out.emplace_back(it.key(), write_json(*it));
  return out;
}

uint64_t node_depth(std::string_view id, const ParentLinks& parents, DepthMemo& memo) {
  if (auto hit = memo.find(id); hit != memo.end()) return hit->second;
  std::vector<std::string_view> chain;
  std::string_view current = id;
  uint64_t base = 0;
  for (;;) {
    if (auto hit = memo.find(current); hit != memo.end()) {
      base = hit->second + 1;
      break;
    }
    chain.push_back(current);
    auto parent = parents.find(current);
    if (parent == parents.end() || chain.size() > DEPTH_WALK_LIMIT) {
      base = 0;
      break;
    }
    current = parent->second;
  }
  uint64_t depth = base;
  for (size_t i = chain.size(); i-- > 0; ++depth) memo[chain[i]] = depth;
  return memo[id];
}

Result<std::vector<NodeRow>> query_workspace_nodes(Connection& conn, std::string_view workspace_id) {
  std::vector<NodeRow> rows;
  MV_TRY(for_each_row(conn, kSelectNodes, workspace_id, [&](const Statement& s) -> Status {
    auto id = s.text(0);
    if (!id) return id.take_error();
    auto project_id = s.text(1);
    if (!project_id) return project_id.take_error();
    auto parent_id = s.nullable_text(2);
    if (!parent_id) return parent_id.take_error();
    auto kind = s.text(3);
    if (!kind) return kind.take_error();
    auto name = s.text(4);
    if (!name) return name.take_error();
    rows.push_back({std::move(*id), std::move(*project_id), std::move(*parent_id), std::move(*kind), std::move(*name)});
    return success();
  }));
  return rows;
}

Result<std::string> load_projects_tree(Connection& conn, std::string_view workspace_id) {
  Assembly out;
  std::vector<Project> projects;
  std::unordered_map<std::string, size_t> positions;

  // 1. Projects: the columns, then the extras merged over them.
  MV_TRY(for_each_row(conn, kSelectProjects, workspace_id, [&](const Statement& s) -> Status {
    auto id = s.text(0);
    if (!id) return id.take_error();
    auto name = s.text_view(1);
    if (!name) return name.take_error();
    auto base_url = s.nullable_text_view(2);
    if (!base_url) return base_url.take_error();
    auto extras = s.nullable_text_view(3);
    if (!extras) return extras.take_error();
    ProjectExtras kept = project_extras(*extras);
    Members columns = {{"baseUrl", json_string(base_url->value_or(""))},
                       {"baseUrls", "[]"},
                       {"children", "[]"},
                       {"id", json_string(*id)},
                       {"name", json_string(*name)},
                       {"tokens", "[]"},
                       {"type", "\"project\""}};
    Project project{merge(std::move(columns), std::move(kept.members)), {}, {}, {}, {}};
    if (kept.unreadable) note_recovered(project, *id, *name, "extras");
    positions.emplace(std::move(*id), projects.size());
    projects.push_back(std::move(project));
    return success();
  }));
  if (projects.empty()) return std::string("[]");

  auto project_of = [&](std::string_view id) -> Project* {
    auto it = positions.find(std::string(id));
    return it == positions.end() ? nullptr : &projects[it->second];
  };

  // 2. Base URLs.
  MV_TRY(for_each_row(conn, kSelectBaseUrls, workspace_id, [&](const Statement& s) -> Status {
    auto project_id = s.text_view(0);
    if (!project_id) return project_id.take_error();
    std::string text = "{\"id\":";
    static constexpr const char* kKeys[] = {",\"name\":", ",\"value\":"};
    for (int col = 1; col <= 3; ++col) {
      auto value = s.text_view(col);
      if (!value) return value.take_error();
      if (col > 1) text += kKeys[col - 2];
      write_json_string(*value, text);
    }
    text += '}';
    if (Project* p = project_of(*project_id)) p->base_urls.push_back(out.add_text(std::move(text)));
    return success();
  }));

  // 3. Tokens.
  MV_TRY(for_each_row(conn, kSelectTokens, workspace_id, [&](const Statement& s) -> Status {
    auto project_id = s.text_view(0);
    if (!project_id) return project_id.take_error();
    auto id = s.text_view(1);
    if (!id) return id.take_error();
    auto name = s.text_view(2);
    if (!name) return name.take_error();
    auto auth_type = s.text_view(3);
    if (!auth_type) return auth_type.take_error();
    auto username = s.nullable_text_view(4);
    if (!username) return username.take_error();
    auto value = s.nullable_text_view(5);
    if (!value) return value.take_error();
    auto extras = s.nullable_text_view(6);
    if (!extras) return extras.take_error();
    Project* p = project_of(*project_id);
    if (!p) return success();
    Members columns = {{"authType", json_string(text::cut(*auth_type, kAuthTypeMax))},
                       {"id", json_string(*id)},
                       {"name", json_string(*name)},
                       {"username", json_string(username->value_or(""))},
                       {"value", json_string(value->value_or(""))}};
    auto fields = to_fields(merge(std::move(columns), object_members_or_empty(*extras)), {});
    p->tokens.push_back(out.add_object(std::move(fields)));
    return success();
  }));

  // 4. Nodes.
  auto nodes = query_workspace_nodes(conn, workspace_id);
  if (!nodes) return nodes.take_error();

  // Request fields by node; request objects point into them until the answer is written.
  std::vector<std::optional<RequestText>> requests;
  if (!nodes->empty()) {
    // 5. Request fields by node id, rendered once. Rows of nodes not among the node
    // rows are read (and checked) like the others, then dropped.
    std::unordered_map<std::string_view, size_t> node_positions;
    node_positions.reserve(nodes->size());
    for (size_t i = 0; i < nodes->size(); ++i) node_positions.emplace((*nodes)[i].id, i);
    requests.resize(nodes->size());
    std::vector<bool> taken(nodes->size());
    MV_TRY(for_each_row(conn, kSelectRequests, workspace_id, [&](const Statement& s) -> Status {
      auto node_id = s.text_view(0);
      if (!node_id) return node_id.take_error();
      auto fields = render_request(s);
      if (!fields) return fields.take_error();
      if (auto it = node_positions.find(*node_id); it != node_positions.end()) {
        requests[it->second] = std::move(*fields);
      }
      return success();
    }));

    // 6. Depths. A child is one deeper than its parent, so building deepest first
    // finishes every subtree before the folder that holds it.
    ParentLinks parents;
    parents.reserve(nodes->size());
    for (const NodeRow& row : *nodes) {
      if (row.parent_id) parents.emplace(row.id, *row.parent_id);
    }
    DepthMemo memo;
    memo.reserve(nodes->size());
    struct Key {
      uint64_t depth;
      size_t position;
    };
    std::vector<Key> keys;
    keys.reserve(nodes->size());
    for (size_t i = 0; i < nodes->size(); ++i) keys.push_back({node_depth((*nodes)[i].id, parents, memo), i});

    // 7. Order: deepest first, statement order within a depth.
    std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) { return a.depth > b.depth; });

    // 8. Assembly. Nodes in a cycle, below a request or below a missing parent only
    // ever wait in `pending`; they are placed at the end.
    std::unordered_map<std::string_view, std::vector<size_t>> pending;
    std::unordered_map<size_t, size_t> waiting_row;  // piece in `pending` -> its node row
    for (const Key& key : keys) {
      const NodeRow& row = (*nodes)[key.position];
      size_t piece;
      if (row.kind == "REQUEST") {
        // The first node built with the id takes the fields; they stay in place until
        // the answer is written.
        const RequestText* fields = nullptr;
        if (auto it = node_positions.find(row.id);
            it != node_positions.end() && requests[it->second] && !taken[it->second]) {
          fields = &*requests[it->second];
          taken[it->second] = true;
        }
        piece = out.add_texts(request_object(row, fields));
        if (Project* p = fields ? project_of(row.project_id) : nullptr) {
          for (std::string_view list : fields->unreadable) note_recovered(*p, row.id, row.name, list);
        }
      } else {
        std::vector<size_t> children;
        if (auto waiting = pending.find(row.id); waiting != pending.end()) {
          children = std::move(waiting->second);
          pending.erase(waiting);
        }
        std::vector<Assembly::Field> fields;
        fields.push_back({"children", "", true, std::move(children)});
        fields.push_back({"id", json_string(row.id)});
        fields.push_back({"name", json_string(row.name)});
        fields.push_back({"type", "\"folder\""});
        piece = out.add_object(std::move(fields));
      }
      if (!row.parent_id) {
        if (Project* p = project_of(row.project_id)) p->children.push_back(piece);
      } else {
        pending[*row.parent_id].push_back(piece);
        waiting_row.emplace(piece, key.position);
      }
    }

    // 9. What no folder took (below a missing parent or a request, or in a cycle of
    // parent links) goes to the top of its project, whole, in statement order: hidden,
    // it would be deleted by the next save.
    std::vector<std::pair<size_t, size_t>> unplaced;  // node row, piece
    for (auto& [parent, pieces] : pending) {
      for (size_t piece : pieces) unplaced.emplace_back(waiting_row.at(piece), piece);
    }
    std::sort(unplaced.begin(), unplaced.end());
    for (auto [position, piece] : unplaced) {
      const NodeRow& row = (*nodes)[position];
      if (Project* p = project_of(row.project_id)) {
        p->children.push_back(piece);
        note_recovered(*p, row.id, row.name, "moved");
      }
    }
  }

  std::vector<size_t> roots;
  roots.reserve(projects.size());
  for (Project& p : projects) {
    if (!p.recovered.empty()) {
      p.members = merge(std::move(p.members), {{std::string(kRecoveredKey), "[" + p.recovered + "]"}});
    }
    roots.push_back(out.add_object(to_fields(
        std::move(p.members), {{"baseUrls", &p.base_urls}, {"tokens", &p.tokens}, {"children", &p.children}})));
  }
  return out.write(out.add_array(std::move(roots)));
}

}  // namespace mv::db

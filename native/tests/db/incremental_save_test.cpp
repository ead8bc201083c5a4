// A save writes only what changed; what it leaves must be what a full rewrite leaves.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <regex>
#include <set>
#include <tuple>

#include "db/changes.h"
#include "db/local_data.h"
#include "db/projects.h"
#include "db/test_db.h"
#include "db/workspaces.h"
#include "util/json_read.h"

namespace mv::test {
namespace {

using nlohmann::json;
using namespace std::string_literals;

db::Status save(TestDb& t, const json& tree, const char* workspace = "ws-default") {
  return db::save_workspace_data(t.conn, std::string(workspace), tree.get_ref<const json::array_t&>());
}

std::string load(TestDb& t) {
  auto text = db::load_workspace_data(t.conn, std::string("ws-default"));
  if (!text) throw std::runtime_error(text.error());
  return *text;
}

// The tree of another workspace: a save that reuses one of its ids must store a fresh one.
const json kOtherTree = json::parse(R"([{"id":"shared-p","baseUrls":[{"id":"shared-u"}],"tokens":[{"id":"shared-t"}],
  "children":[{"id":"shared-f","type":"folder","children":[{"id":"shared-r","method":"GET"}]}]}])");

// Ids a save makes up (none given, or one taken earlier) are random: each is replaced by
// its place of first appearance in the load, the same in both databases.
class IdMask {
 public:
  explicit IdMask(const std::string& loaded) {
    static const std::regex made("(pj|bu|tk|fd|rq)-([0-9a-f]{32}|[0-9a-f]{12})");
    for (auto it = std::sregex_iterator(loaded.begin(), loaded.end(), made); it != std::sregex_iterator(); ++it) {
      names_.emplace(it->str(), "<id" + std::to_string(names_.size()) + ">");
    }
  }
  std::string operator()(std::string text) const {
    for (const auto& [id, name] : names_) {
      for (size_t at = text.find(id); at != std::string::npos; at = text.find(id, at)) text.replace(at, id.size(), name);
    }
    return text;
  }

 private:
  std::map<std::string, std::string> names_;
};

// Every row of the five tree tables, rowids left out, ids masked, in a fixed order.
std::vector<std::string> table_rows(TestDb& t, const IdMask& mask) {
  std::vector<std::string> out;
  for (const char* table : {"kl_project", "kl_project_base_url", "kl_project_token", "kl_node", "kl_request"}) {
    for (const json& row : rows(t.conn, std::string("SELECT * FROM ") + table)) {
      out.push_back(mask(table + row.dump()));
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

// The same tree loads from both, and every table holds the same rows, ids aside where a
// save had to mint them.
void expect_same_tree(TestDb& t, TestDb& fresh) {
  std::string got = load(t), want = load(fresh);
  IdMask got_mask(got), want_mask(want);
  EXPECT_EQ(got_mask(got), want_mask(want));
  EXPECT_EQ(table_rows(t, got_mask), table_rows(fresh, want_mask));
}

// Request members at the page's first values: a change set may leave them out of its
// request records and name them once under `defaults`.
const json kFirstValues = json::parse(R"({"auth":null,"body":"","bodyType":"json","endpoint":"","formData":[],
  "graphQlVariables":"{}","headers":[],"method":"GET","name":"New Request","params":[],"rawMime":"text/plain",
  "timeoutMs":1000,"variables":[]})");

// Random trees and random edits of them, with the odd input the save accepts: ids
// missing, padded, repeated or held by the other workspace, legacy child arrays,
// entries that are not objects, values of other types.
class Editor {
 public:
  // `plain`: the trees the page holds, whose node ids are unique and plain and whose
  // lists hold objects only; base URLs and credentials may still share ids.
  explicit Editor(unsigned seed, bool plain = false) : rng_(seed), plain_(plain) {}

  json tree() {
    json projects = json::array();
    for (size_t i = 0, n = 1 + below(3); i < n; ++i) projects.push_back(project());
    return projects;
  }

  // One random edit of `tree`.
  void edit(json& tree) {
    switch (below(16)) {
      case 0: return add_node(tree);
      case 1: return remove_node(tree);
      case 2: return move_node(tree);
      case 3: return rename_node(tree);
      case 4: return swap_in(random_list(tree));
      case 5:
      case 6:
      case 7: return edit_request(tree);
      case 8: return flip_kind(tree);
      case 9: return edit_project(tree);
      case 10: return edit_entries(tree, "baseUrls");
      case 11: return edit_entries(tree, "tokens");
      case 12: return plain_ ? edit_request(tree) : toggle_legacy(tree);
      case 13:
        if (tree.size() < 4) tree.insert(tree.begin() + static_cast<long>(below(tree.size() + 1)), project());
        return;
      case 14:
        if (!tree.empty()) tree.erase(tree.begin() + static_cast<long>(below(tree.size())));
        return;
      default: return swap_in(&tree);
    }
  }

 private:
  size_t below(size_t n) { return n == 0 ? 0 : std::uniform_int_distribution<size_t>(0, n - 1)(rng_); }
  bool chance(int percent) { return static_cast<int>(below(100)) < percent; }

  template <class T>
  const T& pick(std::initializer_list<T> list) {
    return *(list.begin() + below(list.size()));
  }

  void set_id(json& object, const char* prefix) {
    int roll = static_cast<int>(below(100));
    if (plain_) {
      bool entry = prefix[0] == 'u' || prefix[0] == 't';
      std::string shared = pick({"shared-p", "shared-u", "shared-t", "shared-f", "shared-r"});
      if (roll < 3 && (entry || used_shared_.insert(shared).second)) {
        object["id"] = shared;
      } else if (roll < 7 && entry && !ids_.empty()) {
        object["id"] = ids_[below(ids_.size())];
      } else {
        std::string id = std::string(prefix) + std::to_string(next_++);
        ids_.push_back(id);
        object["id"] = id;
      }
      return;
    }
    if (roll < 6) return;  // made up by the save
    if (roll < 10 && !ids_.empty()) {
      object["id"] = ids_[below(ids_.size())];  // repeated
    } else if (roll < 13) {
      object["id"] = pick({"shared-p", "shared-u", "shared-t", "shared-f", "shared-r"});
    } else {
      std::string id = std::string(prefix) + std::to_string(next_++);
      ids_.push_back(id);
      object["id"] = roll < 16 ? "  " + id + " " : id;
    }
  }

  json text() {
    switch (below(9)) {
      case 0: return 42;
      case 1: return nullptr;
      case 2: return "quote \" back\\slash\ttab \u00e9\u4e2d"s;
      case 3: return "nul\u0000inside"s;
      case 4: return json::object({{"k", 1.5}});
      default: return "text " + std::to_string(next_++);
    }
  }

  json request() {
    json r = {{"name", text()}, {"method", pick({"GET", "post", "  ", "PATCH"})}};
    set_id(r, "r");
    if (chance(80)) r["type"] = "request";
    if (chance(70)) r["endpoint"] = "/items/" + std::to_string(next_++);
    if (chance(60)) r["body"] = pick<json>({"{\"a\":1}", nullptr, json::object({{"b", json::array({1, 2})}}), ""});
    if (chance(60)) r["headers"] = json::array({{{"key", "X-A"}, {"value", text()}, {"enabled", chance(50)}}});
    if (chance(30)) r["params"] = json::array({{{"key", "q"}, {"value", "1"}}});
    if (chance(20)) r["formData"] = json::array({{{"key", "f"}, {"type", "file"}}});
    if (chance(40)) r["graphQlVariables"] = pick<json>({"{}", nullptr, json::object({{"v", 1}})});
    if (chance(40)) r["settings"] = {{"timeoutMs", 1000 * below(60)}, {"followRedirects", chance(50)}};
    for (const auto& [key, value] : kFirstValues.items()) {
      if (!r.contains(key) && chance(40)) r[key] = value;
    }
    return r;
  }

  json folder(int depth) {
    json f = {{"type", pick({"folder", "collection", "project"})}, {"name", text()}, {"children", json::array()}};
    set_id(f, "f");
    for (size_t i = 0, n = below(4); i < n; ++i) f["children"].push_back(depth < 2 && chance(30) ? folder(depth + 1) : request());
    if (!plain_ && chance(5)) f["children"].push_back(7);
    return f;
  }

  json base_url() {
    json b = {{"name", text()}, {"value", "https://" + std::to_string(next_++) + ".example"}};
    set_id(b, "u");
    return b;
  }

  json token() {
    json t = {{"name", chance(80) ? json("cred") : text()}, {"value", text()},
              {"authType", pick({"bearer", " basic ", "", "oauth2"})}};
    set_id(t, "t");
    if (chance(50)) t["username"] = text();
    if (chance(30)) t["scopes"] = json::array({"read", "write"});
    return t;
  }

  json project() {
    json p = {{"type", "project"}, {"name", text()}, {"baseUrls", json::array()}, {"tokens", json::array()},
              {"children", json::array()}};
    set_id(p, "p");
    for (size_t i = 0, n = below(3); i < n; ++i) p["baseUrls"].push_back(base_url());
    for (size_t i = 0, n = below(3); i < n; ++i) p["tokens"].push_back(token());
    for (size_t i = 0, n = 1 + below(4); i < n; ++i) p["children"].push_back(chance(40) ? folder(0) : request());
    if (chance(30)) p["baseUrl"] = pick<json>({"https://legacy.example", 3, nullptr});
    if (chance(30)) p["variables"] = json::array({{{"name", "v"}, {"value", "1"}}});
    return p;
  }

  // The `children` lists of projects and folders, in document order.
  static void lists(json& node, std::vector<json*>& out) {
    if (!node.is_object()) return;
    auto it = node.find("children");
    if (it == node.end() || !it->is_array()) return;
    out.push_back(&*it);
    for (json& child : *it) lists(child, out);
  }
  std::vector<json*> lists(json& tree) {
    std::vector<json*> out;
    for (json& p : tree) lists(p, out);
    return out;
  }

  // Node objects with the list that holds them.
  std::vector<std::pair<json*, size_t>> nodes(json& tree) {
    std::vector<std::pair<json*, size_t>> out;
    for (json* list : lists(tree)) {
      for (size_t i = 0; i < list->size(); ++i) {
        if ((*list)[i].is_object()) out.emplace_back(list, i);
      }
    }
    return out;
  }

  json* random_list(json& tree) {
    auto all = lists(tree);
    return all.empty() ? nullptr : all[below(all.size())];
  }

  void swap_in(json* list) {
    if (!list || list->size() < 2) return;
    std::swap((*list)[below(list->size())], (*list)[below(list->size())]);
  }

  void add_node(json& tree) {
    json* list = random_list(tree);
    if (list) list->insert(list->begin() + static_cast<long>(below(list->size() + 1)), chance(30) ? folder(1) : request());
  }

  void remove_node(json& tree) {
    auto all = nodes(tree);
    if (all.empty()) return;
    auto [list, i] = all[below(all.size())];
    list->erase(list->begin() + static_cast<long>(i));
  }

  // Out of its list and into any list left, so never below itself.
  void move_node(json& tree) {
    auto all = nodes(tree);
    if (all.empty()) return;
    auto [from, i] = all[below(all.size())];
    json node = std::move((*from)[i]);
    from->erase(from->begin() + static_cast<long>(i));
    json* to = random_list(tree);
    if (!to) return;
    to->insert(to->begin() + static_cast<long>(below(to->size() + 1)), std::move(node));
  }

  void rename_node(json& tree) {
    auto all = nodes(tree);
    if (all.empty()) return;
    auto [list, i] = all[below(all.size())];
    (*list)[i]["name"] = text();
  }

  void edit_request(json& tree) {
    std::vector<json*> requests;
    for (auto [list, i] : nodes(tree)) {
      json& node = (*list)[i];
      if (node.contains("method") || (node.contains("type") && node["type"] == "request")) requests.push_back(&node);
    }
    if (requests.empty()) return;
    json& r = *requests[below(requests.size())];
    switch (below(10)) {
      case 0: r["method"] = pick({"PUT", " get ", "DELETE"}); break;
      case 1: r["endpoint"] = text(); break;
      case 2: r["body"] = chance(70) ? json("body " + std::to_string(next_++)) : json::object({{"x", next_++}}); break;
      case 3: r["headers"].push_back({{"key", "X-" + std::to_string(next_++)}, {"value", "v"}}); break;
      case 4: r["params"] = chance(80) ? json::array({{{"key", "p"}, {"value", text()}}}) : json("not a list"); break;
      case 5: r["graphQlVariables"] = pick<json>({"{\"a\":1}", nullptr, json::object({{"n", next_++}})}); break;
      case 6: r["settings"]["timeoutMs"] = next_++; break;
      case 7: r.erase(pick<std::string>({"body", "headers", "settings", "bodyType"})); break;
      case 8: r["bodyType"] = pick({"json", " raw ", ""}); break;
      default: r["docs"] = text();
    }
  }

  // The same id as the other kind: a request becomes a folder and the other way round.
  void flip_kind(json& tree) {
    auto all = nodes(tree);
    if (all.empty()) return;
    auto [list, i] = all[below(all.size())];
    json& node = (*list)[i];
    json id = node.contains("id") ? node["id"] : json();
    bool folder_now = node.contains("children");
    node = folder_now ? request() : folder(2);
    if (!id.is_null()) node["id"] = id;
  }

  json* random_project(json& tree) {
    if (tree.empty()) return nullptr;
    json& p = tree[below(tree.size())];
    return p.is_object() ? &p : nullptr;
  }

  void edit_project(json& tree) {
    json* project = random_project(tree);
    if (!project) return;
    json& p = *project;
    switch (below(5)) {
      case 0: p["name"] = text(); break;
      case 1: p["baseUrl"] = pick<json>({"https://other.example", nullptr, 5}); break;
      case 2: p["variables"] = json::array({{{"name", "v"}, {"value", std::to_string(next_++)}}}); break;
      case 3: p.erase("variables"); break;
      default: p["color"] = pick({"red", "blue"});
    }
  }

  // A change to a random project's base URLs or tokens.
  void edit_entries(json& tree, const char* key) {
    json* p = random_project(tree);
    if (!p || !p->contains(key) || !(*p)[key].is_array()) return;
    json& list = (*p)[key];
    bool tokens = std::string_view(key) == "tokens";
    switch (below(5)) {
      case 0: list.push_back(chance(90) ? (tokens ? token() : base_url()) : json("not an object")); break;
      case 1:
        if (!list.empty()) list.erase(list.begin() + static_cast<long>(below(list.size())));
        break;
      case 2:
        if (!list.empty() && list[0].is_object()) list[0]["value"] = text();
        break;
      case 3:
        if (!list.empty() && list[0].is_object()) list[0][tokens ? "expiresAt" : "name"] = next_++;
        break;
      default: swap_in(&list);
    }
  }

  // A project's nodes as the legacy `folders` and `requests` arrays, or back.
  void toggle_legacy(json& tree) {
    json* project = random_project(tree);
    if (!project) return;
    json& p = *project;
    if (p.contains("children")) {
      json folders = json::array(), requests = json::array();
      for (json& c : p["children"]) (c.is_object() && c.contains("children") ? folders : requests).push_back(c);
      p.erase("children");
      p["folders"] = std::move(folders);
      p["requests"] = std::move(requests);
    } else {
      json children = json::array();
      for (const char* key : {"collections", "folders", "requests"}) {
        if (p.contains(key) && p[key].is_array()) {
          for (json& c : p[key]) children.push_back(c);
        }
        p.erase(key);
      }
      p["children"] = std::move(children);
    }
  }

  std::mt19937 rng_;
  bool plain_;
  int next_ = 0;
  std::vector<std::string> ids_;
  std::set<std::string> used_shared_;  // a plain tree holds each node id once
};

// The tree as the page holds it: every project and node an object under a plain id
// that no other project or node has, child lists in `children` only. None for a tree
// the page could not hold (its saves are then whole).
struct Flat {
  std::vector<std::string> order;
  std::map<std::string, json> projects;                                       // without children
  std::map<std::string, json> records;                                        // nodes, without children
  std::map<std::string, std::pair<std::string, std::vector<std::string>>> lists;  // container: project, children
  int64_t nodes = 0, requests = 0, base_urls = 0, tokens = 0;
  uint32_t ids = 0;
};

std::optional<Flat> flatten(const json& tree) {
  Flat f;
  std::set<std::string> ids;
  auto take = [&](const json& object) -> std::optional<std::string> {
    auto it = object.find("id");
    if (it == object.end() || !it->is_string()) return std::nullopt;
    std::string id = *it;
    if (id.empty() || id.front() == ' ' || id.back() == ' ' || !ids.insert(id).second) return std::nullopt;
    return id;
  };
  auto without_children = [](json object) {
    object.erase("children");
    return object;
  };
  // The child list of a container, or none when it uses the legacy keys or holds anything but objects.
  auto children = [](const json& container) -> std::optional<std::vector<const json*>> {
    for (const char* legacy : {"collections", "folders", "requests"}) {
      if (container.contains(legacy) && !(container.contains("children") && container["children"].is_array())) {
        return std::nullopt;
      }
    }
    std::vector<const json*> out;
    if (!container.contains("children") || !container["children"].is_array()) return out;
    for (const json& c : container["children"]) {
      if (!c.is_object()) return std::nullopt;
      out.push_back(&c);
    }
    return out;
  };
  std::function<bool(const std::string&, const std::string&, const json&)> walk =
      [&](const std::string& id, const std::string& project, const json& container) {
        auto list = children(container);
        if (!list) return false;
        auto& [list_project, child_ids] = f.lists[id];
        list_project = project;
        for (const json* child : *list) {
          auto child_id = take(*child);
          if (!child_id) return false;
          child_ids.push_back(*child_id);
          f.records[*child_id] = without_children(*child);
          ++f.nodes;
          f.ids += db::id_hash(*child_id, 1);
          if (db::node_kind(*child) == db::NodeKind::Request) {
            ++f.requests;
          } else if (!walk(*child_id, project, *child)) {
            return false;
          }
        }
        return true;
      };
  for (const json& project : tree) {
    if (!project.is_object()) return std::nullopt;
    auto id = take(project);
    if (!id) return std::nullopt;
    f.order.push_back(*id);
    f.projects[*id] = without_children(project);
    for (auto [key, count] : {std::pair{"baseUrls", &f.base_urls}, std::pair{"tokens", &f.tokens}}) {
      if (!project.contains(key) || !project[key].is_array()) continue;
      for (const json& e : project[key]) {
        if (!e.is_object()) continue;
        ++*count;
        std::string entry_id = e.contains("id") && e["id"].is_string() ? e["id"].get<std::string>() : "";
        f.ids += db::id_hash(entry_id, count == &f.tokens ? 3 : 2);
      }
    }
    if (!walk(*id, *id, project)) return std::nullopt;
  }
  return f;
}

// The change set the page sends to take the stored `before` to `after`: what changed,
// and at times an unchanged record or list too, as a page that over-reports would.
json change_set(const Flat& before, const Flat& after, std::mt19937& rng) {
  auto noise = [&] { return std::uniform_int_distribution<int>(0, 9)(rng) == 0; };
  json c = {{"projectOrder", after.order}, {"projects", json::array()}, {"nodes", json::array()},
            {"lists", json::array()}, {"removed", json::array()},
            {"counts", {{"nodes", after.nodes}, {"requests", after.requests}, {"baseUrls", after.base_urls},
                        {"tokens", after.tokens}, {"ids", after.ids}}}};
  for (const auto& [id, record] : after.projects) {
    auto old = before.projects.find(id);
    if (old == before.projects.end() || old->second != record || noise()) c["projects"].push_back(record);
  }
  for (const auto& [id, record] : after.records) {
    auto old = before.records.find(id);
    if (old == before.records.end() || old->second != record || noise()) c["nodes"].push_back(record);
  }
  // Most as the page sends them: the first values every request record holds named under
  // `defaults`, and left out of the records that say they are requests, at times kept all
  // the same.
  if (std::uniform_int_distribution<int>(0, 2)(rng) > 0) {
    json defaults = json::object();
    for (const auto& [key, value] : kFirstValues.items()) {
      bool everywhere = std::all_of(c["nodes"].begin(), c["nodes"].end(), [&](const json& n) {
        return db::node_kind(n) != db::NodeKind::Request || n.contains(key);
      });
      if (everywhere) defaults[key] = value;
    }
    for (json& n : c["nodes"]) {
      if (n.value("type", json()) != "request") continue;
      for (const auto& [key, value] : defaults.items()) {
        if (n[key] == value && !noise()) n.erase(key);
      }
    }
    c["defaults"] = defaults;
  }
  for (const auto& [id, list] : after.lists) {
    auto old = before.lists.find(id);
    if (old == before.lists.end() || old->second != list || noise()) {
      c["lists"].push_back({{"parent", id}, {"project", list.first}, {"children", list.second}});
    }
  }
  for (const auto& [id, record] : before.records) {
    if (!after.records.contains(id)) c["removed"].push_back(id);
  }
  return c;
}

void expect_same_digests(const std::vector<db::NodeDigest>& a, const std::vector<db::NodeDigest>& b) {
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].id, b[i].id);
    EXPECT_EQ(a[i].request, b[i].request);
    EXPECT_EQ(a[i].name, b[i].name);
    ASSERT_EQ(a[i].columns.has_value(), b[i].columns.has_value());
    if (!a[i].columns) continue;
    const db::RequestColumns &x = *a[i].columns, &y = *b[i].columns;
    EXPECT_EQ(std::tie(x.method, x.endpoint, x.body, x.body_type, x.headers, x.form_data, x.params, x.extras),
              std::tie(y.method, y.endpoint, y.body, y.body_type, y.headers, y.form_data, y.params, y.extras));
  }
}

// A change set's arguments as the command takes them: as text, each record made into what
// it writes as it is read, by the fast reader when it reads the text; what the parser's
// watch makes of the same text must be the same.
db::Status save_args_text(TestDb& t, const std::string& text) {
  std::vector<db::NodeDigest> digests, watched;
  db::NodesDigester digester(digests), watcher(watched);
  std::string error;
  auto args = digester.read(text);
  auto parsed = parse_json(text, &error, std::ref(watcher));
  const db::NodesDigester* used = &digester;
  if (args) {
    EXPECT_EQ(std::optional<json>(args), parsed);
    EXPECT_EQ(digester.cut(), watcher.cut());
    expect_same_digests(digests, watched);
  } else {
    EXPECT_TRUE(digests.empty());
    args = std::move(parsed);
    used = &watcher;
  }
  if (!args) return db::Error{error};
  if (used->cut()) return db::Error{std::string(db::kChangesDoNotApply)};
  return db::save_workspace_changes(t.conn, std::string("ws-default"), (*args)["changes"], used->digests());
}

db::Status save_changes_as_text(TestDb& t, const json& changes) {
  return save_args_text(t, json{{"workspaceId", "ws-default"}, {"changes", changes}}.dump());
}

struct Applied {
  int change_sets = 0, refused = 0;
};

// Saves each edited tree over the last one, into a workspace emptied first, and as the
// change set from the last one (the whole tree when that is refused), and asks for the
// same answer and the same rows from all three.
Applied check_against_full_rewrite(json tree, Editor& editor, int steps) {
  Applied applied;
  TestDb incremental, full, changed;
  for (TestDb* t : {&incremental, &full, &changed}) {
    EXPECT_TRUE(db::create_workspace(t->conn, "ws-b", "b", ""));
    EXPECT_TRUE(save(*t, kOtherTree, "ws-b"));
  }
  std::mt19937 rng(static_cast<unsigned>(steps));
  std::optional<Flat> stored;
  for (int step = 0; step < steps; ++step) {
    EXPECT_TRUE(save(incremental, tree));
    exec(full.conn, "DELETE FROM kl_project WHERE workspace_id = 'ws-default'");
    EXPECT_TRUE(save(full, tree));
    auto flat = flatten(tree);
    bool whole = true;
    if (stored && flat) {
      json changes = change_set(*stored, *flat, rng);
      // Half the steps as the page's text, digested as it is read; half as a tree.
      auto status = step % 2 ? save_changes_as_text(changed, changes)
                             : db::save_workspace_changes(changed.conn, std::string("ws-default"), changes);
      ++applied.change_sets;
      if (!status) {
        EXPECT_EQ(status.error(), db::kChangesDoNotApply) << "step " << step;
        ++applied.refused;
      }
      whole = !status;
    }
    if (whole) {
      EXPECT_TRUE(save(changed, tree));
    }
    stored = flat;

    std::string want = load(full);
    IdMask want_mask(want);
    for (TestDb* t : {&incremental, &changed}) {
      std::string got = load(*t);
      IdMask got_mask(got);
      EXPECT_EQ(got_mask(got), want_mask(want)) << "step " << step << ", tree " << tree.dump();
      EXPECT_EQ(table_rows(*t, got_mask), table_rows(full, want_mask)) << "step " << step;
    }
    if (::testing::Test::HasFailure()) return applied;

    for (size_t i = 0, n = 1 + step % 4; i < n; ++i) editor.edit(tree);
  }
  return applied;
}

TEST(IncrementalSave, RandomEditsLeaveWhatAFullRewriteLeaves) {
  for (unsigned seed : {1u, 2u, 3u, 4u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Editor editor(seed);
    check_against_full_rewrite(editor.tree(), editor, 60);
  }
}

// The page's trees: most change sets apply, and those refused fall back to a whole save.
TEST(IncrementalSave, ChangeSetsOfRandomEditsLeaveWhatAFullRewriteLeaves) {
  Applied total;
  for (unsigned seed : {11u, 12u, 13u, 14u, 15u, 16u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Editor editor(seed, true);
    Applied a = check_against_full_rewrite(editor.tree(), editor, 60);
    total.change_sets += a.change_sets;
    total.refused += a.refused;
  }
  EXPECT_GT(total.change_sets, 300);
  EXPECT_LT(total.refused * 3, total.change_sets) << "change sets refused";
  EXPECT_GT(total.refused, 0) << "ids shared with another workspace or kind are refused";
}

TEST(IncrementalSave, RandomEditsOfTheGoldenTree) {
  auto golden = parse_json(read_fixture("db/roundtrip_in.json"));
  ASSERT_TRUE(golden);
  Editor editor(7);
  check_against_full_rewrite(*golden, editor, 40);
}

// A tree of `requests` requests in folders of ten, with given ids only.
json plain_tree(int requests) {
  json folders = json::array();
  for (int i = 0; i < requests; ++i) {
    if (i % 10 == 0) {
      folders.push_back({{"id", "f" + std::to_string(i / 10)}, {"type", "folder"}, {"name", "F"},
                         {"children", json::array()}});
    }
    folders.back()["children"].push_back(
        {{"id", "r" + std::to_string(i)}, {"type", "request"}, {"name", "R" + std::to_string(i)},
         {"method", "GET"}, {"endpoint", "/x/" + std::to_string(i)}, {"body", std::string(300, 'b')},
         {"headers", json::array({{{"key", "A"}, {"value", "1"}}})}, {"settings", {{"timeoutMs", 5}}}});
  }
  return {{{"id", "p"}, {"name", "P"}, {"baseUrls", json::array({{{"id", "u"}, {"name", "n"}, {"value", "v"}}})},
           {"tokens", json::array({{{"id", "t"}, {"value", "s"}}})}, {"children", folders}}};
}

// A project of 100 requests at its top, a folder of 70 among them, and a second project.
json long_lists() {
  auto request = [](const std::string& id) {
    return json{{"id", id}, {"type", "request"}, {"name", "R " + id}, {"method", "GET"}, {"endpoint", "/" + id}};
  };
  json folder = {{"id", "f"}, {"type", "folder"}, {"name", "F"}, {"children", json::array()}};
  for (int i = 0; i < 70; ++i) folder["children"].push_back(request("fr" + std::to_string(i)));
  json top = json::array();
  for (int i = 0; i < 100; ++i) top.push_back(request("tr" + std::to_string(i)));
  top.insert(top.begin() + 30, folder);
  return {{{"id", "p"}, {"name", "P"}, {"children", top}},
          {{"id", "q"}, {"name", "Q"}, {"children", json::array({request("qr0"), request("qr1")})}}};
}

// A change of a long list reads its stored children together; it applies, and writes what a
// save of the whole tree writes, whichever list its nodes come from.
TEST(IncrementalSave, ChangeSetsOfLongListsApplyAndWriteWhatAWholeSaveWrites) {
  struct Case {
    const char* edit;
    std::function<void(json&)> apply;
  } cases[] = {
      {"two at the top swapped", [](json& t) { std::swap(t[0]["children"][3], t[0]["children"][4]); }},
      {"two in the folder swapped", [](json& t) { std::swap(t[0]["children"][30]["children"][7], t[0]["children"][30]["children"][8]); }},
      {"the first at the top moved to its end",
       [](json& t) {
         json first = t[0]["children"][0];
         t[0]["children"].erase(0);
         t[0]["children"].push_back(first);
       }},
      {"one of the folder's moved to the top",
       [](json& t) {
         json r = t[0]["children"][30]["children"][10];
         t[0]["children"][30]["children"].erase(10);
         t[0]["children"].insert(t[0]["children"].begin(), r);
       }},
      {"one at the top moved into the folder, one of the other project's to the top",
       [](json& t) {
         json r = t[0]["children"][5], q = t[1]["children"][0];
         t[0]["children"].erase(5);
         t[0]["children"][29]["children"].push_back(r);
         t[1]["children"].erase(0);
         t[0]["children"].push_back(q);
       }},
      {"one added to each", [](json& t) {
         t[0]["children"].push_back({{"id", "new-top"}, {"type", "request"}, {"method", "POST"}});
         json added = {{"id", "new-in"}, {"type", "request"}};
         t[0]["children"][30]["children"].insert(t[0]["children"][30]["children"].begin(), added);
       }},
      {"one removed from each", [](json& t) {
         t[0]["children"].erase(50);
         t[0]["children"][30]["children"].erase(0);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.edit);
    TestDb whole, changed;
    json before = long_lists(), after = before;
    c.apply(after);
    for (TestDb* t : {&whole, &changed}) ASSERT_TRUE(save(*t, before));
    int whole_from = sqlite3_total_changes(whole.conn.get()), changed_from = sqlite3_total_changes(changed.conn.get());
    ASSERT_TRUE(save(whole, after));
    std::mt19937 rng(1);
    auto from = flatten(before), to = flatten(after);
    ASSERT_TRUE(from && to);
    auto status = save_changes_as_text(changed, change_set(*from, *to, rng));
    ASSERT_TRUE(status) << status.error();
    expect_same_tree(changed, whole);
    EXPECT_EQ(sqlite3_total_changes(changed.conn.get()) - changed_from, sqlite3_total_changes(whole.conn.get()) - whole_from);
  }
}

// What each edit writes: the rows it changes and the workspace's time, nothing else.
TEST(IncrementalSave, WritesOnlyTheRowsThatChanged) {
  struct Case {
    const char* edit;
    std::function<void(json&)> apply;
    int changes;  // rows inserted, updated or deleted, the workspace touch included
  } cases[] = {
      {"nothing", [](json&) {}, 1},
      {"a request's body", [](json& t) { t[0]["children"][2]["children"][3]["body"] = "new"; }, 2},
      {"a request's name", [](json& t) { t[0]["children"][2]["children"][3]["name"] = "new"; }, 2},
      {"a header", [](json& t) { t[0]["children"][0]["children"][0]["headers"][0]["value"] = "2"; }, 2},
      {"an extras key", [](json& t) { t[0]["children"][0]["children"][0]["settings"]["timeoutMs"] = 6; }, 2},
      {"two siblings swapped", [](json& t) { std::swap(t[0]["children"][1]["children"][0], t[0]["children"][1]["children"][1]); }, 3},
      {"a request moved to the end of another folder",
       [](json& t) {
         json r = t[0]["children"][1]["children"][9];
         t[0]["children"][1]["children"].erase(9);
         t[0]["children"][2]["children"].push_back(r);
       },
       2},
      {"a request removed", [](json& t) { t[0]["children"][1]["children"].erase(9); }, 3},  // node, request row
      {"a request added",
       [](json& t) { t[0]["children"][1]["children"].push_back({{"id", "new"}, {"method", "GET"}}); },
       3},
      {"a base URL's value", [](json& t) { t[0]["baseUrls"][0]["value"] = "w"; }, 2},
      {"a token's value", [](json& t) { t[0]["tokens"][0]["value"] = "z"; }, 2},
      {"the project's extras", [](json& t) { t[0]["color"] = "red"; }, 2},
  };
  for (const auto& c : cases) {
    TestDb t;
    json tree = plain_tree(50);
    ASSERT_TRUE(save(t, tree));
    c.apply(tree);
    int before = sqlite3_total_changes(t.conn.get());
    ASSERT_TRUE(save(t, tree));
    EXPECT_EQ(sqlite3_total_changes(t.conn.get()) - before, c.changes) << c.edit;
  }
}

// Every row of the five tree tables with its rowid, in rowid order.
json rows_by_table(db::Connection& conn) {
  json out = json::object();
  for (const char* table : {"kl_project", "kl_project_base_url", "kl_project_token", "kl_node", "kl_request"}) {
    out[table] = rows(conn, std::string("SELECT rowid, * FROM ") + table + " ORDER BY rowid");
  }
  return out;
}

json edited(json tree) {
  tree[0]["children"][0]["children"][1]["name"] = "renamed";
  tree[0]["children"][0]["children"][2]["body"] = "new body";
  json moved = tree[0]["children"][1]["children"][0];
  tree[0]["children"][1]["children"].erase(0);
  tree[0]["children"][2]["children"].push_back(moved);
  tree[0]["children"][3]["children"].erase(4);
  tree[0]["children"].push_back({{"id", "fnew"}, {"type", "folder"}, {"name", "N"},
                                 {"children", json::array({{{"id", "rnew"}, {"method", "POST"}}})}});
  tree[0]["tokens"][0]["value"] = "new secret";
  return tree;
}

// The process is killed after each statement of a change set in turn, as a crash or a
// power cut would stop it: the file then holds the old tree or the new one, never a mix.
TEST(IncrementalSave, AChangeSetKilledBetweenStatementsLeavesTheOldTreeOrTheNew) {
  TestDb t;
  json before = plain_tree(40), after = edited(before);
  ASSERT_TRUE(save(t, before));
  std::mt19937 rng(1);
  json changes = change_set(*flatten(before), *flatten(after), rng);
  exec(t.conn, "PRAGMA wal_checkpoint(TRUNCATE)");
  t.conn = db::Connection();
  namespace fs = std::filesystem;
  fs::path pristine = t.dir.path() / "pristine.sqlite";
  fs::copy_file(t.path, pristine);
  auto restore = [&] {
    for (const char* suffix : {"-wal", "-shm"}) fs::remove(t.path.string() + suffix);
    fs::copy_file(pristine, t.path, fs::copy_options::overwrite_existing);
  };

  t.reopen();
  json old_rows = rows_by_table(t.conn);
  ASSERT_TRUE(db::save_workspace_changes(t.conn, std::string("ws-default"), changes));
  json new_rows = rows_by_table(t.conn);
  ASSERT_NE(old_rows, new_rows);
  t.conn = db::Connection();

  bool saw_old = false, saw_new = false;
  for (int kill_after = 1;; ++kill_after) {
    ASSERT_LT(kill_after, 10000);
    restore();
    pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
      std::ostringstream quiet;
      auto opened = db::open_database(t.path, quiet);
      if (!std::holds_alternative<db::Connection>(opened)) _exit(2);
      db::Connection& conn = std::get<db::Connection>(opened);
      static int left;
      left = kill_after;
      sqlite3_trace_v2(conn.get(), SQLITE_TRACE_PROFILE,
                       [](unsigned, void*, void*, void*) -> int {
                         if (--left == 0) _exit(42);
                         return 0;
                       },
                       nullptr);
      _exit(db::save_workspace_changes(conn, std::string("ws-default"), changes) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    int code = WEXITSTATUS(status);
    ASSERT_TRUE(code == 42 || code == 0) << "exit " << code << " after " << kill_after << " statements";
    t.reopen();
    json now = rows_by_table(t.conn);
    t.conn = db::Connection();
    if (now == old_rows) {
      saw_old = true;
    } else if (now == new_rows) {
      saw_new = true;
    } else {
      FAIL() << "a mix after " << kill_after << " statements";
    }
    if (code == 0) break;
  }
  EXPECT_TRUE(saw_old && saw_new);
}

// An import into a workspace that already holds a tree adds its rows and leaves every
// other row as it was, rowid included.
TEST(IncrementalSave, AnImportLeavesEveryOtherRowUntouched) {
  TestDb t;
  json before = plain_tree(200);
  ASSERT_TRUE(save(t, before));
  json old_rows = rows_by_table(t.conn);
  json after = before;
  json collection = {{"id", "imp"}, {"type", "folder"}, {"name", "Imported"}, {"children", json::array()}};
  for (int i = 0; i < 5; ++i) collection["children"].push_back({{"id", "imp-r" + std::to_string(i)}, {"method", "GET"}});
  after[0]["children"][7]["children"].push_back(collection);  // into a folder
  collection["id"] = "imp-p";
  collection.erase("type");
  for (json& r : collection["children"]) r["id"] = "p-" + r["id"].get<std::string>();
  after.push_back(collection);  // as a project of its own
  std::mt19937 rng(2);
  json changes = change_set(*flatten(before), *flatten(after), rng);
  int before_changes = sqlite3_total_changes(t.conn.get());
  ASSERT_TRUE(db::save_workspace_changes(t.conn, std::string("ws-default"), changes));
  // 1 project, 6 + 5 nodes, 5 + 5 requests, and the workspace's time.
  EXPECT_EQ(sqlite3_total_changes(t.conn.get()) - before_changes, 23);
  json new_rows = rows_by_table(t.conn);
  for (const auto& [table, old] : old_rows.items()) {
    const json& now = new_rows[table];
    ASSERT_GE(now.size(), old.size()) << table;
    for (size_t i = 0; i < old.size(); ++i) EXPECT_EQ(now[i], old[i]) << table;
  }
  TestDb full;
  ASSERT_TRUE(save(full, after));
  EXPECT_EQ(load(t), load(full));
}

// Stored rows that are not the tree the page holds refuse a change set, whatever else it
// would write: here a rename of one request.
TEST(IncrementalSave, AChangeSetOverStoredRowsThePageDoesNotHoldIsRefused) {
  const json before = json::parse(R"([{"id":"p","baseUrls":[{"id":"u"}],"tokens":[{"id":"k"}],"children":[
      {"id":"f1","type":"folder","children":[{"id":"r1","method":"GET"},{"id":"r2","method":"GET"}]},
      {"id":"fe","type":"folder"}]},
    {"id":"q","baseUrls":[{"id":"qu"}],"tokens":[{"id":"qk"}],
     "children":[{"id":"qf","type":"folder","children":[{"id":"qr","method":"GET"}]}]}])");
  json after = before;
  after[0]["children"][0]["children"][1]["name"] = "renamed";
  Flat flat = *flatten(after);
  const json changes = {{"projectOrder", flat.order},
                        {"nodes", {flat.records.at("r2")}},
                        {"counts", {{"nodes", flat.nodes}, {"requests", flat.requests}, {"baseUrls", flat.base_urls},
                                    {"tokens", flat.tokens}, {"ids", flat.ids}}}};
  const char* damages[] = {
      "",  // none: it applies
      "UPDATE kl_node SET parent_id = 'qf' WHERE id = 'r1'",                      // under another project's folder
      "UPDATE kl_node SET parent_id = 'shared-f' WHERE id = 'r1'",                // under another workspace's folder
      "UPDATE kl_node SET parent_id = 'gone' WHERE id = 'r1'",                    // under no row
      "UPDATE kl_node SET parent_id = CAST('f1' AS BLOB) WHERE id = 'r1'",        // a parent that is no text
      "UPDATE kl_node SET id = CAST(id AS BLOB) WHERE id = 'fe'",                 // an id that is no text
      "UPDATE kl_node SET id = 'fx' WHERE id = 'fe'",                             // another id
      "INSERT INTO kl_node(id, project_id, kind) VALUES ('extra', 'q', 'FOLDER')",  // a row the page never saw
      "INSERT INTO kl_request(node_id) VALUES ('fe')",                            // a folder with a request row
      "DELETE FROM kl_request WHERE node_id = 'r1'",                              // a request without one
      "UPDATE kl_node SET kind = 'FOLDER' WHERE id = 'r1'",                       // a request stored as a folder
      "INSERT INTO kl_project_token(id, project_id, name, auth_type, username, token_value, sort_order)"
      "  VALUES ('k2', 'q', '', 'bearer', '', '', 1)",                             // a credential too many
      "DELETE FROM kl_project_base_url WHERE id = 'qu'",                          // a base URL too few
  };
  for (std::string damage : damages) {
    TestDb t;
    ASSERT_TRUE(db::create_workspace(t.conn, "ws-b", "b", ""));
    ASSERT_TRUE(save(t, kOtherTree, "ws-b"));
    ASSERT_TRUE(save(t, before));
    exec(t.conn, "PRAGMA foreign_keys = OFF;" + damage + ";PRAGMA foreign_keys = ON");
    auto status = db::save_workspace_changes(t.conn, std::string("ws-default"), changes);
    if (damage.empty()) {
      EXPECT_TRUE(status) << status.error();
    } else {
      ASSERT_FALSE(status) << damage;
      EXPECT_EQ(status.error(), db::kChangesDoNotApply) << damage;
    }
  }
}

// A one-request edit of a large tree adds a few pages to the write-ahead log, not the tree.
TEST(IncrementalSave, OneRequestEditWritesLittleLog) {
  TestDb t;
  json tree = plain_tree(2000);
  ASSERT_TRUE(save(t, tree));
  exec(t.conn, "PRAGMA wal_checkpoint(TRUNCATE)");
  tree[0]["children"][100]["children"][5]["body"] = "edited";
  ASSERT_TRUE(save(t, tree));
  auto wal = std::filesystem::file_size(t.path.string() + "-wal");
  EXPECT_LE(wal, 64u * 1024) << "bytes of log";
  EXPECT_GT(std::filesystem::file_size(t.path), 512u * 1024) << "the tree itself";
}

// Rows that stay must be moved out from under rows that go before those go: a folder
// removed while its request moves elsewhere must not take the request with it.
TEST(IncrementalSave, KeptRowsSurviveTheRemovalOfTheirOldParents) {
  TestDb t;
  ASSERT_TRUE(save(t, json::parse(R"([{"id":"p","tokens":[{"id":"k"}],"children":[
      {"id":"old","type":"folder","children":[{"id":"r","method":"GET","body":"kept"},
                                               {"id":"sub","type":"folder","children":[{"id":"s","method":"GET"}]}]}]},
    {"id":"q"}])")));
  ASSERT_TRUE(save(t, json::parse(R"([{"id":"q","tokens":[{"id":"k"}],
    "children":[{"id":"sub","type":"folder","children":[{"id":"r","method":"GET","body":"kept"}]}]}])")));
  EXPECT_EQ(load(t),
            R"([{"baseUrl":"","baseUrls":[],"children":[{"children":[{"body":"kept","bodyType":"json","endpoint":"",)"
            R"("formData":[],"graphQlVariables":"{}","headers":[],"id":"r","method":"GET","name":"","params":[],)"
            R"("type":"request"}],"id":"sub","name":"","type":"folder"}],"id":"q","name":"","tokens":[{"authType":)"
            R"("bearer","id":"k","name":"","username":"","value":""}],"type":"project"}])");
  EXPECT_EQ(rows(t.conn, "SELECT COUNT(*) FROM kl_node UNION ALL SELECT COUNT(*) FROM kl_request"),
            json::parse("[[2],[1]]"));
}

// Stored rows are matched by id within their own table, whatever state a damaged or
// older file left them in.
TEST(IncrementalSave, OddStoredRowsAreRewrittenOrRemoved) {
  TestDb t, fresh;
  for (TestDb* db : {&t, &fresh}) {
    ASSERT_TRUE(db::create_workspace(db->conn, "ws-b", "b", ""));
    ASSERT_TRUE(save(*db, kOtherTree, "ws-b"));
  }
  // "shared-f" is the other workspace's: the folder is stored under a fresh id.
  json tree = json::parse(R"([{"id":"p","baseUrl":"b","children":[{"id":"f","type":"folder"},
    {"id":"r","method":"GET"},{"id":"shared-f","type":"folder","children":[{"id":"c","method":"GET"}]}]}])");
  ASSERT_TRUE(save(t, tree));
  exec(t.conn, "PRAGMA foreign_keys = OFF;"
               "UPDATE kl_project SET base_url_legacy = NULL, extras_json = x'7b7d' WHERE id = 'p';"  // a blob
               "INSERT INTO kl_request(node_id) VALUES ('f');"                          // a folder with a request row
               "UPDATE kl_request SET headers_json = x'5b5d' WHERE node_id = 'r';"
               "INSERT INTO kl_node(id, project_id, kind) VALUES (x'6e', 'p', 'FOLDER');"  // an id that is no text
               "UPDATE kl_node SET parent_id = 'shared-f' WHERE id = 'c';"  // below the other workspace's folder
               "PRAGMA foreign_keys = ON");
  ASSERT_TRUE(save(t, tree));
  ASSERT_TRUE(save(fresh, tree));
  expect_same_tree(t, fresh);
}

// A request new to the tree is written whole, also where a damaged file left a request row
// under its id.
TEST(IncrementalSave, ANewRequestTakesThePlaceOfARowLeftUnderItsId) {
  TestDb t, fresh;
  json before = json::parse(R"([{"id":"p","baseUrl":"b","children":[{"id":"r","method":"GET"}]}])");
  json after = json::parse(R"([{"id":"p","baseUrl":"b","children":[{"id":"r","method":"GET"},
    {"id":"n","method":"POST","endpoint":"/x","headers":[{"key":"A","value":"1"}]}]}])");
  ASSERT_TRUE(save(t, before));
  exec(t.conn, "PRAGMA foreign_keys = OFF;"
               "INSERT INTO kl_request(node_id, method, body, extras_json) VALUES ('n', 'DELETE', 'old', '{\"x\":1}');"
               "PRAGMA foreign_keys = ON");
  std::mt19937 rng(1);
  ASSERT_TRUE(db::save_workspace_changes(t.conn, std::string("ws-default"), change_set(*flatten(before), *flatten(after), rng)));
  ASSERT_TRUE(save(fresh, after));
  expect_same_tree(t, fresh);
}

// Records digested as the text is read write what the same records parsed whole write,
// and the text is refused as a whole parse refuses it.
TEST(IncrementalSave, RecordsDigestedAsTheyAreReadWriteWhatWholeRecordsWrite) {
  std::string deep = R"({"id":"n","method":"GET","extra":)" + std::string(300, '[') + std::string(300, ']') + "}";
  const std::vector<std::string> records = {
      R"({"id":"n","method":"POST","name":"q\"uo\\te\n\t\u0001 é \ud83d\ude00","body":"\u00e9\u2028{\"a\":1}","endpoint":"/x?a=1&b=%20"})",
      R"({"id":"n","method":"GET","timeoutMs":18446744073709551616,"maxRedirects":-9223372036854775808,"x":1e308,"y":-0.0,"z":123456789012345678901234567890})",
      R"({"id":"n","method":"GET","headers":[{"key":"A","value":"1","enabled":true}],"params":[{"key":"p","value":"\ud800\udc00"}],"auth":{"type":"bearer","nested":{"a":[1,{"b":null}]}}})",
      deep,
      R"({"id":"n","type":"folder","name":"  F  "})",
      R"({"id":"n","name":{"not":"text"},"body":null})",
  };
  json before = json::parse(R"([{"id":"p","baseUrl":"b","children":[{"id":"r","method":"GET"}]}])");
  for (const std::string& record : records) {
    SCOPED_TRACE(record.substr(0, 80));
    json after = before;
    after[0]["children"].push_back(json::parse(record));
    TestDb as_text, as_tree;
    for (TestDb* t : {&as_text, &as_tree}) ASSERT_TRUE(save(*t, before));
    std::mt19937 rng(1);
    json changes = change_set(*flatten(before), *flatten(after), rng);
    auto a = save_changes_as_text(as_text, changes);
    auto b = db::save_workspace_changes(as_tree.conn, std::string("ws-default"), changes);
    ASSERT_EQ(bool(a), bool(b));
    EXPECT_EQ(rows_by_table(as_text.conn), rows_by_table(as_tree.conn));
  }
  // What is not a record is refused as before; a list given twice is refused whole, since the
  // parser keeps the last while every record was cut down.
  for (const char* text : {R"({"workspaceId":"ws-default","changes":{"projectOrder":["p"],"nodes":[1,"x",[{"id":"n"}],null],"counts":{}}})",
                           R"({"workspaceId":"ws-default","changes":{"projectOrder":["p"],"nodes":[{"id":"a"}],"nodes":[{"id":"b"}],"counts":{}}})"}) {
    TestDb t;
    ASSERT_TRUE(save(t, before));
    std::vector<db::NodeDigest> digests;
    db::NodesDigester digester(digests);
    auto args = parse_json(text, nullptr, std::ref(digester));
    ASSERT_TRUE(args);
    auto status = digester.cut() ? db::Status(db::Error{std::string(db::kChangesDoNotApply)})
                                 : db::save_workspace_changes(t.conn, std::string("ws-default"), (*args)["changes"],
                                                              digester.digests());
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error(), db::kChangesDoNotApply) << text;
  }
  std::string too_deep = R"({"changes":{"nodes":[)" + std::string(kMaxJsonDepth, '[') + std::string(kMaxJsonDepth, ']') + "]}}";
  for (const std::string& bad : {std::string(R"({"changes":{"nodes":[{"id":"n")"), std::string(R"({"changes":{"nodes":[{"id":"\x"}]}})"),
                                 std::string(R"({"changes":{"nodes":[{"id":1e}]}})"), too_deep}) {
    std::string whole, digested;
    std::vector<db::NodeDigest> digests;
    db::NodesDigester digester(digests);
    EXPECT_FALSE(parse_json(bad, &whole));
    EXPECT_FALSE(parse_json(bad, &digested, std::ref(digester)));
    EXPECT_EQ(digested, whole);
    EXPECT_FALSE(whole.empty());
  }
}

// A member left out of a request record at the value `defaults` gives it writes the row the
// record holding it writes, whether the text is digested as it is read or parsed whole;
// the defaults fill no other record, and give way to a member the record holds.
TEST(IncrementalSave, AMemberLeftOutAtItsDefaultWritesTheSameRow) {
  const json base = json::parse(R"({"id":"n","type":"request","name":"R","method":"POST","endpoint":"/x",
    "body":"b","headers":[{"key":"A","value":"1"}],"graphQlVariables":"{\"v\":1}","zeta":1})");
  struct Case {
    const char* record;    // merged over `base`
    const char* defaults;  // left out of the record where it holds the same value
  };
  const std::vector<Case> cases = {
      {R"({"name":"New Request"})", R"({"name":"New Request"})"},
      {R"({"method":"GET","endpoint":"","body":"","bodyType":"json"})",
       R"({"method":"GET","endpoint":"","body":"","bodyType":"json"})"},
      {R"({"headers":[],"params":[],"formData":[]})", R"({"headers":[],"params":[],"formData":[]})"},
      {R"({"graphQlVariables":"{}"})", R"({"graphQlVariables":"{}"})"},
      {R"({"graphQlVariables":null})", R"({"graphQlVariables":null})"},
      // Extras before, between and after the keys the record keeps.
      {R"({"auth":null,"rawMime":"text/plain","variables":[],"timeoutMs":1000})",
       R"({"auth":null,"rawMime":"text/plain","variables":[],"timeoutMs":1000})"},
      {R"({"aaa":{"k":[1,"2"]},"zzz":false})", R"({"aaa":{"k":[1,"2"]},"zzz":false})"},
      // Held by the record at another value: the record's stands.
      {R"({"rawMime":"text/xml","body":null})", R"({"rawMime":"text/plain","body":"","zeta":1})"},
      // The whole of an imported request but its id, name and method.
      {R"({"endpoint":"","body":"","bodyType":"json","params":[],"headers":[],"formData":[],"rawMime":"text/plain",
          "graphQlVariables":"{}","timeoutMs":1000,"followRedirects":true,"auth":null,"baseUrlId":null,
          "variables":[]})",
       R"({"name":"New Request","method":"GET","endpoint":"","body":"","bodyType":"json","params":[],"headers":[],
          "formData":[],"rawMime":"text/plain","graphQlVariables":"{}","timeoutMs":1000,"followRedirects":true,
          "auth":null,"baseUrlId":null,"variables":[]})"},
      // Left with no member but those with columns of their own: its extras are the defaults'.
      {R"({"rawMime":"text/plain","graphQlVariables":"{}","timeoutMs":1000,"auth":null,"zeta":1})",
       R"({"rawMime":"text/plain","graphQlVariables":"{}","timeoutMs":1000,"auth":null,"zeta":1,"name":"x"})"},
  };
  json before = json::parse(R"([{"id":"p","children":[{"id":"n","type":"request"},{"id":"f","type":"folder"}]}])");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record);
    json full = base;
    full.update(json::parse(c.record));
    json defaults = json::parse(c.defaults);
    json lean = full;
    for (const auto& [key, value] : defaults.items()) {
      if (lean.contains(key) && lean[key] == value) lean.erase(key);
    }
    ASSERT_NE(lean, full);
    json after = before;
    after[0]["children"][0] = full;
    std::mt19937 rng(1);
    json sent = change_set(*flatten(before), *flatten(after), rng);
    sent["nodes"].push_back({{"id", "f"}, {"type", "folder"}});
    json left_out = sent;
    left_out["nodes"][0] = lean;
    left_out["defaults"] = defaults;

    auto rows_after = [&](const json& changes, bool as_text) {
      TestDb t;
      EXPECT_TRUE(save(t, before));
      auto status = as_text ? save_changes_as_text(t, changes)
                            : db::save_workspace_changes(t.conn, std::string("ws-default"), changes);
      EXPECT_TRUE(status) << status.error();
      return rows_by_table(t.conn);
    };
    json want = rows_after(sent, false);
    EXPECT_EQ(rows_after(left_out, false), want);
    EXPECT_EQ(rows_after(left_out, true), want);
  }

  // Defaults that are not an object, or that come after the records they fill, are refused.
  json after = before;
  after[0]["children"][0] = {{"id", "n"}, {"type", "request"}, {"body", "x"}};
  std::mt19937 rng(1);
  json changes = change_set(*flatten(before), *flatten(after), rng);
  changes["nodes"][0].erase("body");
  std::string late = R"({"workspaceId":"ws-default","changes":{)";
  for (const auto& [key, value] : changes.items()) late += "\"" + key + "\":" + value.dump() + ",";
  late += R"("defaults":{"body":"x"}}})";
  changes["defaults"] = json::array();
  for (const std::string& text : {json{{"workspaceId", "ws-default"}, {"changes", changes}}.dump(), late}) {
    TestDb t;
    ASSERT_TRUE(save(t, before));
    auto status = save_args_text(t, text);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error(), db::kChangesDoNotApply) << text;
  }
}

}  // namespace
}  // namespace mv::test

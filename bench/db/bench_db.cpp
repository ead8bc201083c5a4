// Times the tree save and load of the local database against SQLite's own floor.
//
//   bench_db [requests...]        default: 500 5000 20000
//
// Per size, in a child process of its own (so peak memory is that size's alone). The
// saves run the local_data_save command as the bridge does: argument text parsed,
// handler run, answer checked.
//   edit       one request's name and a header changed, end to end; wal: bytes of WAL
//              that save wrote (largest of the runs), from a truncated start
//   unchanged  the same tree saved again, end to end
//   full       every row inserted, into an emptied workspace, end to end; floor: the
//              same rows inserted with prepared statements in one transaction
//   replace    a tree whose every id is new saved over the stored one, end to end
//   load       load_workspace_data to the answer text; raw read: the load's five
//              queries stepped, every column read, nothing built
//
//   bench_db import [requests]    default: 10000
//
// A collection import as the page saves it: one project of folders of 100 small requests,
// every id new, into an empty workspace, the records without the fields at their first
// values (named once under `defaults`); against a plain parse of the same argument text,
// and the floor: its rows inserted with prepared statements in one transaction. The
// commands are timed to their answers; the import also with the work that follows its answer.
//
//   bench_db flat [requests]      default: 10000
//
// The saves of an editing session (an edit, a rename, moves, a drag, an add, a delete, the
// project's delete) as change sets in a project whose requests are all siblings, against the
// same change in the same project in folders of 100, with the rows each wrote: siblings are
// stored in order, so a move or a delete renumbers those after it.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "app_state.h"
#include "commands/commands.h"
#include "db/changes.h"
#include "db/database.h"
#include "db/local_data.h"
#include "shell/core/dispatch.h"
#include "util/json_read.h"
#include "util/json_write.h"

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

struct Rng {
  std::mt19937_64 gen{42};
  size_t below(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(gen); }
  std::string hex(size_t digits) {
    static constexpr char h[] = "0123456789abcdef";
    std::string s(digits, '0');
    for (char& c : s) c = h[below(16)];
    return s;
  }
  std::string text(size_t bytes) {
    static constexpr char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789 {}:,\"";
    std::string s(bytes, ' ');
    for (char& c : s) c = alphabet[below(sizeof alphabet - 1)];
    return s;
  }
};

json make_request(Rng& rng, size_t n, bool huge) {
  json headers = json::array();
  for (int i = 0; i < 10; ++i) {
    headers.push_back({{"id", "r-" + rng.hex(20)}, {"key", "X-Header-" + std::to_string(i)},
                       {"value", rng.text(12 + rng.below(40))}, {"enabled", i % 4 != 0}});
  }
  // About 1 KB median, a few of 500 KB.
  size_t body = huge ? 500 * 1024 : 300 + rng.below(1400);
  return {{"id", "rq-" + rng.hex(20)},
          {"type", "request"},
          {"name", "Request " + std::to_string(n)},
          {"method", n % 3 ? "GET" : "POST"},
          {"endpoint", "/api/v1/items/{{itemId}}/" + std::to_string(n)},
          {"headers", headers},
          {"params", {{{"id", "r-" + rng.hex(20)}, {"key", "page"}, {"value", "1"}, {"enabled", true}}}},
          {"body", rng.text(body)},
          {"bodyType", "json"},
          {"formData", json::array()},
          {"authMode", "project"},
          {"graphQlQuery", ""},
          {"graphQlVariables", ""},
          {"settings", {{"timeoutMs", 30000}, {"followRedirects", true}, {"maxResponseBytes", 10485760}}}};
}

// Projects of 10 folders of 10 folders of 10 requests; every tenth inner folder hides
// its requests three folders further down (depth 5). Fan-out 10, depth <= 6.
json make_tree(size_t requests) {
  Rng rng;
  size_t huge_every = requests / std::max<size_t>(3, requests / 1000);
  json projects = json::array();
  size_t made = 0;
  for (size_t p = 0; made < requests; ++p) {
    json project = {{"id", "pj-" + rng.hex(20)},
                    {"type", "project"},
                    {"name", "Project " + std::to_string(p)},
                    {"baseUrls", json::array()},
                    {"tokens", json::array()},
                    {"variables", json::array()},
                    {"children", json::array()}};
    for (int i = 0; i < 3; ++i) {
      project["baseUrls"].push_back({{"id", "bu-" + rng.hex(20)}, {"name", "env " + std::to_string(i)},
                                     {"value", "https://api" + std::to_string(i) + ".example.com"}});
    }
    for (int i = 0; i < 2; ++i) {
      project["tokens"].push_back({{"id", "tk-" + rng.hex(20)}, {"name", "cred " + std::to_string(i)},
                                   {"authType", "bearer"}, {"value", rng.text(64)}, {"username", ""}});
    }
    for (int i = 0; i < 5; ++i) {
      project["variables"].push_back({{"id", "vr-" + rng.hex(20)}, {"name", "v" + std::to_string(i)}, {"value", "x"}});
    }
    for (int f = 0; f < 10 && made < requests; ++f) {
      json folder = {{"id", "fd-" + rng.hex(20)}, {"type", "folder"}, {"name", "Folder " + std::to_string(f)},
                     {"children", json::array()}};
      for (int g = 0; g < 10 && made < requests; ++g) {
        json inner = {{"id", "fd-" + rng.hex(20)}, {"type", "folder"}, {"name", "Inner " + std::to_string(g)},
                      {"children", json::array()}};
        json* target = &inner;
        if (g == 9) {
          for (int d = 0; d < 3; ++d) {
            (*target)["children"].push_back(
                {{"id", "fd-" + rng.hex(20)}, {"type", "folder"}, {"name", "Deep"}, {"children", json::array()}});
            target = &(*target)["children"].back();
          }
        }
        for (int r = 0; r < 10 && made < requests; ++r, ++made) {
          (*target)["children"].push_back(make_request(rng, made, made % huge_every == huge_every / 2));
        }
        folder["children"].push_back(std::move(inner));
      }
      project["children"].push_back(std::move(folder));
    }
    projects.push_back(std::move(project));
  }
  return projects;
}

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

void exec(sqlite3* db, const char* sql) {
  char* err = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
    std::fprintf(stderr, "%s: %s\n", sql, err);
    std::exit(1);
  }
}

// Every row of the five tree tables as stored, so the floor inserts exactly them.
struct TableRows {
  std::string insert;
  int columns;
  std::vector<std::vector<std::optional<std::string>>> rows;  // integers kept as text
  std::vector<bool> integer;
};

std::vector<TableRows> snapshot(sqlite3* db) {
  struct TableSpec {
    const char* table;
    std::vector<const char*> columns;
  } tables[] = {
      {"kl_project", {"id", "workspace_id", "name", "base_url_legacy", "extras_json", "sort_order"}},
      {"kl_project_base_url", {"id", "project_id", "name", "url_value", "sort_order"}},
      {"kl_project_token",
       {"id", "project_id", "name", "auth_type", "username", "token_value", "extras_json", "sort_order"}},
      {"kl_node", {"id", "project_id", "parent_id", "kind", "name", "sort_order"}},
      {"kl_request",
       {"node_id", "method", "endpoint", "body", "body_type", "headers_json", "form_data_json", "params_json",
        "extras_json"}},
  };
  std::vector<TableRows> out;
  for (const auto& spec : tables) {
    TableRows t;
    std::string cols, marks;
    for (const char* c : spec.columns) {
      cols += (cols.empty() ? "" : ", ") + std::string(c);
      marks += marks.empty() ? "?" : ",?";
      t.integer.push_back(std::string(c) == "sort_order");
    }
    t.insert = "INSERT INTO " + std::string(spec.table) + "(" + cols + ") VALUES (" + marks + ")";
    t.columns = static_cast<int>(spec.columns.size());
    // Parents before children, as the save inserts them.
    std::string order = std::string(spec.table) == "kl_node" ? " ORDER BY rowid" : "";
    std::string select = "SELECT " + cols + " FROM " + spec.table + order;
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, select.c_str(), -1, &stmt, nullptr);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      std::vector<std::optional<std::string>> row;
      for (int i = 0; i < t.columns; ++i) {
        if (sqlite3_column_type(stmt, i) == SQLITE_NULL) {
          row.emplace_back();
        } else {
          row.emplace_back(std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, i)),
                                       static_cast<size_t>(sqlite3_column_bytes(stmt, i))));
        }
      }
      t.rows.push_back(std::move(row));
    }
    sqlite3_finalize(stmt);
    out.push_back(std::move(t));
  }
  return out;
}

double floor_once(sqlite3* db, const std::vector<TableRows>& tables) {
  auto start = Clock::now();
  exec(db, "BEGIN DEFERRED");
  for (const auto& t : tables) {
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, t.insert.c_str(), -1, &stmt, nullptr);
    for (const auto& row : t.rows) {
      for (int i = 0; i < t.columns; ++i) {
        const auto& v = row[static_cast<size_t>(i)];
        if (!v) sqlite3_bind_null(stmt, i + 1);
        else if (t.integer[static_cast<size_t>(i)]) sqlite3_bind_int64(stmt, i + 1, std::stoll(*v));
        else sqlite3_bind_text64(stmt, i + 1, v->data(), v->size(), SQLITE_STATIC, SQLITE_UTF8);
      }
      if (sqlite3_step(stmt) != SQLITE_DONE) {
        std::fprintf(stderr, "floor insert: %s\n", sqlite3_errmsg(db));
        std::exit(1);
      }
      sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
  }
  exec(db, "COMMIT");
  double ms = ms_since(start);
  // Untimed, as the program leaves it until after its answer; a build that checkpoints inside
  // the COMMIT has nothing left here.
  exec(db, "PRAGMA wal_checkpoint(PASSIVE)");
  return ms;
}

// The five queries of a load, every column of every row read and nothing built: what
// any reader of these rows pays.
double raw_read(sqlite3* db) {
  static constexpr const char* queries[] = {
      "SELECT id, name, base_url_legacy, extras_json FROM kl_project WHERE workspace_id = 'ws-default'"
      " ORDER BY sort_order ASC, id ASC",
      "SELECT u.project_id, u.id, u.name, u.url_value FROM kl_project_base_url u JOIN kl_project p"
      " ON p.id = u.project_id WHERE p.workspace_id = 'ws-default' ORDER BY u.sort_order ASC, u.id ASC",
      "SELECT t.project_id, t.id, t.name, t.auth_type, t.username, t.token_value, t.extras_json"
      " FROM kl_project_token t JOIN kl_project p ON p.id = t.project_id WHERE p.workspace_id = 'ws-default'"
      " ORDER BY t.sort_order ASC, t.id ASC",
      "SELECT n.id, n.project_id, n.parent_id, n.kind, n.name FROM kl_node n JOIN kl_project p"
      " ON p.id = n.project_id WHERE p.workspace_id = 'ws-default' ORDER BY n.project_id ASC, n.sort_order ASC,"
      " n.id ASC",
      "SELECT r.node_id, r.method, r.endpoint, r.body, r.body_type, r.headers_json, r.form_data_json,"
      " r.params_json, r.extras_json FROM kl_request r JOIN kl_node n ON n.id = r.node_id JOIN kl_project p"
      " ON p.id = n.project_id WHERE p.workspace_id = 'ws-default'",
  };
  auto start = Clock::now();
  size_t bytes = 0;
  for (const char* sql : queries) {
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
        if (sqlite3_column_text(stmt, i)) bytes += static_cast<size_t>(sqlite3_column_bytes(stmt, i));
      }
    }
    sqlite3_finalize(stmt);
  }
  double ms = ms_since(start);
  if (bytes == 0) std::exit(1);
  return ms;
}

// One call of a command the way the bridge makes it: the argument text parsed, then the
// handler run on this thread; the answer is checked. The time is to the answer, what the
// page waits for; `whole`, when given, gets the handler's whole time (work after the answer
// included).
double run_command(const std::shared_ptr<mv::AppState>& state, const char* name, const std::string& args_text,
                   double* whole = nullptr) {
  const mv::CommandEntry* entry = nullptr;
  for (const auto& e : mv::command_table()) {
    if (e.name == name) entry = &e;
  }
  if (!entry) std::exit(1);
  auto start = Clock::now();
  std::optional<mv::Answer> answer;
  double ms = 0;
  mv::Call call = mv::Call::with_args_text(name, args_text, state, nullptr, nullptr, mv::Responder([&](mv::Answer a) {
                                             ms = ms_since(start);
                                             answer = std::move(a);
                                           }));
  mv::Dispatcher::run(*entry, call);
  if (whole) *whole = ms_since(start);
  if (!answer || !answer->ok) {
    std::fprintf(stderr, "%s failed: %s\n", name, answer ? answer->text.c_str() : "no answer");
    std::exit(1);
  }
  return ms;
}

size_t wal_bytes(const std::filesystem::path& dir) {
  std::error_code ec;
  auto size = std::filesystem::file_size(dir / "db.sqlite-wal", ec);
  return ec ? 0 : size;
}

// What a change set says of a whole tree: its project order and its counts, ids summed.
json change_set_frame(const json& tree) {
  json order = json::array();
  int64_t nodes = 0, requests = 0, base_urls = 0, tokens = 0;
  uint32_t ids = 0;
  std::function<void(const json&)> walk = [&](const json& node) {
    for (const json& c : node["children"]) {
      ++nodes;
      ids += mv::db::id_hash(c["id"].get<std::string>(), 1);
      if (c["type"] == "request") ++requests;
      else walk(c);
    }
  };
  for (const json& p : tree) {
    order.push_back(p["id"]);
    for (const json& b : p["baseUrls"]) ++base_urls, ids += mv::db::id_hash(b["id"].get<std::string>(), 2);
    for (const json& t : p["tokens"]) ++tokens, ids += mv::db::id_hash(t["id"].get<std::string>(), 3);
    walk(p);
  }
  return {{"projectOrder", order}, {"projects", json::array()}, {"nodes", json::array()}, {"lists", json::array()},
          {"removed", json::array()},
          {"counts", {{"nodes", nodes}, {"requests", requests}, {"baseUrls", base_urls}, {"tokens", tokens},
                      {"ids", ids}}}};
}

json without_children(json node) {
  node.erase("children");
  return node;
}

// An imported collection as a change set adds it: a project of `requests` requests in
// folders of 100, every id new, into `tree` (the workspace it lands in).
json import_changes(const json& tree, size_t requests, int run) {
  Rng rng;
  rng.gen.seed(1000 + run);
  json project = {{"id", "pj-imp-" + rng.hex(16)}, {"type", "project"}, {"name", "Imported"},
                  {"baseUrls", json::array()}, {"tokens", json::array()}, {"children", json::array()}};
  for (size_t made = 0; made < requests;) {
    json folder = {{"id", "fd-imp-" + rng.hex(16)}, {"type", "folder"}, {"name", "Folder"}, {"children", json::array()}};
    for (int r = 0; r < 100 && made < requests; ++r, ++made) {
      json req = make_request(rng, made, false);
      req["id"] = "rq-imp-" + rng.hex(16);
      folder["children"].push_back(std::move(req));
    }
    project["children"].push_back(std::move(folder));
  }
  json after = tree;
  after.push_back(project);
  json c = change_set_frame(after);
  c["projects"].push_back(without_children(project));
  json top = json::array();
  for (const json& f : project["children"]) {
    top.push_back(f["id"]);
    c["nodes"].push_back(without_children(f));
    json kids = json::array();
    for (const json& r : f["children"]) {
      kids.push_back(r["id"]);
      c["nodes"].push_back(r);
    }
    c["lists"].push_back({{"parent", f["id"]}, {"project", project["id"]}, {"children", kids}});
  }
  c["lists"].push_back({{"parent", project["id"]}, {"project", project["id"]}, {"children", top}});
  return c;
}

// A fresh database in `dir`, as the program's state holds it.
std::shared_ptr<mv::AppState> open_state(const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir);
  std::ostringstream quiet;
  auto opened = mv::db::open_database(dir / "db.sqlite", quiet);
  if (auto* err = std::get_if<std::string>(&opened)) {
    std::fprintf(stderr, "open: %s\n", err->c_str());
    std::exit(1);
  }
  auto state = std::make_shared<mv::AppState>();
  state->conn = std::move(std::get<mv::db::Connection>(opened));
  return state;
}

// The page's first values of a request's fields, as `defaults` names them.
json request_first_values() {
  return {{"name", "New Request"}, {"method", "GET"}, {"endpoint", ""}, {"body", ""}, {"bodyType", "json"},
          {"params", json::array()}, {"headers", json::array()}, {"formData", json::array()},
          {"urlEncodedFields", json::array()}, {"rawMime", "text/plain"}, {"rawBinaryBase64", ""},
          {"graphQlQuery", ""}, {"graphQlVariables", "{}"}, {"graphQlOperationName", ""},
          {"timeoutEnabled", false}, {"timeoutMs", 1000}, {"followRedirects", true}, {"maxRedirects", 10},
          {"enableCookieJar", false}, {"insecureSsl", false}, {"maxResponseEnabled", false},
          {"maxResponseMb", 256}, {"authMode", "project"}, {"authTokenId", nullptr}, {"auth", nullptr},
          {"baseUrlMode", "project"}, {"baseUrlId", nullptr}, {"baseUrl", ""}, {"variables", json::array()}};
}

// The argument text of an import of `requests` requests into the empty workspace `ws`.
std::string lean_import_args(size_t requests, const char* ws, int run) {
  Rng rng;
  rng.gen.seed(5000 + run);
  std::string project_id = "pj-" + rng.hex(16);
  json project = {{"id", project_id}, {"type", "project"}, {"name", "Bench"}, {"baseUrls", json::array()},
                  {"tokens", json::array()}, {"variables", json::array()}};
  json c = {{"defaults", request_first_values()}, {"projectOrder", {project_id}}, {"projects", {project}},
            {"nodes", json::array()}, {"lists", json::array()}, {"removed", json::array()}};
  json top = json::array();
  int64_t nodes = 0;
  uint32_t ids = 0;
  for (size_t f = 0; f * 100 < requests; ++f) {
    std::string folder = "fd-" + rng.hex(16);
    top.push_back(folder);
    c["nodes"].push_back({{"id", folder}, {"type", "folder"}, {"name", "Folder " + std::to_string(f)}});
    ids += mv::db::id_hash(folder, 1);
    ++nodes;
    json kids = json::array();
    for (size_t r = 0; r < 100 && f * 100 + r < requests; ++r) {
      json req = {{"id", "rq-" + rng.hex(16)},
                  {"type", "request"},
                  {"name", "Request " + std::to_string(f) + "-" + std::to_string(r)},
                  {"endpoint", "{{baseUrl}}/items/" + std::to_string(r) + "?page=1"},
                  {"headers", {{{"id", "h-" + rng.hex(12)}, {"key", "Accept"}, {"value", "application/json"},
                                {"enabled", true}}}},
                  {"params", {{{"id", "p-" + rng.hex(12)}, {"key", "page"}, {"value", "1"}, {"enabled", true}}}}};
      if (r % 2) {
        req["method"] = "POST";
        req["body"] = R"({"name":"x"})";
      }
      kids.push_back(req["id"]);
      ids += mv::db::id_hash(req["id"].get<std::string>(), 1);
      ++nodes;
      c["nodes"].push_back(std::move(req));
    }
    c["lists"].push_back({{"parent", folder}, {"project", project_id}, {"children", kids}});
  }
  c["lists"].push_back({{"parent", project_id}, {"project", project_id}, {"children", top}});
  c["counts"] = {{"nodes", nodes}, {"requests", static_cast<int64_t>(requests)}, {"baseUrls", 0}, {"tokens", 0},
                 {"ids", ids}};
  return mv::write_json(json{{"workspaceId", ws}, {"changes", c}});
}

void run_import(size_t requests) {
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / ("mirevox-bench-import-" + std::to_string(::getpid()));
  auto state = open_state(dir);
  exec(state->conn.get(), "INSERT INTO workspace(id, name, sort_index, created_at, updated_at) VALUES ('ws-import', 'i', 9, 0, 0)");
  std::vector<double> import, whole, parse;
  size_t bytes = 0;
  for (int i = 0; i < 15; ++i) {
    std::string text = lean_import_args(requests, "ws-import", i);
    bytes = text.size();
    auto start = Clock::now();
    auto parsed = mv::parse_json(text);
    parse.push_back(ms_since(start));
    import.push_back(run_command(state, "local_data_save_changes", text, &whole.emplace_back()));
    exec(state->conn.get(), "DELETE FROM kl_project WHERE workspace_id = 'ws-import'");
  }
  // What the imports leave resident, freed memory the allocator keeps included.
  size_t resident_after = 0;
  if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
    size_t pages = 0;
    if (std::fscanf(statm, "%*s %zu", &pages) == 1) resident_after = pages * static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    std::fclose(statm);
  }
  // The floor: the same rows inserted with prepared statements in one transaction.
  run_command(state, "local_data_save_changes", lean_import_args(requests, "ws-import", 0));
  auto tables = snapshot(state->conn.get());
  std::vector<double> floor_insert;
  for (int i = 0; i < 15; ++i) {
    exec(state->conn.get(), "DELETE FROM kl_project WHERE workspace_id = 'ws-import'");
    floor_insert.push_back(floor_once(state->conn.get(), tables));
  }
  struct rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("import of %zu requests (args %.2f MB): %6.1f ms (min %6.1f) to the answer, %6.1f ms with what follows "
              "it | plain parse %5.1f ms | floor of its rows %5.1f ms | peak %6.1f MB, resident after %6.1f MB\n",
              requests, bytes / 1048576.0, median(import), *std::min_element(import.begin(), import.end()),
              median(whole), median(parse), median(floor_insert), usage.ru_maxrss / 1024.0,
              resident_after / 1048576.0);
  state.reset();
  fs::remove_all(dir);
}

void run_size(size_t requests) {
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / ("mirevox-bench-db-" + std::to_string(::getpid()));
  auto state = open_state(dir);
  mv::db::Connection& conn = state->conn;

  json tree = make_tree(requests);
  auto args_of = [](const json& projects) {
    return mv::write_json(json{{"workspaceId", "ws-default"}, {"projects", projects}});
  };
  std::string args_text = args_of(tree);
  const int runs = requests >= 20000 ? 7 : 15;

  // Full save: every row written, into an emptied workspace (a first save, an import)
  // and over a tree of which every row changes (all ids new).
  std::vector<double> full, replace;
  json renamed = tree;
  {
    size_t counter = 0;
    std::function<void(json&)> rename = [&](json& node) {
      if (node.is_object() && node.contains("id")) node["id"] = "x-" + std::to_string(counter++);
      if (node.is_object()) {
        for (const char* key : {"children", "baseUrls", "tokens"}) {
          if (node.contains(key)) for (json& c : node[key]) rename(c);
        }
      }
    };
    for (json& p : renamed) rename(p);
  }
  std::string renamed_text = args_of(renamed);
  renamed = json();
  for (int i = 0; i < runs; ++i) {
    exec(conn.get(), "DELETE FROM kl_project WHERE workspace_id = 'ws-default'");
    full.push_back(run_command(state, "local_data_save", args_text));
    replace.push_back(run_command(state, "local_data_save", renamed_text));
  }
  run_command(state, "local_data_save", args_text);

  // The same tree again, and one request changed: the saves an editing session makes.
  std::vector<double> same, edit, parse;
  std::vector<size_t> edit_wal;
  json& edited = tree[0]["children"][4]["children"][2]["children"][5];
  for (int i = 0; i < runs; ++i) {
    same.push_back(run_command(state, "local_data_save", args_text));
    edited["name"] = "Request edited " + std::to_string(i);
    edited["headers"][3]["value"] = "value " + std::to_string(i);
    std::string edit_text = args_of(tree);
    exec(conn.get(), "PRAGMA wal_checkpoint(TRUNCATE)");
    edit.push_back(run_command(state, "local_data_save", edit_text));
    edit_wal.push_back(wal_bytes(dir));
    auto start = Clock::now();
    auto parsed = mv::parse_json(edit_text);
    parse.push_back(ms_since(start));
  }
  args_text = args_of(tree);

  // The same edits as change sets: the edited request alone crosses, against a command
  // load of the same workspace (the page's reference).
  std::vector<double> changes, get;
  json frame = change_set_frame(tree);
  for (int i = 0; i < runs; ++i) {
    edited["name"] = "Request changed " + std::to_string(i);
    edited["headers"][3]["value"] = "changed " + std::to_string(i);
    json c = frame;
    c["nodes"].push_back(edited);
    changes.push_back(run_command(state, "local_data_save_changes",
                                  mv::write_json(json{{"workspaceId", "ws-default"}, {"changes", c}})));
    get.push_back(run_command(state, "local_data_get", R"({"workspaceId":"ws-default"})"));
  }

  // An import of half as many requests again, into this workspace and into an empty one.
  std::vector<double> import_full, import_empty;
  exec(conn.get(), "INSERT INTO workspace(id, name, sort_index, created_at, updated_at) VALUES ('ws-empty', 'e', 9, 0, 0)");
  for (int i = 0; i < std::min(runs, 5); ++i) {
    for (const char* ws : {"ws-default", "ws-empty"}) {
      bool here = std::string_view(ws) == "ws-default";
      json c = import_changes(here ? tree : json::array(), requests / 2, i * 2 + here);
      std::string text = mv::write_json(json{{"workspaceId", ws}, {"changes", c}});
      (here ? import_full : import_empty).push_back(run_command(state, "local_data_save_changes", text));
      exec(conn.get(), "DELETE FROM kl_project WHERE id LIKE 'pj-imp-%'");
    }
  }
  std::printf("%6zu req | change set: one-request edit %6.2f ms vs local_data_get %6.1f ms (%4.2fx) | import of %zu "
              "requests %6.1f ms into this workspace, %6.1f ms into an empty one (%4.2fx)\n",
              requests, median(changes), median(get), median(changes) / median(get), requests / 2,
              median(import_full), median(import_empty), median(import_full) / median(import_empty));
  tree = json();

  std::vector<double> load, raw;
  size_t answer_bytes = 0;
  for (int i = 0; i < runs; ++i) {
    auto start = Clock::now();
    auto loaded = mv::db::load_workspace_data(conn, std::string("ws-default"));
    if (!loaded) {
      std::fprintf(stderr, "load: %s\n", loaded.error().c_str());
      std::exit(1);
    }
    std::string answer = std::move(*loaded);
    load.push_back(ms_since(start));
    answer_bytes = answer.size();
    raw.push_back(raw_read(conn.get()));
  }

  auto tables = snapshot(conn.get());
  size_t row_count = 0;
  for (const auto& t : tables) row_count += t.rows.size();
  std::vector<double> floor_insert;
  for (int i = 0; i < runs; ++i) {
    exec(conn.get(), "DELETE FROM kl_project WHERE workspace_id = 'ws-default'");
    floor_insert.push_back(floor_once(conn.get(), tables));
  }

  auto db_size = fs::file_size(dir / "db.sqlite");
  std::sort(edit_wal.begin(), edit_wal.end());
  struct rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf(
      "%6zu req | %6zu rows | args %5.1f MB (parse %6.1f ms) | edit %6.1f ms, wal %5.1f KB | unchanged %6.1f ms | "
      "full %7.1f ms (floor %7.1f, %4.2fx) | replace %7.1f ms | load %6.1f ms, raw read %6.1f ms (%4.2fx), answer "
      "%5.1f MB | peak %6.1f MB | db %6.1f MB\n",
      requests, row_count, args_text.size() / 1048576.0, median(parse), median(edit), edit_wal.back() / 1024.0,
      median(same), median(full), median(floor_insert), median(full) / median(floor_insert), median(replace),
      median(load), median(raw), median(load) / median(raw), answer_bytes / 1048576.0, usage.ru_maxrss / 1024.0,
      db_size / 1048576.0);
  std::fflush(stdout);
  state.reset();
  fs::remove_all(dir);
}

// One project of `requests` requests: all at its top level, or in folders of 100.
json flat_project(size_t requests, bool foldered) {
  Rng rng;
  rng.gen.seed(foldered ? 7 : 8);
  json project = {{"id", "pj-" + rng.hex(20)}, {"type", "project"}, {"name", "Flat"}, {"baseUrls", json::array()},
                  {"tokens", json::array()}, {"variables", json::array()}, {"children", json::array()}};
  json* folder = nullptr;
  for (size_t n = 0; n < requests; ++n) {
    if (foldered && n % 100 == 0) {
      project["children"].push_back({{"id", "fd-" + rng.hex(20)}, {"type", "folder"},
                                     {"name", "Folder " + std::to_string(n / 100)}, {"children", json::array()}});
      folder = &project["children"].back();
    }
    (folder ? *folder : project)["children"].push_back(make_request(rng, n, false));
  }
  return json::array({project});
}

// The saves an editing session makes in a project of `requests` siblings, each as the change set
// the page sends, timed to the answer; beside the same change among 100 siblings (the project in
// folders of 100) and a local_data_get of the workspace.
void run_flat(size_t requests) {
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / ("mirevox-bench-flat-" + std::to_string(::getpid()));
  auto state = open_state(dir);
  const int runs = 9;
  int64_t rows_written = 0;  // by the last change set: rows inserted, updated or deleted
  auto send = [&](const json& tree, json c) {
    json frame = change_set_frame(tree);
    for (const char* key : {"nodes", "lists", "removed"}) {
      if (!c.contains(key)) c[key] = json::array();
    }
    c["projectOrder"] = frame["projectOrder"];
    c["counts"] = frame["counts"];
    if (!c.contains("projects")) c["projects"] = json::array();
    int64_t before = sqlite3_total_changes64(state->conn.get());
    double ms = run_command(state, "local_data_save_changes", mv::write_json(json{{"workspaceId", "ws-default"}, {"changes", c}}));
    rows_written = sqlite3_total_changes64(state->conn.get()) - before;
    return ms;
  };
  struct Row {
    const char* what;
    std::vector<double> ms[2];
    int64_t rows[2] = {0, 0};  // written by the flat project's change and the foldered one's
  };
  std::vector<Row> rows = {{"edit one request"}, {"rename one"}, {"move one a place down"}, {"move the first to the end"},
                           {"drag three to the middle"}, {"add one at the end"}, {"delete one"},
                           {"delete the project"}};
  auto note = [&](Row& row, int foldered, double ms) {
    row.ms[foldered].push_back(ms);
    row.rows[foldered] = rows_written;
  };
  std::vector<double> get;
  for (int foldered = 0; foldered < 2; ++foldered) {
    json tree = flat_project(requests, foldered);
    std::string seed = mv::write_json(json{{"workspaceId", "ws-default"}, {"projects", tree}});
    run_command(state, "local_data_save", seed);
    json& project = tree[0];
    // The list the change lands in: the project's own, or its middle folder's.
    json& parent = foldered ? project["children"][project["children"].size() / 2] : project;
    auto list = [&](const json& p) {
      json ids = json::array();
      for (const json& c : p["children"]) ids.push_back(c["id"]);
      return json{{"parent", p["id"]}, {"project", project["id"]}, {"children", ids}};
    };
    Rng rng;
    for (int i = 0; i < runs; ++i) {
      json& kids = parent["children"];
      size_t mid = kids.size() / 2;
      json& edited = kids[mid];
      edited["headers"][3]["value"] = "changed " + std::to_string(i);
      note(rows[0], foldered, send(tree, {{"nodes", json::array({edited})}}));
      edited["name"] = "Renamed " + std::to_string(i);
      note(rows[1], foldered, send(tree, {{"nodes", json::array({edited})}}));
      std::swap(kids[mid], kids[mid + 1]);
      note(rows[2], foldered, send(tree, {{"lists", json::array({list(parent)})}}));
      json first = kids[0];
      kids.erase(kids.begin());
      kids.push_back(first);
      note(rows[3], foldered, send(tree, {{"lists", json::array({list(parent)})}}));
      json moved = json::array();
      for (int k = 0; k < 3; ++k) moved.push_back(kids[10]), kids.erase(kids.begin() + 10);
      for (int k = 0; k < 3; ++k) kids.insert(kids.begin() + static_cast<long>(mid) + k, moved[k]);
      note(rows[4], foldered, send(tree, {{"lists", json::array({list(parent)})}}));
      json added = make_request(rng, 100000 + i, false);
      kids.push_back(added);
      note(rows[5], foldered, send(tree, {{"nodes", json::array({added})}, {"lists", json::array({list(parent)})}}));
      std::string gone = kids[mid]["id"];
      kids.erase(kids.begin() + static_cast<long>(mid));
      note(rows[6], foldered, send(tree, {{"lists", json::array({list(parent)})}, {"removed", json::array({gone})}}));
      if (!foldered) get.push_back(run_command(state, "local_data_get", R"({"workspaceId":"ws-default"})"));
    }
    // The project and every node under it leave; the page names each node it held.
    for (int i = 0; i < 3; ++i) {
      json removed = json::array();
      std::function<void(const json&)> walk = [&](const json& node) {
        for (const json& c : node["children"]) {
          removed.push_back(c["id"]);
          if (c.contains("children")) walk(c);
        }
      };
      walk(project);
      note(rows[7], foldered, send(json::array(), {{"removed", removed}}));
      run_command(state, "local_data_save", mv::write_json(json{{"workspaceId", "ws-default"}, {"projects", tree}}));
    }
    run_command(state, "local_data_save", R"({"workspaceId":"ws-default","projects":[]})");
  }
  std::printf("%zu requests in one list vs the same change in a list of 100 (folders of 100), medians; "
              "local_data_get of the workspace %.1f ms\n",
              requests, median(get));
  for (const Row& r : rows) {
    double flat = median(r.ms[0]), foldered = median(r.ms[1]);
    std::printf("  %-28s %7.2f ms vs %7.2f ms (%5.2fx), %4.2fx the get | rows written %5lld vs %3lld\n", r.what, flat,
                foldered, flat / foldered, flat / median(get), static_cast<long long>(r.rows[0]),
                static_cast<long long>(r.rows[1]));
  }
  state.reset();
  fs::remove_all(dir);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string_view(argv[1]) == "import") {
    run_import(argc > 2 ? std::stoul(argv[2]) : 10000);
    return 0;
  }
  if (argc > 1 && std::string_view(argv[1]) == "flat") {
    run_flat(argc > 2 ? std::stoul(argv[2]) : 10000);
    return 0;
  }
  std::vector<size_t> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::stoul(argv[i]));
  if (sizes.empty()) sizes = {500, 5000, 20000};
  std::printf("sqlite %s; medians; saves end to end (argument text to answer)\n", sqlite3_libversion());
  for (size_t n : sizes) {
    std::fflush(stdout);
    pid_t child = fork();
    if (child == 0) {
      run_size(n);
      std::_Exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return 1;
  }
  return 0;
}

// The 19 local data commands. Each decodes its arguments, checks the shape of any
// document it is handed (before any lock), holds the connection mutex for its one call
// into db/ only, and writes its answer after releasing it; then it takes the mutex again
// for a checkpoint of the log, when its commit left one due.
#include <mutex>
#include <type_traits>

#include "app_state.h"
#include "commands/commands.h"
#include "db/history.h"
#include "db/local_data.h"
#include "db/workspaces.h"
#include "shell/core/args.h"
#include "util/random.h"
#include "util/text.h"
#include "util/timing.h"

namespace mv {
namespace {

using nlohmann::json;

// Runs `work` on the locked connection and answers its result once the lock is gone:
// a JSON value is written out then; a text is JSON already written.
template <class Work>
void with_connection(Call& call, Work&& work) {
  using R = decltype(work(std::declval<db::Connection&>()));
  // An optional, so the result can be built inside the locked scope below and still be read after
  // the lock is released.
  std::optional<R> result;
  {
    AppState& state = call.state();
    std::lock_guard lock(state.conn_mutex);
    // The mutex is held only while `work` runs, so building and sending the answer never blocks
    // another database command.
    result.emplace(work(state.conn));
  }
  // A failed Result answers its error text whatever type the work returned.
  if (!*result) {
    call.answer(Answer::error(result->error()));
  } else if constexpr (std::is_same_v<R, db::Result<std::string>>) {
    call.answer(Answer::raw_json(std::move(result->value())));
  } else {
    call.answer(Answer::value(result->value()));
  }
  // The log's checkpoint, after the answer: the next database command waits for it, the
  // page does not.
  auto start = std::chrono::steady_clock::now();
  // A separate lock taken after the answer was sent; timing is logged only when checkpoint_if_due
  // reports that a checkpoint actually ran.
  std::lock_guard lock(call.state().conn_mutex);
  if (call.state().conn.checkpoint_if_due()) timing_line("checkpoint", call.command(), start);
}

// Turns a bare Status into a command result: its error, or the object {"status":"success"} on
// success.
db::Result<json> status_answer(db::Status status) {
  if (!status) return status.take_error();
  return json{{"status", "success"}};
}

// "ws-" and the first 12 hex digits of a random v4 UUID (all random bits).
std::optional<std::string> new_workspace_id() {
  // The random source can fail; callers then answer an error instead of making an id.
  auto hex = uuid_v4_hex();
  if (!hex) return std::nullopt;
  // Keeping 12 of the hex digits gives a 15-character id, for example "ws-" followed by 12
  // lowercase hex digits.
  return "ws-" + hex->substr(0, 12);
}

}  // namespace

void cmd_local_workspaces_list(Call& call) {
  with_connection(call, [](db::Connection& conn) { return db::list_workspaces(conn); });
}

void cmd_local_workspaces_summary(Call& call) {
  with_connection(call, [](db::Connection& conn) { return db::workspaces_summary(conn); });
}

// Creates the workspace, then reads it back so the answer is the stored record; if the read-back
// finds nothing, the answer is JSON null.
void cmd_local_workspaces_create(Call& call) {
  Args args(call);
  std::string name = args.text("name");
  std::string description = args.optional_text("description").value_or("");
  with_connection(call, [&](db::Connection& conn) -> db::Result<json> {
    auto id = new_workspace_id();
    if (!id) return db::Error{"random source unavailable: cannot make a workspace id"};
    MV_TRY(db::create_workspace(conn, *id, name, description));
    auto record = db::get_workspace(conn, *id);
    if (!record) return record.take_error();
    return *record ? std::move(**record) : json();
  });
}

// The projects array and any globals array are checked before the lock, so a malformed payload
// never waits on the database.
void cmd_local_workspace_create_with_content(Call& call) {
  Args args(call);
  std::string name = args.text("name");
  std::string description = args.optional_text("description").value_or("");
  const json& projects = args.value("projects");
  auto globals = args.optional_value("globals");
  // call.answer returns void, so `return call.answer(...)` answers and leaves the handler in one
  // statement.
  if (!projects.is_array()) return call.answer(Answer::error("Invalid workspace payload"));
  if (globals && !globals->is_array()) return call.answer(Answer::error("Invalid globals payload"));
  with_connection(call, [&](db::Connection& conn) -> db::Result<json> {
    auto id = new_workspace_id();
    if (!id) return db::Error{"random source unavailable: cannot make a workspace id"};
    return db::create_workspace_with_content(conn, *id, name, description, projects.get_ref<const json::array_t&>(),
                                             globals ? &*globals : nullptr);
  });
}

// A name or description that is absent is passed as nullopt; an update that matches no workspace
// answers "Workspace not found".
void cmd_local_workspace_update(Call& call) {
  Args args(call);
  std::string id = args.text("workspaceId");
  auto name = args.optional_text("name");
  auto description = args.optional_text("description");
  with_connection(call, [&](db::Connection& conn) -> db::Result<json> {
    auto record = db::update_workspace(conn, id, name, description);
    if (!record) return record.take_error();
    if (!*record) return db::Error{"Workspace not found"};
    return std::move(**record);
  });
}

// Answers JSON null on success.
void cmd_local_workspace_delete(Call& call) {
  Args args(call);
  std::string id = args.text("workspaceId");
  with_connection(call, [&](db::Connection& conn) -> db::Result<json> {
    MV_TRY(db::delete_workspace(conn, id));
    return json();
  });
}

// The workspace id is optional; an absent id is handed to db as nullopt.
void cmd_local_data_get(Call& call) {
  auto id = Args(call).optional_text("workspaceId");
  with_connection(call, [&](db::Connection& conn) { return db::load_workspace_data(conn, id); });
}

void cmd_local_data_save(Call& call) {
  Args args(call);
  auto id = args.optional_text("workspaceId");
  const json& projects = args.value("projects");
  if (!projects.is_array()) return call.answer(Answer::error("Invalid workspace or payload"));
  with_connection(call, [&](db::Connection& conn) {
    return status_answer(db::save_workspace_data(conn, id, projects.get_ref<const json::array_t&>()));
  });
}

// The arguments are decoded twice: once through the digester, which digests the node records while
// parsing, and once more through Args for the id and the change set.
void cmd_local_data_save_changes(Call& call) {
  // The records are made into what they write as they are parsed.
  auto start = std::chrono::steady_clock::now();
  std::vector<db::NodeDigest> digests;
  db::NodesDigester digester(digests);
  auto read = [&](std::string_view text) { return digester.read(text); };
  // A decode error is answered as it stands, before anything else is read.
  if (auto error = call.decode_args(std::ref(digester), read)) return call.answer(Answer::error(std::move(*error)));
  timing_line("decode", call.command(), start);
  // When the digester reports cut(), the changes cannot be applied, so the command answers
  // kChangesDoNotApply without taking the lock.
  if (digester.cut()) return call.answer(Answer::error(std::string(db::kChangesDoNotApply)));
  Args args(call);
  auto id = args.optional_text("workspaceId");
  const json& changes = args.value("changes");
  // Changes must arrive as a JSON object; anything else is refused before the lock.
  if (!changes.is_object()) return call.answer(Answer::error("Invalid workspace or payload"));
  with_connection(call, [&](db::Connection& conn) {
    return status_answer(db::save_workspace_changes(conn, id, changes, digester.digests()));
  });
}

void cmd_local_session_get(Call& call) {
  auto id = Args(call).optional_text("workspaceId");
  with_connection(call, [&](db::Connection& conn) { return db::get_document(conn, db::Document::Session, id); });
}

void cmd_local_session_save(Call& call) {
  Args args(call);
  auto id = args.optional_text("workspaceId");
  const json& session = args.value("session");
  if (!session.is_object()) return call.answer(Answer::error("Invalid session payload"));
  with_connection(call, [&](db::Connection& conn) {
    return status_answer(db::save_document(conn, db::Document::Session, id, session));
  });
}

void cmd_local_globals_get(Call& call) {
  auto id = Args(call).optional_text("workspaceId");
  with_connection(call, [&](db::Connection& conn) { return db::get_document(conn, db::Document::Globals, id); });
}

void cmd_local_globals_save(Call& call) {
  Args args(call);
  auto id = args.optional_text("workspaceId");
  const json& variables = args.value("variables");
  if (!variables.is_array()) return call.answer(Answer::error("Invalid globals payload"));
  with_connection(call, [&](db::Connection& conn) {
    return status_answer(db::save_document(conn, db::Document::Globals, id, variables));
  });
}

// The entries that db returns are wrapped into one JSON value for the answer.
void cmd_local_history_list(Call& call) {
  with_connection(call, [](db::Connection& conn) -> db::Result<json> {
    auto entries = db::history_list(conn);
    if (!entries) return entries.take_error();
    return json(std::move(*entries));
  });
}

// Only an object entry is accepted; it is upserted, so the same entry sent again replaces the
// stored one.
void cmd_local_history_append(Call& call) {
  const json& entry = Args(call).value("entry");
  if (!entry.is_object()) return call.answer(Answer::error("Invalid history entry"));
  with_connection(call, [&](db::Connection& conn) { return status_answer(db::history_upsert(conn, entry)); });
}

void cmd_local_history_delete(Call& call) {
  std::string id = Args(call).text("id");
  with_connection(call, [&](db::Connection& conn) { return status_answer(db::history_delete(conn, id)); });
}

void cmd_local_history_clear(Call& call) {
  with_connection(call, [](db::Connection& conn) { return status_answer(db::history_clear(conn)); });
}

void cmd_local_meta(Call& call) {
  // No lock: only the path, fixed at start-up, is read.
  call.answer(Answer::value(json{{"sqlitePath", text::to_valid_utf8(call.state().db_path.native())}}));
}

// Counts the rows of the workspace table as a probe of the connection; a step that yields no row
// is answered as an error, and otherwise the count is answered as a JSON number.
void cmd_db_test_connection(Call& call) {
  with_connection(call, [](db::Connection& conn) -> db::Result<json> {
    auto stmt = conn.prepare("SELECT COUNT(*) FROM workspace");
    if (!stmt) return stmt.take_error();
    auto row = stmt->step();
    if (!row) return row.take_error();
    if (!*row) return db::Error{"Query returned no rows"};
    auto count = stmt->int64(0);
    if (!count) return count.take_error();
    return json(*count);
  });
}

}  // namespace mv

/*
 * Keeps a capped log of request-history entries in the request_history table, each stored whole as
 * compact JSON under its string id, with its `at` copied into a column of its own for ordering.
 * history_upsert replaces a row by id and then prunes, so after each upsert the table holds at
 * most HISTORY_ROW_LIMIT rows. history_list reads those rows in the same newest-first order the
 * prune keeps. migrate_history_from_meta copies the single-array meta row into the table and then
 * deletes that row, so a later start finds nothing to move.
 */
#include "db/history.h"

#include <limits>

#include "util/json_read.h"
#include "util/json_write.h"

namespace mv::db {

// A missing key, a float, a string or an unsigned value above INT64_MAX each give 0, so such
// entries sort as if at were 0; a negative integer such as -5 is kept as -5.
int64_t history_at(const nlohmann::json& entry) {
  auto it = entry.find("at");
  if (it == entry.end()) return 0;
  // Checked first because is_number_integer also holds for unsigned values, and only this branch
  // can see one that does not fit in int64_t.
  if (it->is_number_unsigned()) {
    auto v = it->get<uint64_t>();
    return v > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) ? 0 : static_cast<int64_t>(v);
  }
  if (it->is_number_integer()) return it->get<int64_t>();
  return 0;
}

Result<std::vector<nlohmann::json>> history_list(Connection& conn) {
  // The same ORDER BY and limit as history_prune, so a listing shows exactly the rows a prune
  // keeps.
  auto stmt = conn.prepare("SELECT entry FROM request_history ORDER BY at DESC, id DESC LIMIT ?1");
  if (!stmt) return stmt.take_error();
  MV_TRY(stmt->bind_int64(1, HISTORY_ROW_LIMIT));
  std::vector<nlohmann::json> out;
  for (;;) {
    auto row = stmt->step();
    if (!row) return row.take_error();
    if (!*row) break;
    auto text = stmt->text(0);
    if (!text) return text.take_error();
    if (auto value = parse_json(*text)) out.push_back(std::move(*value));
  }
  return out;
}

Status history_prune(Connection& conn) {
  auto stmt = conn.prepare(
      "DELETE FROM request_history\n"
      "         WHERE id NOT IN (\n"
      "           SELECT id FROM request_history ORDER BY at DESC, id DESC LIMIT ?1\n"
      "         )");
  if (!stmt) return stmt.take_error();
  MV_TRY(stmt->bind_int64(1, HISTORY_ROW_LIMIT));
  return stmt->run();
}

Status history_upsert(Connection& conn, const nlohmann::json& entry) {
  auto id = entry.is_object() ? entry.find("id") : entry.end();
  // The id must be a JSON string: a numeric id or a non-object entry fails before anything is
  // written.
  if (!entry.is_object() || id == entry.end() || !id->is_string()) return Error{"History entry has no id"};
  // The stored text is the whole entry, id and at included, so history_list returns it as it was
  // given.
  std::string text = write_json(entry);
  auto stmt = conn.prepare(
      "INSERT INTO request_history(id, at, entry) VALUES(?1, ?2, ?3)\n"
      "         ON CONFLICT(id) DO UPDATE SET at = excluded.at, entry = excluded.entry");
  if (!stmt) return stmt.take_error();
  MV_TRY(stmt->bind_text(1, id->get_ref<const std::string&>()));
  MV_TRY(stmt->bind_int64(2, history_at(entry)));
  MV_TRY(stmt->bind_text(3, text));
  MV_TRY(stmt->run());
  // Pruning after every upsert keeps the table at the limit; an entry whose at is older than the
  // 500 newest is removed again by this same call.
  return history_prune(conn);
}

Status history_delete(Connection& conn, std::string_view id) {
  auto stmt = conn.prepare("DELETE FROM request_history WHERE id = ?1");
  if (!stmt) return stmt.take_error();
  MV_TRY(stmt->bind_text(1, id));
  return stmt->run();
}

Status history_clear(Connection& conn) {
  auto stmt = conn.prepare("DELETE FROM request_history");
  if (!stmt) return stmt.take_error();
  return stmt->run();
}

Status migrate_history_from_meta(Connection& conn) {
  // The read runs in its own scope, so its statement is gone before the inserts and the delete of
  // the same meta row run.
  std::string retired;
  {
    auto read = conn.prepare("SELECT value FROM meta WHERE key = ?1");
    if (!read) return read.take_error();
    MV_TRY(read->bind_text(1, "history"));
    auto row = read->step();
    if (!row) return row.take_error();
    // No meta row: nothing to move, and no prune either.
    if (!*row) return success();
    auto text = read->text(0);
    if (!text) return text.take_error();
    retired = std::move(*text);
  }

  auto parsed = parse_json(retired);
  // Text that is not a JSON array copies nothing, yet the meta row is still deleted below.
  if (parsed && parsed->is_array()) {
    // DO NOTHING, unlike history_upsert: a row already in the table wins over a retired copy with
    // the same id, and inside the array the first entry with a given id is kept.
    auto insert = conn.prepare(
        "INSERT INTO request_history(id, at, entry) VALUES(?1, ?2, ?3)\n"
        "           ON CONFLICT(id) DO NOTHING");
    if (!insert) return insert.take_error();
    for (const auto& element : *parsed) {
      if (!element.is_object()) continue;
      auto id = element.find("id");
      if (id == element.end() || !id->is_string()) continue;
      std::string text = write_json(element);
      MV_TRY(insert->bind_text(1, id->get_ref<const std::string&>()));
      MV_TRY(insert->bind_int64(2, history_at(element)));
      MV_TRY(insert->bind_text(3, text));
      MV_TRY(insert->run());
      // reset lets the one prepared insert run again for the next element; every parameter is
      // bound again on each pass.
      insert->reset();
    }
  }

  auto remove = conn.prepare("DELETE FROM meta WHERE key = ?1");
  if (!remove) return remove.take_error();
  MV_TRY(remove->bind_text(1, "history"));
  MV_TRY(remove->run());
  return history_prune(conn);
}

}  // namespace mv::db

/*
 * Creates the default workspace only when the workspace table holds no row, reporting a skip or a
 * creation to `out`. The count is read before any transaction; the insert, an empty project save
 * and the schema version write then happen in one transaction and are committed together.
 */
#include "db/seed.h"

#include <nlohmann/json.hpp>

#include "db/projects.h"
#include "db/schema.h"
#include "db/workspaces.h"

namespace mv::db {

Status seed_default_workspace(Connection& conn, std::ostream& out) {
  int64_t count = 0;
  {
    auto stmt = conn.prepare("SELECT COUNT(*) FROM workspace");
    if (!stmt) return stmt.take_error();
    auto row = stmt->step();
    if (!row) return row.take_error();
    // COUNT(*) answers one row; without one, count stays 0 and seeding goes ahead.
    if (*row) {
      auto n = stmt->int64(0);
      if (!n) return n.take_error();
      count = *n;
    }
  }
  if (count > 0) {
    out << "[Mirevox][db] seed: skipped (workspace table already has " << count << " row(s))\n" << std::flush;
    return success();
  }
  out << "[Mirevox][db] seed: workspace table empty \u2014 creating default workspace\n" << std::flush;

  auto tx = Transaction::begin(conn);
  if (!tx) return tx.take_error();
  int64_t now = now_millis();
  {
    auto insert =
        conn.prepare("INSERT INTO workspace(id, name, sort_index, created_at, updated_at) VALUES(?,?,?,?,?)");
    if (!insert) return insert.take_error();
    MV_TRY(insert->bind_text(1, DEFAULT_WORKSPACE_ID));
    MV_TRY(insert->bind_text(2, "Default"));
    MV_TRY(insert->bind_int64(3, 0));
    MV_TRY(insert->bind_int64(4, now));
    MV_TRY(insert->bind_int64(5, now));
    MV_TRY(insert->run());
  }
  // An empty array: the save leaves the new workspace with no projects.
  MV_TRY(save_projects(conn, DEFAULT_WORKSPACE_ID, nlohmann::json::array_t{}));
  MV_TRY(write_schema_version(conn, DB_SCHEMA_VERSION));
  MV_TRY(tx->commit());
  out << "[Mirevox][db] seed: committed default workspace " << DEFAULT_WORKSPACE_ID << "\n" << std::flush;
  return success();
}

}  // namespace mv::db

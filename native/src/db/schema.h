#pragma once

#include <cstdint>

#include "db/connection.h"

namespace mv::db {

inline constexpr int32_t DB_SCHEMA_VERSION = 3;

// Brings any database file, new or written by an older version, to the current
// layout. Idempotent; on a current database it writes nothing. Runs inside the
// caller's transaction.
Status ensure_schema(Connection& conn);

// Stores `version` as decimal text under the meta key "schema_version".
Status write_schema_version(Connection& conn, int32_t version);

}  // namespace mv::db

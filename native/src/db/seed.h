#pragma once

#include <ostream>

#include "db/connection.h"

namespace mv::db {

inline constexpr const char* DEFAULT_WORKSPACE_ID = "ws-default";

// Creates the workspace "ws-default" when the workspace table is empty, in a
// transaction of its own; writes its "[Mirevox][db] seed: ..." lines to `out`.
Status seed_default_workspace(Connection& conn, std::ostream& out);

}  // namespace mv::db

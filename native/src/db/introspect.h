#pragma once

#include <set>
#include <string>
#include <string_view>

#include "db/connection.h"

namespace mv::db {

Result<bool> table_exists(Connection& conn, std::string_view table);

// The column names of `table`; empty when it does not exist. `table` is written into
// the statement text, so only the schema's own fixed names may be passed.
Result<std::set<std::string>> table_columns(Connection& conn, std::string_view table);

}  // namespace mv::db

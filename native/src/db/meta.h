#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "db/connection.h"

namespace mv::db {

// Keys of the per-workspace documents: the prefix followed by the workspace id.
inline std::string globals_key(std::string_view workspace_id) { return "globals:" + std::string(workspace_id); }
inline std::string session_key(std::string_view workspace_id) { return "session:" + std::string(workspace_id); }

// Inserts or replaces one meta value.
Status upsert_meta(Connection& conn, std::string_view key, std::string_view value);

// The value under `key`, or none when no row has it.
Result<std::optional<std::string>> read_meta(Connection& conn, std::string_view key);
// The same as the stored bytes, whatever they hold (text that is not UTF-8, a blob); none
// for no row or NULL. A value damaged outside the program is then seen to be there.
Result<std::optional<std::string>> read_meta_bytes(Connection& conn, std::string_view key);

}  // namespace mv::db

#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string_view>
#include <vector>

#include "db/connection.h"

namespace mv::db {

// Rows a listing answers and a prune keeps.
inline constexpr int64_t HISTORY_ROW_LIMIT = 500;

// An entry's `at`: a JSON integer that fits a signed 64-bit value, else 0.
int64_t history_at(const nlohmann::json& entry);

// Stored entries, newest first (at, then id, descending); rows that are not JSON are
// skipped but still count against the limit.
Result<std::vector<nlohmann::json>> history_list(Connection& conn);

// Keeps the newest HISTORY_ROW_LIMIT rows.
Status history_prune(Connection& conn);

// Stores `entry` whole under its string `id` (replacing a row of that id), then prunes.
Status history_upsert(Connection& conn, const nlohmann::json& entry);

Status history_delete(Connection& conn, std::string_view id);
Status history_clear(Connection& conn);

// Start-up: moves the retired meta row "history" (one JSON array) into the table.
Status migrate_history_from_meta(Connection& conn);

}  // namespace mv::db

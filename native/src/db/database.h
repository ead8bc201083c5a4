#pragma once

#include <filesystem>
#include <string>
#include <variant>

#include "db/connection.h"

namespace mv::db {

// Opens (creating when missing) the database file, applies the connection settings,
// brings the schema to the current version and runs the seed. On failure answers the
// database's error text.
std::variant<Connection, std::string> open_database(const std::filesystem::path& path);

}  // namespace mv::db

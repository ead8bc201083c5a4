#pragma once

#include <filesystem>
#include <iostream>
#include <string>
#include <variant>

#include "db/connection.h"

namespace mv::db {

// Opens (creating when missing) the database file, applies the connection settings,
// brings the schema to the current version in one transaction and runs the seed,
// whose lines go to `out`. On failure answers the database's error text; the
// connection is then closed. The file and its -wal/-shm companions are private to
// the user (mode 0600): they hold credentials.
std::variant<Connection, std::string> open_database(const std::filesystem::path& path, std::ostream& out = std::cout);

}  // namespace mv::db

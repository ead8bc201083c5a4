#include "db/database.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "db/schema.h"
#include "db/seed.h"
#include "util/text.h"

namespace mv::db {
namespace {

constexpr int kOpenFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
static_assert(kOpenFlags == 0x8046);
constexpr int kBusyTimeoutMs = 5000;

constexpr const char* kPragmas =
    "PRAGMA foreign_keys = ON;\n"
    "         PRAGMA journal_mode = WAL;\n"
    "         PRAGMA synchronous = NORMAL;\n"
    "         PRAGMA temp_store = MEMORY;";

// Creates the file private to the user before SQLite sees it, and takes group and
// other access away from an existing file and its companions. SQLite gives the -wal
// and -shm files it creates the mode of the database file.
std::optional<std::string> make_private(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return "unable to open database file: " + std::string(std::strerror(errno));
  struct stat st{};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 077) && ::fchmod(fd, st.st_mode & 0700) != 0) {
    std::string err = std::strerror(errno);
    ::close(fd);
    return "unable to make the database file private: " + err;
  }
  ::close(fd);
  for (const char* suffix : {"-wal", "-shm"}) {
    std::string companion = path + suffix;
    if (::stat(companion.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 077)) {
      ::chmod(companion.c_str(), st.st_mode & 0700);
    }
  }
  return std::nullopt;
}

}  // namespace

std::variant<Connection, std::string> open_database(const std::filesystem::path& path, std::ostream& out) {
  const std::string& native = path.native();
  if (!text::is_valid_utf8(native)) return std::string("database path is not valid UTF-8");
  // With URI names allowed, a relative path that starts with "file:" would be read as
  // a URI; "./" keeps it a plain file name.
  std::string name = native.rfind("file:", 0) == 0 ? "./" + native : native;
  if (auto err = make_private(name)) return *err;

  sqlite3* raw = nullptr;
  int rc = sqlite3_open_v2(name.c_str(), &raw, kOpenFlags, nullptr);
  Connection conn(raw);
  if (rc != SQLITE_OK) return std::string(raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc));
  sqlite3_extended_result_codes(raw, 1);
  sqlite3_busy_timeout(raw, kBusyTimeoutMs);

  if (auto s = exec_batch(raw, kPragmas); !s) return s.error();
  sqlite3_busy_timeout(raw, kBusyTimeoutMs);
  conn.defer_checkpoints();

  {
    // A current schema needs no write, so a second start does not wait for the write
    // lock of a running copy.
    auto tx = Transaction::begin_deferred(conn);
    if (!tx) return tx.error();
    if (auto s = ensure_schema(conn); !s) return s.error();
    if (auto s = tx->commit(); !s) return s.error();
  }
  if (auto s = seed_default_workspace(conn, out); !s) return s.error();
  return conn;
}

}  // namespace mv::db

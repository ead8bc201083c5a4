#include "util/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

namespace mv {
namespace {

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Closes now, so that a failing close (a deferred write error) can be reported.
  int close() {
    int rc = ::close(fd_);
    fd_ = -1;
    return rc;
  }

 private:
  int fd_;
};

int write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return 0;
}

// What a plain truncating write does; used where a file cannot be replaced by rename.
std::optional<std::string> write_in_place(const std::filesystem::path& path, std::string_view bytes) {
  Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (fd.get() < 0) return os_error_text(errno);
  if (int err = write_all(fd.get(), bytes)) return os_error_text(err);
  if (fd.close() != 0) return os_error_text(errno);
  return std::nullopt;
}

std::string temp_name_for(const std::string& name) {
  static constexpr char hex[] = "0123456789abcdef";
  std::random_device rd;
  std::string suffix = ".mvtmp-";
  for (int i = 0; i < 2; ++i) {
    unsigned v = rd();
    for (int k = 0; k < 8; ++k, v >>= 4) suffix += hex[v & 0xf];
  }
  // Stay within the file-system's name length.
  return "." + name.substr(0, 200) + suffix;
}

void sync_folder(const std::filesystem::path& folder) {
  Fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() >= 0) ::fsync(fd.get());
}

}  // namespace

std::string os_error_text(int error_number) {
  char buf[256];
  const char* text = strerror_r(error_number, buf, sizeof buf);
  return std::string(text) + " (os error " + std::to_string(error_number) + ")";
}

std::optional<std::string> write_file_replacing(const std::filesystem::path& path, std::string_view bytes) {
  std::filesystem::path target = path;
  struct stat st {};
  bool exists = ::lstat(target.c_str(), &st) == 0;
  if (exists && S_ISLNK(st.st_mode)) {
    // Replace what the link points at, not the link itself.
    std::error_code ec;
    auto resolved = std::filesystem::canonical(target, ec);
    if (ec || ::stat(resolved.c_str(), &st) != 0) return write_in_place(path, bytes);
    target = resolved;
  }
  if (exists && S_ISDIR(st.st_mode)) return os_error_text(EISDIR);
  // Devices, pipes and the like are written to, never replaced.
  if (exists && !S_ISREG(st.st_mode)) return write_in_place(target, bytes);
  // A file the user may not write stays as it is, as it would with a plain write.
  if (exists && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return os_error_text(errno);

  std::filesystem::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  const std::filesystem::path temp = folder / temp_name_for(target.filename().string());
  Fd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  if (fd.get() < 0) {
    int err = errno;
    // A folder that takes no new files may still hold a writable file.
    if (exists && (err == EACCES || err == EPERM)) return write_in_place(target, bytes);
    return os_error_text(err);
  }
  auto fail = [&](int err) {
    ::unlink(temp.c_str());
    return std::optional<std::string>(os_error_text(err));
  };
  if (exists) {
    if (::fchmod(fd.get(), st.st_mode & 07777) != 0) return fail(errno);
    if (st.st_uid != ::geteuid() || st.st_gid != ::getegid()) {
      [[maybe_unused]] int ignored = ::fchown(fd.get(), st.st_uid, st.st_gid);  // kept where permitted
    }
  }
  if (int err = write_all(fd.get(), bytes)) return fail(err);
  if (::fsync(fd.get()) != 0) return fail(errno);
  if (fd.close() != 0) return fail(errno);
  if (::rename(temp.c_str(), target.c_str()) != 0) return fail(errno);
  sync_folder(folder);
  return std::nullopt;
}

std::variant<std::string, FileTooLarge, FileError> read_file_limited(const std::filesystem::path& path,
                                                                     size_t max_bytes) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return FileError{os_error_text(errno)};
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return FileError{os_error_text(errno)};
  if (S_ISDIR(st.st_mode)) return FileError{os_error_text(EISDIR)};
  if (S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) > max_bytes) return FileTooLarge{};

  std::string out;
  if (S_ISREG(st.st_mode)) out.reserve(static_cast<size_t>(st.st_size));
  char buf[64 * 1024];
  for (;;) {
    ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return FileError{os_error_text(errno)};
    }
    if (n == 0) break;
    if (out.size() + static_cast<size_t>(n) > max_bytes) return FileTooLarge{};
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

}  // namespace mv

/*
 * Keeps one running copy per user through a Unix stream socket at a per-user path.
 * hand_over_or_claim first tries to connect: when a copy answers, it writes "cwd|arg0|arg1…" ended
 * by a NUL byte and reports the hand-over; when nobody answers, it replaces any stale socket file
 * and binds its own. listen then hooks the listening socket into the GLib main loop. Each accepted
 * connection from the same user gets a heap Reader that collects one message, bounded in size and
 * by a two-second timer, and passes the split arguments to the stored callback.
 */
#include "shell/gtk/single_instance.h"

#include <fcntl.h>
#include <glib-unix.h>
#include <glib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace mv::gtk {
namespace {

// Bound on one message, NUL included. The sender truncates to one byte less, and the reader drops
// a connection that passes this size without sending a NUL.
constexpr size_t kMaxMessage = 64 * 1024;

// Fails when the path plus its terminating NUL does not fit in sun_path; the copy includes that
// NUL.
bool make_address(const std::string& path, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  return true;
}

// Keeps empty fields: "a||b" gives {"a", "", "b"}, and an empty text gives one empty field.
std::vector<std::string> split(const std::string& text, char sep) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == sep) {
      out.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return out;
}

// Reads one hand-over message from an accepted connection, bounded in size and time.
struct Reader {
  int fd;
  std::string data;
  guint watch = 0, timer = 0;
  SingleInstance::OnSecondInstance* callback;

  // Removes whichever sources are still registered, closes the connection and deletes the Reader,
  // so nothing may touch it afterwards. The first '|' field is the working directory and the rest
  // are the arguments, argv[0] included.
  void finish(bool deliver) {
    if (watch) g_source_remove(watch);
    if (timer) g_source_remove(timer);
    close(fd);
    if (deliver && callback && *callback) {
      auto parts = split(data, '|');
      std::string cwd = parts.empty() ? std::string() : parts.front();
      if (!parts.empty()) parts.erase(parts.begin());
      (*callback)(std::move(parts), std::move(cwd));
    }
    delete this;
  }
  static gboolean on_readable(int, GIOCondition, gpointer p) {
    auto* r = static_cast<Reader*>(p);
    char buf[4096];
    ssize_t n = read(r->fd, buf, sizeof buf);
    // A spurious wakeup keeps the watch. Any other read error falls through to the closed-peer
    // path below, like end of stream.
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return G_SOURCE_CONTINUE;
    if (n > 0) {
      r->data.append(buf, static_cast<size_t>(n));
      size_t nul = r->data.find('\0');
      // Without a NUL, reading goes on only while the buffer stays within kMaxMessage; past that
      // the message is dropped undelivered.
      if (nul == std::string::npos && r->data.size() <= kMaxMessage) return G_SOURCE_CONTINUE;
      bool ok = nul != std::string::npos;
      if (ok) r->data.resize(nul);
      // Cleared because returning G_SOURCE_REMOVE ends this watch itself, so finish must not
      // remove it a second time.
      r->watch = 0;
      r->finish(ok);
      return G_SOURCE_REMOVE;
    }
    r->watch = 0;
    r->finish(!r->data.empty());  // peer closed: take what came
    return G_SOURCE_REMOVE;
  }
  static gboolean on_timeout(gpointer p) {
    auto* r = static_cast<Reader*>(p);
    // After two seconds without a full message, the connection is closed and nothing is delivered.
    r->timer = 0;
    r->finish(false);
    return G_SOURCE_REMOVE;
  }
};

}  // namespace

std::string SingleInstance::socket_path(const std::string& identifier, const std::string& fallback_dir) {
  const char* runtime = g_getenv("XDG_RUNTIME_DIR");
  // An empty XDG_RUNTIME_DIR counts as unset. With identifier "app", the result is
  // "<dir>/app-sim".
  std::filesystem::path dir = runtime && *runtime ? std::filesystem::path(runtime) : std::filesystem::path(fallback_dir);
  return (dir / (identifier + "-sim")).string();
}

bool SingleInstance::hand_over_or_claim(const std::string& path, int argc, char** argv) {
  sockaddr_un addr;
  if (!make_address(path, addr)) return false;  // cannot name the socket: run on our own
  // Three rounds cover races with another copy starting at the same moment. After them, this copy
  // runs on its own without a socket.
  for (int attempt = 0; attempt < 3; ++attempt) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
      // A start from a folder that was deleted has no working directory: hand over
      // without one.
      std::error_code no_cwd;
      std::string message = std::filesystem::current_path(no_cwd).string();
      for (int i = 0; i < argc; ++i) message.append("|").append(argv[i]);
      // Truncated so that message plus NUL never exceeds kMaxMessage, the reader's bound.
      message.resize(std::min(message.size(), kMaxMessage - 1));
      message.push_back('\0');
      const char* p = message.data();
      size_t left = message.size();
      // Loops over partial writes. On an error the rest is abandoned, and the hand-over is still
      // reported as done.
      while (left > 0) {
        ssize_t n = write(fd, p, left);
        if (n <= 0) break;
        p += n;
        left -= static_cast<size_t>(n);
      }
      close(fd);
      return true;
    }
    close(fd);
    // Nobody listens: a stale socket from a copy that died is ours to replace.
    unlink(path.c_str());
    // Nonblocking, so accepting in on_accept never stalls the main loop.
    fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    // Owner-only mask while binding, so the socket file is created without group or other access;
    // the old mask is restored right after.
    mode_t old_mask = umask(0077);
    int bound = bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    umask(old_mask);
    if (bound == 0 && ::listen(fd, 8) == 0) {
      listen_fd_ = fd;
      path_ = path;
      return false;
    }
    close(fd);
    // Any failure other than the address being taken gives up single-instance mode.
    if (errno != EADDRINUSE) return false;
    // Another copy claimed it between our connect and bind: hand over to it.
  }
  return false;
}

void SingleInstance::listen(OnSecondInstance callback) {
  callback_ = std::move(callback);
  // Without a claimed socket, only the callback is stored and nothing listens.
  if (listen_fd_ >= 0) g_unix_fd_add(listen_fd_, G_IO_IN, reinterpret_cast<GUnixFDSourceFunc>(&on_accept), this);
}

int SingleInstance::on_accept(int fd, unsigned, void* self_ptr) {
  auto* self = static_cast<SingleInstance*>(self_ptr);
  int conn = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
  // Returning G_SOURCE_CONTINUE in every case keeps the listening watch alive.
  if (conn < 0) return G_SOURCE_CONTINUE;
  ucred cred{};
  socklen_t len = sizeof cred;
  // Connections from another user id are closed unread.
  if (getsockopt(conn, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != getuid()) {
    close(conn);
    return G_SOURCE_CONTINUE;
  }
  // The Reader points at this object's callback_, so the SingleInstance must outlive any readers
  // still pending. The watch includes hang-up and error, so a peer that goes away ends the read.
  auto* reader = new Reader{conn, {}, 0, 0, &self->callback_};
  reader->watch = g_unix_fd_add(conn, GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR), &Reader::on_readable, reader);
  reader->timer = g_timeout_add(2000, &Reader::on_timeout, reader);
  return G_SOURCE_CONTINUE;
}

SingleInstance::~SingleInstance() {
  // Only the copy that claimed the socket closes it and removes the socket file.
  if (listen_fd_ >= 0) {
    close(listen_fd_);
    unlink(path_.c_str());
  }
}

}  // namespace mv::gtk

#pragma once

#include <functional>
#include <string>
#include <vector>

namespace mv::gtk {

// One running copy per user: the first start listens on a private Unix socket; a later
// start hands its working directory and arguments over and ends.
class SingleInstance {
 public:
  using OnSecondInstance = std::function<void(std::vector<std::string> args, std::string cwd)>;

  // The socket path for an application identifier: $XDG_RUNTIME_DIR, else `fallback_dir`.
  static std::string socket_path(const std::string& identifier, const std::string& fallback_dir);

  // True when another copy took the hand-over (the caller exits 0). Otherwise this copy
  // now owns the socket; call listen() once the main loop exists.
  bool hand_over_or_claim(const std::string& path, int argc, char** argv);
  void listen(OnSecondInstance callback);
  ~SingleInstance();

 private:
  static int on_accept(int fd, unsigned condition, void* self);
  int listen_fd_ = -1;
  std::string path_;
  OnSecondInstance callback_;
};

}  // namespace mv::gtk

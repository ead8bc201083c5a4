#pragma once

#include <curl/curl.h>

#include <chrono>
#include <functional>
#include <memory>

namespace mv::http {

// What the loop calls back for one multi handle; always on the loop thread and never
// from inside a libcurl callback, so the owner may add and remove easy handles.
class MultiOwner {
 public:
  virtual ~MultiOwner() = default;
  virtual void on_transfer_done(CURL* easy, CURLcode result) = 0;
  // Called about once a second while busy() holds.
  virtual void on_tick() {}
  virtual bool busy() const { return false; }
};

// The one thread that drives every transfer: an epoll loop over the sockets of all
// attached multi handles (libcurl's socket interface), their timers, and a queue of
// tasks posted from other threads. Worker threads never wait on a transfer.
class IoLoop {
 public:
  // The process's loop, started on first use and stopped when the last holder lets go.
  static std::shared_ptr<IoLoop> acquire();
  // Waits, at most `limit`, until no loop's thread is running, for a process about to
  // exit: a loop let go ends on its own thread, after its last tasks. Whether none is.
  static bool wait_for_threads(std::chrono::milliseconds limit);
  ~IoLoop();
  IoLoop(const IoLoop&) = delete;
  IoLoop& operator=(const IoLoop&) = delete;

  // Runs `task` on the loop thread, after the tasks posted before it.
  void post(std::function<void()> task);
  bool in_loop_thread() const;
  // Runs `task` on the loop thread once `delay` has passed.
  void post_after(std::chrono::milliseconds delay, std::function<void()> task);

  // Loop thread only. attach() installs the socket and timer callbacks of `multi`;
  // detach() forgets it and must follow its curl_multi_cleanup. The owner may go away
  // (on any thread) before detach; it is then no longer called.
  void attach(CURLM* multi, std::weak_ptr<MultiOwner> owner);
  void detach(CURLM* multi);

  struct Core;

 private:
  IoLoop();
  std::shared_ptr<Core> core_;
};

}  // namespace mv::http

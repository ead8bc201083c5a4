#pragma once

#include <deque>
#include <functional>
#include <mutex>

namespace mv::gtk {

// Runs functions on the GTK main thread in the order they were posted, from any thread.
// Channel messages and answers share this one queue, so a command's messages leave
// before its answer.
class MainQueue {
 public:
  static MainQueue& get();
  void post(std::function<void()> fn);

 private:
  static int drain(void* self);

  std::mutex mutex_;
  std::deque<std::function<void()>> queue_;
  bool scheduled_ = false;
};

}  // namespace mv::gtk

#include "shell/gtk/main_queue.h"

#include <glib.h>

namespace mv::gtk {

MainQueue& MainQueue::get() {
  static MainQueue queue;
  return queue;
}

void MainQueue::post(std::function<void()> fn) {
  bool schedule = false;
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(fn));
    schedule = !scheduled_;
    scheduled_ = true;
  }
  // Always a source, never a direct call: a post from inside a drain must queue behind it.
  if (schedule) g_idle_add_full(G_PRIORITY_DEFAULT, &MainQueue::drain, this, nullptr);
}

int MainQueue::drain(void* self_ptr) {
  auto* self = static_cast<MainQueue*>(self_ptr);
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard lock(self->mutex_);
    batch.swap(self->queue_);
    self->scheduled_ = false;
  }
  for (auto& fn : batch) fn();
  return G_SOURCE_REMOVE;
}

}  // namespace mv::gtk

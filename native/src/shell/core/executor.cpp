/*
 * Runs posted tasks on a fixed set of named threads that share one mutex-guarded deque. post
 * appends a task and wakes one thread; the destructor sets stopping_, wakes all threads and joins
 * them.
 */
#include "shell/core/executor.h"

#include <pthread.h>

namespace mv {

TaskQueue::TaskQueue(const char* name, unsigned threads) {
  for (unsigned i = 0; i < threads; ++i) {
    threads_.emplace_back([this] { run(); });
    pthread_setname_np(threads_.back().native_handle(), name);
  }
}

TaskQueue::~TaskQueue() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  ready_.notify_all();
  for (auto& t : threads_) t.join();
}

void TaskQueue::post(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  ready_.notify_one();
}

void TaskQueue::run() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      ready_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
      // Only an empty queue ends a thread, so after stopping_ is set the threads still drain every
      // queued task before the join returns.
      if (tasks_.empty()) return;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    // The task runs outside the lock, so other threads can take tasks meanwhile.
    task();
  }
}

}  // namespace mv

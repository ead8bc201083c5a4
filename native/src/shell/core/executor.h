#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace mv {

// A fixed set of threads taking tasks from one queue. With one thread it is a
// strand: tasks run one at a time, in the order they were posted.
class TaskQueue {
 public:
  TaskQueue(const char* name, unsigned threads);
  ~TaskQueue();  // finishes queued tasks, then joins
  TaskQueue(const TaskQueue&) = delete;
  TaskQueue& operator=(const TaskQueue&) = delete;

  void post(std::function<void()> task);

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> tasks_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace mv

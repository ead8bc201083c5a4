#pragma once

#include <array>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "shell/core/call.h"
#include "shell/core/executor.h"

namespace mv {

enum class Lane {
  Worker,    // the worker pool; many at once
  Database,  // the database strand: one at a time, in arrival order
  // Commands that only hand a request to the HTTP I/O thread and answer from there:
  // they run on that thread, so a request costs no worker hop. They must never block.
  Transfer,
};

// Runs a task on some other thread, after the tasks posted before it.
using Post = std::function<void(std::function<void()>)>;

struct CommandEntry {
  std::string_view name;
  Handler handler;
  Lane lane;
  bool decodes_own_args = false;  // the handler calls Call::decode_args itself
};

// Matches command names and runs each call as one task on its lane. Every failure of a
// task, exceptions included, becomes one answer message.
class Dispatcher {
 public:
  // Without `transfers`, transfer commands run on the worker pool.
  Dispatcher(std::span<const CommandEntry> table, TaskQueue& workers, TaskQueue& database, Post transfers = nullptr);

  const CommandEntry* find(std::string_view name) const;
  // False when the name is not a command; the call is then dropped unanswered.
  bool dispatch(Call call);

  // Runs one call on the calling thread (the task body). Used by tests too.
  static void run(const CommandEntry& entry, Call& call);

 private:
  static constexpr size_t kMaxName = 40;
  std::array<std::vector<const CommandEntry*>, kMaxName + 1> by_length_{};
  TaskQueue& workers_;
  TaskQueue& database_;
  Post transfers_;
};

}  // namespace mv

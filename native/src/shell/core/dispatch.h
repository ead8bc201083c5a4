#pragma once

#include <array>
#include <span>
#include <string_view>
#include <vector>

#include "shell/core/call.h"
#include "shell/core/executor.h"

namespace mv {

enum class Lane {
  Worker,    // the worker pool; many at once
  Database,  // the database strand: one at a time, in arrival order
};

struct CommandEntry {
  std::string_view name;
  Handler handler;
  Lane lane;
};

// Matches command names and runs each call as one task on its lane. Every failure of a
// task, exceptions included, becomes one answer message.
class Dispatcher {
 public:
  Dispatcher(std::span<const CommandEntry> table, TaskQueue& workers, TaskQueue& database);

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
};

}  // namespace mv

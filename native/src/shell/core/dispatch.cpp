/*
 * Routes page calls to their command handlers and runs each one as a single task on the lane its
 * entry names. The constructor indexes the table by name length. dispatch finds the entry and
 * posts the task, and run decodes the arguments and calls the handler. run turns every failure,
 * exceptions included, into exactly one answer.
 */
#include "shell/core/dispatch.h"

#include <memory>

#include "shell/core/args.h"
#include "util/timing.h"

namespace mv {

Dispatcher::Dispatcher(std::span<const CommandEntry> table, TaskQueue& workers, TaskQueue& database, Post transfers)
    : workers_(workers), database_(database), transfers_(std::move(transfers)) {
  for (const auto& entry : table) {
    // Names longer than kMaxName are left out of the index, so find can never match them.
    if (entry.name.size() <= kMaxName) by_length_[entry.name.size()].push_back(&entry);
  }
}

const CommandEntry* Dispatcher::find(std::string_view name) const {
  if (name.size() > kMaxName) return nullptr;
  for (const CommandEntry* entry : by_length_[name.size()]) {
    if (entry->name == name) return entry;
  }
  return nullptr;
}

void Dispatcher::run(const CommandEntry& entry, Call& call) {
  auto start = std::chrono::steady_clock::now();
  if (!entry.decodes_own_args) {
    // When decoding fails, its error becomes the answer and the handler never runs.
    if (auto error = call.decode_args()) return call.answer(Answer::error(std::move(*error)));
    if (timings_on()) timing_line("decode", call.command(), start);
  }
  try {
    auto handled = std::chrono::steady_clock::now();
    entry.handler(call);
    if (timings_on()) timing_line("handler", call.command(), handled);
    // A handler that neither answered nor took the call would leave the page waiting, so it gets
    // one error answer here.
    if (!call.answered_or_taken()) call.answer(Answer::error("Command " + call.command() + " gave no answer"));
    return;
  } catch (const std::exception& e) {
    call.answer(Answer::error(e.what()));
  } catch (...) {
    call.answer(Answer::error("Command " + call.command() + " failed"));
  }
}

bool Dispatcher::dispatch(Call call) {
  const CommandEntry* entry = find(call.command());
  if (!entry) return false;
  // The call moves into a shared pointer so the lambda stays copyable, which std::function
  // requires.
  auto task = [entry, c = std::make_shared<Call>(std::move(call))] { run(*entry, *c); };
  if (entry->lane == Lane::Transfer && transfers_) {
    transfers_(std::move(task));
  } else {
    (entry->lane == Lane::Database ? database_ : workers_).post(std::move(task));
  }
  return true;
}

}  // namespace mv

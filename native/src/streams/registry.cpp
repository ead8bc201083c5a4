/*
 * Keeps one shared cancel flag per run id, plus already-cancelled tombstones for cancels that
 * arrive before their run registers. register_stream hands out the flag, cancel_stream sets it or
 * leaves a tombstone, and unregister_stream drops the entry. A flag is cancelled while the
 * registry mutex is held, so locks are always taken registry first.
 */
#include "streams/registry.h"

namespace mv::streams {

void CancelFlag::cancel(std::shared_ptr<void> until_stopped) {
  value_.store(true, std::memory_order_release);
  std::vector<std::shared_ptr<std::function<void()>>> wake;
  {
    std::lock_guard lock(mutex_);
    // Checks ownership rather than the pointer, since an aliasing handle can own something while
    // pointing at null.
    if (until_stopped.use_count() > 0) kept_.push_back(std::move(until_stopped));  // it may own no pointer
    wake.reserve(listeners_.size());
    for (auto& [token, fn] : listeners_) wake.push_back(fn);
  }
  // Listeners run on copied handles after the lock is released. A listener may therefore call
  // remove_listener, and one removed meanwhile still completes this call.
  for (auto& fn : wake) (*fn)();
}

uint64_t CancelFlag::add_listener(std::function<void()> wake) {
  auto fn = std::make_shared<std::function<void()>>(std::move(wake));
  uint64_t token;
  {
    std::lock_guard lock(mutex_);
    token = next_token_++;
    listeners_.emplace_back(token, fn);
  }
  // Runs at once when the flag is already set, outside the lock for the same reason.
  if (cancelled()) (*fn)();
  return token;
}

void CancelFlag::remove_listener(uint64_t token) {
  std::lock_guard lock(mutex_);
  std::erase_if(listeners_, [token](const auto& l) { return l.first == token; });
}

void Registry::forget_tombstone(Entry& entry) {
  if (!entry.tombstone) return;
  tombstone_order_.erase(entry.order);
  entry.tombstone = false;
}

std::shared_ptr<CancelFlag> Registry::register_stream(const std::string& run_id) {
  std::lock_guard lock(mutex_);
  // Registering an id that is already live shares the existing flag.
  auto [it, inserted] = entries_.try_emplace(run_id);
  if (inserted) {
    it->second.flag = std::make_shared<CancelFlag>();
  } else {
    forget_tombstone(it->second);  // now a live run that starts cancelled
  }
  return it->second.flag;
}

bool Registry::cancel_stream(const std::string& run_id, std::shared_ptr<void> until_stopped) {
  std::lock_guard lock(mutex_);
  if (auto it = entries_.find(run_id); it != entries_.end()) {
    // A tombstone has no run to wait for.
    if (it->second.tombstone) until_stopped.reset();
    it->second.flag->cancel(std::move(until_stopped));
    return true;
  }
  // With 256 tombstones stored, a new one first evicts the oldest tombstone's entry.
  if (tombstone_order_.size() >= kTombstoneLimit) {
    entries_.erase(tombstone_order_.front());
    tombstone_order_.pop_front();
  }
  Entry entry;
  entry.flag = std::make_shared<CancelFlag>();
  // The tombstone flag starts set, so a later register_stream returns it already cancelled.
  entry.flag->cancel();
  entry.tombstone = true;
  entry.order = tombstone_order_.insert(tombstone_order_.end(), run_id);
  entries_.emplace(run_id, std::move(entry));
  return false;
}

void Registry::unregister_stream(const std::string& run_id) {
  // Declared before the lock guard, so it is destroyed after the guard unlocks. A final CancelFlag
  // release, and whatever it kept, then runs unlocked.
  std::shared_ptr<CancelFlag> gone;  // may be the last hold: let go outside the lock
  std::lock_guard lock(mutex_);
  auto it = entries_.find(run_id);
  if (it == entries_.end()) return;
  forget_tombstone(it->second);
  gone = std::move(it->second.flag);
  entries_.erase(it);
}

size_t Registry::size() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

size_t Registry::tombstones() const {
  std::lock_guard lock(mutex_);
  return tombstone_order_.size();
}

}  // namespace mv::streams

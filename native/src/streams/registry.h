#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace mv::streams {

// The cancel flag of one run id. Once set it stays set; setting it (again) wakes every
// listener. A run that holds a flag whose registry entry is gone can no longer be
// cancelled: nothing sets it any more. Every run of the id holds its flag until its
// transfer is gone, so the flag goes only once all of them have stopped.
class CancelFlag {
 public:
  bool cancelled() const { return value_.load(std::memory_order_acquire); }
  // `until_stopped`, when given, is kept as long as the flag: its release tells that
  // every run of the id has stopped.
  void cancel(std::shared_ptr<void> until_stopped = nullptr);

  // `wake` runs on the cancelling thread each time the flag is set, at once when it is
  // already set. Answers a token for remove_listener.
  uint64_t add_listener(std::function<void()> wake);
  void remove_listener(uint64_t token);

 private:
  std::atomic<bool> value_{false};
  std::mutex mutex_;
  std::vector<std::pair<uint64_t, std::shared_ptr<std::function<void()>>>> listeners_;
  uint64_t next_token_ = 1;
  std::vector<std::shared_ptr<void>> kept_;
};

// Run ids of live streams, and cancels that arrived before their run registered
// (tombstones). Operations hold the mutex for one map operation; lock order is
// registry, then a flag's own lock.
class Registry {
 public:
  // Cancels remembered for runs not (yet) registered. Live runs do not count against
  // it, and a new tombstone evicts the oldest one when full, so a cancel that races
  // ahead of its run is always remembered.
  static constexpr size_t kTombstoneLimit = 256;

  // Makes sure the run id has an entry (reusing a tombstone, already cancelled) and
  // answers its flag.
  std::shared_ptr<CancelFlag> register_stream(const std::string& run_id);
  // True when the run id had an entry, now cancelled; false otherwise (a tombstone is
  // left for a run that registers later). For a live run, `until_stopped` is let go once
  // every run registered under the id has stopped; otherwise at once.
  bool cancel_stream(const std::string& run_id, std::shared_ptr<void> until_stopped = nullptr);
  // Removes the run id's entry, if any.
  void unregister_stream(const std::string& run_id);

  size_t size() const;
  size_t tombstones() const;

 private:
  struct Entry {
    std::shared_ptr<CancelFlag> flag;
    bool tombstone = false;
    std::list<std::string>::iterator order;  // place among tombstones, oldest first
  };
  void forget_tombstone(Entry& entry);

  mutable std::mutex mutex_;
  std::unordered_map<std::string, Entry> entries_;
  std::list<std::string> tombstone_order_;
};

// Held by a run registered under a run id; removes the entry when the run ends.
class StreamGuard {
 public:
  // `registry` is usually an aliasing handle that keeps the whole state alive.
  StreamGuard(std::shared_ptr<Registry> registry, std::string run_id)
      : registry_(std::move(registry)), run_id_(std::move(run_id)) {}
  ~StreamGuard() {
    if (registry_) registry_->unregister_stream(run_id_);
  }
  StreamGuard(const StreamGuard&) = delete;
  StreamGuard& operator=(const StreamGuard&) = delete;

 private:
  std::shared_ptr<Registry> registry_;
  std::string run_id_;
};

}  // namespace mv::streams

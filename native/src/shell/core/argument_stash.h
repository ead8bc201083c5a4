#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace mv {

// Long command arguments, sent ahead of their call as a request body to our own scheme
// (no script-message serialisation, no UTF-8 conversion on the main thread) and taken once
// by the call that names them. Holds at most `max_total` bytes of texts not yet taken.
class ArgumentStash {
 public:
  // Larger than any file the importers accept, with room for the tree made from it.
  static constexpr size_t kMaxText = 256u << 20;
  static constexpr size_t kMaxTotal = 512u << 20;

  explicit ArgumentStash(size_t max_total = kMaxTotal) : max_total_(max_total) {}

  // The text's id, or nothing when it would go over the bound (or the page it came from
  // is gone: `generation` differs from the current one).
  std::optional<std::string> put(uint64_t generation, std::string text);
  // The text, once; nothing for an unknown id or one of an earlier page.
  std::optional<std::string> take(const std::string& id);
  // A new page: texts sent by the old one are dropped.
  void reset(uint64_t generation);
  size_t held() const;

 private:
  mutable std::mutex mutex_;
  size_t max_total_;
  size_t total_ = 0;
  uint64_t generation_ = 1;
  uint64_t next_ = 1;
  std::map<std::string, std::string> texts_;
};

}  // namespace mv

#include "shell/core/argument_stash.h"

#include <algorithm>

namespace mv {

std::optional<std::string> ArgumentStash::put(uint64_t generation, std::string text) {
  std::lock_guard lock(mutex_);
  if (generation != generation_ || text.size() > max_total_ - total_) return std::nullopt;
  std::string id = std::to_string(generation) + "." + std::to_string(next_++);
  total_ += text.size();
  texts_.emplace(id, std::move(text));
  return id;
}

std::optional<std::string> ArgumentStash::take(const std::string& ids) {
  std::lock_guard lock(mutex_);
  std::optional<std::string> joined(std::in_place);
  size_t at = 0;
  while (at <= ids.size()) {
    size_t end = std::min(ids.find(',', at), ids.size());
    auto it = texts_.find(ids.substr(at, end - at));
    if (it == texts_.end()) {
      joined.reset();
    } else {
      total_ -= it->second.size();
      if (joined && joined->empty()) {
        *joined = std::move(it->second);
      } else if (joined) {
        *joined += it->second;
      }
      texts_.erase(it);
    }
    at = end + 1;
  }
  return joined;
}

void ArgumentStash::reset(uint64_t generation) {
  std::lock_guard lock(mutex_);
  generation_ = generation;
  texts_.clear();
  total_ = 0;
}

size_t ArgumentStash::held() const {
  std::lock_guard lock(mutex_);
  return total_;
}

}  // namespace mv

/*
 * Holds argument texts under ids until one call takes each, and counts their bytes against a
 * bound. reset drops every text and sets the generation that put must match.
 */
#include "shell/core/argument_stash.h"

namespace mv {

std::optional<std::string> ArgumentStash::put(uint64_t generation, std::string text) {
  std::lock_guard lock(mutex_);
  // Subtracting keeps this check from overflowing, since total_ never exceeds max_total_. Ids like
  // "3.7" never repeat, because reset leaves next_ alone.
  if (generation != generation_ || text.size() > max_total_ - total_) return std::nullopt;
  std::string id = std::to_string(generation) + "." + std::to_string(next_++);
  total_ += text.size();
  texts_.emplace(id, std::move(text));
  return id;
}

std::optional<std::string> ArgumentStash::take(const std::string& id) {
  std::lock_guard lock(mutex_);
  auto it = texts_.find(id);
  if (it == texts_.end()) return std::nullopt;
  std::string text = std::move(it->second);
  total_ -= text.size();
  texts_.erase(it);
  return text;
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

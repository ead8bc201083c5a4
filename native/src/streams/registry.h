#pragma once

#include <mutex>

namespace mv::streams {

// Run ids of live streams and the cancels that came before their runs.
class Registry {
 public:
  Registry() = default;

 private:
  std::mutex mutex_;
};

}  // namespace mv::streams

/*
 * Writes one timing line to stderr, but only when MIREVOX_TIMINGS is set.
 */
#include "util/timing.h"

#include <cstdio>
#include <cstdlib>

namespace mv {

bool timings_on() {
  // The environment is read on the first call only, so setting the variable later has no effect.
  static const bool on = std::getenv("MIREVOX_TIMINGS") != nullptr;
  return on;
}

void timing_line(std::string_view what, std::string_view detail, std::chrono::steady_clock::time_point since) {
  if (!timings_on()) return;
  double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
  std::fprintf(stderr, "mirevox timing: %.*s %.1f ms %.*s\n", static_cast<int>(what.size()), what.data(), ms,
               static_cast<int>(detail.size()), detail.data());
}

}  // namespace mv

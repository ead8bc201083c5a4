#pragma once

#include <chrono>
#include <string_view>

namespace mv {

// Opt-in lines on stderr for the benchmarks (MIREVOX_TIMINGS set): how long one step of a
// command took, with its size.
bool timings_on();
void timing_line(std::string_view what, std::string_view detail, std::chrono::steady_clock::time_point since);

}  // namespace mv

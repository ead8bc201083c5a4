#pragma once

#include <chrono>

namespace mv::test {

// The longest a test waits for anything. It only keeps a broken test from hanging:
// tests decide by the order of events, never by how soon they come, so a busy machine
// or a sanitizer that slows everything tenfold changes nothing but their run time.
inline constexpr std::chrono::milliseconds kHangLimit = std::chrono::minutes(2);

}  // namespace mv::test

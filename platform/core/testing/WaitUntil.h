// Waiting in a test for what another thread, another process or the system brings about: the condition
// is asked again and again until it holds or the deadline passes; the caller then fails in its own
// words. Never a fixed pause instead: on a loaded machine every fixed pause is sometimes too short.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace qh::testing {

// Whether `done` held within `limit`: asked at once, then every `interval`, and a last time at the
// deadline.
inline bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(30),
                      std::chrono::milliseconds interval = std::chrono::milliseconds(5)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return done();
    std::this_thread::sleep_for(interval);
  }
  return true;
}

}  // namespace qh::testing

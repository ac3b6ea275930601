// Waiting for something another process or thread does, with a generous limit
// (a limit to stop a hung test, not a speed check).
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace pellora::testing {

inline bool wait_for(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(20)) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace pellora::testing

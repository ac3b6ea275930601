// The retry rule every storage request and every PUT runs under: only
// "network" failures are tried again, up to 4 attempts in all, after waits of
// 800, 1,600 and 3,200 ms. Each request keeps its own count.
#pragma once

#include <chrono>
#include <expected>
#include <functional>
#include <optional>

#include "client_core/config.hpp"

namespace plv::client_core {

inline constexpr int kMaxAttempts = 4;

// The wait before trying again after `attempt` (1-based) failed with `kind`;
// nullopt: give up with that kind.
std::optional<std::chrono::milliseconds> retry_wait(XferError kind, int attempt);

using Sleep = std::function<void(std::chrono::milliseconds)>;

template <class T, class Attempt>
std::expected<T, XferError> with_retry(Attempt&& attempt, const Sleep& sleep) {
  for (int n = 1;; ++n) {
    std::expected<T, XferError> result = attempt();
    if (result) return result;
    const std::optional<std::chrono::milliseconds> wait = retry_wait(result.error(), n);
    if (!wait) return result;
    sleep(*wait);
  }
}

}  // namespace plv::client_core

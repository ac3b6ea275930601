/*
 * Computes the wait as 800 ms shifted left by attempt minus one; attempt 0, attempt 4 or later, or
 * any non-network kind gives nullopt.
 */
#include "client_core/retry.hpp"

namespace plv::client_core {

std::optional<std::chrono::milliseconds> retry_wait(XferError kind, int attempt) {
  if (kind != XferError::Network || attempt < 1 || attempt >= kMaxAttempts) return std::nullopt;
  return std::chrono::milliseconds(800) * (1 << (attempt - 1));
}

}  // namespace plv::client_core

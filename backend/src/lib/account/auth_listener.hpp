// The loopback listener for browser sign-in: 127.0.0.1 on a port the system
// picks, one thread of its own that answers connections one after another
// until the callback arrives (or "/exit").
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <string>

namespace pellora::account {

struct ListenerOptions {
  // How long one connection may take to send its request head. Connections are
  // served one at a time, so an idle one (a browser's spare connection, say)
  // must not hold back the callback for long.
  std::chrono::milliseconds read_timeout{5000};
};

// Called at most once, on the listener's thread, with the address the browser
// showed (never empty).
using CallbackHandler = std::function<void(std::string url)>;

// Binds and starts the listener and returns its port at once; the error is the
// system's description of what kept it from starting.
std::expected<std::uint16_t, std::string> start_auth_listener(CallbackHandler on_callback,
                                                              ListenerOptions options = {});

}  // namespace pellora::account

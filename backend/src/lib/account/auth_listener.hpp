// The loopback listener for browser sign-in: 127.0.0.1 on a port the system
// picks, one thread of its own that serves connections side by side until the
// callback arrives, "/exit" is asked for, its attempt's time has passed or it
// is stopped. One listener serves one attempt; SignInSlot keeps the one of the
// newest attempt.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "fs/fd.hpp"

namespace pellora::account {

struct ListenerOptions {
  // How long one connection may take to send its request head, and then to
  // take the page: a connection that stalls is closed.
  std::chrono::milliseconds read_timeout{5000};
  // The page stops waiting for a callback 300 s after it started the listener;
  // a few seconds more, so the listener never ends before the page gives up.
  std::chrono::milliseconds lifetime{305'000};
  // Connections served at once. One more closes the oldest, so idle or slow
  // local connections never keep the browser's callback out.
  std::size_t max_connections = 16;
};

// Called at most once, on the listener's thread, with the address the browser
// showed (never empty).
using CallbackHandler = std::function<void(std::string url)>;

class AuthListener {
 public:
  // Binds and starts the listener; the error is the system's description of
  // what kept it from starting.
  static std::expected<std::unique_ptr<AuthListener>, std::string> start(CallbackHandler on_callback,
                                                                         ListenerOptions options = {});
  // Stops the listener if it still runs: its socket is closed and its thread
  // has ended when this returns.
  ~AuthListener();
  AuthListener(const AuthListener&) = delete;
  AuthListener& operator=(const AuthListener&) = delete;

  std::uint16_t port() const { return port_; }

 private:
  AuthListener(fs::Fd wake, std::uint16_t port) : wake_(std::move(wake)), port_(port) {}

  fs::Fd wake_;  // an eventfd the thread watches: written to stop it
  std::uint16_t port_;
  std::thread thread_;
};

// The one sign-in listener of the application. A new attempt's listener
// replaces the earlier one, which has stopped before the new one starts: the
// page turns away a callback of an earlier attempt anyway, and a listener
// left waiting would keep its port and thread for ever.
class SignInSlot {
 public:
  std::expected<std::uint16_t, std::string> start(CallbackHandler on_callback, ListenerOptions options = {});

 private:
  std::mutex mutex_;
  std::unique_ptr<AuthListener> current_;
};

}  // namespace pellora::account

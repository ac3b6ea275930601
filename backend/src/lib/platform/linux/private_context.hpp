// Running one asynchronous GIO call to its end on a thread that runs no main
// loop (the command thread): an asynchronous call answers only through a main
// context that someone iterates, so the call gets a context of its own, made
// this thread's default while it runs and iterated until the call has ended or
// its time limit has cancelled it.
#pragma once

#include <gio/gio.h>

#include <chrono>
#include <functional>

namespace pellora::platform {

// Starts the call with the cancellable, the callback and its data.
using AsyncStart = std::function<void(GCancellable*, GAsyncReadyCallback, gpointer)>;

struct AsyncOutcome {
  // A new reference for the call's finish function; null only when the call
  // ignored its cancellation for longer than a grace period.
  GAsyncResult* result = nullptr;
  // The time limit cancelled the call (its result then carries the cancellation).
  bool timed_out = false;
};

class PrivateContext {
 public:
  PrivateContext();
  ~PrivateContext();
  PrivateContext(const PrivateContext&) = delete;
  PrivateContext& operator=(const PrivateContext&) = delete;

  // Every object the call makes (proxies, prompts) belongs to this context, so
  // one PrivateContext serves each call and the objects it needs between calls.
  AsyncOutcome run(const AsyncStart& start, std::chrono::milliseconds limit);

 private:
  GMainContext* context_;
};

}  // namespace pellora::platform

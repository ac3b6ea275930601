// One run of a long command that cancel_scan stops. The body polls the shared
// cancel flag and the run's own stop flag, which the runtime's watcher sets
// for good once it sees the shared flag set; the watcher then answers
// "cancelled" at once, even while the body is stuck in the kernel (a dead
// network mount), and whatever the body delivers later is dropped.
#pragma once

#include <atomic>
#include <memory>

#include "state/scan_state.hpp"

namespace pellora::commands {

class StoppableRun {
 public:
  explicit StoppableRun(std::shared_ptr<const state::CancelFlag> shared) : shared_(std::move(shared)) {}

  // What the body polls. The run's own flag is never cleared, so a later
  // command that clears the shared flag does not wake a stopped run up again.
  state::StopSignal signal() const { return {*shared_, stopped_}; }

  // The body's last check before its result takes effect (the bucket map
  // replaced, the reply sent): false when the run was stopped or a stop is
  // pending now; true means no "cancelled" will be sent for this run.
  bool finish() {
    if (state::is_cancelled(*shared_) || state::is_cancelled(stopped_)) return false;
    return settle();
  }

  // Whoever answers the call claims the run first: true for the first claim
  // (or after the body's own finish), false once it was stopped.
  bool settle() {
    State expected = State::Running;
    return state_.compare_exchange_strong(expected, State::Finished) || expected == State::Finished;
  }

  // The watcher: true, once, when a stop request is seen for a run still
  // running; the stop flag is then set before the run is answered.
  bool observe_stop() {
    if (!state::is_cancelled(*shared_)) return false;
    State expected = State::Running;
    if (!state_.compare_exchange_strong(expected, State::Stopped)) return false;
    state::request_cancel(stopped_);
    return true;
  }

 private:
  enum class State { Running, Stopped, Finished };

  std::shared_ptr<const state::CancelFlag> shared_;
  state::CancelFlag stopped_{false};
  std::atomic<State> state_{State::Running};
};

}  // namespace pellora::commands

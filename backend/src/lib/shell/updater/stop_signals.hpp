// The signals that ask a process to end (SIGTERM, SIGINT, SIGHUP), turned
// into something a step can wait on and check: while an object of this class
// lives, they end nothing by themselves; they make its descriptor readable,
// and the step ends in its own way, cleaning up first.
#pragma once

#include <signal.h>

#include <array>
#include <optional>
#include <string_view>

namespace pellora::shell::updater {

class StopSignals {
 public:
  // Catches the signals for the whole process, whichever of its threads the
  // kernel hands them to (libraries start threads of their own before main),
  // but for one the process was started ignoring. One object at a time.
  StopSignals();
  // Gives the signals back their earlier handling.
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // Readable once a stop was asked for; -1 when the system gave no pipe (then
  // the signals keep their usual effect).
  int fd() const { return read_end_; }
  // The name of the first signal that asked to stop ("SIGTERM"), or nullopt.
  std::optional<std::string_view> received();

 private:
  int read_end_ = -1;  // of a pipe that lives as long as the process
  std::array<struct sigaction, 3> previous_{};
  std::array<bool, 3> caught_{};
  std::optional<std::string_view> received_;
};

}  // namespace pellora::shell::updater

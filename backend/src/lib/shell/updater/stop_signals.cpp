#include "shell/updater/stop_signals.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace pellora::shell::updater {
namespace {

constexpr std::array<int, 3> kStopSignals = {SIGTERM, SIGINT, SIGHUP};

// Where the handler writes: a handler may only make async-signal-safe calls,
// and write() on a pipe is one. One pipe for the process's life, never
// closed: a handler still running on another thread as its StopSignals ends
// must not write into a descriptor number that something else took since.
std::atomic<int> g_write_end{-1};

int stop_pipe_read_end() {
  static const int read_end = [] {
    int ends[2];
    if (::pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0) return -1;
    g_write_end.store(ends[1]);
    return ends[0];
  }();
  return read_end;
}

extern "C" void note_stop(int signal) {
  const int saved = errno;
  const auto byte = static_cast<unsigned char>(signal);
  // A full pipe already says that a stop was asked for.
  [[maybe_unused]] const ssize_t written = ::write(g_write_end.load(), &byte, 1);
  errno = saved;
}

std::string_view name_of(int signal) {
  switch (signal) {
    case SIGTERM: return "SIGTERM";
    case SIGINT: return "SIGINT";
    case SIGHUP: return "SIGHUP";
    default: return "a signal";
  }
}

}  // namespace

StopSignals::StopSignals() : read_end_(stop_pipe_read_end()) {
  if (read_end_ < 0) return;
  // What an earlier object heard is not this one's stop.
  for (unsigned char stale[64]; ::read(read_end_, stale, sizeof stale) > 0;) {
  }
  struct sigaction action {};
  action.sa_handler = note_stop;
  sigemptyset(&action.sa_mask);
  // Calls that the signal interrupts go on; poll() still returns, and the
  // step, which waits nowhere else, finds the pipe readable.
  action.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < kStopSignals.size(); ++i) {
    // A signal the process was started ignoring stays ignored: the user of
    // `nohup` asked for hang-ups to end nothing.
    if (::sigaction(kStopSignals[i], nullptr, &previous_[i]) != 0 || previous_[i].sa_handler == SIG_IGN) continue;
    if (::sigaction(kStopSignals[i], &action, nullptr) == 0) caught_[i] = true;
  }
}

StopSignals::~StopSignals() {
  for (std::size_t i = 0; i < kStopSignals.size(); ++i) {
    if (caught_[i]) ::sigaction(kStopSignals[i], &previous_[i], nullptr);
  }
}

std::optional<std::string_view> StopSignals::received() {
  if (received_ || read_end_ < 0) return received_;
  unsigned char byte = 0;
  ssize_t got = 0;
  do {
    got = ::read(read_end_, &byte, 1);
  } while (got < 0 && errno == EINTR);
  if (got == 1) received_ = name_of(byte);
  return received_;
}

}  // namespace pellora::shell::updater

// Starting the opener: posix_spawn (no shell), then a detached reaper per child.
#include "platform/linux/spawn_opener.hpp"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <csignal>
#include <system_error>
#include <thread>

extern char** environ;

namespace pellora::platform {
namespace {

std::string os_error_text(int err) { return std::system_category().message(err); }

// Owns the spawn settings for the duration of one call.
struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
  }
  ~SpawnSetup() {
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

void reap_in_background(pid_t pid) {
  try {
    std::thread([pid] {
      int status = 0;
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (const std::system_error&) {
    // No thread to spare: the child stays a zombie until the process ends,
    // which is still better than blocking the caller on it.
  }
}

}  // namespace

std::expected<void, std::string> SpawnOpener::open(std::string_view address) {
  auto pid = spawn(address);
  if (!pid) return std::unexpected(std::move(pid.error()));
  return {};
}

std::expected<pid_t, std::string> SpawnOpener::spawn(std::string_view address) {
  // An argument cannot carry a NUL, and one that begins with "-" would be read
  // as an option; callers pass URIs, so either is refused rather than altered.
  if (address.empty() || address.find('\0') != std::string_view::npos || address.front() == '-') {
    return std::unexpected(os_error_text(EINVAL));
  }
  SpawnSetup setup;
  // The handler (often a long-lived browser) must not inherit our descriptors,
  // such as a listening socket.
  posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);
  // Signal mask and ignored signals survive exec; give the child defaults.
  sigset_t none;
  sigemptyset(&none);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigmask(&setup.attr, &none);
  posix_spawnattr_setsigdefault(&setup.attr, &defaults);
  posix_spawnattr_setflags(&setup.attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::string program = program_;
  std::string argument(address);
  char* argv[] = {program.data(), argument.data(), nullptr};
  pid_t pid = 0;
  const int err = ::posix_spawnp(&pid, program.c_str(), &setup.actions, &setup.attr, argv, environ);
  if (err != 0) return std::unexpected(os_error_text(err));
  reap_in_background(pid);
  return pid;
}

}  // namespace pellora::platform

// Starting the opener: posix_spawn (no shell), then a detached reaper per child.
#include "platform/linux/spawn_opener.hpp"

#include <sys/wait.h>

#include <cerrno>
#include <system_error>
#include <thread>

#include "platform/linux/spawn_child.hpp"

namespace pellora::platform {
namespace {

std::string os_error_text(int err) { return std::system_category().message(err); }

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
  pid_t pid = 0;
  const int err = spawn_child(pid, program_, {program_, std::string(address)}, {}, true);
  if (err != 0) return std::unexpected(os_error_text(err));
  reap_in_background(pid);
  return pid;
}

}  // namespace pellora::platform

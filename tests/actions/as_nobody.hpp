// Runs a check in a forked child as the unprivileged user 65534, since tests
// run as root and root is never refused by file permissions.
#pragma once

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace pellora::testing {

constexpr uid_t kNobody = 65534;

// The child's exit status: fn's result, or 100+ when privileges could not be
// dropped, or -1 when it did not exit normally.
inline int run_as_nobody(const std::function<int()>& fn) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(100);
    if (::geteuid() == 0) ::_exit(101);
    ::_exit(fn());
  }
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace pellora::testing

// Tests that mount things run again in a child process with a mount namespace
// of its own: whatever the test mounts disappears with that process, even when
// it fails or crashes, so nothing is left behind on a shared machine.
#pragma once

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace pellora::testing {

inline constexpr const char* kMountNamespaceMark = "PELLORA_TEST_OWN_MOUNTS";
// The child's status when the system gives it no mount namespace of its own
// (a container without the right to make one): the test is skipped.
inline constexpr int kNoMountNamespace = 77;

inline bool inside_own_mount_namespace() { return std::getenv(kMountNamespaceMark) != nullptr; }

// Runs the current test in a child with its own (private) mount namespace and
// returns the child's exit status: 0 when the test passed there.
inline int rerun_in_own_mount_namespace() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string filter = std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name();
  std::string self = "/proc/self/exe";
  std::vector<std::string> env_texts{std::string(kMountNamespaceMark) + "=1"};
  for (char** e = environ; *e != nullptr; ++e) env_texts.emplace_back(*e);
  std::vector<char*> envp;
  for (std::string& e : env_texts) envp.push_back(e.data());
  envp.push_back(nullptr);
  char* argv[] = {self.data(), filter.data(), nullptr};

  const pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    // Only calls that are safe between fork and exec.
    if (::unshare(CLONE_NEWNS) != 0) ::_exit(kNoMountNamespace);
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) ::_exit(kNoMountNamespace);
    ::execve(self.c_str(), argv, envp.data());
    ::_exit(122);
  }
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

}  // namespace pellora::testing

// First statement of a test that mounts: skips without root, and otherwise
// runs the rest of the test only inside its own mount namespace.
#define PELLORA_IN_OWN_MOUNT_NAMESPACE()                                                          \
  do {                                                                                            \
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount";                                  \
    if (!::pellora::testing::inside_own_mount_namespace()) {                                      \
      const int own_mounts_status = ::pellora::testing::rerun_in_own_mount_namespace();           \
      if (own_mounts_status == ::pellora::testing::kNoMountNamespace) {                           \
        GTEST_SKIP() << "no mount namespace of its own here";                                     \
      }                                                                                           \
      EXPECT_EQ(own_mounts_status, 0) << "in its own mount namespace";                            \
      return;                                                                                     \
    }                                                                                             \
  } while (false)

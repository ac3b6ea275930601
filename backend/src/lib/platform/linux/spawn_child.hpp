// Starting a child process with posix_spawn (no shell). The child gets default
// signal handling and an empty signal mask (both survive exec), the standard
// descriptors it is given, and none of this process's other descriptors (a
// listening socket, a download being written).
#pragma once

#include <spawn.h>
#include <sys/types.h>

#include <csignal>
#include <string>
#include <vector>

extern char** environ;

namespace pellora::platform {

// The child's standard input, output and error: a descriptor of ours, or -1
// for the one this process has.
struct ChildStdio {
  int in = -1;
  int out = -1;
  int err = -1;
};

// Starts `program` with `args` (args[0] included) and this environment; a
// program name without a slash is looked up on PATH when `search_path`.
// Returns 0 or the errno of the failure.
inline int spawn_child(pid_t& pid, const std::string& program, const std::vector<std::string>& args,
                       ChildStdio stdio = {}, bool search_path = false) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attr);
  const int given[] = {stdio.in, stdio.out, stdio.err};
  for (int target = 0; target < 3; ++target) {
    if (given[target] >= 0) posix_spawn_file_actions_adddup2(&actions, given[target], target);
  }
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  sigset_t none;
  sigemptyset(&none);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const int error = search_path ? ::posix_spawnp(&pid, program.c_str(), &actions, &attr, argv.data(), environ)
                                : ::posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  return error;
}

}  // namespace pellora::platform

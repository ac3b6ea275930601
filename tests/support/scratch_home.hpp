// The user's own folders for a program a test starts: HOME and every XDG base
// folder inside a scratch folder of the test's, so what the program or its
// libraries keep there (a cache, state, a runtime folder) never lands in the
// home of whoever runs the tests.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <string>

namespace pellora::testing {

// Assignments for `env` on a shell command line, for the folders made below
// `folder` (a path without single quotes).
inline std::string scratch_home_assignments(const std::string& folder) {
  const std::string home = folder + "/home";
  const std::string runtime = folder + "/runtime";
  std::filesystem::create_directories(home);
  std::filesystem::create_directories(runtime);
  ::chmod(runtime.c_str(), 0700);  // the runtime folder is its user's alone
  std::string out = "HOME='" + home + "' XDG_RUNTIME_DIR='" + runtime + "'";
  for (const auto& [name, below] : {std::pair{"XDG_CONFIG_HOME", "/.config"}, std::pair{"XDG_CACHE_HOME", "/.cache"},
                                    std::pair{"XDG_DATA_HOME", "/.local/share"},
                                    std::pair{"XDG_STATE_HOME", "/.local/state"}}) {
    out += std::string(" ") + name + "='" + home + below + "'";
  }
  return out;
}

}  // namespace pellora::testing

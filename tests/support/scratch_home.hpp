// The user's own folders for a program a test starts: HOME and every XDG base
// folder inside a scratch folder of the test's, so what the program or its
// libraries keep there (a cache, state, keyrings, a runtime folder) never
// lands in the home of whoever runs the tests.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace pellora::testing {

// The variables and their folders, made below `folder`.
inline std::vector<std::pair<std::string, std::string>> scratch_home(const std::string& folder) {
  const std::string home = folder + "/home";
  const std::string runtime = folder + "/runtime";
  std::vector<std::pair<std::string, std::string>> vars = {
      {"HOME", home},
      {"XDG_CONFIG_HOME", home + "/.config"},
      {"XDG_CACHE_HOME", home + "/.cache"},
      {"XDG_DATA_HOME", home + "/.local/share"},
      {"XDG_STATE_HOME", home + "/.local/state"},
      {"XDG_RUNTIME_DIR", runtime},
  };
  for (const auto& [name, path] : vars) std::filesystem::create_directories(path);
  ::chmod(runtime.c_str(), 0700);  // the runtime folder is its user's alone
  return vars;
}

// The same as assignments for `env` on a shell command line (`folder` holds
// no single quote).
inline std::string scratch_home_assignments(const std::string& folder) {
  std::string out;
  for (const auto& [name, path] : scratch_home(folder)) out += (out.empty() ? "" : " ") + name + "='" + path + "'";
  return out;
}

}  // namespace pellora::testing

// Installing a checked download where only an administrator may write: the
// launcher (pkexec) asks for administrator rights and runs the program's own
// install step as root (install_step.hpp), the download on its standard
// input; what the launcher or the step answered is told in plain words.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "shell/updater/download_file.hpp"

namespace pellora::shell::updater {

struct ElevatedInstall {
  std::string launcher;    // pkexec, or a stand-in
  std::string executable;  // the program replaced, which also runs the step
};

// What the launcher's run ended with: its wait status, and what it and the
// step wrote (the step writes its refusal on standard output, the launcher
// its own failures on standard error).
struct LauncherRun {
  int wait_status = 0;
  std::string out;
  std::string err;
};

// The outcome of one run, in words for the user when it failed.
std::expected<void, std::string> elevated_outcome(const LauncherRun& run);

// Runs the launcher and waits for it (the user may take a while to answer
// the password dialog).
std::expected<void, std::string> install_elevated(const ElevatedInstall& install, const DownloadFile& download,
                                                  std::string_view signature_base64);

}  // namespace pellora::shell::updater

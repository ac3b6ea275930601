// The administrator's part of an update: the program itself, run as root
// through the launcher (pkexec) as `pellora-disk --install-update TARGET
// SIGNATURE` with the download on its standard input. Anyone may start it
// that way, so it trusts nothing its caller says: it checks the signature
// again with the key built into it, replaces no file but its own executable,
// reads the download from the descriptor it was given (no path of the
// caller's is opened), and does nothing else. It always ends, and ends
// leaving nothing beside the program unless it installed the update: the
// download must arrive within its time, and SIGTERM, SIGINT or SIGHUP end
// the step as a refusal.
#pragma once

#include <chrono>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "shell/updater/staged_executable.hpp"
#include "shell/updater/stop_signals.hpp"

namespace pellora::shell::updater {

inline constexpr std::string_view install_step_option = "--install-update";

// The caller hands over a download it holds in memory, so a minute is
// generous; a caller that holds a pipe open and sends nothing is refused then.
inline constexpr std::chrono::seconds install_step_read_limit{60};

struct InstallStep {
  // The running program as the kernel names it: the only file replaced.
  std::string own_executable;
  // Base64 of the minisign public key file built into the program.
  std::string_view pubkey;
  // Where the download comes from.
  int download_fd = 0;
  std::chrono::seconds read_limit = install_step_read_limit;
  // What asks the step to stop; none: only its own end stops it.
  StopSignals* stop = nullptr;
  StagedFileKind staged_kind = StagedFileKind::NamelessWherePossible;
};

// `args` are the arguments after the option: the executable the caller
// means to replace, and the base64 of the release's signature file.
std::expected<void, std::string> run_install_step(const InstallStep& step, std::span<const std::string> args);

// The step as a process's whole work, which hears the stop signals itself:
// refusals are written to `report_fd` as one line; the exit status is 0 when
// the update is installed, 1 when not (never 126 or 127, which are the
// launcher's own).
int install_step_main(InstallStep step, std::span<const std::string> args, int report_fd);

}  // namespace pellora::shell::updater

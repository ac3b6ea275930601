// The administrator's part of an update: the program itself, run as root
// through the launcher (pkexec) as `pellora-disk --install-update TARGET
// SIGNATURE` with the download on its standard input. Anyone may start it
// that way, so it trusts nothing its caller says: it checks the signature
// again with the key built into it, replaces no file but its own executable,
// reads the download from the descriptor it was given (no path of the
// caller's is opened), and does nothing else.
#pragma once

#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace pellora::shell::updater {

inline constexpr std::string_view install_step_option = "--install-update";

struct InstallStep {
  // The running program as the kernel names it: the only file replaced.
  std::string own_executable;
  // Base64 of the minisign public key file built into the program.
  std::string_view pubkey;
  // Where the download comes from.
  int download_fd = 0;
};

// `args` are the arguments after the option: the executable the caller
// means to replace, and the base64 of the release's signature file.
std::expected<void, std::string> run_install_step(const InstallStep& step, std::span<const std::string> args);

// The step as a process's whole work: refusals are written to `report_fd`
// as one line; the exit status is 0 when the update is installed, 1 when not
// (never 126 or 127, which are the launcher's own).
int install_step_main(const InstallStep& step, std::span<const std::string> args, int report_fd);

}  // namespace pellora::shell::updater

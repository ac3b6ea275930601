#include "shell/updater/install_step.hpp"

#include <optional>

#include <fmt/format.h>

#include "fs/fd.hpp"
#include "shell/updater/minisign.hpp"
#include "shell/updater/staged_executable.hpp"

namespace pellora::shell::updater {

std::expected<void, std::string> run_install_step(const InstallStep& step, std::span<const std::string> args) {
  if (args.size() != 2) {
    return std::unexpected(fmt::format("usage: {} TARGET SIGNATURE, the update on standard input", install_step_option));
  }
  if (step.pubkey.empty()) return std::unexpected(std::string("updates are not set up in this build"));
  const auto key = parse_public_key(step.pubkey);
  if (!key) return std::unexpected(key.error());
  // The caller names the file only to be told when it is not this program:
  // what is replaced is derived here, never taken from an argument.
  if (args[0] != step.own_executable) {
    return std::unexpected(
        fmt::format("the update is meant for {}, not for this program at {}", args[0], step.own_executable));
  }
  const auto signature_file = decode_base64(args[1]);
  if (!signature_file) return std::unexpected(std::string("the update's signature is not base64"));
  const auto signature = parse_signature(*signature_file);
  if (!signature) return std::unexpected(signature.error());

  // Asked at each step that takes time; the staged file goes with `staged`
  // on every way out but the commit.
  const auto stopped = [&]() -> std::optional<std::string> {
    const auto signal = step.stop ? step.stop->received() : std::nullopt;
    if (!signal) return std::nullopt;
    return fmt::format("the install step was stopped by {}", *signal);
  };
  auto staged = StagedExecutable::create(step.own_executable, step.staged_kind);
  if (!staged) return std::unexpected(staged.error().text);
  // Copied into a file of root's own before the check, so what is checked is
  // what is installed, whatever the caller does to its side meanwhile.
  const ReadLimits limits{max_release_bytes, step.read_limit, step.stop ? step.stop->fd() : -1};
  if (auto copied = staged->file().copy_from(step.download_fd, limits); !copied) {
    if (auto why = stopped()) return std::unexpected(*why);
    return copied;
  }
  if (auto ok = staged->file().verify(*key, *signature); !ok) return ok;
  if (auto why = stopped()) return std::unexpected(*why);
  return staged->commit();
}

int install_step_main(InstallStep step, std::span<const std::string> args, int report_fd) {
  StopSignals stop;
  step.stop = &stop;
  const auto installed = run_install_step(step, args);
  if (installed) return 0;
  fs::write_all(report_fd, installed.error() + "\n");
  return 1;
}

}  // namespace pellora::shell::updater

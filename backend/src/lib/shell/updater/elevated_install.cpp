/*
 * Runs the launcher as a child process, with the download as its standard input and two in-memory
 * files as its output and error. It waits for the child, reads both files back and turns the wait
 * status and that text into success or a sentence for the user. elevated_outcome depends only on
 * the LauncherRun it is given, not on any process.
 */
#include "shell/updater/elevated_install.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include <fmt/format.h>

#include "fs/fd.hpp"
#include "platform/linux/spawn_child.hpp"
#include "shell/updater/install_step.hpp"

namespace pellora::shell::updater {
namespace {

bool mentions(std::string_view text, std::string_view words) { return text.find(words) != std::string_view::npos; }

// Trailing newlines and spaces are dropped first, so "refused\n" gives "refused" rather than an
// empty last line; text without a newline comes back whole.
std::string last_line(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
  const auto newline = text.rfind('\n');
  return std::string(newline == std::string_view::npos ? text : text.substr(newline + 1));
}

// Everything a file received, from its start; at most a few lines are expected.
std::string read_back(int fd) {
  // The offset is rewound so the read starts at the first byte, wherever the writing left it; a
  // failed seek gives an empty text.
  if (::lseek(fd, 0, SEEK_SET) != 0) return {};
  return fs::read_all(fd, 65536).value_or(std::string());
}

}  // namespace

std::expected<void, std::string> elevated_outcome(const LauncherRun& run) {
  const auto fail = [](std::string text) { return std::unexpected(std::move(text)); };
  // A child killed by a signal has no exit status to read, so that case is decided before the
  // switch.
  if (!WIFEXITED(run.wait_status)) return fail("the administrator's install step ended unexpectedly");
  switch (WEXITSTATUS(run.wait_status)) {
    case 0:
      return {};
    case 1: {
      // The step's own refusal.
      std::string reason = last_line(run.out);
      // For output "staging failed\nsignature does not match\n" the reason is "signature does not
      // match"; empty output falls back to the generic refusal.
      return fail(reason.empty() ? std::string("the administrator's install step refused the update") : reason);
    }
    case 126:
      // pkexec: the user dismissed the authentication dialog.
      return fail("administrator rights were not given");
    case 127:
      // pkexec: everything else that kept it from running the step.
      if (mentions(run.err, "Not authorized")) return fail("administrator rights were refused");
      if (mentions(run.err, "No authentication agent")) {
        return fail("no authentication agent is running to ask for administrator rights");
      }
      if (mentions(run.err, "Error getting authority")) {
        return fail("polkit is not running, so administrator rights cannot be asked for");
      }
      if (const std::string said = last_line(run.err); !said.empty()) {
        return fail(fmt::format("administrator rights could not be obtained ({})", said));
      }
      return fail("administrator rights could not be obtained");
    default:
      // Any other status, such as 2, is shown as its number.
      return fail(fmt::format("the administrator's install step failed (exit status {})", WEXITSTATUS(run.wait_status)));
  }
}

std::expected<void, std::string> install_elevated(const ElevatedInstall& install, const DownloadFile& download,
                                                  std::string_view signature_base64) {
  const auto cannot = [](std::string_view what) {
    return std::unexpected(fmt::format("cannot ask for administrator rights ({}): {}", what, std::strerror(errno)));
  };
  // The answers go to in-memory files rather than pipes because nothing reads them until waitpid
  // returns, so a full pipe cannot hold the child up.
  fs::Fd out(::memfd_create("pellora-step-out", MFD_CLOEXEC));
  fs::Fd err(::memfd_create("pellora-step-err", MFD_CLOEXEC));
  if (!out || !err) return cannot("no file for its answer");
  // The child reads the download from its start through a description of its own.
  fs::Fd input(::open(fmt::format("/proc/self/fd/{}", download.fd()).c_str(), O_RDONLY | O_CLOEXEC));
  if (!input) return cannot("reading the download back");

  // Everything the step needs travels as arguments: pkexec clears the environment.
  const std::vector<std::string> args = {install.launcher, install.executable, std::string(install_step_option),
                                         install.executable, std::string(signature_base64)};
  pid_t pid = 0;
  // The three descriptors become the child's standard input, output and error, in that order.
  const int spawned = platform::spawn_child(pid, install.launcher, args, {input.get(), out.get(), err.get()});
  // ENOENT means the launcher itself is missing, which is told together with the executable's
  // folder.
  if (spawned == ENOENT) {
    const std::string& exe = install.executable;
    // For /opt/pellora/pellora-disk the folder is /opt/pellora; for /pellora-disk, rfind gives 0
    // and the max with 1 keeps "/".
    const std::string folder = exe.substr(0, std::max<std::size_t>(exe.rfind('/'), 1));
    return std::unexpected(fmt::format(
        "the folder {} can only be changed by an administrator, and {}, which asks for administrator rights, is not "
        "installed",
        folder, install.launcher));
  }
  if (spawned != 0) {
    // The spawn error is put into errno so that cannot() prints it through strerror.
    errno = spawned;
    return cannot(install.launcher);
  }
  LauncherRun run;
  // Interrupted waits are retried, so the loop ends only when the child has been reaped, however
  // long the user takes.
  while (::waitpid(pid, &run.wait_status, 0) < 0) {
    if (errno != EINTR) return cannot("waiting for it");
  }
  run.out = read_back(out.get());
  run.err = read_back(err.get());
  return elevated_outcome(run);
}

}  // namespace pellora::shell::updater

// Asking for administrator rights: the launcher gets the step's arguments and
// the download on its standard input, and every way it can end is told in
// plain words. Stand-in launchers play pkexec's part.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include "actions/scratch.hpp"
#include "shell/updater/elevated_install.hpp"
#include "shell/updater/minisign_tool.hpp"

namespace pellora::shell::updater {
namespace {

using testing::read_file;

TEST(ElevatedOutcome, EveryEndingIsToldInPlainWords) {
  // An empty expected text means the install counts as a success.
  const std::string installed = "";
  // W_EXITCODE builds wait statuses. Launcher exits 126 and 127 map to rights not given or lost.
  // For 127 the standard error text picks the wording, and unrecognised text is quoted in
  // parentheses. Exit 1 reports the step's standard output without its newline, or a generic
  // refusal if it printed nothing. Other exit codes are named with their number, and death by a
  // signal reads as ending unexpectedly.
  const struct {
    const char* name;
    int status;
    std::string out;
    std::string err;
    std::string told;  // empty: installed
  } cases[] = {
      {"installed", W_EXITCODE(0, 0), "", "", installed},
      {"dialog dismissed", W_EXITCODE(126, 0), "", "Error executing command as another user: Request dismissed\n",
       "administrator rights were not given"},
      {"not authorised", W_EXITCODE(127, 0), "",
       "Error executing command as another user: Not authorized\n\nThis incident has been reported.\n",
       "administrator rights were refused"},
      {"no agent", W_EXITCODE(127, 0), "", "Error executing command as another user: No authentication agent found.\n",
       "no authentication agent is running to ask for administrator rights"},
      {"no polkit", W_EXITCODE(127, 0), "",
       "Error getting authority: Error initializing authority: Could not connect: No such file or directory\n",
       "polkit is not running, so administrator rights cannot be asked for"},
      {"another launcher failure", W_EXITCODE(127, 0), "", "pkexec must be setuid root\n",
       "administrator rights could not be obtained (pkexec must be setuid root)"},
      {"refused by the step", W_EXITCODE(1, 0), "the update does not match its signature\n", "",
       "the update does not match its signature"},
      {"the step said nothing", W_EXITCODE(1, 0), "", "", "the administrator's install step refused the update"},
      {"an unknown status", W_EXITCODE(3, 0), "", "", "the administrator's install step failed (exit status 3)"},
      {"killed", W_EXITCODE(0, SIGKILL), "", "", "the administrator's install step ended unexpectedly"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto outcome = elevated_outcome({c.status, c.out, c.err});
    if (c.told.empty()) {
      EXPECT_TRUE(outcome);
    } else {
      ASSERT_FALSE(outcome);
      EXPECT_EQ(outcome.error(), c.told);
    }
  }
}

// Provides a scratch directory holding an installed program at app/pellora-disk, plus scripted
// launchers whose body sets their output and exit code.
class ElevatedInstallTest : public ::testing::Test {
 protected:
  // A launcher standing in for pkexec: a script with this body.
  std::string launcher(const std::string& body) {
    // Written as a shell script, then made executable so install_elevated can run it.
    const std::string path = scratch_.file("bin/launcher", "#!/bin/sh\n" + body);
    ::chmod(path.c_str(), 0755);
    return path;
  }
  std::expected<void, std::string> run(const std::string& launcher_path) {
    // The download lives in memory and holds "new program". install_elevated receives the launcher
    // path, the executable path, the download and a signature string.
    auto download = DownloadFile::in_memory();
    if (!download) return std::unexpected(download.error());
    const std::string bytes = "new program";
    if (auto ok = download->write({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}); !ok) return ok;
    return install_elevated({launcher_path, exe_}, *download, "c2lnbmF0dXJl");
  }

  testing::Scratch scratch_;
  // Declared after scratch_, so it is initialised after it, because members are initialised in
  // declaration order.
  std::string exe_ = scratch_.file("app/pellora-disk", "old program");
};

TEST_F(ElevatedInstallTest, TheLauncherRunsTheProgramsStepWithTheDownloadOnItsInput) {
  const std::string record = scratch_.path("record");
  // The script writes each argument on its own line to one file and copies its standard input to
  // another.
  const auto done = run(launcher("printf '%s\\n' \"$@\" > " + record + ".args\ncat > " + record + ".input\n"));
  ASSERT_TRUE(done) << done.error();
  // The launcher is given, in order: the executable to run, --install-update, the target path (the
  // same executable) and the signature.
  EXPECT_EQ(read_file(record + ".args"), exe_ + "\n--install-update\n" + exe_ + "\nc2lnbmF0dXJl\n");
  // From its start, although it was just written.
  EXPECT_EQ(read_file(record + ".input"), "new program");
  // This launcher replaces nothing, so the target must still hold the old bytes; install_elevated
  // does not write the target itself.
  EXPECT_EQ(read_file(exe_), "old program");
}

TEST_F(ElevatedInstallTest, WhatTheLauncherAndTheStepSayIsRead) {
  // Each body plays one ending. The refusal case reads its whole input before printing its reason
  // to standard output and exiting 1.
  const struct {
    const char* name;
    std::string body;
    std::string told;
  } cases[] = {
      {"no polkit",
       "echo 'Error getting authority: Error initializing authority: Could not connect: No such file or directory' "
       ">&2\nexit 127\n",
       "polkit is not running, so administrator rights cannot be asked for"},
      {"dismissed", "exit 126\n", "administrator rights were not given"},
      {"refused by the step", "cat >/dev/null\necho 'the update does not match its signature'\nexit 1\n",
       "the update does not match its signature"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto done = run(launcher(c.body));
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error(), c.told);
  }
}

TEST_F(ElevatedInstallTest, AMissingLauncherIsNamed) {
  // With no launcher at that path, the error names the executable's folder and the missing
  // launcher path.
  const auto done = run(scratch_.path("nowhere/pkexec"));
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error(), "the folder " + scratch_.path("app") + " can only be changed by an administrator, and " +
                              scratch_.path("nowhere/pkexec") +
                              ", which asks for administrator rights, is not installed");
}

}  // namespace
}  // namespace pellora::shell::updater

// The administrator's install step, called as a hostile user could call it:
// it installs only a release signed for the key built into it, only over its
// own executable, from the descriptor it was given, keeping owner and mode.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sys/wait.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

#include <fmt/format.h>

#include "actions/as_nobody.hpp"
#include "actions/scratch.hpp"
#include "fs/fd.hpp"
#include "platform/wait_for.hpp"
#include "shell/updater/install_step.hpp"
#include "shell/updater/minisign_tool.hpp"

namespace pellora::shell::updater {
namespace {

namespace stdfs = std::filesystem;
using testing::base64;
using testing::read_file;

const std::string old_program = "#!/bin/sh\necho 1.1.3\n";
const std::string new_program = "#!/bin/sh\necho 1.2.0\n" + std::string(100'000, '#') + "\n";

// The download as the launcher passes it: a descriptor read from its start.
fs::Fd download_of(const std::string& bytes) {
  fs::Fd fd(::memfd_create("download", MFD_CLOEXEC));
  fs::write_all(fd.get(), bytes);
  ::lseek(fd.get(), 0, SEEK_SET);
  return fd;
}

std::vector<std::string> names_in(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : stdfs::directory_iterator(folder)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

class InstallStepTest : public ::testing::Test {
 protected:
  void SetUp() override {
    exe_ = scratch_.file("app/pellora-disk", old_program);
    ::chmod(exe_.c_str(), 0755);
    // An installation owned by someone else than the step's user, where the
    // step's user can give files away.
    if (::geteuid() == 0) {
      ASSERT_EQ(::chown(exe_.c_str(), testing::kNobody, testing::kNobody), 0);
    }
  }

  std::expected<void, std::string> run(const std::string& served, const std::vector<std::string>& args,
                                       std::string_view pubkey) {
    const fs::Fd download = download_of(served);
    return run_install_step({exe_, pubkey, download.get()}, args);
  }
  std::expected<void, std::string> run(const std::string& served, const std::string& signature) {
    return run(served, {exe_, base64(signature)}, pubkey_);
  }

  void expect_untouched() {
    EXPECT_EQ(read_file(exe_), old_program);
    EXPECT_EQ(names_in(scratch_.path("app")), std::vector<std::string>{"pellora-disk"});
  }

  testing::Scratch scratch_;
  std::string exe_;
  const testing::MinisignKey& key_ = testing::test_keys().trusted;
  std::string pubkey_ = key_.public_base64();
};

TEST_F(InstallStepTest, InstallsTheSignedReleaseOverItsOwnExecutableKeepingOwnerAndMode) {
  struct stat before {};
  ASSERT_EQ(::stat(exe_.c_str(), &before), 0);
  const auto installed = run(new_program, key_.sign(new_program));
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_EQ(read_file(exe_), new_program);
  struct stat after {};
  ASSERT_EQ(::stat(exe_.c_str(), &after), 0);
  EXPECT_EQ(after.st_mode & 07777, 0755u);
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(after.st_gid, before.st_gid);
  EXPECT_EQ(names_in(scratch_.path("app")), std::vector<std::string>{"pellora-disk"});
}

TEST_F(InstallStepTest, ReadsTheDownloadFromAPipeToo) {
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  fs::Fd read_end(pipe_fds[0]);
  {
    fs::Fd write_end(pipe_fds[1]);
    // Small enough to sit in the pipe whole before the step reads it.
    const std::string small = "#!/bin/sh\necho 1.2.0\n";
    ASSERT_EQ(fs::write_all(write_end.get(), small), 0);
    const std::string signature = key_.sign(small);
    write_end.reset();
    const auto installed = run_install_step({exe_, pubkey_, read_end.get()}, std::vector{exe_, base64(signature)});
    ASSERT_TRUE(installed) << installed.error();
    EXPECT_EQ(read_file(exe_), small);
  }
}

TEST_F(InstallStepTest, RefusesWhatItCannotTrustAndChangesNothing) {
  std::string tampered = new_program;
  tampered[300] = 'x';
  const std::string victim = scratch_.file("elsewhere/pellora-disk", "keep me");
  const std::string good = base64(key_.sign(new_program));
  const struct {
    const char* name;
    std::string served;
    std::vector<std::string> args;
    std::string pubkey;
    std::string error;
  } cases[] = {
      {"tampered bytes", tampered, {exe_, good}, pubkey_, "the update does not match its signature"},
      {"another key", new_program, {exe_, base64(testing::test_keys().other.sign(new_program))}, pubkey_,
       "the update is signed with a key this application does not trust"},
      {"a target outside the install", new_program, {victim, good}, pubkey_,
       "the update is meant for " + victim + ", not for this program at " + exe_},
      {"a system file as the target", new_program, {"/etc/passwd", good}, pubkey_,
       "the update is meant for /etc/passwd, not for this program at " + exe_},
      {"no key built in", new_program, {exe_, good}, "", "updates are not set up in this build"},
      {"an empty download", "", {exe_, base64(key_.sign(""))}, pubkey_, "the update download is empty"},
      {"a signature that is not base64", new_program, {exe_, "%%%"}, pubkey_, "the update's signature is not base64"},
      {"missing arguments", new_program, {exe_}, pubkey_,
       "usage: --install-update TARGET SIGNATURE, the update on standard input"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto installed = run(c.served, c.args, c.pubkey);
    ASSERT_FALSE(installed);
    EXPECT_EQ(installed.error(), c.error);
    expect_untouched();
    EXPECT_EQ(read_file(victim), "keep me");
  }
}

TEST_F(InstallStepTest, ALinkPlantedInPlaceOfTheProgramIsNotFollowed) {
  const std::string victim = scratch_.file("elsewhere/victim", "keep me");
  stdfs::remove(exe_);
  stdfs::create_symlink(victim, exe_);
  const auto installed = run(new_program, key_.sign(new_program));
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.error(), "the application at " + exe_ + " is not a regular file");
  EXPECT_EQ(read_file(victim), "keep me");
  EXPECT_TRUE(stdfs::is_symlink(exe_));
  EXPECT_EQ(names_in(scratch_.path("app")), std::vector<std::string>{"pellora-disk"});
}

TEST_F(InstallStepTest, TheProcessReportsARefusalInOneLineAndExitsWithOne) {
  const fs::Fd download = download_of(new_program);
  const fs::Fd report(::memfd_create("report", MFD_CLOEXEC));
  const std::vector<std::string> args = {exe_, base64(key_.sign("something else"))};
  EXPECT_EQ(install_step_main({exe_, pubkey_, download.get()}, args, report.get()), 1);
  EXPECT_EQ(read_file("/proc/self/fd/" + std::to_string(report.get())), "the update does not match its signature\n");
  expect_untouched();

  const fs::Fd again = download_of(new_program);
  const fs::Fd quiet(::memfd_create("report", MFD_CLOEXEC));
  EXPECT_EQ(install_step_main({exe_, pubkey_, again.get()}, std::vector{exe_, base64(key_.sign(new_program))},
                              quiet.get()),
            0);
  EXPECT_EQ(read_file("/proc/self/fd/" + std::to_string(quiet.get())), "");
  EXPECT_EQ(read_file(exe_), new_program);
}

// A pipe whose writing end the test keeps: the step reads what the test
// sends and then waits, as behind a caller that holds its side open.
class HeldPipe {
 public:
  HeldPipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) == 0) {
      read_end_ = fs::Fd(fds[0]);
      write_end_ = fs::Fd(fds[1]);
    }
  }
  ~HeldPipe() {
    write_end_.reset();  // ends a write still waiting for its reader
    if (writer_.joinable()) writer_.join();
  }
  int read_end() const { return read_end_.get(); }
  void close_read_end() { read_end_.reset(); }
  void close_write_end() { write_end_.reset(); }
  // Sends `bytes` from a thread of its own (a pipe holds only 64 KiB);
  // sent() is true once the reader has taken all but what the pipe holds.
  void send(std::string bytes) {
    writer_ = std::thread([this, bytes = std::move(bytes)] {
      fs::write_all(write_end_.get(), bytes);
      sent_ = true;
    });
  }
  bool sent() const { return sent_; }

 private:
  fs::Fd read_end_;
  fs::Fd write_end_;
  std::thread writer_;
  std::atomic<bool> sent_{false};
};

TEST_F(InstallStepTest, ADownloadThatDoesNotArriveInTimeIsRefusedAndLeavesNothing) {
  const std::string signature = base64(key_.sign(new_program));
  for (const std::size_t sent : {std::size_t{0}, std::size_t{1} << 20}) {
    SCOPED_TRACE(sent);
    HeldPipe pipe;
    if (sent > 0) pipe.send(std::string(sent, '#'));
    InstallStep step{exe_, pubkey_, pipe.read_end()};
    step.read_limit = std::chrono::seconds(1);
    const auto installed = run_install_step(step, std::vector{exe_, signature});
    ASSERT_FALSE(installed);
    EXPECT_EQ(installed.error(), fmt::format("the update did not arrive within 1 s ({} bytes came)", sent));
    expect_untouched();
  }
}

// Whether the process handles `signal` itself.
bool catches(pid_t pid, int signal) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("SigCgt:")) return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1;
  }
  return false;
}

// The step as its own process, reading a download that stops after 1 MiB,
// sent a signal meanwhile: a stop signal ends it as a refusal, and not even
// SIGKILL leaves its staged file behind.
TEST_F(InstallStepTest, AStepStoppedWhileReadingEndsRefusedAndLeavesNothing) {
  const std::vector<std::string> args = {exe_, base64(key_.sign(new_program))};
  const struct {
    int signal;
    const char* report;
  } cases[] = {
      {SIGTERM, "the install step was stopped by SIGTERM\n"},
      {SIGINT, "the install step was stopped by SIGINT\n"},
      {SIGHUP, "the install step was stopped by SIGHUP\n"},
      {SIGKILL, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.signal);
    HeldPipe pipe;
    const fs::Fd report(::memfd_create("report", MFD_CLOEXEC));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      pipe.close_write_end();
      // As in the program, where a library starts threads before main: the
      // kernel may hand a signal sent to the process to any of them.
      for (int i = 0; i < 4; ++i) std::thread([] { ::pause(); }).detach();
      ::_exit(install_step_main({exe_, pubkey_, pipe.read_end()}, args, report.get()));
    }
    pipe.close_read_end();
    pipe.send(std::string(std::size_t{1} << 20, '#'));
    ASSERT_TRUE(testing::wait_for([&] { return pipe.sent() && (c.signal == SIGKILL || catches(child, c.signal)); }));
    ASSERT_EQ(::kill(child, c.signal), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    if (c.signal == SIGKILL) {
      EXPECT_TRUE(WIFSIGNALED(status));
    } else {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    }
    EXPECT_EQ(read_file("/proc/self/fd/" + std::to_string(report.get())), c.report);
    expect_untouched();
  }
}

}  // namespace
}  // namespace pellora::shell::updater

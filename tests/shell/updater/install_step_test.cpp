// The administrator's install step, called as a hostile user could call it:
// it installs only a release signed for the key built into it, only over its
// own executable, from the descriptor it was given, keeping owner and mode.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <thread>

#include <fmt/format.h>

#include "actions/as_nobody.hpp"
#include "actions/scratch.hpp"
#include "fs/fd.hpp"
#include "platform/wait_for.hpp"
#include "shell/updater/install_step.hpp"
#include "shell/updater/minisign_tool.hpp"
#include "shell/updater/staged_kinds.hpp"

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

  // The step over this test's program, reading `download`.
  InstallStep step(int download, std::string_view pubkey) const {
    InstallStep step{exe_, pubkey, download};
    step.staged_kind = kind_;
    return step;
  }
  InstallStep step(int download) const { return step(download, pubkey_); }

  std::expected<void, std::string> run(const std::string& served, const std::vector<std::string>& args,
                                       std::string_view pubkey) {
    const fs::Fd download = download_of(served);
    return run_install_step(step(download.get(), pubkey), args);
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
  StagedFileKind kind_ = StagedFileKind::NamelessWherePossible;
};

// The tests whose staged file is made, dropped or committed, for each kind of it.
class InstallStepKindTest : public InstallStepTest, public ::testing::WithParamInterface<StagedFileKind> {
 protected:
  void SetUp() override {
    InstallStepTest::SetUp();
    kind_ = GetParam();
    if (kind_ == StagedFileKind::NamelessWherePossible && !makes_nameless_files(scratch_.path("app"))) {
      GTEST_SKIP() << kNoNamelessFiles;
    }
  }
};

INSTANTIATE_TEST_SUITE_P(Kinds, InstallStepKindTest, kStagedFileKinds, kind_name);

TEST_P(InstallStepKindTest, InstallsTheSignedReleaseOverItsOwnExecutableKeepingOwnerAndMode) {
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

TEST_P(InstallStepKindTest, RefusesWhatItCannotTrustAndChangesNothing) {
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
// sends and then waits, as behind a caller that holds its side open. The
// writer gives up when the reader is gone or the pipe is dropped, so a step
// that stops reading early fails its test rather than holding it up.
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
    stop_ = true;
    if (writer_.joinable()) writer_.join();
  }
  int read_end() const { return read_end_.get(); }
  void close_read_end() { read_end_.reset(); }
  void close_write_end() { write_end_.reset(); }
  // Sends `bytes` from a thread of its own (a pipe holds only 64 KiB);
  // sent() is true once the reader has taken all but what the pipe holds.
  void send(std::string bytes) {
    writer_ = std::thread([this, bytes = std::move(bytes)] {
      // A reader gone fails the write (EPIPE) instead of ending the test.
      sigset_t pipe_signal;
      sigemptyset(&pipe_signal);
      sigaddset(&pipe_signal, SIGPIPE);
      ::pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
      ::fcntl(write_end_.get(), F_SETFL, O_NONBLOCK);
      std::string_view left = bytes;
      while (!left.empty() && !stop_) {
        pollfd writable{write_end_.get(), POLLOUT, 0};
        if (::poll(&writable, 1, 50) <= 0) continue;
        const ssize_t n = ::write(write_end_.get(), left.data(), left.size());
        if (n > 0) left.remove_prefix(static_cast<std::size_t>(n));
        if (n < 0 && errno != EAGAIN && errno != EINTR) return;
      }
      sent_ = left.empty();
    });
  }
  bool sent() const { return sent_; }

 private:
  fs::Fd read_end_;
  fs::Fd write_end_;
  std::thread writer_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> sent_{false};
};

// The step as the launcher runs it: a process of its own, reporting into a
// file of the test's. One that does not end within the test's bound is
// killed and said to be so, never waited for without end.
class StepProcess {
 public:
  // `in_child` runs first in the child (closing what it must not hold, say).
  StepProcess(const InstallStep& step, const std::vector<std::string>& args,
              const std::function<void()>& in_child = {})
      : report_(::memfd_create("report", MFD_CLOEXEC)) {
    pid_ = ::fork();
    if (pid_ == 0) {
      if (in_child) in_child();
      ::_exit(install_step_main(step, args, report_.get()));
    }
  }
  ~StepProcess() {
    if (pid_ > 0 && !ended_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  StepProcess(const StepProcess&) = delete;
  StepProcess& operator=(const StepProcess&) = delete;

  pid_t pid() const { return pid_; }
  // The wait status once the step ends within `bound` (not a speed check:
  // what ends a step that never would); nullopt when it does not.
  std::optional<int> end_within(std::chrono::seconds bound) {
    int status = 0;
    ended_ = testing::wait_for([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, bound);
    if (!ended_) return std::nullopt;
    return status;
  }
  std::string report() const { return read_file("/proc/self/fd/" + std::to_string(report_.get())); }

 private:
  fs::Fd report_;
  pid_t pid_ = -1;
  bool ended_ = false;
};

// The status line of the process whose name starts with `field`, as a mask
// of signals ("SigCgt:", "SigIgn:").
std::uint64_t signal_mask(pid_t pid, std::string_view field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with(field)) return std::stoull(line.substr(field.size()), nullptr, 16);
  }
  return 0;
}

// Whether the process handles `signal` itself.
bool catches(pid_t pid, int signal) { return (signal_mask(pid, "SigCgt:") >> (signal - 1)) & 1; }

// A download that is held open: nothing, or 1 MiB and then nothing. The
// step refuses it at its time limit, whichever kind its staged file is.
TEST_P(InstallStepKindTest, ADownloadThatDoesNotArriveInTimeIsRefusedAndLeavesNothing) {
  const std::vector<std::string> args = {exe_, base64(key_.sign(new_program))};
  for (const std::size_t sent : {std::size_t{0}, std::size_t{1} << 20}) {
    SCOPED_TRACE(sent);
    HeldPipe pipe;
    InstallStep limited = step(pipe.read_end());
    limited.read_limit = std::chrono::seconds(1);
    StepProcess child(limited, args, [&] { pipe.close_write_end(); });
    pipe.close_read_end();
    if (sent > 0) pipe.send(std::string(sent, '#'));
    const auto status = child.end_within(std::chrono::seconds(60));
    ASSERT_TRUE(status) << "the step did not end";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << *status;
    EXPECT_EQ(child.report(), fmt::format("the update did not arrive within 1 s ({} bytes came)\n", sent));
    expect_untouched();
  }
}

// The step reading a download that stops after 1 MiB, sent a signal
// meanwhile: a stop signal ends it as a refusal, and with a nameless staged
// file not even SIGKILL leaves anything behind.
TEST_P(InstallStepKindTest, AStepStoppedWhileReadingEndsRefusedAndLeavesNothing) {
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
    StepProcess child(step(pipe.read_end()), args, [&] {
      pipe.close_write_end();
      // As in the program, where a library starts threads before main: the
      // kernel may hand a signal sent to the process to any of them.
      for (int i = 0; i < 4; ++i) std::thread([] { ::pause(); }).detach();
    });
    pipe.close_read_end();
    pipe.send(std::string(std::size_t{1} << 20, '#'));
    ASSERT_TRUE(testing::wait_for(
        [&] { return pipe.sent() && (c.signal == SIGKILL || catches(child.pid(), c.signal)); }));
    ASSERT_EQ(::kill(child.pid(), c.signal), 0);
    const auto status = child.end_within(std::chrono::seconds(60));
    ASSERT_TRUE(status) << "the step did not end";
    EXPECT_EQ(child.report(), c.report);
    EXPECT_EQ(read_file(exe_), old_program);
    if (c.signal != SIGKILL) {
      EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << *status;
      expect_untouched();
    } else if (kind_ == StagedFileKind::Named) {
      // Killed outright, a named staged file stays: hidden, the program untouched.
      EXPECT_TRUE(WIFSIGNALED(*status));
      for (const std::string& name : names_in(scratch_.path("app"))) {
        EXPECT_TRUE(name == "pellora-disk" || name.starts_with(".pellora-disk.update-")) << name;
      }
    } else {
      EXPECT_TRUE(WIFSIGNALED(*status));
      expect_untouched();
    }
  }
}

// What the first thread of a process is doing: the number of the system
// call it waits in (the first field of /proc/PID/syscall), or -1 while it
// runs or when that cannot be read.
long waiting_in(pid_t pid) {
  std::ifstream call("/proc/" + std::to_string(pid) + "/syscall");
  long number = -1;
  call >> number;
  return number;
}
bool waits_in_poll(pid_t pid) {
  const long call = waiting_in(pid);
  return call == SYS_poll || call == SYS_ppoll;
}

// Another reader of the step's pipe, on a description of its own: it waits
// in poll as the step does, so each byte wakes both, and takes what it can.
class OtherReader {
 public:
  explicit OtherReader(const std::string& fifo)
      : fd_(::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)), thread_([this] {
          while (!stop_) {
            pollfd readable{fd_.get(), POLLIN, 0};
            char byte = 0;
            if (::poll(&readable, 1, 20) == 1 && ::read(fd_.get(), &byte, 1) == 1) ++taken_;
          }
        }) {}
  ~OtherReader() {
    stop_ = true;
    thread_.join();
  }
  int fd() const { return fd_.get(); }
  int taken() const { return taken_; }

 private:
  fs::Fd fd_;
  std::atomic<bool> stop_{false};
  std::atomic<int> taken_{0};
  std::thread thread_;
};

// A pipe that another reader drains: poll tells the step there is something
// to read, and by the time it reads, the other reader may have taken it. The
// step never waits in that read: its time limit or a stop ends it all the same.
TEST_P(InstallStepKindTest, APipeThatAnotherReaderDrainsEndsTheStepAtItsLimitOrAtAStop) {
  const std::vector<std::string> args = {exe_, base64(key_.sign(new_program))};
  const struct {
    const char* what;
    std::chrono::seconds limit;
    int signal;  // sent once the bytes stop; 0: none
    const char* report_start;
  } cases[] = {
      {"the time limit", std::chrono::seconds(3), 0, "the update did not arrive within 3 s ("},
      {"SIGTERM", std::chrono::seconds(600), SIGTERM, "the install step was stopped by SIGTERM\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A named pipe opened three times: the step's end (blocking, as a
    // launcher hands it), the test's writing end and the other reader's.
    const std::string fifo = scratch_.path(std::string("download-") + (c.signal != 0 ? "stopped" : "limited"));
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::Fd steps_end(::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    ASSERT_TRUE(steps_end);
    ASSERT_EQ(::fcntl(steps_end.get(), F_SETFL, 0), 0);
    fs::Fd writer(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
    ASSERT_TRUE(writer);
    OtherReader other(fifo);

    InstallStep drained = step(steps_end.get());
    drained.read_limit = c.limit;
    StepProcess child(drained, args, [&] { writer.reset(); });
    steps_end.reset();
    ASSERT_TRUE(testing::wait_for([&] { return catches(child.pid(), SIGTERM) && waits_in_poll(child.pid()); }));
    // One byte at a time, each waking both readers; the step's read loses
    // some of them to the other reader. A step still waiting in read while
    // no byte comes has lost one for good: the bytes stop there.
    const auto stuck_in_read = [&] {
      for (int look = 0; look < 5; ++look) {
        if (waiting_in(child.pid()) != SYS_read) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      return true;
    };
    for (int i = 0; i < 1000 && !stuck_in_read(); ++i) {
      const char byte = '#';
      ASSERT_EQ(::write(writer.get(), &byte, 1), 1);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (c.signal != 0) {
      ASSERT_EQ(::kill(child.pid(), c.signal), 0);
    }
    const auto status = child.end_within(std::chrono::seconds(60));
    EXPECT_TRUE(status) << "the step did not end (the other reader took " << other.taken() << " bytes)";
    if (!status) continue;
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << *status;
    EXPECT_TRUE(child.report().starts_with(c.report_start)) << child.report();
    expect_untouched();
  }
}

// Started with hang-ups ignored (under nohup), the step leaves them so; the
// other stop signals still end it.
TEST_F(InstallStepTest, AStopSignalTheStepWasStartedIgnoringStaysIgnored) {
  HeldPipe pipe;
  StepProcess child(step(pipe.read_end()), {exe_, base64(key_.sign(new_program))}, [&] {
    pipe.close_write_end();
    ::signal(SIGHUP, SIG_IGN);
  });
  pipe.close_read_end();
  ASSERT_TRUE(testing::wait_for([&] { return catches(child.pid(), SIGTERM) && waits_in_poll(child.pid()); }));
  EXPECT_FALSE(catches(child.pid(), SIGHUP));
  EXPECT_TRUE((signal_mask(child.pid(), "SigIgn:") >> (SIGHUP - 1)) & 1);
  ASSERT_EQ(::kill(child.pid(), SIGHUP), 0);
  ASSERT_EQ(::kill(child.pid(), SIGTERM), 0);
  const auto status = child.end_within(std::chrono::seconds(60));
  ASSERT_TRUE(status) << "the step did not end";
  EXPECT_EQ(child.report(), "the install step was stopped by SIGTERM\n");
  expect_untouched();
}

}  // namespace
}  // namespace pellora::shell::updater

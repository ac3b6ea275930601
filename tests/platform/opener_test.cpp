/*
 * Tests SpawnOpener against a shell script that records its argument count and arguments in a file
 * next to itself. Each test makes a Scratch folder, writes the recorder there and points an opener
 * at it. It then waits for the .out file before reading it. The script writes a .tmp file and
 * renames it, so .out appears only when complete. The cases cover argument passing, not waiting
 * for the child, descriptor inheritance, refused addresses and the error text for a missing
 * program.
 */
#include "platform/linux/spawn_opener.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "actions/scratch.hpp"
#include "platform/wait_for.hpp"

namespace pellora::platform {
namespace {

using testing::Scratch;
using testing::wait_for;

std::string read_file(const std::string& p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A stand-in for xdg-open: writes its argument count and arguments to a file.
std::string recorder(const Scratch& s, const std::string& extra = "") {
  const std::string script = s.path("opener.sh");
  // printf prints the count, then each argument on its own line, so the single argument u gives
  // "1\nu\n". extra runs first and may block, or may replace the arguments with set --.
  std::ofstream(script) << "#!/bin/sh\n" << extra << "printf '%s\\n' \"$#\" \"$@\" > \"$0.tmp\"\nmv \"$0.tmp\" \"$0.out\"\n";
  ::chmod(script.c_str(), 0755);
  return script;
}

// kill with signal 0 only checks the pid; ESRCH means it no longer exists, so a zombie that has
// not been reaped still counts as present.
bool gone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

TEST(SpawnOpener, PassesTheAddressAsTheOnlyArgument) {
  Scratch s;
  const std::string script = recorder(s);
  SpawnOpener opener(script);
  // The address holds spaces, a $ variable and a ; command, which a shell would split or expand;
  // the expected output has them as one unchanged argument.
  const std::string address = "https://example.test/a b?c=$HOME;rm -rf /";
  auto pid = opener.spawn(address);
  ASSERT_TRUE(pid) << pid.error();
  ASSERT_TRUE(wait_for([&] { return testing::exists_no_follow(script + ".out"); }));
  EXPECT_EQ(read_file(script + ".out"), "1\n" + address + "\n");
  // Reaped in the background: no zombie stays behind.
  EXPECT_TRUE(wait_for([&] { return gone(*pid); }));
}

TEST(SpawnOpener, NeverWaitsForTheChild) {
  Scratch s;
  const std::string fifo = s.path("release");
  // The script blocks on the fifo, because opening a fifo for reading waits for a writer; the test
  // supplies that writer further down.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string script = recorder(s, "read line < '" + fifo + "'\n");
  SpawnOpener opener(script);
  auto pid = opener.spawn("http://x");
  ASSERT_TRUE(pid);
  // The call has returned while the child still blocks on the fifo.
  EXPECT_FALSE(testing::exists_no_follow(script + ".out"));
  EXPECT_FALSE(gone(*pid));
  const int fd = ::open(fifo.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, "go\n", 3), 3);
  ::close(fd);
  ASSERT_TRUE(wait_for([&] { return testing::exists_no_follow(script + ".out"); }));
  EXPECT_TRUE(wait_for([&] { return gone(*pid); }));
}

TEST(SpawnOpener, DescriptorsAreNotInherited) {
  Scratch s;
  // The descriptor is opened without O_CLOEXEC and copied to 57, and dup2 leaves the copy without
  // the flag too. Only the opener's own handling can keep it out of the child, which the script
  // checks through /proc/self/fd/57.
  const int fd = ::open(s.path().c_str(), O_RDONLY);  // no O_CLOEXEC
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::dup2(fd, 57), 57);
  const std::string script = recorder(s, "if [ -e /proc/self/fd/57 ]; then set -- inherited; else set -- clean; fi\n");
  SpawnOpener opener(script);
  ASSERT_TRUE(opener.open("file:///x"));
  ASSERT_TRUE(wait_for([&] { return testing::exists_no_follow(script + ".out"); }));
  EXPECT_EQ(read_file(script + ".out"), "1\nclean\n");
  ::close(57);
  ::close(fd);
}

TEST(SpawnOpener, RefusesWhatCannotBeAPlainArgument) {
  Scratch s;
  const std::string script = recorder(s);
  SpawnOpener opener(script);
  // The length 10 keeps the embedded NUL in the last case; built from the literal alone, the
  // string would stop at it.
  for (const std::string& bad : {std::string("-R"), std::string("--help"), std::string(""), std::string("http://a\0b", 10)}) {
    EXPECT_FALSE(opener.open(bad));
  }
  // Nothing was started for any of them.
  ::usleep(100000);
  EXPECT_FALSE(testing::exists_no_follow(script + ".out"));
}

TEST(SpawnOpener, MissingProgramGivesTheSystemText) {
  SpawnOpener opener("/nonexistent/opener-program");
  const auto r = opener.open("https://example.test");
  ASSERT_FALSE(r);
  // The expected text is the system message for ENOENT, both for an absolute path and for a bare
  // name looked up on PATH.
  EXPECT_EQ(r.error(), "No such file or directory");
  SpawnOpener by_name("pellora-no-such-opener");
  EXPECT_EQ(by_name.open("https://example.test").error(), "No such file or directory");
}

}  // namespace
}  // namespace pellora::platform

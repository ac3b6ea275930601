// pellora-disk keeps its own code to itself: an exported copy of a library
// template would take over the calls of every loaded library that defines the
// same template, and a sanitizer build's copy then checks RTTI that WebKit,
// built without it, does not have.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "actions/scratch.hpp"
#include "support/scratch_home.hpp"

namespace pellora::shell {
namespace {

// Runs a shell command line; its standard output and error, and its status.
std::pair<std::string, int> run(const std::string& command) {
  std::FILE* p = ::popen((command + " 2>&1").c_str(), "r");
  if (p == nullptr) return {"popen failed", -1};
  std::string out;
  char buf[4096];
  while (const std::size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  return {out, ::pclose(p)};
}

TEST(PelloraDiskSymbols, ExportsNoCodeOrDataOfItsOwn) {
  const auto [table, status] = run("nm -D --defined-only " PELLORA_DISK_PATH);
  ASSERT_EQ(status, 0) << table;
  // C++ names defined here without a version are the program's own copies;
  // versioned ones are libstdc++ objects the program refers to (copy relocations).
  std::vector<std::string> own;
  std::istringstream lines(table);
  for (std::string line; std::getline(lines, line);) {
    const std::string name = line.substr(line.rfind(' ') + 1);
    if (name.starts_with("_Z") && name.find('@') == std::string::npos) own.push_back(name);
  }
  EXPECT_TRUE(own.empty()) << own.size() << " exported, the first: " << (own.empty() ? "" : own.front());
}

TEST(PelloraDiskSymbols, ALibraryWithoutRttiReleasesItsSharedPointersInPeace) {
  // The library's release runs while it loads; without a display the program
  // then stops with its usual start-up failure, not a sanitizer's abort.
  const testing::Scratch scratch;
  const auto [out, status] = run("env -u DISPLAY -u WAYLAND_DISPLAY " + testing::scratch_home_assignments(scratch.path()) +
                                 " ASAN_OPTIONS=verify_asan_link_order=0 LD_PRELOAD=" PELLORA_RTTILESS_LIBRARY
                                 " " PELLORA_DISK_PATH);
  EXPECT_NE(out.find("rttiless library: released, expired=1"), std::string::npos) << out;
  EXPECT_EQ(out.find("runtime error"), std::string::npos) << out;
  EXPECT_EQ(out.find("Sanitizer"), std::string::npos) << out;
  ASSERT_TRUE(WIFEXITED(status)) << out;
  EXPECT_EQ(WEXITSTATUS(status), 101) << out;
}

}  // namespace
}  // namespace pellora::shell

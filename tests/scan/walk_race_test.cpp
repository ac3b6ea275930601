// The walk against another thread that swaps a folder deep in the tree for a
// link while the walk is below it: no link below the root is ever followed,
// at any depth.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>

#include <tbb/task_arena.h>

#include "scan/temp_tree.hpp"
#include "scan/walk.hpp"

namespace pellora::scan {
namespace {

using testing::TempTree;

// Descends `depth` levels of folders named "d" from the folder open as `fd`
// (taking it over), making them where missing, each with `siblings` empty
// sibling folders (which keep their parent's descriptor in use while the walk
// goes deeper) and `files` files holding `content`. Returns the deepest, open.
int descend(int fd, int depth, int siblings, int files, std::string_view content) {
  for (int i = 0; i < depth && fd >= 0; ++i) {
    ::mkdirat(fd, "d", 0755);
    for (int s = 0; s < siblings; ++s) ::mkdirat(fd, ("s" + std::to_string(s)).c_str(), 0755);
    for (int f = 0; f < files; ++f) {
      const int file = ::openat(fd, ("f" + std::to_string(f)).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
      if (::write(file, content.data(), content.size()) != static_cast<ssize_t>(content.size())) std::abort();
      ::close(file);
    }
    const int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(fd);
    fd = next;
  }
  return fd;
}

int open_folder(const std::string& path) { return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }

TEST(WalkRace, AFolderSwappedForALinkFarBelowTheRootIsNeverFollowed) {
  TempTree tree;
  TempTree outside;
  // Hundreds of folders hold descriptors at once, so the deepest ones are
  // opened by paths of several components; the many empty files below level
  // 410 keep the walk busy there.
  ::close(descend(descend(open_folder(tree.root()), 410, 10, 0, ""), 190, 0, 40, ""));
  ::close(descend(open_folder(outside.root()), 220, 0, 1, "secret"));
  const int swap_at = descend(open_folder(tree.root()), 400, 0, 0, "");
  ASSERT_GE(swap_at, 0);
  std::string level_410 = tree.root();
  for (int i = 0; i < 410; ++i) level_410 += "/d";
  const int events = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  ASSERT_GE(::inotify_add_watch(events, level_410.c_str(), IN_OPEN), 0);
  alignas(inotify_event) char buffer[4096];

  int followed = 0;
  tbb::task_arena one_thread(1);
  for (int run = 0; run < 5; ++run) {
    // Once the walk has reached level 410, level 401 becomes a link to the
    // other tree, in one step, while the levels below still have to be opened.
    while (::read(events, buffer, sizeof buffer) > 0) {
    }
    ASSERT_EQ(::symlinkat(outside.root().c_str(), swap_at, "link"), 0);
    std::thread swapper([&] {
      pollfd ready{events, POLLIN, 0};
      if (::poll(&ready, 1, 60'000) == 1) ::renameat2(swap_at, "link", swap_at, "d", RENAME_EXCHANGE);
    });
    state::CancelFlag cancel{false};
    one_thread.execute([&] {
      // Every file of the tree is empty: any byte counted lies behind the link.
      if (walk(tree.root(), 1'750'000'000, ::geteuid(), cancel, nullptr).acc.bytes != 0) ++followed;
    });
    swapper.join();
    struct stat st {};
    if (::fstatat(swap_at, "d", &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
      ::renameat2(swap_at, "link", swap_at, "d", RENAME_EXCHANGE);
    }
    ::unlinkat(swap_at, "link", 0);
  }
  ::close(events);
  ::close(swap_at);
  EXPECT_EQ(followed, 0);
}

}  // namespace
}  // namespace pellora::scan

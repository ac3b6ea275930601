// The freedesktop.org Trash through GIO, on real files: where items land, that
// they can be restored, and what is refused.
#include "platform/linux/gio_trash.hpp"

#include <gtest/gtest.h>

#include <glib.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "actions/deletion.hpp"
#include "actions/scratch.hpp"
#include "support/bucket_list_of.hpp"

#ifndef TMPFS_MAGIC
#define TMPFS_MAGIC 0x01021994
#endif

namespace pellora::platform {
namespace {

namespace fs = std::filesystem;
using testing::exists_no_follow;
using testing::Scratch;

// GLib reads the data folder once per process, so the test's own HOME and
// XDG_DATA_HOME (on the build tree's disk, where the items are) are set before
// anything runs.
struct TestHome {
  TestHome() {
    folder = std::string(PELLORA_TEST_SCRATCH) + "/home-" + std::to_string(::getpid());
    fs::create_directories(folder + "/.local/share");
    ::setenv("HOME", folder.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (folder + "/.local/share").c_str(), 1);
  }
  ~TestHome() {
    std::error_code ec;
    fs::remove_all(folder, ec);
  }
  std::string trash() const { return folder + "/.local/share/Trash"; }
  std::string folder;
};
const TestHome g_home;

std::string read_file(const std::string& p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The original path recorded for a trashed item (Path= is URI-escaped).
std::string recorded_path(const std::string& info_file) {
  std::istringstream in(read_file(info_file));
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("Path=")) {
      gchar* raw = g_uri_unescape_string(line.c_str() + 5, nullptr);
      std::string path = raw != nullptr ? raw : "";
      g_free(raw);
      return path;
    }
  }
  return "";
}

// Restores the way a file manager does: move Trash/files/NAME back to Path=.
void restore(const std::string& name) {
  const std::string info = g_home.trash() + "/info/" + name + ".trashinfo";
  const std::string original = recorded_path(info);
  ASSERT_FALSE(original.empty());
  fs::rename(g_home.trash() + "/files/" + name, original);
  fs::remove(info);
}

TEST(GioTrash, ItemsLandInTheHomeTrashAndCanBeRestored) {
  Scratch s;
  const std::string file = s.file("report 1.txt", "contents");
  s.file("folder/inner/deep.txt", "deep");
  const std::string folder = s.path("folder");
  GioTrash trash;

  ASSERT_TRUE(trash.move_to_trash(file));
  ASSERT_TRUE(trash.move_to_trash(folder));
  EXPECT_FALSE(exists_no_follow(file));
  EXPECT_FALSE(exists_no_follow(folder));
  EXPECT_EQ(read_file(g_home.trash() + "/files/report 1.txt"), "contents");
  EXPECT_EQ(recorded_path(g_home.trash() + "/info/report 1.txt.trashinfo"), file);
  EXPECT_EQ(recorded_path(g_home.trash() + "/info/folder.trashinfo"), folder);

  restore("report 1.txt");
  restore("folder");
  EXPECT_EQ(read_file(file), "contents");
  EXPECT_EQ(read_file(s.path("folder/inner/deep.txt")), "deep");
}

TEST(GioTrash, ALinkGoesAsTheLink) {
  Scratch s;
  const std::string target = s.file("target/kept.txt", "kept");
  const std::string link = s.path("link-" + std::to_string(::getpid()));
  fs::create_directory_symlink(s.path("target"), link);
  GioTrash trash;
  ASSERT_TRUE(trash.move_to_trash(link));
  EXPECT_FALSE(exists_no_follow(link));
  EXPECT_TRUE(fs::is_symlink(g_home.trash() + "/files/" + fs::path(link).filename().string()));
  EXPECT_EQ(read_file(target), "kept");
}

TEST(GioTrash, MissingEmptyAndNulPathsFail) {
  Scratch s;
  GioTrash trash;
  const std::string kept = s.file("kept");
  EXPECT_FALSE(trash.move_to_trash(s.path("missing")));
  EXPECT_FALSE(trash.move_to_trash(""));  // not the working folder
  EXPECT_FALSE(trash.move_to_trash(kept + std::string("\0x", 2)));  // not cut short at the NUL
  EXPECT_TRUE(exists_no_follow(kept));
  EXPECT_TRUE(exists_no_follow(fs::current_path().string()));
}

bool on_tmpfs(const std::string& p) {
  struct statfs st {};
  return ::statfs(p.c_str(), &st) == 0 && static_cast<unsigned long>(st.f_type) == TMPFS_MAGIC;
}

TEST(GioTrash, TmpfsItemIsRefusedAndKept) {
  if (!on_tmpfs("/dev/shm")) GTEST_SKIP() << "/dev/shm is not a tmpfs here";
  const std::string item = "/dev/shm/pellora-trash-test-" + std::to_string(::getpid());
  std::ofstream(item) << "volatile";
  GioTrash trash;
  EXPECT_FALSE(trash.move_to_trash(item));
  EXPECT_EQ(read_file(item), "volatile");
  fs::remove(item);
}

TEST(GioTrash, BatchTriesEveryItemAndSaysWhichMoved) {
  Scratch s;
  const std::string a = s.file("batch-a");
  const std::string b = s.file("batch-b");
  const std::vector<std::string> paths{a, s.path("missing"), b, a};
  GioTrash trash;
  EXPECT_EQ(trash.move_batch(paths), (std::vector<bool>{true, false, true, false}));
  EXPECT_FALSE(exists_no_follow(a));
  EXPECT_FALSE(exists_no_follow(b));
}

TEST(GioTrash, ClearBucketCountsWhatTheTrashRefused) {
  if (!on_tmpfs("/dev/shm")) GTEST_SKIP() << "/dev/shm is not a tmpfs here";
  Scratch s;
  const std::string a = s.file("cache-a");
  const std::string b = s.file("cache-b");
  const std::string volatile_item = "/dev/shm/pellora-bucket-test-" + std::to_string(::getpid());
  std::ofstream(volatile_item) << "v";
  state::BucketFiles buckets;
  const std::vector<state::BucketFile> files{{a, 100}, {s.path("gone"), 50}, {volatile_item, 7}, {b, 1}};
  buckets.map["tempCache"] = pellora::testing::bucket_list_of(files);
  GioTrash trash;

  EXPECT_EQ(actions::clear_bucket("tempCache", buckets, &trash), (actions::ClearResult{2, 101, 1}));
  EXPECT_EQ(buckets.map.at("tempCache").files(), files);
  EXPECT_TRUE(exists_no_follow(volatile_item));
  EXPECT_TRUE(exists_no_follow(g_home.trash() + "/files/cache-a"));

  // Later the refused item is gone by other means: nothing is left to move.
  fs::remove(volatile_item);
  EXPECT_EQ(actions::clear_bucket("tempCache", buckets, &trash), actions::ClearResult{});
  EXPECT_FALSE(buckets.map.contains("tempCache"));
}

TEST(GioTrash, DeleteToTrashListsTheSecondOfTwinPaths) {
  Scratch s;
  const std::string a = s.file("twin");
  GioTrash trash;
  const std::vector<std::string> paths{a, a};
  const auto r = actions::delete_to_trash(paths, &trash);
  EXPECT_EQ(r.deleted, 1u);
  EXPECT_EQ(r.failed, std::vector<std::string>{a});
}

}  // namespace
}  // namespace pellora::platform

// The walk over what lies below a folder on a real machine: kernel pseudo
// file systems passed by, real ones walked, a scan of "/" that counts nothing
// of the kernel's and offers nothing of the system's, and the shared
// temporary folders offering only the running user's own files.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fs/file_system_type.hpp"
#include "scan/assemble.hpp"
#include "scan/temp_tree.hpp"
#include "scan/walk.hpp"
#include "support/mount_namespace.hpp"
#include "support/test_mounts.hpp"

namespace pellora::scan {
namespace {

using testing::TempTree;

constexpr std::uint64_t kNow = 1'800'000'000;
constexpr uid_t kRoot = 0;
constexpr uid_t kNobody = 65534;

Assembled scan(const std::string& path, uid_t user) {
  state::CancelFlag cancel{false};
  return assemble(walk(path, kNow, user, cancel, nullptr));
}

const ScanNode* child_named(const ScanNode& node, const std::string& name) {
  if (!node.children) return nullptr;
  for (const ScanNode& c : *node.children) {
    if (c.name == name) return &c;
  }
  return nullptr;
}

// The node of `path` below the root "/", where the reply shows it (a folder
// keeps only its 60 largest children).
const ScanNode* node_at(const ScanNode& root, const std::string& path) {
  const ScanNode* at = &root;
  std::stringstream parts(path);
  for (std::string part; std::getline(parts, part, '/');) {
    if (part.empty()) continue;
    at = child_named(*at, part);
    if (at == nullptr) return nullptr;
  }
  return at;
}

bool under(const std::string& path, const std::string& folder) {
  return path == folder || path.starts_with(folder.back() == '/' ? folder : folder + "/");
}

std::vector<std::string> bucket_paths(const Assembled& a) {
  std::vector<std::string> paths;
  for (const auto& [key, list] : a.bucket_map) {
    for (const state::BucketFile& f : list.files()) paths.push_back(f.path);
  }
  return paths;
}

TEST(PseudoFileSystems, BelowTheScannedFolderTheyArePassedByAndRealOnesWalked) {
  PELLORA_IN_OWN_MOUNT_NAMESPACE();
  TempTree t;
  t.file("real/a.bin", 1000);
  // This machine's own /proc and /sys, and a new mount of each pseudo type
  // the container lets us make.
  t.dir("proc");
  t.dir("sys");
  testing::BindMount proc("/proc", t.path("proc"));
  testing::BindMount sys("/sys", t.path("sys"));
  ASSERT_TRUE(proc.ok() && sys.ok());
  std::vector<std::unique_ptr<testing::FreshMount>> fresh;
  std::vector<std::string> skipped = {"proc", "sys"};
  for (const std::string type : {"cgroup2", "devtmpfs", "devpts", "mqueue", "debugfs", "tracefs", "securityfs",
                                 "bpf", "hugetlbfs", "fusectl", "binfmt_misc"}) {
    t.dir("k/" + type);
    auto mount = std::make_unique<testing::FreshMount>(type, t.path("k/" + type));
    if (mount->ok()) {
      skipped.push_back("k/" + type);
      fresh.push_back(std::move(mount));
    }
  }
  // A tmpfs holds real files; so does a real file system mounted below it.
  t.dir("shm");
  testing::FreshMount shm("tmpfs", t.path("shm"));
  ASSERT_TRUE(shm.ok());
  t.file("shm/b.bin", 500);
  t.dir("shm/again");
  testing::BindMount again(t.path("real"), t.path("shm/again"));
  ASSERT_TRUE(again.ok());

  const Assembled a = scan(t.root(), ::geteuid());
  EXPECT_EQ(a.result.total_files, 3u);
  EXPECT_EQ(a.result.total_size, 2500u);
  for (const std::string& rel : skipped) {
    const ScanNode* node = node_at(a.result.root, rel);
    ASSERT_NE(node, nullptr) << rel;
    EXPECT_EQ(node->files, 0u) << rel;
    EXPECT_EQ(node->size, 0u) << rel;
    ASSERT_TRUE(node->children.has_value()) << rel;
    EXPECT_TRUE(node->children->empty()) << rel;
    EXPECT_TRUE(node->modified.has_value()) << rel;
  }
  EXPECT_GT(fresh.size(), 2u);
}

TEST(PseudoFileSystems, AScanOfTheRootCountsNoneAndOffersNoSystemFile) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  // Minutes of the whole machine under a sanitizer would check no more code
  // than the walks of small trees do.
  GTEST_SKIP() << "the whole machine is walked by the plain build";
#endif
  // Every pseudo file system mounted here, from the kernel's own table.
  const auto table = fs::read_mount_table();
  ASSERT_TRUE(table.has_value());
  std::vector<std::string> pseudo_points;
  for (const fs::MountEntry& e : fs::parse_mountinfo(*table)) {
    if (fs::is_pseudo_type(e.fs_type)) pseudo_points.push_back(e.mount_point);
  }
  ASSERT_FALSE(pseudo_points.empty());  // /proc at least

  const Assembled a = scan("/", ::geteuid());
  const ScanResult& r = a.result;
  ASSERT_GT(r.total_files, 0u);
  // The sizes of sparse files can exceed what the disks hold (this machine's
  // benchmark tree alone is terabytes of them), so no total is bounded by
  // the disks' used bytes: instead no file of a pseudo file system counts.
  for (const std::string& point : pseudo_points) {
    if (const ScanNode* node = node_at(r.root, point)) {
      EXPECT_EQ(node->files, 0u) << point;
      EXPECT_EQ(node->size, 0u) << point;
    }
  }
  const auto on_pseudo = [&](const std::string& path) {
    for (const std::string& point : pseudo_points) {
      if (point != "/" && under(path, point)) return true;
    }
    return false;
  };
  for (const BiggestFile& f : r.biggest) EXPECT_FALSE(on_pseudo(f.path)) << f.path;
  for (const FolderInfo& f : r.biggest_folders) EXPECT_FALSE(on_pseudo(f.path)) << f.path;

  // Nothing of the system areas, whoever runs the scan.
  const std::vector<std::string> system_areas = {"/boot", "/etc", "/lib", "/lib32", "/lib64", "/libx32", "/opt",
                                                 "/proc", "/run", "/snap", "/srv", "/sys", "/usr", "/bin", "/sbin",
                                                 "/dev"};
  for (const std::string& path : bucket_paths(a)) {
    for (const std::string& area : system_areas) EXPECT_FALSE(under(path, area)) << path;
    EXPECT_TRUE(!under(path, "/var") || under(path, "/var/tmp")) << path;
    EXPECT_NE(path.find('/', 1), std::string::npos) << path;  // no file of the root folder itself
  }
}

// Files of root and of another user side by side in a real folder of /tmp,
// scanned as root and as that other user.
TEST(SharedTemporaryFolders, OfferOnlyTheRunningUsersOwnFiles) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a file to another user";
  TempTree t("/tmp");
  t.file("roots.bin", 100);
  t.file("cache/roots.bin", 1000);
  t.file("cache/nobodys.bin", 10);
  t.file("deep/er/nobodys.bin", 1);
  for (const char* rel : {"cache/nobodys.bin", "deep/er/nobodys.bin"}) {
    ASSERT_EQ(::chown(t.path(rel).c_str(), kNobody, kNobody), 0);
  }

  const auto temp_cache = [](const Assembled& a) {
    std::set<std::string> paths;
    if (a.bucket_map.contains("tempCache")) {
      for (const state::BucketFile& f : a.bucket_map.at("tempCache").files()) paths.insert(f.path);
    }
    return paths;
  };
  EXPECT_EQ(temp_cache(scan(t.root(), kRoot)), (std::set<std::string>{t.path("roots.bin"), t.path("cache/roots.bin")}));
  EXPECT_EQ(temp_cache(scan(t.root(), kNobody)),
            (std::set<std::string>{t.path("cache/nobodys.bin"), t.path("deep/er/nobodys.bin")}));
  // Everything is still counted; only the offer differs.
  EXPECT_EQ(scan(t.root(), kNobody).result.total_size, 1111u);

  // Reached through a link from elsewhere, the folder is still /tmp's: its
  // cache folder offers root's file to root, not the other user's.
  TempTree elsewhere;
  elsewhere.symlink(t.root(), "t");
  EXPECT_EQ(temp_cache(scan(elsewhere.path("t"), kRoot)), std::set<std::string>{elsewhere.path("t/cache/roots.bin")});
}

// The rules read a name's "\" as part of it: a scan of "/" as root, in a root
// of the test's own (a fresh file system in its own mount namespace), offers
// nothing of "/" or /var whatever their names hold, and still the running
// user's own files in /tmp.
TEST(TheGuard, NamesWithABackslashAreJudgedInTheFolderTheyAreIn) {
  PELLORA_IN_OWN_MOUNT_NAMESPACE();
  TempTree t;
  testing::FreshMount root_fs("tmpfs", t.root());
  ASSERT_TRUE(root_fs.ok());
  for (const char* rel : {"cache\\probe.bin", "plain.bin", "var/tmp\\probe.txt", "var/plain.txt", "tmp/own.bin",
                          "tmp/own\\x.bin", "tmp/nobodys\\x.bin", "home/u/Downloads\\x.bin",
                          "home/u/Downloads/a\\b.bin"}) {
    t.file(rel, 1);
  }
  t.file("movie\\clip.mp4", 60 << 20);
  t.file("var/tmp/plain.mp4", 60 << 20);
  ASSERT_EQ(::chown(t.path("tmp/nobodys\\x.bin").c_str(), kNobody, kNobody), 0);

  // Into the tree as "/", and back out through the real root kept open.
  const int real_root = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(real_root, 0);
  ASSERT_EQ(::chroot(t.root().c_str()), 0);
  ASSERT_EQ(::chdir("/"), 0);
  const Assembled a = scan("/", kRoot);
  ASSERT_EQ(::fchdir(real_root), 0);
  ASSERT_EQ(::chroot("."), 0);
  ::close(real_root);

  EXPECT_EQ(a.result.total_files, 11u);
  std::map<std::string, std::set<std::string>> offered;
  for (const auto& [key, list] : a.bucket_map) {
    for (const state::BucketFile& f : list.files()) offered[key].insert(f.path);
  }
  const std::map<std::string, std::set<std::string>> expected = {
      {"tempCache", {"/tmp/own.bin", "/tmp/own\\x.bin", "/var/tmp/plain.mp4"}},
      {"largeMedia", {"/var/tmp/plain.mp4"}},
      {"downloads", {"/home/u/Downloads/a\\b.bin"}},
  };
  EXPECT_EQ(offered, expected);
}

}  // namespace
}  // namespace pellora::scan

// Telling the kernel's pseudo file systems from real ones: the decision on
// statfs's magic and the mount table's name, then on real mounts.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "fs/fd.hpp"
#include "fs/file_system_type.hpp"
#include "support/mount_namespace.hpp"
#include "support/test_mounts.hpp"

namespace pellora::fs {
namespace {

constexpr std::int64_t kExt4 = 0xEF53;

TEST(PseudoType, FromTheMagicAndWhereItIsSharedFromTheMountTablesName) {
  struct Case {
    std::int64_t magic;
    std::optional<std::string> mount_type;  // what the mount table says, when asked
    std::optional<std::string> expected;
  };
  const std::vector<Case> cases = {
      {PROC_SUPER_MAGIC, std::nullopt, "proc"},
      {SYSFS_MAGIC, std::nullopt, "sysfs"},
      {CGROUP_SUPER_MAGIC, std::nullopt, "cgroup"},
      {CGROUP2_SUPER_MAGIC, std::nullopt, "cgroup2"},
      {DEVPTS_SUPER_MAGIC, std::nullopt, "devpts"},
      {DEBUGFS_MAGIC, std::nullopt, "debugfs"},
      {TRACEFS_MAGIC, std::nullopt, "tracefs"},
      {BPF_FS_MAGIC, std::nullopt, "bpf"},
      {0x19800202, std::nullopt, "mqueue"},
      {SELINUX_MAGIC, std::nullopt, "selinuxfs"},  // above 2^31: compared as the kernel's 32 bits
      // devtmpfs reports tmpfs's magic: only its name tells.
      {TMPFS_MAGIC, "devtmpfs", "devtmpfs"},
      {TMPFS_MAGIC, "tmpfs", std::nullopt},
      {TMPFS_MAGIC, std::nullopt, std::nullopt},  // no mount table: a tmpfs holds real files
      {FUSE_SUPER_MAGIC, "fuse.lxcfs", "fuse.lxcfs"},
      {FUSE_SUPER_MAGIC, "fuse.sshfs", std::nullopt},
      {kExt4, "proc", std::nullopt},  // a real file system's magic is never second-guessed
      {0x58465342 /* xfs */, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    int asked = 0;
    const auto got = pseudo_type(c.magic, [&] {
      ++asked;
      return c.mount_type;
    });
    EXPECT_EQ(got ? std::optional<std::string>(*got) : std::nullopt, c.expected) << std::hex << c.magic;
    const bool shared = c.magic == TMPFS_MAGIC || c.magic == FUSE_SUPER_MAGIC;
    EXPECT_EQ(asked, shared ? 1 : 0) << std::hex << c.magic;
    if (got) {
      EXPECT_TRUE(is_pseudo_type(*got));
    }
  }
  EXPECT_FALSE(is_pseudo_type("tmpfs"));
  EXPECT_FALSE(is_pseudo_type("ext4"));
}

std::optional<std::string> type_at(const std::string& path) {
  const Fd fd(::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!fd) return "unopened";
  const auto type = pseudo_type_of(fd.get());
  return type ? std::optional<std::string>(*type) : std::nullopt;
}

TEST(PseudoType, OfThisMachinesProcAndSysAndOfItsRoot) {
  EXPECT_EQ(type_at("/proc"), "proc");
  EXPECT_EQ(type_at("/proc/self/fd"), "proc");
  EXPECT_EQ(type_at("/sys"), "sysfs");
  EXPECT_EQ(type_at("/"), std::nullopt);
}

TEST(PseudoType, OfFreshMountsOfEachType) {
  PELLORA_IN_OWN_MOUNT_NAMESPACE();
  const std::string base = std::string(PELLORA_TEST_SCRATCH) + "/pseudo-" + std::to_string(::getpid());
  std::filesystem::create_directories(base);
  int mounted = 0;
  for (const std::string type : {"proc", "sysfs", "cgroup2", "devtmpfs", "devpts", "mqueue", "debugfs", "tracefs",
                                 "securityfs", "pstore", "bpf", "hugetlbfs", "fusectl", "binfmt_misc", "tmpfs"}) {
    const std::string point = base + "/" + type;
    std::filesystem::create_directory(point);
    testing::FreshMount mount(type, point);
    if (!mount.ok()) continue;  // not every type can be mounted in every container
    ++mounted;
    EXPECT_EQ(type_at(point), type == "tmpfs" ? std::nullopt : std::optional<std::string>(type)) << type;
  }
  EXPECT_GT(mounted, 1);
  std::filesystem::remove_all(base);
}

}  // namespace
}  // namespace pellora::fs

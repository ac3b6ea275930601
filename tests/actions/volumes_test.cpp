/*
 * Tests drive discovery. volume_candidates filters mountinfo text, fs::parse_mountinfo parses it,
 * list_drives works over a MountTable and a TimedVolumeProbe, and disk usage is worked out from
 * statvfs-like figures. TextMountTable returns a fixed text or nothing, so each test controls the
 * table exactly. The line helper writes one mountinfo record per call. The Real tests run against
 * the machine's own tables and check only what holds on any system.
 */
#include "actions/volumes.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <set>

#include "actions/scratch.hpp"
#include "platform/linux/volume_sources.hpp"

namespace pellora::actions {
namespace {

// A MountTable that returns the text it was built with. std::nullopt acts as a table that could
// not be read.
class TextMountTable : public platform::MountTable {
 public:
  explicit TextMountTable(std::optional<std::string> text) : text_(std::move(text)) {}
  std::optional<std::string> read() override { return text_; }

 private:
  std::optional<std::string> text_;
};

// Writes one mountinfo record: id, parent 1, major:minor, root /, mount point, options, the
// optional fields (each ending in a space), the - separator, type, source and super options. For
// example, line(27, "254:0", "/", "ext4") gives "27 1 254:0 / / rw,relatime - ext4 src rw".
std::string line(int id, const std::string& dev, const std::string& point, const std::string& type,
                 const std::string& optional_fields = "") {
  return std::to_string(id) + " 1 " + dev + " / " + point + " rw,relatime " + optional_fields + "- " + type +
         " src rw\n";
}

TEST(VolumeCandidates, FilterTable) {
  const std::string table = line(21, "0:20", "/proc", "proc") + line(22, "0:21", "/sys", "sysfs") +
                            line(23, "0:6", "/dev", "devtmpfs") + line(27, "254:0", "/", "ext4") +
                            line(28, "0:25", "/mnt/ram", "tmpfs") + line(29, "8:17", "/media/u/USB\\040Stick", "vfat") +
                            line(30, "8:33", "/srv/data", "xfs", "shared:5 master:2 ") +
                            line(31, "8:33", "/srv/data-bind", "xfs") +           // same device again
                            line(32, "254:0", "/home/u/bind-of-root", "ext4") +  // the root's device
                            line(33, "0:40", "/run/user/1000/gvfs", "fuse.gvfsd-fuse") +
                            line(34, "8:49", "/run/media/u/Disk", "ext4") + line(35, "0:41", "/var/lib/x", "overlay") +
                            line(36, "0:42", "/snap/core/1", "squashfs") + line(37, "8:2", "/boot/efi", "vfat") +
                            line(38, "0:50", "/home/u/remote", "fuse.sshfs") +
                            line(39, "8:65", "/mnt/tab\\011and\\134back", "ext4") + line(40, "0:60", "/sys/fs/cgroup", "cgroup2") +
                            line(41, "8:81", "/srv/data", "ext4") +  // mounted over an earlier mount
                            line(42, "8:81", "/srv/data2", "ext4") +
                            "garbage line\n\n";
  const auto any = [](const std::string&) { return true; };
  // Output keeps table order. /srv/data appears once even though entry 41 mounts over it, so
  // device 8:81 is listed at /srv/data2. The \040, \011 and \134 escapes come back as space, tab
  // and backslash. The gvfs fuse mount is dropped but sshfs is kept, and the garbage and blank
  // lines are skipped.
  EXPECT_EQ(volume_candidates(table, any),
            (std::vector<std::string>{"/media/u/USB Stick", "/srv/data", "/run/media/u/Disk", "/home/u/remote",
                                      "/mnt/tab\tand\\back", "/srv/data2"}));
}

TEST(VolumeCandidates, DeviceIsListedAtItsFirstPointThatIsKept) {
  const std::string table = line(1, "254:0", "/", "ext4") + line(2, "254:1", "/etc/hosts", "ext4") +
                            line(3, "254:1", "/data", "ext4") + line(4, "254:1", "/data-again", "ext4");
  const auto not_hosts = [](const std::string& p) { return p != "/etc/hosts"; };
  // The predicate turns down /etc/hosts, the first point of device 254:1, so the device is listed
  // at its next point, /data, and /data-again is dropped as a repeat.
  EXPECT_EQ(volume_candidates(table, not_hosts), std::vector<std::string>{"/data"});
}

TEST(VolumeCandidates, ParsesOptionalFieldsAndEscapes) {
  // There can be any number of optional fields before the - separator. The device is the third
  // field, the mount point the fifth (with \040 unescaped), and the type is the first field after
  // the separator.
  const auto entries = fs::parse_mountinfo("36 35 98:0 /mnt1 /mnt/a\\040b rw,noatime master:1 shared:2 - ext3 /dev/root rw\n");
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].device, "98:0");
  EXPECT_EQ(entries[0].mount_point, "/mnt/a b");
  EXPECT_EQ(entries[0].fs_type, "ext3");
}

TEST(ListDrives, RootFirstThenPlainFoldersSortedBytewise) {
  testing::Scratch s;
  const std::string upper = s.folder("Vol");
  const std::string lower = s.folder("vol");
  const std::string file = s.file("file.txt");
  const std::string bad = s.folder("b\xff");
  ASSERT_EQ(::symlink(upper.c_str(), s.path("link-to-folder").c_str()), 0);
  ASSERT_EQ(::symlink("/", s.path("link-to-root").c_str()), 0);

  std::string table = line(1, "254:0", "/", "ext4");
  int dev = 10;
  // Each path gets its own device. The link to a folder, the regular file, the missing path and
  // the link to / are expected to be left out, so only real folders follow the root.
  for (const std::string& p : {lower, s.path("link-to-folder"), file, bad, s.path("missing"), upper,
                               s.path("link-to-root")}) {
    table += line(dev, "8:" + std::to_string(dev), p, "ext4");
    ++dev;
  }
  platform::Services services;
  services.mounts = std::make_shared<TextMountTable>(table);
  services.volumes = std::make_shared<platform::TimedVolumeProbe>();
  // Bytes are compared, so "Vol" (0x56) sorts before "b" (0x62), which sorts before "vol" (0x76).
  // The folder whose name holds 0xFF comes back with that byte replaced by the three bytes EF BF
  // BD.
  EXPECT_EQ(list_drives(services), (std::vector<std::string>{"/", upper, s.path("b\xEF\xBF\xBD"), lower}));
}

TEST(ListDrives, UnreadableTableGivesRootOnly) {
  platform::Services services;
  services.mounts = std::make_shared<TextMountTable>(std::nullopt);
  // Whether the table gives nothing, names a file that does not exist, or is not set at all, only
  // the root is listed.
  EXPECT_EQ(list_drives(services), std::vector<std::string>{"/"});
  services.mounts = std::make_shared<platform::ProcMountTable>("/nonexistent/mountinfo");
  EXPECT_EQ(list_drives(services), std::vector<std::string>{"/"});
  services.mounts = nullptr;
  EXPECT_EQ(list_drives(services), std::vector<std::string>{"/"});
}

TEST(ListDrives, RealMountTable) {
  platform::Services services;
  services.mounts = std::make_shared<platform::ProcMountTable>();
  services.volumes = std::make_shared<platform::TimedVolumeProbe>();
  const auto drives = list_drives(services);
  ASSERT_FALSE(drives.empty());
  // After the root at the front, the entries must be unique, sorted, plain folders, and outside
  // /proc, /sys and /dev.
  EXPECT_EQ(drives.front(), "/");
  std::set<std::string> seen;
  for (const auto& d : drives) {
    EXPECT_TRUE(seen.insert(d).second) << d << " listed twice";
    EXPECT_TRUE(platform::is_plain_folder(d)) << d;
    EXPECT_FALSE(d.starts_with("/proc") || d.starts_with("/sys") || d.starts_with("/dev")) << d;
  }
  EXPECT_TRUE(std::is_sorted(drives.begin() + 1, drives.end()));
}

TEST(DiskUsage, FiguresTable) {
  struct Case {
    platform::FsFigures figures;
    std::optional<std::pair<std::uint64_t, std::uint64_t>> expected;
  } cases[] = {
      {{4096, 4096, 1000, 250}, {{4096000, 1024000}}},
      {{0, 512, 10, 3}, {{5120, 1536}}},         // no fragment size: the preferred block size
      {{1024, 4096, 10, 3}, {{10240, 3072}}},    // the fragment size wins
      {{4096, 4096, 0, 0}, std::nullopt},        // no blocks: not a volume to show
      {{0, 0, 100, 10}, std::nullopt},
      {{4096, 4096, 0xFFFFFFFFull, 0xFFFFFFFFull}, {{0xFFFFFFFFull * 4096, 0xFFFFFFFFull * 4096}}},
  };
  // Each figures entry is fragment size, block size, total blocks, free blocks. Both totals are
  // counted in the fragment size, or in the block size when the fragment size is 0. So {0, 512,
  // 10, 3} gives 10 × 512 = 5120 and 3 × 512 = 1536. No blocks, or no size at all, gives no usage.
  // The 0xFFFFFFFF-block case shows the product is taken in 64 bits.
  for (const Case& c : cases) {
    const auto usage = usage_from_figures(c.figures);
    ASSERT_EQ(usage.has_value(), c.expected.has_value());
    if (usage) {
      EXPECT_EQ(usage->total, c.expected->first);
      EXPECT_EQ(usage->free, c.expected->second);
    }
  }
}

TEST(DiskUsage, RealStatvfs) {
  platform::Services services;
  services.volumes = std::make_shared<platform::TimedVolumeProbe>();
  // The real statvfs of / must give a nonzero total with free at most the total.
  const auto root = disk_usage("/", services);
  ASSERT_TRUE(root.has_value());
  EXPECT_GT(root->total, 0u);
  EXPECT_LE(root->free, root->total);
  EXPECT_FALSE(disk_usage("/no/such/path/here", services).has_value());
  // Five bytes with a NUL after the slash. The result must be empty, where a path cut at the NUL
  // would have read as /.
  EXPECT_FALSE(disk_usage(std::string("/\0tmp", 5), services).has_value());
}

}  // namespace
}  // namespace pellora::actions

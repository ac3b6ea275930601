#include "fs/file_system_type.hpp"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <array>

#include "fs/fd.hpp"

namespace pellora::fs {
namespace {

struct PseudoType {
  std::string_view name;  // as the mount table writes it
  std::uint32_t magic;    // statfs's f_type
  // Real file systems report this magic too: only the mount table's name
  // tells them apart.
  bool magic_shared = false;
};

// The one table of kernel pseudo file systems. Plain tmpfs is not among them:
// people keep real files on it (/tmp, /dev/shm), and a scan of / through a
// tmpfs /tmp should count them.
constexpr std::array<PseudoType, 25> kPseudoTypes = {{
    {"proc", PROC_SUPER_MAGIC},
    {"sysfs", SYSFS_MAGIC},
    {"cgroup", CGROUP_SUPER_MAGIC},
    {"cgroup2", CGROUP2_SUPER_MAGIC},
    {"devtmpfs", TMPFS_MAGIC, true},
    {"devpts", DEVPTS_SUPER_MAGIC},
    {"debugfs", DEBUGFS_MAGIC},
    {"tracefs", TRACEFS_MAGIC},
    {"securityfs", SECURITYFS_MAGIC},
    {"bpf", BPF_FS_MAGIC},
    {"pstore", PSTOREFS_MAGIC},
    {"configfs", 0x62656570},
    {"efivarfs", EFIVARFS_MAGIC},
    {"fusectl", 0x65735543},
    {"mqueue", 0x19800202},
    {"hugetlbfs", HUGETLBFS_MAGIC},
    {"binfmt_misc", BINFMTFS_MAGIC},
    {"autofs", AUTOFS_SUPER_MAGIC},
    {"nsfs", NSFS_MAGIC},
    {"selinuxfs", SELINUX_MAGIC},
    {"smackfs", SMACK_MAGIC},
    {"rpc_pipefs", 0x67596969},
    {"nfsd", 0x6e667364},
    {"resctrl", RDTGROUP_SUPER_MAGIC},
    // Serves the kernel's process and system files again inside containers.
    {"fuse.lxcfs", FUSE_SUPER_MAGIC, true},
}};

std::vector<std::string_view> split_fields(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && line[i] == ' ') ++i;
    const std::size_t start = i;
    while (i < line.size() && line[i] != ' ') ++i;
    if (i > start) fields.push_back(line.substr(start, i - start));
  }
  return fields;
}

bool is_octal(char c) { return c >= '0' && c <= '7'; }

// The kernel writes blank, tab, newline and backslash as \ooo.
std::string decode_octal(std::string_view field) {
  std::string out;
  out.reserve(field.size());
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size() && is_octal(field[i + 1]) && is_octal(field[i + 2]) &&
        is_octal(field[i + 3])) {
      const int value = (field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0');
      if (value <= 0xFF) {
        out += static_cast<char>(value);
        i += 3;
        continue;
      }
    }
    out += field[i];
  }
  return out;
}

}  // namespace

std::vector<MountEntry> parse_mountinfo(std::string_view text) {
  std::vector<MountEntry> entries;
  while (!text.empty()) {
    const auto end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);

    // id parent major:minor root mount-point options [optional...] - type source super-options
    const auto fields = split_fields(line);
    if (fields.size() < 7) continue;
    const auto dash = std::find(fields.begin() + 6, fields.end(), std::string_view("-"));
    if (dash == fields.end() || dash + 1 == fields.end()) continue;
    entries.push_back({std::string(fields[2]), decode_octal(fields[4]), decode_octal(*(dash + 1))});
  }
  return entries;
}

std::optional<std::string> read_mount_table(const std::string& file) {
  const Fd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return std::nullopt;
  return read_all(fd.get());
}

bool is_pseudo_type(std::string_view type) {
  return std::ranges::any_of(kPseudoTypes, [&](const PseudoType& p) { return p.name == type; });
}

std::optional<std::string_view> pseudo_type(std::int64_t magic, const MountTypeQuery& mount_type) {
  const auto f_type = static_cast<std::uint32_t>(magic);
  std::optional<std::optional<std::string>> named;  // asked at most once
  for (const PseudoType& p : kPseudoTypes) {
    if (p.magic != f_type) continue;
    if (!p.magic_shared) return p.name;
    if (!named) named = mount_type ? mount_type() : std::nullopt;
    if (*named == p.name) return p.name;
  }
  return std::nullopt;
}

std::optional<std::string_view> pseudo_type(std::int64_t magic, dev_t device) {
  return pseudo_type(magic, [device]() -> std::optional<std::string> {
    const auto table = read_mount_table();
    if (!table) return std::nullopt;
    const std::string id = std::to_string(major(device)) + ":" + std::to_string(minor(device));
    for (MountEntry& e : parse_mountinfo(*table)) {
      if (e.device == id) return std::move(e.fs_type);
    }
    return std::nullopt;
  });
}

std::optional<std::string_view> pseudo_type_of(int fd) {
  struct stat st {};
  struct statfs fs {};
  if (::fstat(fd, &st) != 0 || ::fstatfs(fd, &fs) != 0) return std::nullopt;
  return pseudo_type(static_cast<std::int64_t>(fs.f_type), st.st_dev);
}

}  // namespace pellora::fs

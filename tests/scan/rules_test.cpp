// The classification rules and bucket membership, as tables of cases.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scan/buckets.hpp"
#include "scan/classify.hpp"
#include "scan/junk.hpp"

namespace pellora::scan {
namespace {

TEST(Category, FromTheLastExtensionLowerCased) {
  const std::vector<std::pair<std::string, Category>> cases = {
      {"movie.MKV", Category::Video},      {"script.ts", Category::Code},     {"Keynote.key", Category::Document},
      {"x.c", Category::Code},             {"x.h", Category::Code},           {"photo.jpeg2", Category::Other},
      {"file.", Category::Other},          {"README", Category::Other},       {"a.appimage", Category::App},
      {"a.verylongext", Category::Other},  {"a.tar.gz", Category::Archive},   {".bashrc", Category::Other},
      {"Doc.PDF", Category::Pdf},          {"song.FLAC", Category::Audio},    {"a.numbers", Category::Document},
      {"x.7z", Category::Archive},         {"a.pages", Category::Document},   {"image.HEIC", Category::Image},
      // U+212A KELVIN SIGN lower-cases to "k": full case mapping, not ASCII only.
      {"slides.\xE2\x84\xAA" "ey", Category::Document},
      {"a.\xC3\x89XE", Category::Other},  // "éxe" is no extension of the table
      // U+0130 becomes "i" + U+0307 (3 bytes): 7 bytes before, 9 after lower-casing.
      {"a.\xC4\xB0" "PPIMA", Category::Other},
  };
  for (const auto& [name, category] : cases) EXPECT_EQ(category_of(name), category) << name;
}

TEST(Category, LengthIsMeasuredAfterLowerCasing) {
  // "ı" (U+0131, 2 bytes) stays 2 bytes; "İ" (U+0130, 2 bytes) becomes 3: the
  // 8-byte test reads the lower-cased text.
  EXPECT_EQ(to_lower("\xC4\xB0"), "i\xCC\x87");
  EXPECT_EQ(to_lower("\xC3\x84\xC3\x96\xC3\x9C"), "\xC3\xA4\xC3\xB6\xC3\xBC");
  EXPECT_EQ(to_lower("ΣΑΣ"), "σας");  // final sigma: full, context-aware mapping
  EXPECT_EQ(to_lower("ABC/DEF"), "abc/def");
}

TEST(ExtensionKey, AsciiLettersAndDigitsOnly) {
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {".bashrc", "bashrc"}, {"a.tar.gz", "gz"},    {"Photo.JPG", "jpg"},       {"notes.v-2", std::nullopt},
      {"README", std::nullopt}, {"file.", std::nullopt}, {"archive.verylongext", std::nullopt},
      {"a.appimage", "appimage"}, {"x.\xE2\x84\xAA" "ey", std::nullopt}, {"a.Mp3", "mp3"},
  };
  for (const auto& [name, key] : cases) {
    const auto got = extension_key(name);
    EXPECT_EQ(got.has_value(), key.has_value()) << name;
    if (got && key) {
      EXPECT_EQ(ext_key_text(*got), *key) << name;
    }
  }
}

TEST(Age, BucketsAndOldFlag) {
  constexpr std::uint64_t now = 2'000'000'000;
  struct Case {
    std::optional<std::uint64_t> modified;
    std::optional<std::uint8_t> index;
    bool old;
  };
  const std::vector<Case> cases = {
      {now - 30 * kDay + 3600, 0, false},  // 29 days 23 hours
      {now - 30 * kDay, 1, false},
      {now + 1000, 0, false},  // in the future: age 0
      {now - 180 * kDay, 2, false},
      {now - 364 * kDay, 2, false},
      {now - 365 * kDay, 3, true},
      {now - 730 * kDay, 4, true},
      {0, 4, true},
      {std::nullopt, std::nullopt, false},
  };
  for (const Case& c : cases) {
    const Age age = age_of(now, c.modified);
    EXPECT_EQ(age.index, c.index);
    EXPECT_EQ(age.old, c.old);
  }
  EXPECT_EQ(age_of(0, 5).index, 0);  // a clock before the epoch: everything is "month"
}

TEST(Junk, ProtectedPrefixesOnly) {
  EXPECT_TRUE(is_protected("/library/caches/x", true));
  EXPECT_TRUE(is_protected("/system/x", true));
  EXPECT_TRUE(is_protected("/private/var/db/x", true));
  EXPECT_FALSE(is_protected("/users/a/library/caches/x", false));
  EXPECT_FALSE(is_protected("/usr2/x", false));  // a folder row needs its closing "/"
  EXPECT_FALSE(is_protected("library/x", false));
  EXPECT_TRUE(is_protected("/usr", true));  // but a file of the root folder is the system's
}

// What the quick wins never touch on Linux, whoever runs the program. Every
// case is an old video large enough for two buckets wherever it lies, so only
// the guard keeps it out. A file is the running user's own when its owner is
// the user the program runs as: root's files for a run as root.
struct GuardCase {
  std::string path;
  bool offered_when_own;
  bool offered_when_another_users;
};

std::vector<GuardCase> linux_guard_cases() {
  return {
      // The package manager's databases and the system's caches, in each of
      // the system areas: never, not even to root, who owns them.
      {"/var/cache/debconf/config.dat", false, false},
      {"/var/cache/debconf/passwords.dat", false, false},
      {"/var/lib/ucf/cache/:etc:default:grub", false, false},
      {"/var/cache/ldconfig/aux-cache", false, false},
      {"/var/cache/man/index.db", false, false},
      {"/var/cache/apt/archives/libc6.deb", false, false},
      {"/var/lib/dpkg/status", false, false},
      {"/var/log/journal/x/system.journal", false, false},
      {"/boot/initrd.img-6.1.0", false, false},
      {"/etc/ssl/certs/ca.pem", false, false},
      {"/lib/modules/6.1.0/modules.dep", false, false},
      {"/lib64/ld-linux-x86-64.so.2", false, false},
      {"/libx32/x", false, false},
      {"/usr/lib/x86_64-linux-gnu/gdk-pixbuf-2.0/loaders.cache", false, false},
      {"/usr/share/fonts/.cache/x", false, false},
      {"/opt/google/chrome/chrome", false, false},
      {"/proc/kcore", false, false},
      {"/run/user/1000/gvfs/x", false, false},
      {"/snap/core22/864/usr/bin/x", false, false},
      {"/srv/www/cache/x", false, false},
      {"/sys/kernel/btf/vmlinux", false, false},
      {"/dev/shm/x", false, false},
      {"/bin/x", false, false},
      {"/sbin/x", false, false},
      {"/swapfile", false, false},
      {"/Var/Cache/x", false, false},  // rule paths are lower case
      // In the shared temporary folders: a service's private folder and the
      // display server's lock are the system's; the rest is its owner's.
      {"/tmp/systemd-private-0a1b-colord.service-XyZ/tmp/x", false, false},
      {"/var/tmp/systemd-private-0a1b-colord.service-XyZ/x", false, false},
      {"/tmp/snap-private-tmp/snap.x/tmp/y", false, false},
      {"/tmp/.X0-lock", false, false},
      {"/tmp/x.mp4", true, false},
      {"/tmp/build-1/cache/deep/er/x", true, false},
      {"/var/tmp/x", true, false},
      {"/var/tmp/a/b/c/x", true, false},
      {"/tmp/.X0-lock-copy/x", true, false},
      // A user's own files stay offered, whoever owns them: the owner test is
      // only the shared temporary folders'.
      {"/home/u/.cache/thumbnails/x.png", true, true},
      {"/home/u/Downloads/x.iso", true, true},
      {"/home/u/tmp/x", true, true},
      {"/home/u/var/cache/x", true, true},
      {"/home/u/.local/lib/x", true, true},
      {"/root/.cache/pip/x", true, true},
      {"/media/u/usb/film.mp4", true, true},
      {"/mnt/data/tmp/x", true, true},
      {"/variety/x", true, true},
      {"/data/lib64/x", true, true},
  };
}

TEST(Junk, LinuxSystemAreasAreNeverOfferedAndAUsersOwnFilesStay) {
  std::string scratch;
  for (const GuardCase& c : linux_guard_cases()) {
    const std::string rule = rule_path(c.path);
    for (const bool own : {true, false}) {
      const bool offered = own ? c.offered_when_own : c.offered_when_another_users;
      EXPECT_EQ(bucket_membership(rule, Category::Video, kOldLargeMin, true, own) != 0, offered)
          << c.path << " own " << own;
      // The folder rules decide the same from every folder on the way.
      for (std::size_t slash = rule.find('/'); slash != std::string::npos; slash = rule.find('/', slash + 1)) {
        const std::string prefix = rule.substr(0, slash + 1);
        const FolderBucketRules rules(prefix);
        EXPECT_EQ(rules.membership(rule.substr(slash + 1), Category::Video, kOldLargeMin, true, own, scratch) != 0,
                  offered)
            << c.path << " from " << prefix << " own " << own;
      }
    }
  }
}

BucketSet set_of(std::initializer_list<Bucket> buckets);

// A "\" is an ordinary byte of a Linux name: a name holding one is judged in
// the folder it is in, by the guard and by the buckets alike.
TEST(Junk, ABackslashIsPartOfANameNotASeparator) {
  using enum Bucket;
  const struct {
    std::string path;
    Category category;
    std::uint64_t size;
    BucketSet when_own;
    BucketSet when_another_users;
  } cases[] = {
      {"/cache\\probe.bin", Category::Other, 1, 0, 0},  // a file of "/", not one in a folder "cache"
      {"/movie\\clip.mp4", Category::Video, kLargeMediaMin, 0, 0},
      {"/tmp\\x", Category::Other, 1, 0, 0},
      {"/var/tmp\\probe.txt", Category::Document, 1, 0, 0},  // a file of /var, not one in /var/tmp
      {"/var\\tmp/x.mp4", Category::Video, kLargeMediaMin, set_of({LargeMedia}), set_of({LargeMedia})},
      {"/usr\\local/x.mp4", Category::Video, kLargeMediaMin, set_of({LargeMedia}), set_of({LargeMedia})},
      {"/tmp/a\\b.mp4", Category::Video, kLargeMediaMin, set_of({TempCache, LargeMedia}), 0},
      {"/tmp/systemd-private-x\\y", Category::Other, 1, set_of({TempCache}), 0},  // a file of /tmp
      {"/home/u/Downloads\\x.bin", Category::Other, 1, 0, 0},
      {"/home/u/.cache\\pip\\x", Category::Other, 1, 0, 0},
      {"/home/u/Downloads/a\\b.mp4", Category::Video, kLargeMediaMin, set_of({Downloads, LargeMedia}),
       set_of({Downloads, LargeMedia})},
      {"/home/u/.Trash\\x.mp4", Category::Video, kLargeMediaMin, set_of({LargeMedia}), set_of({LargeMedia})},
  };
  std::string scratch;
  for (const auto& c : cases) {
    const std::string rule = rule_path(c.path);
    for (const bool own : {true, false}) {
      const BucketSet expected = own ? c.when_own : c.when_another_users;
      EXPECT_EQ(bucket_membership(rule, c.category, c.size, false, own), expected) << c.path << " own " << own;
      for (std::size_t slash = rule.find('/'); slash != std::string::npos; slash = rule.find('/', slash + 1)) {
        const std::string prefix = rule.substr(0, slash + 1);
        const FolderBucketRules rules(prefix);
        EXPECT_EQ(rules.membership(rule.substr(slash + 1), c.category, c.size, false, own, scratch), expected)
            << c.path << " from " << prefix << " own " << own;
      }
    }
  }
}

// A scanned folder reached through a link is guarded where it really lies.
TEST(Junk, TheGuardReadsWhereTheFolderReallyLies) {
  std::string scratch;
  const FolderBucketRules through_link("/home/u/cached/debconf/", "/var/cache/debconf/");
  EXPECT_EQ(through_link.membership("config.dat", Category::Video, kOldLargeMin, true, true, scratch), 0u);
  const FolderBucketRules shallow("/home/u/t/", "/tmp/");
  EXPECT_NE(shallow.membership("x", Category::Video, kOldLargeMin, true, true, scratch), 0u);
  EXPECT_EQ(shallow.membership("x", Category::Video, kOldLargeMin, true, false, scratch), 0u);
  // The buckets' own texts still read the path as walked.
  EXPECT_EQ(FolderBucketRules("/home/u/downloads/", "/data/d/").membership("x", Category::Other, 1, false, true,
                                                                           scratch),
            bucket_bit(Bucket::Downloads));
}

BucketSet set_of(std::initializer_list<Bucket> buckets) {
  BucketSet s = 0;
  for (Bucket b : buckets) s |= bucket_bit(b);
  return s;
}

struct MembershipCase {
  std::string path;  // the path text as walked
  Category category;
  std::uint64_t size;
  bool old;
  BucketSet expected;
};

std::vector<MembershipCase> membership_cases() {
  using enum Bucket;
  return {
      {"/home/u/Downloads/a.bin", Category::Other, 10, false, set_of({Downloads})},
      {"/home/u/DOWNLOADS/a.bin", Category::Other, 10, false, set_of({Downloads})},
      {"/home/u/Library/Caches/Homebrew/x.tar", Category::Archive, 1, false, set_of({TempCache, DevCaches})},
      {"/home/u/Downloads/film.mp4", Category::Video, 600'000'000, true, set_of({Downloads, OldLarge, LargeMedia})},
      {"/home/u/v.mp4", Category::Video, kLargeMediaMin, false, set_of({LargeMedia})},
      {"/home/u/v.mp4", Category::Video, kLargeMediaMin - 1, false, 0},
      {"/home/u/big.iso", Category::Archive, kOldLargeMin, true, set_of({OldLarge})},
      {"/home/u/big.iso", Category::Archive, kOldLargeMin, false, 0},
      {"/Library/Caches/x", Category::Other, 1, false, 0},
      {"/System/big.iso", Category::Archive, kOldLargeMin, true, 0},
      {"/home/u/.Trash/tmp/x", Category::Other, 1, false, 0},
      {"/home/u/$RECYCLE.BIN/cache/x", Category::Other, 1, false, 0},
      {"/mnt/.Trashes/x.mp4", Category::Video, kLargeMediaMin, false, 0},
      {"/mnt/windows.old2/x", Category::Other, 1, false, set_of({WindowsLeftovers})},
      {"/mnt/windows.old", Category::Other, 1, false, set_of({WindowsLeftovers})},  // a file so named
      {"/c/AppData/Local/Temp", Category::Other, 1, false, set_of({TempCache})},
      {"/c/AppData/Local/TempFile.txt", Category::Document, 1, false, set_of({TempCache})},
      {"/c/Windows/SoftwareDistribution/Download/x", Category::Other, 1, false, set_of({WindowsLeftovers})},
      {"/c/Windows/SoftwareDistribution/Downloader", Category::Other, 1, false, set_of({WindowsLeftovers})},
      // "\" is part of a name, never a separator.
      {"C:\\Users\\u\\AppData\\Local\\Temp\\x", Category::Other, 1, false, 0},
      {"/c/Users\\u\\Downloads\\x", Category::Other, 1, false, 0},
      {"/home/u/a\\.cache\\b", Category::Other, 1, false, 0},
      {"/home/u/Downloads/a\\b", Category::Other, 1, false, set_of({Downloads})},
      {"/home/u/.cache/pip/x.whl", Category::Other, 1, false, set_of({DevCaches})},
      {"/home/u/Library/Application Support/MobileSync/Backup/x", Category::Other, 1, false,
       set_of({DeviceBackups})},
      {"/home/u/tmp", Category::Other, 1, false, 0},
      {"/tmp/x", Category::Other, 0, false, set_of({TempCache})},
      {"/home/u/Code Cache/x", Category::Other, 1, false, set_of({TempCache})},
      {"/home/u/docs/report.pdf", Category::Pdf, 1, false, 0},
  };
}

TEST(Buckets, MembershipFromRulePathCategorySizeAndAge) {
  for (const MembershipCase& c : membership_cases()) {
    EXPECT_EQ(bucket_membership(rule_path(c.path), c.category, c.size, c.old, true), c.expected) << c.path;
  }
}

// The per-folder form must decide exactly as the whole rule path does.
TEST(Buckets, FolderRulesAgreeWithWholePath) {
  std::string scratch;
  for (const MembershipCase& c : membership_cases()) {
    const std::size_t slash = c.path.rfind('/');
    if (slash == std::string::npos) continue;
    const std::string folder_prefix = rule_path(c.path.substr(0, slash + 1));
    const FolderBucketRules rules(folder_prefix);
    const std::string name = rule_path(c.path.substr(slash + 1));
    EXPECT_EQ(rules.membership(name, c.category, c.size, c.old, true, scratch), c.expected) << c.path;
  }
  // Short prefixes, names with "\", names completing a text of the folder.
  const std::vector<std::pair<std::string, std::string>> splits = {
      {"/", "usr"}, {"/", "tmp"}, {"/usr/", "x"}, {"/a/", "b\\tmp\\c"}, {"/a/windows/", "temp"},
      {"/a/windows/", "tempx"}, {"/a/", "windows.old"}, {"/appdata/local/", "temp"}, {"/b/", ".trash\\x"},
      {"/private/var/", "db"}, {"/private/var/db/", "x"}, {"x/", "downloads\\y"}, {"/library/caches/", "pip\\a"},
  };
  for (const auto& [prefix, name] : splits) {
    const FolderBucketRules rules(prefix);
    const std::string rule_name = rule_path(name);
    for (const bool own : {true, false}) {
      EXPECT_EQ(rules.membership(rule_name, Category::Video, kOldLargeMin, true, own, scratch),
                bucket_membership(prefix + rule_name, Category::Video, kOldLargeMin, true, own))
          << prefix << name << " own " << own;
    }
  }
}

}  // namespace
}  // namespace pellora::scan

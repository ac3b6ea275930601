// The freedesktop.org Trash on real files: where items land, that a file
// manager can restore them, and what is refused.
#include "platform/linux/xdg_trash.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <glib.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "actions/as_nobody.hpp"
#include "actions/deletion.hpp"
#include "actions/scratch.hpp"
#include "actions/swapped_folder.hpp"
#include "json/utf8.hpp"
#include "platform/linux/trash_info.hpp"
#include "support/bucket_list_of.hpp"
#include "support/mount_namespace.hpp"
#include "support/test_mounts.hpp"

#ifndef TMPFS_MAGIC
// Fallback for headers that lack the constant; on_tmpfs compares statfs's f_type with it.
#define TMPFS_MAGIC 0x01021994
#endif

namespace pellora::platform {
namespace {

namespace fs = std::filesystem;
using testing::exists_no_follow;
using testing::Scratch;

// The test's own HOME and XDG_DATA_HOME, on the build tree's disk where the
// items are, set before anything runs.
struct TestHome {
  // Built before any test as a namespace-scope constant, so the trash code sees this HOME and
  // XDG_DATA_HOME from the start. The pid in the folder name keeps concurrent test processes
  // apart.
  TestHome() {
    folder = std::string(PELLORA_TEST_SCRATCH) + "/home-" + std::to_string(::getpid());
    fs::create_directories(folder + "/.local/share");
    ::setenv("HOME", folder.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (folder + "/.local/share").c_str(), 1);
  }
  // Removes the whole home, Trash included, at process exit; the error_code overload keeps a
  // failure from throwing.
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
  // Returns the first Path= line with its percent escapes undone. It returns empty when there is
  // no such line or when unescaping fails, and restore treats an empty result as a failure.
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

// Restores the way a file manager does: move files/NAME back to Path=, which
// is relative to the volume's top folder in a volume's own trash.
void restore(const std::string& name, const std::string& trash = g_home.trash(), const std::string& top = "") {
  // An ASSERT in this void helper returns only from restore; the calling test goes on, already
  // marked failed.
  const std::string info = trash + "/info/" + name + ".trashinfo";
  const std::string original = recorded_path(info);
  ASSERT_FALSE(original.empty());
  // When top is given, Path= is relative, so it is joined to the mount's top folder. fs::rename
  // throws if the move fails, and the info file is removed only after a successful move.
  fs::rename(trash + "/files/" + name, top.empty() ? original : top + "/" + original);
  fs::remove(info);
}

// Hands the trash one entry of a folder, as the actions do once resolved.
std::expected<void, std::string> trash_entry(const std::string& folder, const std::string& name) {
  // O_PATH opens the folder only as a handle, and move_entry acts on name relative to it; the
  // descriptor is closed whatever the result.
  const int fd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(std::string("no folder"));
  XdgTrash trash;
  auto moved = trash.move_entry(fd, name);
  ::close(fd);
  return moved;
}

std::expected<void, std::string> trash_path(const std::string& path) {
  // parent_path and filename split at the last slash without resolving links or dot names, so
  // "a/.." hands ".." over as the name.
  const fs::path p(path);
  return trash_entry(p.parent_path().string(), p.filename().string());
}

TEST(TrashInfo, NamesEscapesAndRecord) {
  // Number 1 keeps the name. Higher numbers go before the last extension, and a leading dot does
  // not start an extension, so .bashrc becomes .bashrc.2.
  EXPECT_EQ(trash_entry_name("report.tar.gz", 1), "report.tar.gz");
  EXPECT_EQ(trash_entry_name("report.tar.gz", 2), "report.2.tar.gz");
  EXPECT_EQ(trash_entry_name("notes", 3), "notes.3");
  EXPECT_EQ(trash_entry_name(".bashrc", 2), ".bashrc.2");
  EXPECT_EQ(trash_entry_name(".config.old", 2), ".config.2.old");
  // Unreserved characters and / stay as they are, while space, % and every non-ASCII byte, valid
  // UTF-8 or not, are escaped byte by byte.
  EXPECT_EQ(escape_trash_path("/home/u/a b%c/\xC3\xA9t\xE9~_-.x"), "/home/u/a%20b%25c/%C3%A9t%E9~_-.x");
  std::tm t{};
  t.tm_year = 2026 - 1900;
  t.tm_mon = 0;
  t.tm_mday = 5;
  t.tm_hour = 7;
  t.tm_min = 8;
  t.tm_sec = 9;
  // The date is taken from the tm fields as written, with no time zone; tm_year counts from 1900
  // and tm_mon from 0, so these fields give 2026-01-05.
  EXPECT_EQ(trash_info_text("dir/f?", t), "[Trash Info]\nPath=dir/f%3F\nDeletionDate=2026-01-05T07:08:09\n");
}

TEST(TrashInfo, NamesTooLongAreCutOnACharacterBoundaryKeepingTheExtension) {
  const std::string cjk = "\xE5\xA0\xB1";    // 報, 3 bytes
  const std::string smile = "\xF0\x9F\x98\x80";  // 😀, 4 bytes
  // Each case is a name, a number, a byte limit and the expected entry. For example,
  // "abcdefghij.txt" with 2 would be 16 bytes as abcdefghij.2.txt, so under limit 14 the body
  // loses two bytes. With limit 12, the 8 bytes left for the body of the CJK name hold two 3-byte
  // characters, never part of a third.
  const struct {
    std::string name;
    std::uint32_t n;
    std::size_t max;
    std::string entry;
  } cases[] = {
      {"abcdefghij.txt", 1, 14, "abcdefghij.txt"},
      {"abcdefghij.txt", 2, 14, "abcdefgh.2.txt"},
      {"abcdefghijk.txt", 1, 14, "abcdefghij.txt"},
      {"abcdefghijklmnop", 13, 10, "abcdefg.13"},
      {"archive-of-2024.tar.gz", 1, 16, "archive-o.tar.gz"},
      {"meeting. notes of the week.docx", 2, 20, "meeting. note.2.docx"},
      {cjk + cjk + cjk + cjk + ".txt", 1, 14, cjk + cjk + cjk + ".txt"},
      {cjk + cjk + cjk + cjk + ".txt", 1, 12, cjk + cjk + ".txt"},
      {"a" + smile + smile + smile, 1, 8, "a" + smile},
      {"a" + smile + smile + smile, 2, 8, "a" + smile + ".2"},
      {"x.abcdefghijklmnopqrst", 1, 12, "x.abcdefghij"},
      {"x." + std::string(40, 'e'), 3, 12, "x.eeeeeeee.3"},
  };
  for (const auto& c : cases) {
    const std::string entry = trash_entry_name(c.name, c.n, c.max);
    EXPECT_EQ(entry, c.entry) << c.name << " #" << c.n;
    EXPECT_LE(entry.size(), c.max) << c.name;
  }
  // 255 minus 245 leaves 10 bytes, the length of ".trashinfo", so an entry at the limit still gets
  // an info file name within 255 bytes.
  EXPECT_EQ(entry_name_limit(255), 245u);
}

TEST(XdgTrash, ItemsLandInTheHomeTrashAndCanBeRestored) {
  Scratch s;
  // The names include a space, a lone byte 0xE9 that is not valid UTF-8, and a literal %41, which
  // must come back as %41, not unescaped.
  const std::string file = s.file("report 1.txt", "contents");
  s.file("folder/inner/deep.txt", "deep");
  const std::string odd = s.file("caf\xE9 %41", "bytes");
  ASSERT_TRUE(trash_path(file));
  ASSERT_TRUE(trash_path(s.path("folder")));
  ASSERT_TRUE(trash_path(odd));
  EXPECT_FALSE(exists_no_follow(file));
  EXPECT_FALSE(exists_no_follow(s.path("folder")));
  EXPECT_EQ(read_file(g_home.trash() + "/files/report 1.txt"), "contents");
  EXPECT_EQ(recorded_path(g_home.trash() + "/info/report 1.txt.trashinfo"), file);
  EXPECT_EQ(recorded_path(g_home.trash() + "/info/folder.trashinfo"), s.path("folder"));
  EXPECT_EQ(recorded_path(g_home.trash() + "/info/caf\xE9 %41.trashinfo"), odd);

  // Each restore moves the entry back to its unescaped Path=, which checks that escaping and
  // unescaping round-trip.
  restore("report 1.txt");
  restore("folder");
  restore("caf\xE9 %41");
  EXPECT_EQ(read_file(file), "contents");
  EXPECT_EQ(read_file(s.path("folder/inner/deep.txt")), "deep");
  EXPECT_EQ(read_file(odd), "bytes");
}

TEST(XdgTrash, NameClashesGetNumberedNames) {
  Scratch s;
  const std::string a = s.file("a/clash.name.txt", "a");
  const std::string b = s.file("b/clash.name.txt", "b");
  ASSERT_TRUE(trash_path(a));
  ASSERT_TRUE(trash_path(b));
  // The clashing second item gets its number before the last extension only, giving
  // clash.2.name.txt.
  EXPECT_EQ(read_file(g_home.trash() + "/files/clash.2.name.txt"), "b");
  EXPECT_EQ(recorded_path(g_home.trash() + "/info/clash.2.name.txt.trashinfo"), b);
  restore("clash.name.txt");
  restore("clash.2.name.txt");
  EXPECT_EQ(read_file(a), "a");
  EXPECT_EQ(read_file(b), "b");
}

// The entry whose info file records `original`.
std::string entry_recording(const std::string& original) {
  // Scans every info file; stem drops only the final .trashinfo, so the entry's own dots stay.
  // Returns empty when no info file records original.
  for (const auto& info : fs::directory_iterator(g_home.trash() + "/info")) {
    if (recorded_path(info.path()) == original) return info.path().stem().string();
  }
  return "";
}

// A name of exactly `bytes` bytes, mostly 3-byte characters, then `extension`.
std::string long_name(std::size_t bytes, const std::string& extension) {
  // The body is bytes minus the extension, and its remainder modulo 3 becomes ASCII a's so that
  // the rest is whole 3-byte characters. For example, 250 with .txt leaves 246 bytes, giving no a
  // and 82 characters.
  const std::size_t body = bytes - extension.size();
  std::string name(body % 3, 'a');
  for (std::size_t i = 0; i < body / 3; ++i) name += "\xE5\xA0\xB1";  // 報
  return name + extension;
}

TEST(XdgTrash, EveryNameLinuxAllowsGoesAndIsRestoredUnderItsOwnName) {
  Scratch s;
  std::vector<std::string> names;
  // The lengths straddle 245, the entry limit for a 255-byte name, so some names fit as they are
  // and others must be cut.
  for (const std::size_t bytes : {245u, 246u, 250u, 254u, 255u}) names.push_back(long_name(bytes, ".txt"));
  names.push_back(long_name(255, ".tar.gz"));
  // One a, 63 four-byte characters and bc make 255 bytes, so any cut has to land on a character
  // boundary.
  names.push_back("a" + [] {
    std::string smiles;
    for (int i = 0; i < 63; ++i) smiles += "\xF0\x9F\x98\x80";  // 😀
    return smiles;
  }() + "bc");
  std::vector<std::string> originals;
  for (const std::string& name : names) {
    ASSERT_LE(name.size(), 255u);
    // The same name twice: the second one clashes with the first's entry.
    for (const char* folder : {"a/", "b/"}) originals.push_back(s.file(folder + name, folder + name));
  }
  // Every item is trashed before any is checked, so each b copy meets the a copy's entry already
  // in the trash.
  for (const std::string& original : originals) ASSERT_TRUE(trash_path(original)) << original.size();

  std::set<std::string> entries;
  for (const std::string& original : originals) {
    EXPECT_FALSE(exists_no_follow(original));
    const std::string entry = entry_recording(original);
    ASSERT_FALSE(entry.empty()) << original;
    // After cutting, each of the two same-named copies must still get an entry name of its own.
    EXPECT_TRUE(entries.insert(entry).second) << entry;
    EXPECT_LE(entry.size() + std::string(".trashinfo").size(), 255u);
    EXPECT_TRUE(json::is_valid_utf8(entry)) << entry;
    const std::string name = fs::path(original).filename();
    // Only names over 245 bytes are cut, and for those the extension must survive the cut, with
    // .tar.gz kept whole.
    if (name.size() > 245) {
      const std::string extension = name.ends_with(".tar.gz") ? ".tar.gz" : fs::path(name).extension().string();
      EXPECT_TRUE(entry.ends_with(extension)) << entry;
    }
    restore(entry);
  }
  for (const std::string& original : originals) {
    // Each file's content is its folder and name, so restoring to the wrong place would show as a
    // mismatch.
    EXPECT_EQ(read_file(original), fs::path(original).parent_path().filename().string() + "/" +
                                       fs::path(original).filename().string());
  }
}

TEST(XdgTrash, TheLocationRecordedIsWhereTheEntryWasNotThePathText) {
  Scratch s;
  const std::string file = s.file("usr/home/u/doc.txt", "doc");
  // home is a link to usr/home, and the path goes through that link and a ..; Path= must still
  // record the real location under usr.
  ASSERT_EQ(::symlink(s.path("usr/home").c_str(), s.path("home").c_str()), 0);
  const std::vector<std::string> paths{s.path("home/u/../u/doc.txt")};
  // The temporary XdgTrash lives until the end of the full expression, so the raw pointer from
  // get() stays valid for the call.
  EXPECT_EQ(actions::delete_to_trash(paths, std::make_shared<XdgTrash>().get()).deleted, 1u);
  EXPECT_EQ(recorded_path(g_home.trash() + "/info/doc.txt.trashinfo"), file);
  restore("doc.txt");
  EXPECT_EQ(read_file(file), "doc");
}

TEST(XdgTrash, ALinkGoesAsTheLink) {
  Scratch s;
  const std::string target = s.file("target/kept.txt", "kept");
  const std::string link = s.path("link-" + std::to_string(::getpid()));
  // The link points to a folder; trashing must move the link itself and leave the target and its
  // file in place.
  fs::create_directory_symlink(s.path("target"), link);
  ASSERT_TRUE(trash_path(link));
  EXPECT_FALSE(exists_no_follow(link));
  EXPECT_TRUE(fs::is_symlink(g_home.trash() + "/files/" + fs::path(link).filename().string()));
  EXPECT_EQ(read_file(target), "kept");
}

TEST(XdgTrash, MissingAndImproperNamesFail) {
  Scratch s;
  const std::string kept = s.file("d/kept");
  // The names are a missing one, an empty one, the two dot names, one with a slash and one with an
  // embedded NUL, kept by the length 6. Each must fail without touching d or d/kept.
  const std::vector<std::string> names{"missing", "", ".", "..", "d/kept", std::string("kept\0x", 6)};
  for (const std::string& name : names) {
    EXPECT_FALSE(trash_entry(s.path(""), name)) << name;
  }
  EXPECT_TRUE(exists_no_follow(kept));
  EXPECT_TRUE(exists_no_follow(s.path("d")));
}

bool on_tmpfs(const std::string& p) {
  // A failing statfs counts as not tmpfs; f_type is cast because its type differs between
  // platforms.
  struct statfs st {};
  return ::statfs(p.c_str(), &st) == 0 && static_cast<unsigned long>(st.f_type) == TMPFS_MAGIC;
}

TEST(XdgTrash, TmpfsItemIsRefusedAndKept) {
  // Skips where /dev/shm is not a tmpfs, since the refusal under test depends on the file system
  // type.
  if (!on_tmpfs("/dev/shm")) GTEST_SKIP() << "/dev/shm is not a tmpfs here";
  const std::string item = "/dev/shm/pellora-trash-test-" + std::to_string(::getpid());
  std::ofstream(item) << "volatile";
  EXPECT_FALSE(trash_path(item));
  EXPECT_EQ(read_file(item), "volatile");
  fs::remove(item);
}

TEST(XdgTrash, AnotherMountUsesItsOwnTrashWithPathsRelativeToItsTop) {
  PELLORA_IN_OWN_MOUNT_NAMESPACE();
  Scratch s;
  s.file("volume/photos/a.jpg", "a");
  s.folder("media");
  // The bind mount makes media a separate mount of the same disk, so the item goes to media's own
  // .Trash-UID, with Path= relative to media.
  const testing::BindMount mount(s.path("volume"), s.path("media"));  // another mount of the same disk
  ASSERT_TRUE(mount.ok());
  ASSERT_TRUE(trash_path(s.path("media/photos/a.jpg")));
  const std::string trash = s.path("media/.Trash-" + std::to_string(::geteuid()));
  EXPECT_EQ(read_file(trash + "/files/a.jpg"), "a");
  EXPECT_EQ(recorded_path(trash + "/info/a.jpg.trashinfo"), "photos/a.jpg");
  restore("a.jpg", trash, s.path("media"));
  EXPECT_EQ(read_file(s.path("media/photos/a.jpg")), "a");

  // A shared sticky .Trash made by the administrator takes precedence.
  ASSERT_EQ(::mkdir(s.path("media/.Trash").c_str(), 01777), 0);
  // chmod after mkdir sets the sticky bit and the full mode exactly, because the mode given to
  // mkdir is reduced by the umask.
  ASSERT_EQ(::chmod(s.path("media/.Trash").c_str(), 01777), 0);
  ASSERT_TRUE(trash_path(s.path("media/photos/a.jpg")));
  EXPECT_EQ(read_file(s.path("media/.Trash/" + std::to_string(::geteuid()) + "/files/a.jpg")), "a");
}

TEST(XdgTrash, AVolumeTrashPlantedAsALinkByAnotherUserIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as a second user";
  PELLORA_IN_OWN_MOUNT_NAMESPACE();
  Scratch s;
  s.file("volume/shared/item.txt", "item");
  s.folder("Documents");
  s.folder("media");
  // The volume's top is made world-writable and sticky so that another user can create the link
  // where the .Trash-UID folder would go.
  ASSERT_EQ(::chmod(s.path("volume").c_str(), 01777), 0);
  const testing::BindMount mount(s.path("volume"), s.path("media"));
  ASSERT_TRUE(mount.ok());
  const std::string planted = s.path("media/.Trash-" + std::to_string(::geteuid()));
  const std::string documents = s.path("Documents");
  ASSERT_EQ(testing::run_as_nobody([&] { return ::symlink(documents.c_str(), planted.c_str()) == 0 ? 0 : 1; }), 0);
  EXPECT_FALSE(trash_path(s.path("media/shared/item.txt")));
  EXPECT_EQ(read_file(s.path("media/shared/item.txt")), "item");
  // Documents staying empty shows that nothing was moved through the planted link.
  EXPECT_TRUE(fs::is_empty(documents));
}

TEST(XdgTrash, DeleteToTrashTriesEveryItem) {
  Scratch s;
  const std::string a = s.file("batch-a");
  const std::string b = s.file("batch-b");
  // The list holds a missing path and a repeated one. The second a fails because the first already
  // moved it, and b, which comes after a failure, is still tried.
  const std::vector<std::string> paths{a, s.path("missing"), b, a};
  XdgTrash trash;
  const auto r = actions::delete_to_trash(paths, &trash);
  EXPECT_EQ(r.deleted, 2u);
  EXPECT_EQ(r.failed, (std::vector<std::string>{s.path("missing"), a}));
  EXPECT_FALSE(exists_no_follow(a));
  EXPECT_FALSE(exists_no_follow(b));
}

TEST(XdgTrash, ClearBucketCountsWhatTheTrashRefused) {
  if (!on_tmpfs("/dev/shm")) GTEST_SKIP() << "/dev/shm is not a tmpfs here";
  Scratch s;
  const std::string a = s.file("cache-a");
  const std::string b = s.file("cache-b");
  const std::string volatile_item = "/dev/shm/pellora-bucket-test-" + std::to_string(::getpid());
  std::ofstream(volatile_item) << "v";
  state::BucketFiles buckets;
  const std::vector<state::BucketFile> files{{a, 100}, {s.path("gone"), 50}, {volatile_item, 7}, {b, 1}};
  buckets.map["tempCache"] = pellora::testing::bucket_list_of(files);
  XdgTrash trash;

  // 101 is the sizes of a and b (100 + 1); the missing file and the refused tmpfs item add nothing
  // to it.
  EXPECT_EQ(actions::clear_bucket("tempCache", buckets, &trash), (actions::ClearResult{2, 101, 1}));
  // After clearing, the bucket's list still holds all four entries, moved and missing ones
  // included.
  EXPECT_EQ(buckets.map.at("tempCache").files(), files);
  EXPECT_TRUE(exists_no_follow(volatile_item));
  EXPECT_TRUE(exists_no_follow(g_home.trash() + "/files/cache-a"));

  // Later the refused item is gone by other means: nothing is left to move.
  fs::remove(volatile_item);
  // Once nothing in the list is left to move, clearing gives an empty result and removes the
  // bucket from the map.
  EXPECT_EQ(actions::clear_bucket("tempCache", buckets, &trash), actions::ClearResult{});
  EXPECT_FALSE(buckets.map.contains("tempCache"));
}

TEST(XdgTrash, NothingBehindAnotherUsersLinkIsMoved) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as a second user";
  Scratch s;
  const testing::SwappedForeignFolder tree(s);
  // The scan saw the other user's file; then the folder was swapped.
  state::BucketFiles buckets;
  buckets.map["tempCache"] = pellora::testing::bucket_list_of({{tree.x + "/secret.txt", 6}});
  tree.swap();
  XdgTrash trash;

  // The listed file is not moved and the bucket is kept; a direct delete_to_trash through the
  // swapped folder fails as well.
  EXPECT_EQ(actions::clear_bucket("tempCache", buckets, &trash), (actions::ClearResult{0, 0, 1}));
  EXPECT_TRUE(buckets.map.contains("tempCache"));
  const std::vector<std::string> paths{tree.x + "/thesis.txt"};
  EXPECT_EQ(actions::delete_to_trash(paths, &trash).failed, paths);
  EXPECT_EQ(read_file(tree.documents + "/secret.txt"), "mine");
  EXPECT_EQ(read_file(tree.documents + "/thesis.txt"), "mine too");
}

TEST(XdgTrash, DotNamesAreRefusedAsTheItem) {
  Scratch s;
  s.file("x/inner/file");
  XdgTrash trash;
  // Each path names a folder through a dot name, with or without a trailing slash; every one must
  // be refused, leaving x, inner and the file in place.
  const std::vector<std::string> paths{s.path("x/inner/.."), s.path("x/inner/."), s.path("x/inner/../")};
  EXPECT_EQ(actions::delete_to_trash(paths, &trash).failed, paths);
  EXPECT_TRUE(exists_no_follow(s.path("x/inner/file")));
}

}  // namespace
}  // namespace pellora::platform

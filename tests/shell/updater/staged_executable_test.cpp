// Replacing the installed executable: beside it, with its owner and mode,
// while it runs, and never through a link; where only an administrator may
// replace it, the refusal says so.
#include <gtest/gtest.h>

#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "actions/as_nobody.hpp"
#include "actions/scratch.hpp"
#include "shell/updater/minisign_tool.hpp"
#include "shell/updater/staged_executable.hpp"
#include "shell/updater/staged_kinds.hpp"

namespace pellora::shell::updater {
namespace {

namespace fs = std::filesystem;
using testing::read_file;

// A view over the string's own bytes, valid only while that string lives; used to feed write
// without a copy.
std::span<const std::uint8_t> bytes(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// lstat reports a link's own mode, not its target's; if the call fails, st stays zeroed and the
// result is 0.
mode_t mode_of(const std::string& path) {
  struct stat st {};
  ::lstat(path.c_str(), &st);
  return st.st_mode & 07777;
}

// Names in the folder besides the given ones (left-over staged files).
std::vector<std::string> others(const std::string& folder, const std::vector<std::string>& expected) {
  // Lists every entry in the folder except the expected names, so a staged file left beside the
  // executable shows up by name.
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(folder)) {
    const std::string name = e.path().filename();
    if (std::find(expected.begin(), expected.end(), name) == expected.end()) out.push_back(name);
  }
  return out;
}

// Runs the whole replacement in one go: create, a single write, then commit. A refusal becomes its
// text, and a failed write is returned as it came.
std::expected<void, std::string> install(const std::string& exe, const std::string& content) {
  auto staged = StagedExecutable::create(exe);
  if (!staged) return std::unexpected(staged.error().text);
  if (auto ok = staged->file().write(bytes(content)); !ok) return ok;
  return staged->commit();
}

// The tests that create, commit or drop a staged file, for each kind of it.
class StagedKindTest : public ::testing::TestWithParam<StagedFileKind> {
 protected:
  // Every test starts from an executable holding "old". The nameless run is skipped where the
  // folder cannot make an O_TMPFILE file, since the named run covers that disk.
  void SetUp() override {
    exe_ = scratch_.file("app/pellora-disk", "old");
    if (GetParam() == StagedFileKind::NamelessWherePossible && !makes_nameless_files(scratch_.path("app"))) {
      GTEST_SKIP() << kNoNamelessFiles;
    }
  }
  std::expected<StagedExecutable, StageRefusal> create() { return StagedExecutable::create(exe_, GetParam()); }

  testing::Scratch scratch_;
  std::string exe_;
};

// Each TEST_P below runs once per kind, named "Nameless" and "Named" by kind_name.
INSTANTIATE_TEST_SUITE_P(Kinds, StagedKindTest, kStagedFileKinds, kind_name);

TEST_P(StagedKindTest, ReplacesTheFileKeepingItsModeAndLeavesNothingElse) {
  ::chmod(exe_.c_str(), 0751);
  {
    auto staged = create();
    ASSERT_TRUE(staged) << staged.error().text;
    ASSERT_TRUE(staged->file().write(bytes("new ")));
    ASSERT_TRUE(staged->file().write(bytes("program")));
    // The size counts both writes: 4 bytes of "new " plus 7 of "program" gives 11.
    EXPECT_EQ(staged->file().size(), 11u);
    auto contents = staged->file().contents();
    ASSERT_TRUE(contents);
    EXPECT_EQ(std::string(contents->bytes().begin(), contents->bytes().end()), "new program");
    EXPECT_EQ(read_file(exe_), "old");  // untouched until the commit
    // The commit happens inside the block, so destroying the committed staged object afterwards
    // must not undo or remove the installed file.
    ASSERT_TRUE(staged->commit());
  }
  EXPECT_EQ(read_file(exe_), "new program");
  // 0751 is not a default mode, so finding it here shows the mode was copied from the file
  // replaced.
  EXPECT_EQ(mode_of(exe_), 0751u);
  EXPECT_TRUE(others(scratch_.path("app"), {"pellora-disk"}).empty());
}

TEST_P(StagedKindTest, AStagedFileThatIsNotCommittedIsRemoved) {
  {
    auto staged = create();
    ASSERT_TRUE(staged);
    ASSERT_TRUE(staged->file().write(bytes("half")));
    const std::vector<std::string> meanwhile = others(scratch_.path("app"), {"pellora-disk"});
    // Before its commit, the named kind is a hidden file beside the executable, under a name
    // starting ".pellora-disk.update-".
    if (GetParam() == StagedFileKind::Named) {
      ASSERT_EQ(meanwhile.size(), 1u);
      EXPECT_TRUE(meanwhile[0].starts_with(".pellora-disk.update-")) << meanwhile[0];
    } else {
      // Nameless until its commit, so a process killed now leaves nothing either.
      EXPECT_TRUE(meanwhile.empty());
    }
  }
  // Leaving the scope without a commit drops the staged file; the executable keeps "old" and
  // nothing else remains.
  EXPECT_EQ(read_file(exe_), "old");
  EXPECT_TRUE(others(scratch_.path("app"), {"pellora-disk"}).empty());
}

TEST_P(StagedKindTest, KeepsTheOwnerAndSpecialBitsOfTheFileReplaced) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
  ASSERT_EQ(::chown(exe_.c_str(), testing::kNobody, testing::kNobody), 0);
  // After the owner: changing the owner clears the set-ID bits.
  ASSERT_EQ(::chmod(exe_.c_str(), 02755), 0);
  auto staged = create();
  ASSERT_TRUE(staged) << staged.error().text;
  ASSERT_TRUE(staged->file().write(bytes("new")));
  ASSERT_TRUE(staged->commit());
  struct stat st {};
  ASSERT_EQ(::lstat(exe_.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, testing::kNobody);
  EXPECT_EQ(st.st_gid, testing::kNobody);
  // 02755 keeps the set-group-ID bit along with 0755, checked after a replacement made by root.
  EXPECT_EQ(st.st_mode & 07777, 02755u);
  EXPECT_EQ(read_file(exe_), "new");
  EXPECT_TRUE(others(scratch_.path("app"), {"pellora-disk"}).empty());
}

TEST(StagedExecutable, ARunningExecutableIsReplaced) {
  testing::Scratch scratch;
  const std::string exe = scratch.path("app/sleeper");
  fs::create_directories(scratch.path("app"));
  fs::copy_file("/bin/sleep", exe);
  // The child runs the copied sleep for 60 seconds; if exec fails it exits with 127.
  const pid_t child = ::fork();
  if (child == 0) {
    ::execl(exe.c_str(), exe.c_str(), "60", nullptr);
    ::_exit(127);
  }
  // The loop below polls /proc every 10 ms, up to 500 times (5 seconds), until the child's
  // executable is the copy.
  ASSERT_GT(child, 0);
  // Writing over it now fails with ETXTBSY once the child runs it; the
  // staged rename does not write over it.
  for (int i = 0; i < 500 && fs::read_symlink("/proc/" + std::to_string(child) + "/exe").string() != exe; ++i) {
    ::usleep(10'000);
  }
  // The child is killed and reaped before any assertion, so a failed assertion never leaves it
  // running.
  const auto result = install(exe, "#!/bin/sh\necho 1.2.0\n");
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(read_file(exe), "#!/bin/sh\necho 1.2.0\n");
  // The replaced file keeps the mode the copied executable had.
  EXPECT_EQ(mode_of(exe), 0755u);
}

TEST(StagedExecutable, ALinkAtTheExecutablesNameIsNeitherFollowedNorReplaced) {
  testing::Scratch scratch;
  const std::string victim = scratch.file("elsewhere/victim", "keep me");
  fs::create_directories(scratch.path("app"));
  const std::string exe = scratch.path("app/pellora-disk");
  // The executable's name is a symbolic link to a file elsewhere that must survive.
  fs::create_symlink(victim, exe);
  const auto result = install(exe, "new");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "the application at " + exe + " is not a regular file");
  EXPECT_EQ(read_file(victim), "keep me");
  // The link itself is not replaced either; it is still a link after the refusal.
  EXPECT_TRUE(fs::is_symlink(exe));
  EXPECT_TRUE(others(scratch.path("app"), {"pellora-disk"}).empty());
}

TEST(StagedExecutable, AFolderSwappedForALinkIsNotFollowed) {
  testing::Scratch scratch;
  const std::string victim = scratch.file("elsewhere/pellora-disk", "keep me");
  // Here the folder itself is a link, so opening the folder must refuse it rather than reach the
  // file behind it.
  fs::create_directory_symlink(scratch.path("elsewhere"), scratch.path("app"));
  const auto result = install(scratch.path("app/pellora-disk"), "new");
  ASSERT_FALSE(result);
  EXPECT_NE(result.error().find("cannot open the application's folder"), std::string::npos) << result.error();
  EXPECT_EQ(read_file(victim), "keep me");
  EXPECT_TRUE(others(scratch.path("elsewhere"), {"pellora-disk"}).empty());
}

TEST(StagedExecutable, AFolderThatCannotBeWrittenIsRefusedPlainly) {
  testing::Scratch scratch;
  const std::string exe = scratch.file("app/pellora-disk", "old");
  ::chmod(scratch.path("app").c_str(), 0755);  // root's folder: others may not write
  // Exit codes from the child: 0 is the expected refusal, 1 means create succeeded, and 2 means
  // the refusal had another text or flag.
  const int status = testing::run_as_nobody([&] {
    auto staged = StagedExecutable::create(exe);
    if (staged) return 1;
    const std::string expected =
        "cannot install the update: the folder " + scratch.path("app") + " cannot be written (Permission denied)";
    // needs_rights marks a refusal that an administrator's rights could overcome.
    return staged.error().text == expected && staged.error().needs_rights ? 0 : 2;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(read_file(exe), "old");
  EXPECT_TRUE(others(scratch.path("app"), {"pellora-disk"}).empty());
}

TEST(StagedExecutable, AnotherUsersFileInAWritableFolderNeedsRights) {
  testing::Scratch scratch;
  const std::string exe = scratch.file("app/pellora-disk", "old");
  // The folder is given to nobody, so the child may write in it, while the file in it stays with
  // the test's user.
  ASSERT_EQ(::chown(scratch.path("app").c_str(), testing::kNobody, testing::kNobody), 0);
  const int status = testing::run_as_nobody([&] {
    auto staged = StagedExecutable::create(exe);
    if (staged) return 1;
    return staged.error().text == "the application at " + exe + " belongs to another user" &&
                   staged.error().needs_rights
               ? 0
               : 2;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(read_file(exe), "old");
  EXPECT_TRUE(others(scratch.path("app"), {"pellora-disk"}).empty());
}

TEST(StagedExecutable, ALinkAnywhereOnTheFoldersPathIsNotFollowed) {
  testing::Scratch scratch;
  const std::string victim = scratch.file("real/app/pellora-disk", "keep me");
  // The link is two levels above the executable, not its immediate folder.
  fs::create_directory_symlink(scratch.path("real"), scratch.path("swapped"));
  const auto result = install(scratch.path("swapped/app/pellora-disk"), "new");
  ASSERT_FALSE(result);
  EXPECT_NE(result.error().find("cannot open the application's folder"), std::string::npos) << result.error();
  EXPECT_EQ(read_file(victim), "keep me");
  EXPECT_TRUE(others(scratch.path("real/app"), {"pellora-disk"}).empty());
}

// Runs fn in a child with a mount namespace of its own; 77 when none can be
// made here (an unprivileged container).
int in_own_mount_namespace(const std::function<int()>& fn) {
  // A child process runs fn so that the new mount namespace and its mounts end with the child. The
  // result is fn's exit code, 77 if no namespace can be made, or -1 if the fork or wait fails or
  // the child dies by a signal.
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Making "/" private, recursively, keeps the mounts fn makes from propagating back to the
    // test's own namespace.
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) ::_exit(77);
    ::_exit(fn());
  }
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(StagedExecutable, AnExecutableWithAFileMountedOverItIsLeftAsItIs) {
  testing::Scratch scratch;
  const std::string exe = scratch.file("app/pellora-disk", "underneath");
  const std::string other = scratch.file("other/program", "mounted");
  const int status = in_own_mount_namespace([&] {
    // Another file is bind-mounted over the executable's name, inside the child's namespace only.
    if (::mount(other.c_str(), exe.c_str(), nullptr, MS_BIND, nullptr) != 0) return 77;
    const auto result = install(exe, "new");
    if (result) return 1;
    // Both names still read "mounted": nothing was written through the mount, and the file mounted
    // over it was not replaced.
    if (read_file(exe) != "mounted" || read_file(other) != "mounted") return 2;
    return others(scratch.path("app"), {"pellora-disk"}).empty() ? 0 : 3;
  });
  if (status == 77) GTEST_SKIP() << "no mount namespace here";
  EXPECT_EQ(status, 0);
  // Outside the namespace the mount is gone, and the file underneath still holds its first
  // contents.
  EXPECT_EQ(read_file(exe), "underneath");
}

TEST(StagedExecutable, AReadOnlyFileSystemIsRefusedWithoutAskingForRights) {
  testing::Scratch scratch;
  const std::string exe = scratch.file("app/pellora-disk", "old");
  const std::string folder = scratch.path("app");
  const int status = in_own_mount_namespace([&] {
    // The folder is bind-mounted onto itself and then remounted read-only, which makes only that
    // mount read-only, not the disk.
    if (::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
        ::mount(nullptr, folder.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
      return 77;
    }
    auto staged = StagedExecutable::create(exe);
    if (staged) return 1;
    // needs_rights must be false: an administrator cannot write a read-only file system either, so
    // there is nothing to ask a password for.
    return staged.error().text ==
                       "cannot install the update: the folder " + folder + " is on a read-only file system" &&
                   !staged.error().needs_rights
               ? 0
               : 2;
  });
  if (status == 77) GTEST_SKIP() << "no mount namespace here";
  EXPECT_EQ(status, 0);
}

TEST(StagedExecutable, AnUnknownOrMissingExecutableIsRefused) {
  testing::Scratch scratch;
  // The paths are: empty, a bare name with no folder, a path ending in a slash, a file in a
  // missing folder, and a missing file.
  for (const std::string& path : {std::string(""), std::string("pellora-disk"), scratch.path("app/"),
                                  scratch.path("missing/pellora-disk"), scratch.path("pellora-disk")}) {
    EXPECT_FALSE(StagedExecutable::create(path).has_value()) << path;
  }
  // A folder at the executable's name is refused as well.
  fs::create_directories(scratch.path("dir/pellora-disk"));
  EXPECT_FALSE(StagedExecutable::create(scratch.path("dir/pellora-disk")).has_value());
}

}  // namespace
}  // namespace pellora::shell::updater

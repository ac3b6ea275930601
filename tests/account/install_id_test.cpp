// The installation identifier and its file, in friendly and hostile folders.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>

#include "account/install_id.hpp"
#include "account/os_version.hpp"
#include "actions/scratch.hpp"

namespace pellora::account {
namespace {

using testing::Scratch;

// A lower-case version 4 UUID: the third group starts with 4, and the fourth starts with 8, 9, a
// or b.
const std::regex kUuidV4("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");

std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class InstallIdTest : public ::testing::Test {
 protected:
  // The map stands in for the environment. The random source returns 16 equal bytes, and each call
  // advances draws, so the first draw is all 0x01. The tests read draws to count how many
  // identifiers were made.
  InstallIdSources sources(std::map<std::string, std::string> env) {
    return {[env](const char* name) -> std::optional<std::string> {
              auto it = env.find(name);
              return it == env.end() ? std::nullopt : std::optional(it->second);
            },
            [this] {
              std::array<std::uint8_t, 16> b{};
              b.fill(static_cast<std::uint8_t>(++draws));
              return b;
            }};
  }
  // Points APPDATA into the scratch folder, so the identifier file lands at id_file().
  InstallIdSources appdata() { return sources({{"APPDATA", scratch.path("appdata")}}); }
  std::filesystem::path id_file() { return scratch.path("appdata/Pellora Virorov Uvoride/install-id"); }

  Scratch scratch;
  int draws = 0;
};

// The order is APPDATA, then XDG_STATE_HOME, then HOME/.local/state. A relative XDG_STATE_HOME
// ("rel") or an APPDATA that is not UTF-8 ("\xff") is passed over. With none of the three set,
// there is no folder.
TEST_F(InstallIdTest, WhereTheFileLives) {
  EXPECT_EQ(install_id_folder(sources({{"APPDATA", "/a"}, {"XDG_STATE_HOME", "/s"}, {"HOME", "/h"}})),
            "/a/Pellora Virorov Uvoride");
  EXPECT_EQ(install_id_folder(sources({{"XDG_STATE_HOME", "/s"}, {"HOME", "/h"}})), "/s/Pellora Virorov Uvoride");
  EXPECT_EQ(install_id_folder(sources({{"XDG_STATE_HOME", "rel"}, {"HOME", "/h"}})),
            "/h/.local/state/Pellora Virorov Uvoride");
  EXPECT_EQ(install_id_folder(sources({{"APPDATA", "\xff"}, {"HOME", "/h"}})), "/h/.local/state/Pellora Virorov Uvoride");
  EXPECT_EQ(install_id_folder(sources({{"TMPDIR", "/tmp"}})), std::nullopt);  // never a shared temporary folder
}

TEST_F(InstallIdTest, NewIdentifierIsStoredWithoutALineEndAndReadBack) {
  const std::string first = install_id(appdata());
  EXPECT_TRUE(std::regex_match(first, kUuidV4)) << first;
  EXPECT_EQ(read_file(id_file()), first);
  // The second call reads the stored file back rather than drawing, so draws stays at 1.
  EXPECT_EQ(install_id(appdata()), first);
  EXPECT_EQ(draws, 1);
  // No temporary file is left beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(id_file().parent_path()), {}), 1);

  // Under the per-user state folder when APPDATA is unset, parents made as needed.
  const std::string state = install_id(sources({{"HOME", scratch.path("home")}}));
  // Uses a fresh HOME under scratch, whose .local/state folders do not exist yet.
  EXPECT_EQ(read_file(scratch.path("home/.local/state/Pellora Virorov Uvoride/install-id")), state);
}

TEST_F(InstallIdTest, StoredContents) {
  struct Case {
    std::string stored;
    std::optional<std::string> sent;  // nullopt: a new identifier replaces it
  };
  // Blanks around the content are trimmed. Blank or empty content, invalid UTF-8, and 4097 bytes
  // of plain text are each replaced by a newly drawn identifier.
  const Case cases[] = {
      {"3f2b8c1e-0000-4000-8000-000000000001\n", "3f2b8c1e-0000-4000-8000-000000000001"},
      {"hello", "hello"},
      {"\xC2\xA0 hello \t\r\n", "hello"},  // Unicode blanks trimmed too
      {" \n\n  \n", std::nullopt},
      {"", std::nullopt},
      {"\xff\xfe", std::nullopt},
      {std::string(4097, 'x'), std::nullopt},
  };
  for (const Case& c : cases) {
    // Each case writes its file again, because the case before may have replaced it.
    std::filesystem::create_directories(id_file().parent_path());
    std::ofstream(id_file(), std::ios::binary) << c.stored;
    const std::string id = install_id(appdata());
    if (c.sent) {
      EXPECT_EQ(id, *c.sent);
      // The returned identifier is trimmed, but the file keeps its original bytes, newline and
      // blanks included.
      EXPECT_EQ(read_file(id_file()), c.stored) << "a usable file is not rewritten";
    } else {
      EXPECT_TRUE(std::regex_match(id, kUuidV4)) << c.stored.size();
      EXPECT_EQ(read_file(id_file()), id);
    }
  }
}

TEST_F(InstallIdTest, WithoutAFolderEveryPingHasANewIdentifier) {
  // A regular file sits where the folder should be made, so nothing can be stored, and each call
  // draws afresh.
  std::ofstream(scratch.path("appdata")) << "a file where the folder would go";
  const std::string a = install_id(appdata());
  const std::string b = install_id(appdata());
  EXPECT_NE(a, b);
  EXPECT_TRUE(std::regex_match(b, kUuidV4));
}

TEST_F(InstallIdTest, PlantedLinksAreNeitherReadNorWrittenThrough) {
  const std::string secret = scratch.file("private/secret", "private text");
  std::filesystem::create_directories(id_file().parent_path());

  // A link to a private file, and one to an endless device.
  for (const char* target : {secret.c_str(), "/dev/zero"}) {
    std::filesystem::remove(id_file());
    // The link is planted at the identifier file's own path.
    ASSERT_EQ(::symlink(target, id_file().c_str()), 0);
    const std::string id = install_id(appdata());
    // The link is not followed: a new identifier is drawn, and the link is replaced by a regular
    // file that holds it. Reading through the /dev/zero link would never reach an end.
    EXPECT_TRUE(std::regex_match(id, kUuidV4)) << target;
    EXPECT_FALSE(std::filesystem::is_symlink(id_file())) << "replaced by a file of our own";
    EXPECT_EQ(read_file(id_file()), id);
  }
  // The link's target was neither read into the identifier nor overwritten.
  EXPECT_EQ(read_file(secret), "private text");

  // The folder itself as a link to somewhere else: not used at all.
  std::filesystem::remove_all(id_file().parent_path());
  // The whole folder becomes a link into private. After the call, nothing has been written inside
  // the link's target.
  std::filesystem::create_directory_symlink(scratch.path("private"), id_file().parent_path());
  install_id(appdata());
  EXPECT_FALSE(std::filesystem::exists(scratch.path("private/install-id")));
}

TEST_F(InstallIdTest, AFileOrFolderOfAnotherUserIsNotTrusted) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving files to another user needs root";
  std::filesystem::create_directories(id_file().parent_path());
  std::ofstream(id_file()) << "planted-id";
  // Owner 65534 stands for a user other than the test's own. A file owned by that user is ignored
  // and replaced with one of our own.
  ASSERT_EQ(::chown(id_file().c_str(), 65534, 65534), 0);
  const std::string id = install_id(appdata());
  EXPECT_NE(id, "planted-id");
  EXPECT_EQ(read_file(id_file()), id);

  // Once the folder also belongs to the other user, the file in it is neither read nor rewritten,
  // so the returned identifier is stored nowhere.
  ASSERT_EQ(::chown(id_file().parent_path().c_str(), 65534, 65534), 0);
  std::ofstream(id_file()) << "their-id";
  const std::string other = install_id(appdata());
  EXPECT_NE(other, "their-id");
  EXPECT_EQ(read_file(id_file()), "their-id");  // not ours to write either
}

// The version and variant bits are forced over the random bytes. With all ones, the version nibble
// becomes 4 and the variant nibble becomes b (1011). With all zeros, they become 4 and 8 (1000).
TEST(UuidTest, VersionAndVariantBits) {
  std::array<std::uint8_t, 16> ones{};
  ones.fill(0xFF);
  EXPECT_EQ(format_uuid_v4(ones), "ffffffff-ffff-4fff-bfff-ffffffffffff");
  EXPECT_EQ(format_uuid_v4({}), "00000000-0000-4000-8000-000000000000");
}

// Double or single quotes are stripped, and a backslash escape inside double quotes is undone. The
// result is empty when no line's key is exactly VERSION_ID, so BUILD_ID and X_VERSION_ID do not
// count.
TEST(OsVersionTest, VersionIdOfOsRelease) {
  EXPECT_EQ(version_id_of("PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nVERSION_ID=\"12\"\nID=debian\n"), "12");
  EXPECT_EQ(version_id_of("VERSION_ID=22.04\n"), "22.04");
  EXPECT_EQ(version_id_of("VERSION_ID='3.19'"), "3.19");
  EXPECT_EQ(version_id_of("VERSION_ID=\"a\\\"b\"\n"), "a\"b");
  EXPECT_EQ(version_id_of("ID=arch\nBUILD_ID=rolling\n"), "");
  EXPECT_EQ(version_id_of("X_VERSION_ID=9\n"), "");
}

}  // namespace
}  // namespace pellora::account

/*
 * Checks the system actions with FakeOpener and FakeFileManager placed in platform::Services:
 * which URLs open_url passes on, how reveal falls back from the file manager to opening the parent
 * folder as a file URI, and the pure helpers file_uri and parent_folder. Each test builds its own
 * Services, so what one case records never carries over to the next. The fakes' opened and shown
 * lists hold whatever would have been started, and their error and available fields force the
 * failure paths.
 */
#include "actions/system_actions.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "actions/fakes.hpp"

namespace pellora::actions {
namespace {

using testing::FakeFileManager;
using testing::FakeOpener;

TEST(OpenUrl, PrefixRuleIsByteForByte) {
  struct Case {
    std::string url;
    bool accepted;
  } cases[] = {
      {"https://", true},
      {"http://", true},
      {"https://example.test/a?b=c#d", true},
      {"http://host/ with blanks ", true},
      {"HTTPS://example.test", false},
      {"Http://example.test", false},
      {" https://example.test", false},
      {"https:/example.test", false},
      {"https:", false},
      {"mailto:a@b.test", false},
      {"file:///etc/passwd", false},
      {"ftp://host", false},
      {"myapp://callback", false},
      {"-https://x", false},
      {"", false},
  };
  // A fresh Services and opener for every case, so opener->opened holds at most this case's URL.
  for (const Case& c : cases) {
    platform::Services services;
    auto opener = std::make_shared<FakeOpener>();
    services.opener = opener;
    const auto outcome = open_url(c.url, services);
    EXPECT_EQ(outcome.has_value(), c.accepted) << c.url;
    if (c.accepted) {
      // Passed on unchanged, whatever follows the prefix.
      EXPECT_EQ(opener->opened, std::vector<std::string>{c.url});
    } else {
      EXPECT_EQ(outcome.error(), "invalid url") << c.url;
      EXPECT_TRUE(opener->opened.empty()) << c.url;
    }
  }
}

TEST(OpenUrl, OpenerThatCannotStartGivesFixedText) {
  platform::Services services;
  auto opener = std::make_shared<FakeOpener>();
  opener->error = "No such file or directory";
  services.opener = opener;
  // A failing opener and a missing opener give the same fixed text, so the system's error text
  // never reaches the caller here.
  EXPECT_EQ(open_url("https://example.test", services).error(), "Could not open the link.");
  services.opener = nullptr;
  EXPECT_EQ(open_url("https://example.test", services).error(), "Could not open the link.");
}

TEST(Reveal, AsksTheFileManagerFirst) {
  platform::Services services;
  auto fm = std::make_shared<FakeFileManager>();
  auto opener = std::make_shared<FakeOpener>();
  services.file_manager = fm;
  services.opener = opener;
  // The path need not exist: it goes to the file manager as given, and the opener is never asked.
  ASSERT_TRUE(reveal("/no/such/item", services));
  EXPECT_EQ(fm->shown, std::vector<std::string>{"/no/such/item"});
  EXPECT_TRUE(opener->opened.empty());
}

TEST(Reveal, FallsBackToTheParentFolder) {
  platform::Services services;
  auto fm = std::make_shared<FakeFileManager>();
  fm->available = false;
  auto opener = std::make_shared<FakeOpener>();
  services.file_manager = fm;
  services.opener = opener;
  // With the file manager unavailable, only the item's folder is opened, as a file URI. The space
  // becomes %20, and the item's leading dash never reaches the opener.
  ASSERT_TRUE(reveal("/home/u/My Files/-report.pdf", services));
  EXPECT_EQ(opener->opened, std::vector<std::string>{"file:///home/u/My%20Files"});
}

TEST(Reveal, RejectsWithTheSystemTextOnlyWhenNothingStarts) {
  platform::Services services;
  auto fm = std::make_shared<FakeFileManager>();
  fm->available = false;
  auto opener = std::make_shared<FakeOpener>();
  opener->error = "No such file or directory";
  services.file_manager = fm;
  services.opener = opener;
  // Unlike open_url, reveal passes on the opener's own error text when nothing can be started.
  EXPECT_EQ(reveal("/a/b", services).error(), "No such file or directory");
}

TEST(Reveal, PathWithNulStartsNothing) {
  platform::Services services;
  auto fm = std::make_shared<FakeFileManager>();
  auto opener = std::make_shared<FakeOpener>();
  services.file_manager = fm;
  services.opener = opener;
  // The string is 7 bytes with a NUL inside. reveal still reports success but starts neither
  // helper, so no cut-short path is ever shown.
  EXPECT_TRUE(reveal(std::string("/etc\0/x", 7), services));
  EXPECT_TRUE(fm->shown.empty());
  EXPECT_TRUE(opener->opened.empty());
}

TEST(FileUri, EscapesAllButUnreservedBytes) {
  EXPECT_EQ(file_uri("/"), "file:///");
  // Letters, digits, -, ~, _, . and the separating slashes stay as they are. Every other byte is
  // escaped in uppercase hex, one escape per byte, so the two UTF-8 bytes of ü become two escapes.
  EXPECT_EQ(file_uri("/a b/%/ü/-x~_.y"), "file:///a%20b/%25/%C3%BC/-x~_.y");
  EXPECT_EQ(file_uri("/q?#&\n"), "file:///q%3F%23%26%0A");
  // A lone 0xFF byte, which is not UTF-8, is still escaped byte for byte.
  EXPECT_EQ(file_uri(std::string("/\xff", 2)), "file:///%FF");
}

TEST(ParentFolder, IsLexical) {
  struct Case {
    const char* path;
    const char* parent;
  } cases[] = {
      {"/", "/"},     {"/a", "/"},          {"/a/", "/"},  {"/a/b", "/a"},
      {"/a/b//", "/a"}, {"/a//b", "/a"},    {"//", "/"},   {"/a/b/c", "/a/b"},
  };
  // Trailing and doubled slashes are dropped lexically, and the root is its own parent.
  for (const Case& c : cases) EXPECT_EQ(parent_folder(c.path), c.parent) << c.path;
  // Relative paths are taken from the working folder.
  const std::string cwd = std::filesystem::current_path().string();
  EXPECT_EQ(parent_folder("item"), cwd);
}

// On Linux, full disk access is reported and no gate applies, and asking for the settings page
// gives a fixed error.
TEST(FileAccess, LinuxHasNoGate) {
  const FileAccess access = file_access();
  EXPECT_FALSE(access.gated);
  EXPECT_TRUE(access.full_disk);
  EXPECT_EQ(open_file_access_settings().error(), "Could not open System Settings.");
}

}  // namespace
}  // namespace pellora::actions

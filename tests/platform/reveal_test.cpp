// Reveal for real: ShowItems on a private session bus, and the fallback that
// opens the parent folder when no file manager is there.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "actions/scratch.hpp"
#include "actions/system_actions.hpp"
#include "platform/linux/dbus_file_manager.hpp"
#include "platform/linux/spawn_opener.hpp"
#include "platform/private_bus.hpp"
#include "platform/wait_for.hpp"

namespace pellora::platform {
namespace {

using testing::Scratch;

// Each test gets a Scratch folder, a DbusFileManager and a SpawnOpener whose program is a script
// writing its arguments, one per line, to opener.sh.out.
class RevealTest : public ::testing::Test {
 protected:
  void SetUp() override {
    script_ = s_.path("opener.sh");
    // The script writes a .tmp file and renames it, so the .out file appears only once complete
    // and opened() never reads part of it.
    std::ofstream(script_) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.tmp\"\nmv \"$0.tmp\" \"$0.out\"\n";
    ::chmod(script_.c_str(), 0755);
    services_.file_manager = std::make_shared<DbusFileManager>();
    services_.opener = std::make_shared<SpawnOpener>(script_);
  }

  // Returns the script's output, or the marker <nothing> if no output appeared before wait_for
  // gave up.
  std::string opened() {
    if (!testing::wait_for([&] { return testing::exists_no_follow(script_ + ".out"); })) return "<nothing>";
    std::ifstream in(script_ + ".out");
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  Scratch s_;
  std::string script_;
  Services services_;
};

TEST_F(RevealTest, ShowItemsReachesTheFileManager) {
  testing::PrivateBus bus(s_.path());
  ASSERT_TRUE(bus.started());
  testing::StandInFileManager fm(bus.address());
  ASSERT_TRUE(fm.owns_name());

  // The name has a space, a leading dash and a #, which the expected URI escapes as %20 and %23.
  const std::string item = s_.path("My Files/-odd #1.txt");  // missing: still revealed
  ASSERT_TRUE(actions::reveal(item, services_));
  const auto calls = fm.wait_for_calls(1);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].uris, std::vector<std::string>{actions::file_uri(s_.path()) + "/My%20Files/-odd%20%231.txt"});
  EXPECT_EQ(calls[0].startup_id, "");
  // The file manager was there, so the opener was not needed.
  EXPECT_FALSE(testing::exists_no_follow(script_ + ".out"));
}

TEST_F(RevealTest, NoFileManagerOnTheBusOpensTheParentFolder) {
  testing::PrivateBus bus(s_.path());
  ASSERT_TRUE(bus.started());
  const std::string item = s_.file("folder/-item");
  ASSERT_TRUE(actions::reveal(item, services_));
  EXPECT_EQ(opened(), actions::file_uri(s_.path("folder")) + "\n");
}

TEST_F(RevealTest, ActivatableFileManagerIsAskedEvenWhenNotRunning) {
  // The bus would start it on demand; the request goes out without waiting.
  std::ofstream(s_.path("org.freedesktop.FileManager1.service"))
      << "[D-BUS Service]\nName=org.freedesktop.FileManager1\nExec=/bin/true\n";
  // The bus starts only after the .service file exists, because its config uses this folder as the
  // service folder.
  testing::PrivateBus bus(s_.path());
  ASSERT_TRUE(bus.started());
  ASSERT_TRUE(actions::reveal(s_.path("x"), services_));
  ::usleep(200000);
  EXPECT_FALSE(testing::exists_no_follow(script_ + ".out"));
}

TEST_F(RevealTest, NoBusAtAllOpensTheParentFolder) {
  testing::PrivateBus bus(s_.path());  // only to restore the variable afterwards
  ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + s_.path("no-such-socket")).c_str(), 1);
  ASSERT_TRUE(actions::reveal("/", services_));
  EXPECT_EQ(opened(), "file:///\n");
}

TEST_F(RevealTest, NothingStartedRejectsWithTheSystemText) {
  // With no file manager on the bus, reveal turns to the opener, which here names a missing
  // program, so the spawn's system text comes back as the error.
  testing::PrivateBus bus(s_.path());
  services_.opener = std::make_shared<SpawnOpener>(s_.path("missing-opener"));
  const auto r = actions::reveal("/tmp/x", services_);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "No such file or directory");
}

}  // namespace
}  // namespace pellora::platform

// The credential store for real: gnome-keyring on a private session bus, a bus
// without any Secret Service, and services that never answer. Each test needs
// a process of its own, as libsecret keeps one session bus connection per
// process (ctest runs every test case alone).
#include "platform/linux/secret_service_store.hpp"

#include <gtest/gtest.h>

#include <libsecret/secret.h>
#include <sys/stat.h>

#include <fstream>

#include "actions/scratch.hpp"
#include "platform/keyring_daemon.hpp"
#include "platform/private_bus.hpp"
#include "platform/wait_for.hpp"

namespace pellora::platform {
namespace {

using testing::KeyringDaemon;
using testing::PrivateBus;
using testing::Scratch;

// The item as any other Secret Service client sees it: by its two attributes.
const SecretSchema kByAttributes = {"any.client",
                                    SECRET_SCHEMA_DONT_MATCH_NAME,
                                    {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                     {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                     {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                    0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

// Items with the store's attributes, all collections, locked or not.
int stored_items() {
  GList* items = secret_password_search_sync(&kByAttributes, SECRET_SEARCH_ALL, nullptr, nullptr, "service",
                                             "com.pellora.disk", "account", "auth-token", nullptr);
  const int n = static_cast<int>(g_list_length(items));
  g_list_free_full(items, g_object_unref);
  return n;
}

class SecretStoreTest : public ::testing::Test {
 protected:
  // A service the bus starts on demand that never answers. Its output goes
  // nowhere, so nothing waits for it after the test.
  void never_answering(const std::string& name) {
    const std::string program = s_.path(name + ".sh");
    std::ofstream(program) << "#!/bin/sh\nexec sleep 30 </dev/null >/dev/null 2>&1\n";
    ::chmod(program.c_str(), 0755);
    std::ofstream(s_.path(name + ".service")) << "[D-BUS Service]\nName=" << name << "\nExec=" << program << "\n";
  }
  void start_bus() {
    bus_.emplace(s_.path());
    ASSERT_TRUE(bus_->started());
    testing::keep_process_on_bus_close();
  }

  Scratch s_;
  std::optional<PrivateBus> bus_;
};

TEST_F(SecretStoreTest, TokenIsStoredReplacedAndRemovedInTheKeyring) {
  start_bus();
  KeyringDaemon keyring(s_.path("keyring"), KeyringDaemon::Login::Unlocked);
  ASSERT_TRUE(keyring.started());
  SecretServiceStore store;

  auto none = store.read_token();
  ASSERT_TRUE(none) << none.error();
  EXPECT_EQ(*none, std::nullopt);

  ASSERT_TRUE(store.write_token("first-token"));
  ASSERT_TRUE(store.write_token("second-token"));
  auto read = store.read_token();
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(*read, "second-token");
  EXPECT_EQ(stored_items(), 1);
  // Another client finds it by service and account alone.
  gchar* seen = secret_password_lookup_sync(&kByAttributes, nullptr, nullptr, "service", "com.pellora.disk",
                                            "account", "auth-token", nullptr);
  ASSERT_NE(seen, nullptr);
  EXPECT_STREQ(seen, "second-token");
  secret_password_free(seen);

  ASSERT_TRUE(store.clear_token());
  EXPECT_EQ(stored_items(), 0);
  read = store.read_token();
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(*read, std::nullopt);
  // Removing what is not there is no failure.
  EXPECT_TRUE(store.clear_token());
}

TEST_F(SecretStoreTest, TokenBytesComeBackUnchanged) {
  start_bus();
  KeyringDaemon keyring(s_.path("keyring"), KeyringDaemon::Login::Unlocked);
  ASSERT_TRUE(keyring.started());
  SecretServiceStore store;
  const std::string long_token(8192, 'k');
  for (const std::string& token : {std::string("é \"quoted\"\n\ttab ☁"), long_token, std::string("a\0b", 3)}) {
    ASSERT_TRUE(store.write_token(token));
    auto read = store.read_token();
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(*read, token);
  }
}

TEST_F(SecretStoreTest, NoSecretServiceOnTheBusFailsAtOnce) {
  start_bus();
  SecretServiceStore store;
  const std::string text = "No Secret Service (such as gnome-keyring) is running on the session bus.";
  auto read = store.read_token();
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error(), text);
  auto write = store.write_token("t");
  ASSERT_FALSE(write);
  EXPECT_EQ(write.error(), text);
  auto clear = store.clear_token();
  ASSERT_FALSE(clear);
  EXPECT_EQ(clear.error(), text);
}

TEST_F(SecretStoreTest, NoSessionBusFailsWithTheSystemsText) {
  ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + s_.path("no-bus")).c_str(), 1);
  SecretServiceStore store;
  auto read = store.read_token();
  ASSERT_FALSE(read);
  EXPECT_FALSE(read.error().empty());
  EXPECT_EQ(read.error().find("GDBus.Error"), std::string::npos) << read.error();
}

TEST_F(SecretStoreTest, AServiceThatNeverStartsIsGivenUpAfterTwoSeconds) {
  // The bus would wait 25 s for the activation by itself.
  never_answering("org.freedesktop.secrets");
  start_bus();
  SecretServiceStore store;
  auto read = store.read_token();
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error(), "No Secret Service answered within 2 seconds.");
  auto write = store.write_token("t");
  ASSERT_FALSE(write);
  EXPECT_EQ(write.error(), "No Secret Service answered within 2 seconds.");
}

TEST_F(SecretStoreTest, AnUnlockPromptLeftOpenEndsAtTheOperationLimit) {
  start_bus();
  {
    KeyringDaemon unlocked(s_.path("keyring"), KeyringDaemon::Login::Unlocked);
    ASSERT_TRUE(unlocked.started());
    ASSERT_TRUE(SecretServiceStore().write_token("kept"));
  }
  ASSERT_TRUE(testing::wait_for([] { return !testing::name_has_owner("org.freedesktop.secrets"); }));
  // Started locked, the keyring asks the desktop's prompter, which here never
  // shows anything.
  never_answering("org.gnome.keyring.SystemPrompter");
  KeyringDaemon locked(s_.path("keyring"), KeyringDaemon::Login::Locked);
  ASSERT_TRUE(locked.started());
  SecretServiceStore store({.reach = std::chrono::milliseconds(2000), .operation = std::chrono::milliseconds(1500)});
  auto read = store.read_token();
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error(), "The keyring did not answer within 1500 ms.");
}

}  // namespace
}  // namespace pellora::platform

// The three token rows of the command table: arguments, replies and the
// store's failures, with a store in memory.
#include <gtest/gtest.h>

#include "commands/dispatch.hpp"
#include "commands/task_runtime.hpp"
#include "platform/services.hpp"
#include "support/recording_call.hpp"

namespace pellora::account {
namespace {

// Keeps the token in memory. While failure is set, all three calls return that text as their error
// and leave token as it was, so a test can see that a failing store changed nothing.
class MemoryStore : public platform::CredentialStore {
 public:
  // Returns the stored optional as it is. It holds nullopt before any write and after a clear, and
  // get_auth_token turns that into a JSON null reply.
  std::expected<std::optional<std::string>, std::string> read_token() override {
    if (failure) return std::unexpected(*failure);
    return token;
  }
  std::expected<void, std::string> write_token(std::string_view t) override {
    if (failure) return std::unexpected(*failure);
    token = std::string(t);
    return {};
  }
  std::expected<void, std::string> clear_token() override {
    if (failure) return std::unexpected(*failure);
    token.reset();
    return {};
  }

  // Tests read and set this directly, bypassing the commands, to seed a value or check what a
  // command wrote.
  std::optional<std::string> token;
  std::optional<std::string> failure;
};

class TokenCommandsTest : public ::testing::Test {
 protected:
  // The services and the test hold the same store_ pointer, so a token written through a command
  // shows up in store_->token.
  TokenCommandsTest() { services_->credentials = store_; }

  // Sends one command through dispatch_or_reject with a fresh RecordingResponder and blocks until
  // it answers. Args default to an empty JSON object, which is what commands without arguments
  // get.
  pellora::testing::Answer call(std::string name, nlohmann::json args = nlohmann::json::object()) {
    auto responder = std::make_shared<pellora::testing::RecordingResponder>();
    commands::dispatch_or_reject({std::move(name), std::move(args), nullptr, nullptr, commands::Reply(responder)},
                                 env_);
    // Answered from the keyring lane, exactly once.
    const pellora::testing::Answer answer = responder->wait();
    // The count is read only after wait returns, because the reply need not have arrived by the
    // time the dispatcher returns.
    EXPECT_EQ(responder->count(), 1u);
    return answer;
  }

  std::shared_ptr<MemoryStore> store_ = std::make_shared<MemoryStore>();
  std::shared_ptr<platform::Services> services_ = std::make_shared<platform::Services>();
  commands::TaskRuntime runtime_;
  // runtime_ is declared before env_, so it already exists when env_ takes its address. Each test
  // gets a fresh ScanState.
  commands::CommandEnv env_{std::make_shared<state::ScanState>(), &runtime_, services_};
};

TEST_F(TokenCommandsTest, SetGetClearRoundTrip) {
  auto a = call("get_auth_token");
  EXPECT_TRUE(a.ok);
  EXPECT_EQ(a.text, "null");

  // A quote and a newline in the token check that the store receives the raw bytes, not their
  // JSON-escaped form.
  a = call("set_auth_token", {{"token", "tok \"1\"\n"}});
  EXPECT_TRUE(a.ok);
  EXPECT_EQ(a.text, "null");
  EXPECT_EQ(store_->token, "tok \"1\"\n");

  // An unknown key in the arguments is ignored, not rejected.
  a = call("get_auth_token", {{"ignored", true}});
  EXPECT_TRUE(a.ok);
  // The reply is JSON text, so it is parsed first: the escapes decode back to the stored bytes.
  EXPECT_EQ(nlohmann::json::parse(a.text), "tok \"1\"\n");

  a = call("clear_auth_token");
  EXPECT_TRUE(a.ok);
  EXPECT_EQ(a.text, "null");
  EXPECT_EQ(store_->token, std::nullopt);
  // Nothing to clear is not a failure either.
  a = call("clear_auth_token");
  EXPECT_TRUE(a.ok);
}

// Missing, null and integer token values are each rejected with text naming both the key and the
// command. The store still holds "kept", so arguments are checked before anything is written.
TEST_F(TokenCommandsTest, ABadTokenArgumentWritesNothing) {
  store_->token = "kept";
  struct Case {
    nlohmann::json args;
    const char* text;
  } cases[] = {
      {nlohmann::json::object(),
       "invalid args `token` for command `set_auth_token`: command set_auth_token missing required key token"},
      {{{"token", nullptr}}, "invalid args `token` for command `set_auth_token`: invalid type: null, expected a string"},
      {{{"token", 7}}, "invalid args `token` for command `set_auth_token`: invalid type: integer `7`, expected a string"},
  };
  for (const Case& c : cases) {
    const auto a = call("set_auth_token", c.args);
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.text, c.text);
  }
  EXPECT_EQ(store_->token, "kept");
}

TEST_F(TokenCommandsTest, StoreFailuresRejectWithTheirText) {
  // Every call, including get, which never writes, is rejected with the store's own text
  // unchanged.
  store_->failure = "The keyring did not answer within 60 seconds.";
  for (const char* name : {"get_auth_token", "set_auth_token", "clear_auth_token"}) {
    // A token is passed to all three calls so that set_auth_token gets past argument checks and
    // reaches the store. The other two ignore it.
    const auto a = call(name, {{"token", "t"}});
    EXPECT_FALSE(a.ok) << name;
    EXPECT_EQ(a.text, *store_->failure) << name;
  }
}

TEST_F(TokenCommandsTest, StoredBytesThatAreNotUtf8ReachThePageAsText) {
  // Byte 0xff is not valid UTF-8. The reply decodes to "ab" followed by U+FFFD, so the invalid
  // byte is replaced and the reply is still accepted.
  store_->token = std::string("ab\xff", 3);
  const auto a = call("get_auth_token");
  ASSERT_TRUE(a.ok);
  EXPECT_EQ(nlohmann::json::parse(a.text), "ab\xEF\xBF\xBD");
}

TEST_F(TokenCommandsTest, AHostWithoutACredentialStoreRejects) {
  // With no store at all, each command is rejected with one fixed text.
  services_->credentials = nullptr;
  for (const char* name : {"get_auth_token", "set_auth_token", "clear_auth_token"}) {
    const auto a = call(name, {{"token", "t"}});
    EXPECT_FALSE(a.ok) << name;
    EXPECT_EQ(a.text, "No credential store is available.") << name;
  }
}

}  // namespace
}  // namespace pellora::account

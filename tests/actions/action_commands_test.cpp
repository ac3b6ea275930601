// The file-action rows of the command table: argument texts and reply JSON.
#include <gtest/gtest.h>

#include "actions/fakes.hpp"
#include "actions/scratch.hpp"
#include "commands/dispatch.hpp"
#include "commands/task_runtime.hpp"
#include "support/recording_call.hpp"
#include "support/bucket_list_of.hpp"

namespace pellora::actions {
namespace {

// Wires the recording fakes into the services, so each test can check what was opened, shown or
// moved.
class ActionCommandsTest : public ::testing::Test {
 protected:
  ActionCommandsTest() {
    services_->opener = opener_;
    services_->file_manager = file_manager_;
    services_->trash = trash_;
  }

  // Args are required here. The count is checked before waiting because these commands answer
  // before dispatch returns.
  pellora::testing::Answer call(std::string name, nlohmann::json args) {
    auto responder = std::make_shared<pellora::testing::RecordingResponder>();
    commands::dispatch_or_reject({std::move(name), std::move(args), nullptr, nullptr, commands::Reply(responder)},
                                 env_);
    EXPECT_EQ(responder->count(), 1u);  // answered before the dispatcher returned
    return responder->wait();
  }

  std::shared_ptr<pellora::testing::FakeOpener> opener_ = std::make_shared<pellora::testing::FakeOpener>();
  std::shared_ptr<pellora::testing::FakeFileManager> file_manager_ =
      std::make_shared<pellora::testing::FakeFileManager>();
  std::shared_ptr<pellora::testing::FakeTrash> trash_ = std::make_shared<pellora::testing::FakeTrash>();
  std::shared_ptr<platform::Services> services_ = std::make_shared<platform::Services>();
  commands::TaskRuntime runtime_;
  commands::CommandEnv env_{std::make_shared<state::ScanState>(), &runtime_, services_};
};

// Each case breaks exactly one argument: it is missing, null, of the wrong type, or a bad element
// inside a list. The reply names the key and the command.
TEST_F(ActionCommandsTest, ArgumentsAreCheckedBeforeAnythingStarts) {
  struct Case {
    const char* name;
    nlohmann::json args;
    const char* text;
  } cases[] = {
      {"reveal", nlohmann::json::object(),
       "invalid args `path` for command `reveal`: command reveal missing required key path"},
      {"open_url", {{"url", 5}}, "invalid args `url` for command `open_url`: invalid type: integer `5`, expected a string"},
      {"disk_usage", {{"path", nullptr}}, "invalid args `path` for command `disk_usage`: invalid type: null, expected a string"},
      {"delete_to_trash", {{"paths", "/a"}},
       "invalid args `paths` for command `delete_to_trash`: invalid type: string \"/a\", expected a sequence"},
      {"delete_permanent", {{"paths", {"/a", 1}}},
       "invalid args `paths` for command `delete_permanent`: invalid type: integer `1`, expected a string"},
      {"clear_bucket", nlohmann::json::object(),
       "invalid args `key` for command `clear_bucket`: command clear_bucket missing required key key"},
  };
  for (const Case& c : cases) {
    const auto a = call(c.name, c.args);
    EXPECT_FALSE(a.ok) << c.name;
    EXPECT_EQ(a.text, c.text);
  }
  // No fake recorded anything, so a rejected command starts no action.
  EXPECT_TRUE(opener_->opened.empty());
  EXPECT_TRUE(file_manager_->shown.empty());
  EXPECT_TRUE(trash_->moved.empty());
}

TEST_F(ActionCommandsTest, RepliesInTheirRecordForm) {
  // The reply is a record with fixed values, and the extra key is ignored.
  EXPECT_EQ(call("file_access", {{"ignored", 1}}).text, R"({"gated":false,"fullDisk":true})");
  // This command fails in this host, and the failure is delivered as the reply text.
  const auto settings = call("open_file_access_settings", nlohmann::json::object());
  EXPECT_FALSE(settings.ok);
  EXPECT_EQ(settings.text, "Could not open System Settings.");
  EXPECT_EQ(call("reveal", {{"path", "/x"}}).text, "null");
  EXPECT_EQ(call("open_url", {{"url", "http://a"}}).text, "null");
  // A javascript: address is refused with the text "invalid url". Only the text is checked here.
  EXPECT_EQ(call("open_url", {{"url", "javascript:x"}}).text, "invalid url");
  EXPECT_EQ(call("disk_usage", {{"path", "/"}}).text, "null");  // no statvfs in this host
  // The host's drive list holds just the root, as a JSON array.
  EXPECT_EQ(call("list_drives", nlohmann::json::object()).text, R"(["/"])");

  // The refused path contains a quote, which the reply escapes inside "failed". One of the two
  // paths counts as deleted.
  trash_->refused = {"/b\"q"};
  EXPECT_EQ(call("delete_to_trash", {{"paths", {"/a", "/b\"q"}}}).text, R"({"deleted":1,"failed":["/b\"q"]})");
  // An empty list is not rejected: it replies with zero deletions and an empty failure list.
  EXPECT_EQ(call("delete_permanent", {{"paths", nlohmann::json::array()}}).text, R"({"deleted":0,"failed":[]})");
  // The key is absent from the fresh map, so the reply is all zeros.
  EXPECT_EQ(call("clear_bucket", {{"key", "tempCache"}}).text, R"({"removed":0,"bytes":0,"failed":0})");
}

// Seeds the command environment's own bucket map and checks that clear_bucket works on it.
TEST_F(ActionCommandsTest, ClearBucketUsesTheSharedMap) {
  pellora::testing::Scratch s;
  const std::string f = s.file("cache.tmp");
  {
    // The map is shared state guarded by its mutex, so it is filled under the same lock the
    // command takes.
    std::lock_guard lock(env_.state->bucket_files->mutex);
    env_.state->bucket_files->map["tempCache"] = pellora::testing::bucket_list_of({{f, 123}, {s.path("gone"), 7}});
  }
  // The 123-byte file is removed. The vanished 7-byte path counts neither as removed nor as
  // failed, and its bytes are not added.
  EXPECT_EQ(call("clear_bucket", {{"key", "tempCache"}}).text, R"({"removed":1,"bytes":123,"failed":0})");
  // With no failure, the key is dropped, and it was the only key.
  EXPECT_TRUE(env_.state->bucket_files->map.empty());
}

}  // namespace
}  // namespace pellora::actions

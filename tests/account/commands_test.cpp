// The three vendor-service commands through the real command table.
#include <gtest/gtest.h>

#include "account/archive_command.hpp"
#include "account/raw_http.hpp"
#include "commands/dispatch.hpp"
#include "commands/task_runtime.hpp"
#include "platform/wait_for.hpp"
#include "support/recording_call.hpp"

namespace pellora::account {
namespace {

using plv::client_core::XferError;

struct Dispatched {
  testing::Answer answer;
  std::shared_ptr<testing::RecordingSink> app;
};

Dispatched dispatch(const std::string& name, nlohmann::json args) {
  static commands::TaskRuntime runtime;
  commands::CommandEnv env{std::make_shared<state::ScanState>(), &runtime, nullptr};
  auto responder = std::make_shared<testing::RecordingResponder>();
  auto window = std::make_shared<testing::RecordingSink>();
  auto app = std::make_shared<testing::RecordingSink>();
  commands::dispatch_or_reject({name, std::move(args), window, app, commands::Reply(responder)}, env);
  return {responder->wait(), app};
}

TEST(ArchiveResultTest, JsonForm) {
  EXPECT_EQ(archive_result_json(std::uint64_t{16'777'216}), R"({"ok":true,"error":null,"bytes":16777216})");
  EXPECT_EQ(archive_result_json(std::unexpected(XferError::QuotaExceeded)),
            R"({"ok":false,"error":"quota_exceeded","bytes":0})");
}

TEST(AccountCommandsTest, ArchiveAnswersInsideItsResult) {
  // A path that names nothing fails before any request is made.
  auto d = dispatch("archive_to_drive", {{"token", "t"}, {"path", "/no/such/file"}, {"name", "x"}, {"folderId", nullptr}});
  EXPECT_TRUE(d.answer.ok);
  EXPECT_EQ(d.answer.text, R"({"ok":false,"error":"io","bytes":0})");

  auto missing = dispatch("archive_to_drive", nlohmann::json::object());
  EXPECT_FALSE(missing.answer.ok);
  EXPECT_EQ(missing.answer.text,
            "invalid args `token` for command `archive_to_drive`: command archive_to_drive missing required key token");
  auto mistyped = dispatch("archive_to_drive", {{"token", "t"}, {"path", "/p"}, {"name", "x"}, {"folderId", 5}});
  EXPECT_FALSE(mistyped.answer.ok);
  EXPECT_NE(mistyped.answer.text.find("`folderId`"), std::string::npos);
}

TEST(AccountCommandsTest, SignInListenerSendsItsCallbackToTheApplication) {
  auto d = dispatch("start_auth_loopback", nlohmann::json::object());
  ASSERT_TRUE(d.answer.ok) << d.answer.text;
  const auto port = static_cast<std::uint16_t>(std::stoul(d.answer.text));
  testing::round_trip(port, "GET /cb HTTP/1.1\r\nFull-Url: http://127.0.0.1:1/?state=\"s\"&code=\xc3\xa9\r\n\r\n");
  ASSERT_TRUE(testing::wait_for([&] { return !d.app->events().empty(); }));
  EXPECT_EQ(d.app->events(), (std::vector<std::pair<std::string, std::string>>{
                                 {"browser-auth-callback", R"("http://127.0.0.1:1/?state=\"s\"&code=é")"}}));
  EXPECT_TRUE(testing::wait_for([&] { return testing::refuses(port); }));
}

}  // namespace
}  // namespace pellora::account

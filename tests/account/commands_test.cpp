// The three vendor-service commands through the real command table.
#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <iterator>

#include "account/archive_command.hpp"
#include "account/raw_http.hpp"
#include "account/stand_in_ping.hpp"
#include "account/usage_ping.hpp"
#include "actions/scratch.hpp"
#include "commands/dispatch.hpp"
#include "commands/task_runtime.hpp"
#include "platform/wait_for.hpp"
#include "support/recording_call.hpp"
#include "support/vendor_server.hpp"

namespace pellora::account {
namespace {

using plv::client_core::XferError;

// The reply a command gave, kept together with the application sink, because some commands answer
// first and send their real result later as an application event (the sign-in listener's
// callback).
struct Dispatched {
  testing::Answer answer;
  std::shared_ptr<testing::RecordingSink> app;
};

// Built on first use and shared by every dispatch in this file. The ping test fills this runtime's
// network lane before dispatching, and that only matters if the command runs on the very same
// runtime.
commands::TaskRuntime& runtime() {
  static commands::TaskRuntime shared;
  return shared;
}

// Each call gets a fresh scan state, its own window and application sinks and a recording
// responder, and then blocks on the responder. The usage ping target is null unless a test passes
// one.
Dispatched dispatch(const std::string& name, nlohmann::json args,
                    std::shared_ptr<const PingTarget> usage_ping = nullptr) {
  commands::CommandEnv env{std::make_shared<state::ScanState>(), &runtime(), nullptr, std::move(usage_ping)};
  auto responder = std::make_shared<testing::RecordingResponder>();
  auto window = std::make_shared<testing::RecordingSink>();
  auto app = std::make_shared<testing::RecordingSink>();
  commands::dispatch_or_reject({name, std::move(args), window, app, commands::Reply(responder)}, env);
  return {responder->wait(), app};
}

// Success and failure share one shape. On success, error is null and bytes holds the count
// (16777216 stays a plain number). On failure, error is a snake_case code and bytes is 0.
TEST(ArchiveResultTest, JsonForm) {
  EXPECT_EQ(archive_result_json(std::uint64_t{16'777'216}), R"({"ok":true,"error":null,"bytes":16777216})");
  EXPECT_EQ(archive_result_json(std::unexpected(XferError::QuotaExceeded)),
            R"({"ok":false,"error":"quota_exceeded","bytes":0})");
}

TEST(AccountCommandsTest, ArchiveAnswersInsideItsResult) {
  // A path that names nothing fails before any request is made.
  auto d = dispatch("archive_to_drive", {{"token", "t"}, {"path", "/no/such/file"}, {"name", "x"}, {"folderId", nullptr}});
  // A failed archive still answers ok: the failure ("io") travels inside the result text. Bad
  // arguments, below, reject the command itself with ok false.
  EXPECT_TRUE(d.answer.ok);
  EXPECT_EQ(d.answer.text, R"({"ok":false,"error":"io","bytes":0})");

  // With an empty object, the first required key to fail is token, and the message names both the
  // key and the command.
  auto missing = dispatch("archive_to_drive", nlohmann::json::object());
  EXPECT_FALSE(missing.answer.ok);
  EXPECT_EQ(missing.answer.text,
            "invalid args `token` for command `archive_to_drive`: command archive_to_drive missing required key token");
  // folderId as a number is neither null nor text. Only the key's name is checked in the message.
  auto mistyped = dispatch("archive_to_drive", {{"token", "t"}, {"path", "/p"}, {"name", "x"}, {"folderId", 5}});
  EXPECT_FALSE(mistyped.answer.ok);
  EXPECT_NE(mistyped.answer.text.find("`folderId`"), std::string::npos);
}

TEST(AccountCommandsTest, SignInListenerSendsItsCallbackToTheApplication) {
  auto d = dispatch("start_auth_loopback", nlohmann::json::object());
  ASSERT_TRUE(d.answer.ok) << d.answer.text;
  // The command answers with the listener's port as decimal text, and the callback itself arrives
  // later as an application event.
  const auto port = static_cast<std::uint16_t>(std::stoul(d.answer.text));
  // The Full-Url value holds quotes and a two-byte UTF-8 character. In the event payload, the
  // quotes are JSON-escaped and é is passed through unescaped.
  testing::round_trip(port, "GET /cb HTTP/1.1\r\nFull-Url: http://127.0.0.1:1/?state=\"s\"&code=\xc3\xa9\r\n\r\n");
  ASSERT_TRUE(testing::wait_for([&] { return !d.app->events().empty(); }));
  EXPECT_EQ(d.app->events(), (std::vector<std::pair<std::string, std::string>>{
                                 {"browser-auth-callback", R"("http://127.0.0.1:1/?state=\"s\"&code=é")"}}));
  EXPECT_TRUE(testing::stops(port));
}

TEST(AccountCommandsTest, ThePingIsAnsweredAtOnceAndSentWhateverTheNetworkLaneHolds) {
  testing::VendorServerProcess server;
  testing::Scratch scratch;
  // Every upload slot taken, and one more upload waiting for a slot.
  std::promise<void> let_go;
  std::shared_future<void> released = let_go.get_future().share();
  // Because of the <=, kNetworkLaneWidth + 1 tasks are queued, one per slot and one waiting. All
  // of them block on the shared future until let_go is set.
  for (std::size_t i = 0; i <= commands::TaskRuntime::kNetworkLaneWidth; ++i) {
    runtime().run_on(commands::TaskRuntime::Lane::Network, [released] { released.wait(); });
  }
  // dispatch() waits for the answer (up to a minute): a ping queued behind the
  // held uploads would never get one, nor reach the server.
  const auto target = std::make_shared<PingTarget>(testing::stand_in_ping(server.origin(), scratch.path("state")));
  const auto d = dispatch("send_telemetry_ping", nlohmann::json::object(), target);
  EXPECT_TRUE(d.answer.ok);
  EXPECT_EQ(d.answer.text, "null");
  // The server is polled while the lane is still held, so a ping that arrives cannot have gone
  // through the network lane.
  const bool arrived = testing::wait_for([&] { return !server.pings().empty(); });
  // The held tasks are released before the assertion, so the shared runtime is freed for later
  // tests even if the ping never came.
  let_go.set_value();
  ASSERT_TRUE(arrived);
  // Under the identifier kept where the command was told.
  const nlohmann::json pings = server.pings();
  ASSERT_EQ(pings.size(), 1u);
  // The folder follows from the target's sources, which stand_in_ping set under the scratch
  // "state" path. The ping's installId must equal the whole content of the file there.
  const auto folder = install_id_folder(target->sources);
  ASSERT_TRUE(folder && folder->string().starts_with(scratch.path("state") + "/"));
  std::ifstream stored(*folder / "install-id");
  const std::string id((std::istreambuf_iterator<char>(stored)), std::istreambuf_iterator<char>());
  EXPECT_EQ(pings[0]["installId"], id);
}

}  // namespace
}  // namespace pellora::account

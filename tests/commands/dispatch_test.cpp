/*
 * Tests for command dispatch, using a private table whose handlers misbehave on purpose and run on
 * the calling thread, on a task, or on the keyring, sign-in and network lanes. Each call carries a
 * Reply backed by a RecordingResponder, which the test waits on and whose answer count it checks.
 * The tests cover exact name matching, one answer per call whatever the handler does, argument
 * checking before any handler runs, and how a blocked lane holds up only the calls queued on it.
 * The last tests look at the real command table.
 */
#include "commands/dispatch.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <set>
#include <stdexcept>

#include "commands/task_runtime.hpp"
#include "support/recording_call.hpp"

namespace pellora::commands {
namespace {

using testing::RecordingResponder;

// Atomic because handlers may run on task or lane threads while the test reads the counter.
std::atomic<int> g_runs{0};

// Only the first reply may reach the caller, and the test expects "1" with a count of one.
void answers_twice(const Args&, Call& call, CommandEnv&) {
  ++g_runs;
  call.reply.ok("1");
  call.reply.ok("2");
  call.reply.err("late");
}
// The thrown message must show up in the error answer, which is checked by searching for "boom".
void throws_before_answering(const Args&, Call&, CommandEnv&) {
  ++g_runs;
  throw std::runtime_error("boom");
}
// Returns without replying, so dispatch must supply its own answer.
void never_answers(const Args&, Call&, CommandEnv&) { ++g_runs; }
void echoes_path(const Args& args, Call& call, CommandEnv&) {
  ++g_runs;
  call.reply.ok("\"" + args.text(0) + "\"");
}

// What waits on a prompt or the network: held until the test lets it go.
std::shared_future<void> g_released;
// g_released is set by the lane test before any held command is started, and the wait blocks
// whichever lane thread runs it.
void held(const Args&, Call& call, CommandEnv&) {
  g_released.wait();
  call.reply.ok_null();
}

// A mutex is needed because the keyring lane appends while the test thread reads the result.
std::mutex g_order_mutex;
std::vector<std::string> g_order;
void records_path(const Args& args, Call& call, CommandEnv&) {
  {
    std::lock_guard lock(g_order_mutex);
    g_order.push_back(args.text(0));
  }
  call.reply.ok_null();
}

// The same handler is listed under several RunsOn values, so one body checks every thread path
// with identical arguments.
const std::vector<CommandRow> kRows = {
    {"twice", {}, RunsOn::CallingThread, &answers_twice},
    {"throws", {}, RunsOn::CallingThread, &throws_before_answering},
    {"throws_in_task", {}, RunsOn::Task, &throws_before_answering},
    {"silent", {}, RunsOn::CallingThread, &never_answers},
    {"echo", {{"path", ArgType::Text}}, RunsOn::CallingThread, &echoes_path},
    {"echo_task", {{"path", ArgType::Text}}, RunsOn::Task, &echoes_path},
    {"echo_keyring", {{"path", ArgType::Text}}, RunsOn::KeyringLane, &echoes_path},
    {"echo_network", {{"path", ArgType::Text}}, RunsOn::NetworkLane, &echoes_path},
    {"record_keyring", {{"path", ArgType::Text}}, RunsOn::KeyringLane, &records_path},
    {"held_keyring", {}, RunsOn::KeyringLane, &held},
    {"held_sign_in", {}, RunsOn::SignInLane, &held},
    {"held_network", {}, RunsOn::NetworkLane, &held},
};

class DispatchTest : public ::testing::Test {
 protected:
  // Sends one call through the private table, blocks until an answer arrives, then notes how many
  // answers the responder has seen.
  testing::Answer call(std::string name, nlohmann::json args, std::shared_ptr<RecordingResponder> responder = nullptr) {
    if (!responder) responder = std::make_shared<RecordingResponder>();
    dispatch_or_reject_in(kRows, {std::move(name), std::move(args), nullptr, nullptr, Reply(responder)}, env_);
    auto answer = responder->wait();
    last_count_ = responder->count();
    return answer;
  }

  TaskRuntime runtime_;
  CommandEnv env_{std::make_shared<state::ScanState>(), &runtime_, nullptr};
  std::size_t last_count_ = 0;
};

// The names differ from "echo" only by case, spacing, a missing or an extra letter, or are empty,
// and each must be rejected without running anything.
TEST_F(DispatchTest, NamesAreComparedExactly) {
  for (const char* name : {"Echo", "echo ", " echo", "ech", "echoo", ""}) {
    g_runs = 0;
    const auto a = call(name, {{"path", "/"}});
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.text, std::string("Command ") + name + " not found");
    EXPECT_EQ(g_runs, 0);
  }
}

// An empty text means only that the error must contain the thrown message, since the rest of that
// text is not fixed here.
TEST_F(DispatchTest, EveryCallIsAnsweredExactlyOnce) {
  struct Case {
    const char* name;
    bool ok;
    std::string text;
  } cases[] = {
      {"twice", true, "1"},
      {"throws", false, ""},
      {"throws_in_task", false, ""},
      {"silent", false, "the command ended without an answer"},
  };
  for (const Case& c : cases) {
    auto responder = std::make_shared<RecordingResponder>();
    const auto a = call(c.name, nlohmann::json::object(), responder);
    EXPECT_EQ(a.ok, c.ok) << c.name;
    if (!c.text.empty()) {
      EXPECT_EQ(a.text, c.text) << c.name;
    } else {
      EXPECT_NE(a.text.find("boom"), std::string::npos) << a.text;
    }
    // Even "twice", which replies three times, must end with exactly one recorded answer.
    EXPECT_EQ(responder->count(), 1U) << c.name;
  }
}

TEST_F(DispatchTest, ArgumentErrorsRunNothingOnEitherThread) {
  for (const char* name : {"echo", "echo_task", "echo_keyring", "echo_network"}) {
    g_runs = 0;
    // A null required argument must be rejected before the handler runs on any lane, so g_runs
    // stays zero.
    const auto a = call(name, {{"path", nullptr}});
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.text, std::string("invalid args `path` for command `") + name +
                          "`: invalid type: null, expected a string");
    EXPECT_EQ(g_runs, 0);
    // The same command with a valid path and an unknown extra key must then succeed.
    const auto b = call(name, {{"path", "/p"}, {"ignored", 1}});
    EXPECT_TRUE(b.ok);
    EXPECT_EQ(b.text, "\"/p\"");
  }
}

// Holds one call each on the keyring, sign-in and network lanes, then queues five keyring calls
// behind the held one.
TEST_F(DispatchTest, ACommandThatWaitsHoldsUpOnlyWhatComesAfterItOnItsLane) {
  std::promise<void> let_go;
  g_released = let_go.get_future().share();
  auto start = [this](std::string name, nlohmann::json args) {
    auto responder = std::make_shared<RecordingResponder>();
    dispatch_or_reject_in(kRows, {std::move(name), std::move(args), nullptr, nullptr, Reply(responder)}, env_);
    return responder;
  };
  const auto keyring = start("held_keyring", nlohmann::json::object());
  const auto sign_in = start("held_sign_in", nlohmann::json::object());
  const auto network = start("held_network", nlohmann::json::object());
  // Queued behind the held keyring call, in call order.
  std::vector<std::shared_ptr<RecordingResponder>> behind;
  for (const char* path : {"a", "b", "c", "d", "e"}) behind.push_back(start("record_keyring", {{"path", path}}));

  // Everything else is answered while those wait (a bound for a hang, not a
  // speed check: the held calls never end by themselves).
  for (const char* name : {"echo", "echo_task", "echo_network"}) {
    const auto a = start(name, {{"path", "/p"}})->wait(std::chrono::seconds(20));
    EXPECT_TRUE(a.ok) << name;
    EXPECT_EQ(a.text, "\"/p\"") << name;
  }
  // None of the queued keyring calls may have run while the held keyring call still blocks the
  // lane.
  for (const auto& r : behind) EXPECT_EQ(r->count(), 0U);

  // Releasing the future lets all three held calls finish, and then the queue drains.
  let_go.set_value();
  for (const auto& r : {keyring, sign_in, network}) EXPECT_TRUE(r->wait().ok);
  for (const auto& r : behind) EXPECT_TRUE(r->wait().ok);
  std::lock_guard lock(g_order_mutex);
  // The queued calls must run in the order they were sent, a through e.
  EXPECT_EQ(g_order, (std::vector<std::string>{"a", "b", "c", "d", "e"}));
}

TEST(CommandTable, CancelScanIgnoresArgumentsAndSetsTheFlag) {
  TaskRuntime runtime;
  CommandEnv env{std::make_shared<state::ScanState>(), &runtime, nullptr};
  auto responder = std::make_shared<RecordingResponder>();
  // The real table is used here, and the true result shows the name was found. The wrong-typed
  // path must not stop the command.
  ASSERT_TRUE(dispatch_command({"cancel_scan", {{"path", 3}}, nullptr, nullptr, Reply(responder)}, env));
  const auto a = responder->wait();
  EXPECT_TRUE(a.ok);
  EXPECT_EQ(a.text, "null");
  // The command answers null and sets the shared cancel flag in the scan state.
  EXPECT_TRUE(env.state->cancel->load());
}

TEST(CommandTable, EveryNameIsUniqueAndSnakeCase) {
  std::set<std::string_view> seen;
  for (const CommandRow& row : command_table()) {
    EXPECT_TRUE(seen.insert(row.name).second) << row.name;
    // Only lowercase letters and underscores are allowed, so names containing digits or capitals
    // fail.
    for (const char c : row.name) EXPECT_TRUE((c >= 'a' && c <= 'z') || c == '_') << row.name;
  }
}

}  // namespace
}  // namespace pellora::commands

#include "commands/dispatch.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <stdexcept>

#include "commands/task_runtime.hpp"
#include "support/recording_call.hpp"

namespace pellora::commands {
namespace {

using testing::RecordingResponder;

std::atomic<int> g_runs{0};

void answers_twice(const Args&, Call& call, CommandEnv&) {
  ++g_runs;
  call.reply.ok("1");
  call.reply.ok("2");
  call.reply.err("late");
}
void throws_before_answering(const Args&, Call&, CommandEnv&) {
  ++g_runs;
  throw std::runtime_error("boom");
}
void never_answers(const Args&, Call&, CommandEnv&) { ++g_runs; }
void echoes_path(const Args& args, Call& call, CommandEnv&) {
  ++g_runs;
  call.reply.ok("\"" + args.text(0) + "\"");
}

const std::vector<CommandRow> kRows = {
    {"twice", {}, RunsOn::CallingThread, &answers_twice},
    {"throws", {}, RunsOn::CallingThread, &throws_before_answering},
    {"throws_in_task", {}, RunsOn::Task, &throws_before_answering},
    {"silent", {}, RunsOn::CallingThread, &never_answers},
    {"echo", {{"path", ArgType::Text}}, RunsOn::CallingThread, &echoes_path},
    {"echo_task", {{"path", ArgType::Text}}, RunsOn::Task, &echoes_path},
};

class DispatchTest : public ::testing::Test {
 protected:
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

TEST_F(DispatchTest, NamesAreComparedExactly) {
  for (const char* name : {"Echo", "echo ", " echo", "ech", "echoo", ""}) {
    g_runs = 0;
    const auto a = call(name, {{"path", "/"}});
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.text, std::string("Command ") + name + " not found");
    EXPECT_EQ(g_runs, 0);
  }
}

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
    EXPECT_EQ(responder->count(), 1U) << c.name;
  }
}

TEST_F(DispatchTest, ArgumentErrorsRunNothingOnEitherThread) {
  for (const char* name : {"echo", "echo_task"}) {
    g_runs = 0;
    const auto a = call(name, {{"path", nullptr}});
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.text, std::string("invalid args `path` for command `") + name +
                          "`: invalid type: null, expected a string");
    EXPECT_EQ(g_runs, 0);
    const auto b = call(name, {{"path", "/p"}, {"ignored", 1}});
    EXPECT_TRUE(b.ok);
    EXPECT_EQ(b.text, "\"/p\"");
  }
}

TEST(CommandTable, CancelScanIgnoresArgumentsAndSetsTheFlag) {
  TaskRuntime runtime;
  CommandEnv env{std::make_shared<state::ScanState>(), &runtime, nullptr};
  auto responder = std::make_shared<RecordingResponder>();
  ASSERT_TRUE(dispatch_command({"cancel_scan", {{"path", 3}}, nullptr, nullptr, Reply(responder)}, env));
  const auto a = responder->wait();
  EXPECT_TRUE(a.ok);
  EXPECT_EQ(a.text, "null");
  EXPECT_TRUE(env.state->cancel->load());
}

TEST(CommandTable, EveryNameIsUniqueAndSnakeCase) {
  std::set<std::string_view> seen;
  for (const CommandRow& row : command_table()) {
    EXPECT_TRUE(seen.insert(row.name).second) << row.name;
    for (const char c : row.name) EXPECT_TRUE((c >= 'a' && c <= 'z') || c == '_') << row.name;
  }
}

}  // namespace
}  // namespace pellora::commands

// Start-up: the steps in their order, the context built on its own 8 MiB
// thread, and the three start-up failures with status 101.
#include <gtest/gtest.h>

#include <pthread.h>

#include <cerrno>
#include <cstdio>
#include <stdexcept>

#include "app/startup.hpp"

namespace pellora::app {
namespace {

// Logs each step's name in call order. Inside build_context it also records which thread ran it,
// that thread's name and its stack size. The three fields after these steer the failure cases.
class RecordingSteps : public StartupSteps {
 public:
  std::vector<std::string> log;
  std::string context_thread_name;
  std::size_t context_stack_size = 0;
  // Starts true, so if build_context never runs, the test's expectation that it ran off the main
  // thread fails.
  bool context_on_main_thread = true;
  // Captured when the object is built on the test's thread, which build_context then compares
  // against.
  pthread_t main_thread = pthread_self();
  std::shared_ptr<state::ScanState> state;
  std::size_t assets_received = 0;

  bool throw_in_context = false;
  std::string application_error;
  int loop_status = 0;

  void create_builder() override { log.push_back("builder"); }
  void register_plugin(Plugin p) override {
    // Names each plugin so the test can check the registration order: dialog, updater, process.
    log.push_back(p == Plugin::Dialog ? "dialog" : p == Plugin::Updater ? "updater" : "process");
  }
  void register_state(std::shared_ptr<state::ScanState> s) override {
    log.push_back("state");
    state = std::move(s);
  }
  void install_setup() override { log.push_back("setup"); }
  void install_dispatcher() override { log.push_back("dispatcher"); }
  AppContext build_context(shell::AssetSet assets) override {
    log.push_back("context");
    assets_received = assets.files.size();
    context_on_main_thread = pthread_equal(pthread_self(), main_thread) != 0;
    // Linux thread names are limited to 16 bytes including the terminator.
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    context_thread_name = name;
    pthread_attr_t attr;
    // Reads the running thread's real stack size. If the call fails, context_stack_size stays 0
    // and the size expectation fails.
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
      pthread_attr_getstacksize(&attr, &context_stack_size);
      pthread_attr_destroy(&attr);
    }
    // Thrown after the thread details are recorded, so a failing context still shows where it ran.
    if (throw_in_context) throw std::runtime_error("the icon could not be decoded");
    return build_app_context(std::move(assets));
  }
  std::expected<void, std::string> build_application(AppContext context) override {
    log.push_back("application");
    // 101 permissions shows that the context from build_app_context reached this step.
    EXPECT_EQ(context.permissions.size(), 101u);
    if (!application_error.empty()) return std::unexpected(application_error);
    return {};
  }
  int run_event_loop() override {
    log.push_back("loop");
    return loop_status;
  }
};

// Captures what start-up writes to its error stream.
class ErrStream {
 public:
  // tmpfile gives run_startup a real FILE* to write to. text() flushes and rewinds before reading
  // everything written so far.
  ErrStream() : file_(std::tmpfile()) {}
  ~ErrStream() { std::fclose(file_); }
  ErrStream(const ErrStream&) = delete;
  ErrStream& operator=(const ErrStream&) = delete;
  std::FILE* get() { return file_; }
  std::string text() {
    std::fflush(file_);
    std::rewind(file_);
    std::string out;
    char buf[512];
    while (const std::size_t n = std::fread(buf, 1, sizeof buf, file_)) out.append(buf, n);
    return out;
  }

 private:
  std::FILE* file_;
};

// A one-file set lets the test see that the assets were passed through to build_context:
// assets_received becomes 1.
shell::AssetSet one_file_set() {
  shell::AssetSet set;
  set.files.push_back({"/index.html", "text/html", "", 0});
  return set;
}

TEST(Startup, RunsTheStepsInOrderAndBuildsTheContextOnItsOwnThread) {
  RecordingSteps steps;
  ErrStream err;
  EXPECT_EQ(run_startup(steps, one_file_set(), run_on_thread, err.get()), 0);
  EXPECT_EQ(steps.log, (std::vector<std::string>{"builder", "dialog", "updater", "process", "state", "setup",
                                                 "dispatcher", "context", "application", "loop"}));
  EXPECT_EQ(err.text(), "");
  EXPECT_FALSE(steps.context_on_main_thread);
  EXPECT_EQ(steps.context_thread_name, "startup");
  // Checked as at least the requested size, because the stack the thread reports may be larger
  // than asked for.
  EXPECT_GE(steps.context_stack_size, startup_stack_size);
  EXPECT_EQ(steps.assets_received, 1u);
  ASSERT_TRUE(steps.state);
  EXPECT_FALSE(state::is_cancelled(*steps.state->cancel));
  EXPECT_TRUE(steps.state->bucket_files->map.empty());
}

TEST(Startup, ReturnsTheEventLoopsStatus) {
  RecordingSteps steps;
  steps.loop_status = 0;
  ErrStream err;
  EXPECT_EQ(run_startup(steps, {}, run_on_thread, err.get()), 0);
  steps.loop_status = 3;
  // The same steps object runs twice, so its log keeps growing. Only the returned status is
  // checked, and it follows loop_status.
  EXPECT_EQ(run_startup(steps, {}, run_on_thread, err.get()), 3);
}

TEST(Startup, AThreadThatCannotBeCreatedStopsWith101) {
  RecordingSteps steps;
  ErrStream err;
  // A runner that never starts the thread and fails with EAGAIN. The message quotes that error's
  // text, and a log ending at "dispatcher" shows the context step never ran.
  const ThreadRunner no_threads = [](std::size_t, std::string_view, std::function<void()>) {
    return std::expected<void, int>(std::unexpected(EAGAIN));
  };
  EXPECT_EQ(run_startup(steps, {}, no_threads, err.get()), 101);
  EXPECT_EQ(err.text(), "unable to create thread with 8MiB stack: Resource temporarily unavailable\n");
  EXPECT_EQ(steps.log.back(), "dispatcher");
}

TEST(Startup, AFailingContextStopsWith101AndOneLine) {
  RecordingSteps steps;
  steps.throw_in_context = true;
  ErrStream err;
  EXPECT_EQ(run_startup(steps, {}, run_on_thread, err.get()), 101);
  EXPECT_EQ(err.text(), "creating the application context failed: the icon could not be decoded\n");
  EXPECT_EQ(steps.log.back(), "context");
}

TEST(Startup, AShellFailureStopsWith101) {
  RecordingSteps steps;
  steps.application_error = "failed to initialize GTK: cannot open display: :7";
  ErrStream err;
  EXPECT_EQ(run_startup(steps, {}, run_on_thread, err.get()), 101);
  EXPECT_EQ(err.text(),
            "error while running Pellora Virorov Uvoride: failed to initialize GTK: cannot open display: :7\n");
  EXPECT_EQ(steps.log.back(), "application");
}

TEST(Startup, TheRealThreadRunnerRefusesAnImpossibleStack) {
  bool ran = false;
  // A one-byte stack is below what pthread accepts, so creation fails with EINVAL and the function
  // never runs.
  auto r = run_on_thread(1, "tiny", [&] { ran = true; });
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), EINVAL);
  EXPECT_FALSE(ran);
}

TEST(AppContext, HoldsTheTablesTheIconAndThePolicyWithHashes) {
  shell::AssetSet set;
  set.script_hashes = {"'sha256-x'"};
  const AppContext c = build_app_context(std::move(set));
  EXPECT_EQ(c.permissions.size(), 101u);
  EXPECT_EQ(c.icon.width, 32);
  EXPECT_EQ(c.icon.height, 32);
  // 32 × 32 pixels × 4 bytes of RGBA = 4096 bytes.
  EXPECT_EQ(c.icon.rgba.size(), 4096u);
  EXPECT_EQ(c.csp_header, shell::to_header(shell::with_script_hashes(c.config.csp, c.assets.script_hashes)));
  // The hash is placed in script-src after 'self', and the directive ends with ';'.
  EXPECT_NE(c.csp_header.find("script-src 'self' 'sha256-x';"), std::string::npos);
}

}  // namespace
}  // namespace pellora::app

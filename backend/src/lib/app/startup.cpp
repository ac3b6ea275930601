/*
 * Runs the start-up steps in a fixed order and builds the application context on a newly created
 * thread. Exceptions and thread-creation failures become printed messages and the failure status.
 * run_on_thread joins the thread before returning, so references the body holds to the caller's
 * locals stay valid.
 */
#include "app/startup.hpp"

#include <pthread.h>

#include <cstring>
#include <exception>
#include <optional>

#include <fmt/format.h>

#include "shell/app_config.hpp"

namespace pellora::app {
namespace {

// Handed to the new thread by address; it lives in run_on_thread's frame, which outlasts the
// thread because of the join.
struct ThreadJob {
  std::function<void()> body;
  std::string name;
};

void* thread_main(void* arg) {
  auto* job = static_cast<ThreadJob*>(arg);
  // Linux limits thread names to 15 bytes.
  pthread_setname_np(pthread_self(), job->name.substr(0, 15).c_str());
  job->body();
  return nullptr;
}

}  // namespace

std::expected<void, int> run_on_thread(std::size_t stack_size, std::string_view name, std::function<void()> body) {
  ThreadJob job{std::move(body), std::string(name)};
  pthread_attr_t attr;
  if (const int rc = pthread_attr_init(&attr); rc != 0) return std::unexpected(rc);
  // A stack-size error skips thread creation, but the attributes are still destroyed before the
  // error is returned.
  int rc = pthread_attr_setstacksize(&attr, stack_size);
  pthread_t thread{};
  if (rc == 0) rc = pthread_create(&thread, &attr, &thread_main, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) return std::unexpected(rc);
  pthread_join(thread, nullptr);
  return {};
}

int run_startup(StartupSteps& steps, shell::AssetSet assets, const ThreadRunner& runner, std::FILE* err) {
  steps.create_builder();
  steps.register_plugin(Plugin::Dialog);
  steps.register_plugin(Plugin::Updater);
  steps.register_plugin(Plugin::Process);
  steps.register_state(std::make_shared<state::ScanState>());
  steps.install_setup();
  steps.install_dispatcher();

  // The context is built on its own thread; an exception there is caught at
  // the thread's edge and becomes a start-up failure here.
  std::optional<AppContext> context;
  std::string failure;
  bool failed = false;
  // The body writes context, failure and failed by reference; reading them afterwards relies on
  // the runner having waited for the body to finish.
  auto spawned = runner(startup_stack_size, "startup", [&] {
    try {
      context.emplace(steps.build_context(std::move(assets)));
    } catch (const std::exception& e) {
      failed = true;
      failure = e.what();
    } catch (...) {
      failed = true;
      failure = "unknown error";
    }
  });
  if (!spawned) {
    fmt::print(err, "unable to create thread with 8MiB stack: {}\n", std::strerror(spawned.error()));
    return startup_failure_status;
  }
  // An empty context without failed covers a runner that reports success without having run the
  // body.
  if (failed || !context) {
    fmt::print(err, "creating the application context failed: {}\n", failed ? failure : "no context");
    return startup_failure_status;
  }

  if (auto built = steps.build_application(std::move(*context)); !built) {
    fmt::print(err, "error while running {}: {}\n", shell::product_name, built.error());
    return startup_failure_status;
  }
  return steps.run_event_loop();
}

}  // namespace pellora::app

// pellora-cmd: runs one system command through the dispatcher with no window.
//   pellora-cmd [--threads N] NAME ['JSON-ARGS']
// Prints each event as "event NAME PAYLOAD", then "ok REPLY" or "err TEXT";
// exits 0 or 1. Benchmarks and end-to-end checks drive the back end with it.
#include <cstdio>
#include <cstdlib>
#include <future>
#include <iostream>
#include <mutex>
#include <string>

#include <tbb/global_control.h>

#include "commands/dispatch.hpp"
#include "commands/task_runtime.hpp"
#include "platform/default_services.hpp"

namespace {

std::mutex g_out_mutex;

// Writes prefix and text as one line; the text (a scan reply can be tens of
// megabytes) is written in place, never joined into a second copy.
void print_line(std::string_view prefix, std::string_view text) {
  std::lock_guard lock(g_out_mutex);
  std::fwrite(prefix.data(), 1, prefix.size(), stdout);
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

class PrintingSink : public pellora::commands::EventSink {
 public:
  void emit(std::string_view event, std::string payload_json) override {
    print_line("event " + std::string(event) + " ", payload_json);
  }
};

struct Outcome {
  bool ok;
  std::string text;
};

class PromiseResponder : public pellora::commands::Responder {
 public:
  std::future<Outcome> future() { return promise_.get_future(); }
  void resolve(std::string reply_json) override { promise_.set_value({true, std::move(reply_json)}); }
  void reject(std::string text) override { promise_.set_value({false, std::move(text)}); }

 private:
  std::promise<Outcome> promise_;
};

int usage() {
  std::fputs("usage: pellora-cmd [--threads N] NAME ['JSON-ARGS']\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  int i = 1;
  std::size_t threads = 0;
  if (i + 1 < argc && std::string(argv[i]) == "--threads") {
    threads = std::strtoul(argv[i + 1], nullptr, 10);
    if (threads == 0) return usage();
    i += 2;
  }
  if (i >= argc || argc - i > 2) return usage();
  const std::string name = argv[i];
  const std::string args_text = i + 1 < argc ? argv[i + 1] : "{}";

  nlohmann::json args = nlohmann::json::parse(args_text, nullptr, false);
  if (args.is_discarded()) {
    std::fputs("pellora-cmd: JSON-ARGS is not valid JSON\n", stderr);
    return 2;
  }

  // Limits every parallel pool of the process (walk, hashing) for comparisons.
  std::unique_ptr<tbb::global_control> limit;
  if (threads > 0) {
    limit = std::make_unique<tbb::global_control>(tbb::global_control::max_allowed_parallelism, threads);
  }

  pellora::commands::TaskRuntime runtime;
  pellora::commands::CommandEnv env{std::make_shared<pellora::state::ScanState>(), &runtime,
                                    pellora::platform::default_services()};
  auto responder = std::make_shared<PromiseResponder>();
  auto outcome = responder->future();
  auto sink = std::make_shared<PrintingSink>();
  pellora::commands::dispatch_or_reject(
      {name, std::move(args), sink, sink, pellora::commands::Reply(responder)}, env);

  const Outcome result = outcome.get();
  print_line(result.ok ? "ok " : "err ", result.text);
  // Leave without waiting for background work (a ping sent after its answer, a listener).
  std::fflush(stdout);
  std::_Exit(result.ok ? 0 : 1);
}

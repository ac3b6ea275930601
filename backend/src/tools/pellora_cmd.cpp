// pellora-cmd: runs one system command through the dispatcher with no window.
//   pellora-cmd [--threads N] COMMAND ['JSON-ARGS']      pellora-cmd --help
// Prints each event as "event NAME PAYLOAD", then "ok REPLY" or "err TEXT";
// exits 0 or 1, or 2 on a usage error. Benchmarks and end-to-end checks drive
// the back end with it.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <iostream>
#include <mutex>
#include <string>
#include <string_view>

#include <tbb/global_control.h>

#include "account/usage_ping.hpp"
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

// How a key of JSON-ARGS is written; a "?" after the key marks one that may be
// left out or null.
std::string describe_arg(const pellora::commands::ArgSpec& spec) {
  using pellora::commands::ArgType;
  const std::string key = "\"" + std::string(spec.key) + "\"";
  switch (spec.type) {
    case ArgType::Text: return key + ": text";
    case ArgType::TextList: return key + ": [text, ...]";
    case ArgType::U64: return key + ": number";
    case ArgType::OptionalText: return key + "?: text";
    case ArgType::OptionalU64: return key + "?: number";
  }
  return key;
}

// The usage, with every command and its keys read from the command table.
std::string usage_text() {
  std::string text =
      "usage: pellora-cmd [--threads N] COMMAND ['JSON-ARGS']\n"
      "       pellora-cmd --help\n"
      "\n"
      "Runs one command of the back end without a window. Prints each event as\n"
      "\"event NAME PAYLOAD\", then \"ok REPLY\" or \"err TEXT\". Exits 0 after ok,\n"
      "1 after err, 2 on a usage error.\n"
      "\n"
      "  --threads N  at most N threads for the parallel work (walk, hashing)\n"
      "  JSON-ARGS    one JSON object with the command's keys (default {})\n"
      "\n"
      "Commands and their keys (? marks a key that may be left out):\n";
  const auto table = pellora::commands::command_table();
  std::size_t width = 0;
  for (const auto& row : table) width = std::max(width, row.name.size());
  for (const auto& row : table) {
    std::string keys;
    for (const auto& spec : row.args) keys += (keys.empty() ? "" : ", ") + describe_arg(spec);
    text += "  " + std::string(row.name) + std::string(width - row.name.size() + 2, ' ') + "{" + keys + "}\n";
  }
  text +=
      "\n"
      "Example:\n"
      "  pellora-cmd scan '{\"path\": \"/home/me/Documents\"}'\n";
  return text;
}

int help() {
  std::fputs(usage_text().c_str(), stdout);
  return 0;
}

int usage_error(const std::string& problem) {
  std::fputs(("pellora-cmd: " + problem + "\n\n" + usage_text()).c_str(), stderr);
  return 2;
}

// A decimal count above 0, or 0 for anything else ("-1", "2x", "").
std::size_t positive_count(const char* text) {
  char* end = nullptr;
  const unsigned long n = std::strtoul(text, &end, 10);
  return std::isdigit(static_cast<unsigned char>(text[0])) != 0 && *end == '\0' ? n : 0;
}

}  // namespace

int main(int argc, char** argv) {
  int i = 1;
  std::size_t threads = 0;
  for (; i < argc && argv[i][0] == '-'; ++i) {
    const std::string_view option = argv[i];
    if (option == "--help" || option == "-h") return help();
    if (option != "--threads") return usage_error("unknown option " + std::string(option));
    if (i + 1 >= argc) return usage_error("--threads needs a number");
    threads = positive_count(argv[i + 1]);
    if (threads == 0) return usage_error("--threads needs a number above 0");
    ++i;
  }
  if (i >= argc) return usage_error("no command given");
  if (argc - i > 2) return usage_error("too many arguments: JSON-ARGS is one argument, quote it");
  const std::string name = argv[i];
  const std::string args_text = i + 1 < argc ? argv[i + 1] : "{}";

  nlohmann::json args = nlohmann::json::parse(args_text, nullptr, false);
  if (args.is_discarded()) {
    return usage_error("JSON-ARGS is not valid JSON: " + args_text);
  }

  // Limits every parallel pool of the process (walk, hashing) for comparisons.
  std::unique_ptr<tbb::global_control> limit;
  if (threads > 0) {
    limit = std::make_unique<tbb::global_control>(tbb::global_control::max_allowed_parallelism, threads);
  }

  pellora::commands::TaskRuntime runtime;
  pellora::commands::CommandEnv env{std::make_shared<pellora::state::ScanState>(), &runtime,
                                    pellora::platform::default_services(),
                                    std::make_shared<pellora::account::PingTarget>(pellora::account::production_ping())};
  auto responder = std::make_shared<PromiseResponder>();
  auto outcome = responder->future();
  auto sink = std::make_shared<PrintingSink>();
  if (!pellora::commands::dispatch_command({name, std::move(args), sink, sink, pellora::commands::Reply(responder)},
                                           env)) {
    return usage_error("no command named " + name);
  }

  const Outcome result = outcome.get();
  print_line(result.ok ? "ok " : "err ", result.text);
  // Leave without waiting for background work (a ping sent after its answer, a listener).
  std::fflush(stdout);
  std::_Exit(result.ok ? 0 : 1);
}

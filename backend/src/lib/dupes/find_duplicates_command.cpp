// find_duplicates on its task: it only tests, clears the flag, hands the search
// to a blocking thread and answers when that ends.
#include "dupes/find_duplicates_command.hpp"

#include <fmt/format.h>

#include "commands/task_runtime.hpp"
#include "dupes/search.hpp"
#include "platform/folder_test.hpp"

namespace pellora::dupes {
namespace {

using SearchResult = std::expected<std::vector<DupGroup>, std::string>;

}  // namespace

void find_duplicates_command(const commands::Args& args, commands::Call& call, commands::CommandEnv& env) {
  std::string path = args.text(0);
  const std::uint64_t min_size = args.optional_u64(1).value_or(kDefaultMinSize);
  if (auto refusal = platform::folder_refusal(path)) {
    // A stop request made earlier stays pending: nothing started here.
    call.reply.err(std::move(*refusal));
    return;
  }
  std::shared_ptr<state::CancelFlag> cancel = env.state->cancel;
  state::clear_cancel(*cancel);

  std::shared_ptr<commands::EventSink> window = call.window;
  ProgressFn progress = [window](std::uint64_t done, std::uint64_t total) {
    if (!window) return;
    try {
      window->emit("dupe-progress", fmt::format("[{},{}]", done, total));
    } catch (...) {
      // A lost progress event must not end the search.
    }
  };
  auto run = std::make_shared<commands::StoppableRun>(cancel);
  env.runtime->spawn_stoppable<SearchResult>(
      run,
      [path = std::move(path), min_size, run, progress = std::move(progress)]() -> SearchResult {
        auto groups = search_duplicates(path, min_size, run->signal(), progress);
        if (groups && !run->finish()) return std::unexpected(std::string(kCancelledText));
        return groups;
      },
      [reply = call.reply](std::expected<SearchResult, std::string> outcome) {
        if (!outcome) {
          reply.err(std::move(outcome.error()));
        } else if (!*outcome) {
          reply.err(std::move(outcome->error()));
        } else {
          reply.ok(to_json(**outcome));
        }
      },
      [reply = call.reply] { reply.err(kCancelledText); });
}

}  // namespace pellora::dupes

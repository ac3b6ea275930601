#include "scan/scan_command.hpp"

#include <unistd.h>

#include <chrono>
#include <expected>
#include <memory>
#include <string>

#include <tbb/global_control.h>

#include "commands/task_runtime.hpp"
#include "platform/folder_test.hpp"
#include "scan/assemble.hpp"
#include "scan/progress.hpp"
#include "scan/walk.hpp"

namespace pellora::scan {
namespace {

std::uint64_t time_base() {
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  return seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds);
}

using BodyResult = std::expected<ScanResult, std::string>;

// Runs on a blocking thread: the walk, the final event, the assembly and the
// bucket map hand-over. A run stopped meanwhile (perhaps answered "cancelled"
// long ago while the walk was stuck on a dead mount) leaves the map alone.
BodyResult scan_body(const std::string& path, std::uint64_t now, commands::StoppableRun& run,
                     commands::EventSink* window, state::BucketFiles& bucket_files) {
  WalkOutput walked = walk(path, now, ::geteuid(), run.signal(), window);
  if (!run.finish()) return std::unexpected(std::string("cancelled"));
  emit_progress(window, walked.acc.files, walked.acc.bytes, "");
  Assembled assembled = assemble(std::move(walked));
  {
    std::lock_guard lock(bucket_files.mutex);
    std::swap(bucket_files.map, assembled.bucket_map);
  }
  // The previous map is freed here, outside the lock.
  return std::move(assembled.result);
}

}  // namespace

void scan_command(const commands::Args& args, commands::Call& call, commands::CommandEnv& env) {
  std::string path = args.text(0);
  if (auto refusal = platform::folder_refusal(path)) {
    call.reply.err(std::move(*refusal));
    return;
  }
  state::clear_cancel(*env.state->cancel);
  const std::uint64_t now = time_base();
  auto run = std::make_shared<commands::StoppableRun>(env.state->cancel);
  env.runtime->spawn_stoppable<BodyResult>(
      run,
      [path = std::move(path), now, run, window = call.window, buckets = env.state->bucket_files]() -> BodyResult {
        return scan_body(path, now, *run, window.get(), *buckets);
      },
      [reply = call.reply](std::expected<BodyResult, std::string> outcome) {
        if (!outcome) {
          reply.err(std::move(outcome.error()));
        } else if (!*outcome) {
          reply.err(std::move(outcome->error()));
        } else {
          // As many threads as the parallel pool may use (one under --threads 1).
          const auto threads = static_cast<unsigned>(
              tbb::global_control::active_value(tbb::global_control::max_allowed_parallelism));
          reply.ok(to_json(**outcome, threads));
          // The tree is freed only now, after the reply is on its way: freeing
          // it piece by piece while the pieces were written made the writing
          // threads queue for the allocator's locks.
        }
      },
      [reply = call.reply] { reply.err("cancelled"); });
}

}  // namespace pellora::scan

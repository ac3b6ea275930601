// The search pipeline with its cancellation check points.
#include "dupes/search.hpp"

#include "dupes/collect.hpp"
#include "dupes/search_root.hpp"
#include "dupes/grouping.hpp"
#include "dupes/size_groups.hpp"

namespace pellora::dupes {

// Runs the stages in order, each taking the previous stage's output by move. The stop flag is
// checked after every stage, so a stop seen there discards all work done and returns
// kCancelledText.
std::expected<std::vector<DupGroup>, std::string> search_duplicates(const std::string& root, std::uint64_t min_size,
                                                                    state::StopSignal cancel,
                                                                    const ProgressFn& on_progress) {
  const auto cancelled = [&] { return state::is_cancelled(cancel); };
  const auto report = [&](std::uint64_t done, std::uint64_t total) {
    if (on_progress) on_progress(done, total);
  };

  // Opened once and shared by collection and both passes; if it cannot be opened, nothing is
  // collected or read.
  const SearchRoot search_root(root);

  std::vector<DupCandidate> collected;
  collect_files(search_root, cancel, collected);
  if (cancelled()) return std::unexpected(kCancelledText);

  std::vector<DupCandidate> candidates = group_by_size(std::move(collected), min_size);
  if (cancelled()) return std::unexpected(kCancelledText);

  std::vector<HashedCandidate> prefixed = prefix_pass(search_root, std::move(candidates), cancel);
  if (cancelled()) return std::unexpected(kCancelledText);

  PrefixOutcome split = split_prefix_groups(std::move(prefixed));
  // Only files over 64 KiB whose size and prefix matched another's are counted here, since
  // small-file groups need no second read.
  const std::uint64_t total = split.full_queue.size();
  report(0, total);
  std::vector<HashedCandidate> full = full_pass(search_root, std::move(split.full_queue), cancel, on_progress);
  if (cancelled()) return std::unexpected(kCancelledText);
  // The workers report only multiples of 50, so this closes the count. For example, with 120 files
  // they report 50 and 100, and this reports 120.
  report(total, total);

  return final_groups(std::move(split.complete), std::move(full));
}

}  // namespace pellora::dupes

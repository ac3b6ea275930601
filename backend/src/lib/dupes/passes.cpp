// Ordered filter-and-map over oneTBB: each worker owns one read buffer and has
// at most one file open, results are placed by input index.
#include "dupes/passes.hpp"

#include <algorithm>
#include <atomic>
#include <memory>
#include <numeric>

#include <tbb/enumerable_thread_specific.h>

#include "dupes/parallel.hpp"

namespace pellora::dupes {
namespace {

// 1 MiB reads keep syscalls rare and give BLAKE3's SIMD kernels long runs.
constexpr std::size_t kFullReadBytes = std::size_t{1} << 20;
// A prefix read of a file of at most 64 KiB asks one byte more to see growth.
constexpr std::size_t kPrefixReadBytes = kPrefixBytes + 1;

using Buffer = std::unique_ptr<std::byte[]>;

// Runs `work(item, buffer)` for each position of `order`, one item per task so
// that a few large files spread over the workers.
template <class Work>
void for_each_in_order(std::span<const std::size_t> order, std::size_t buffer_bytes, const Work& work) {
  tbb::enumerable_thread_specific<Buffer> buffers(
      [buffer_bytes] { return std::make_unique_for_overwrite<std::byte[]>(buffer_bytes); });
  parallel_each(order.size(), 1, [&](std::size_t k) {
    work(order[k], std::span<std::byte>(buffers.local().get(), buffer_bytes));
  });
}

std::vector<HashedCandidate> gather(std::vector<DupCandidate>& files, std::vector<std::optional<Digest>>& digests) {
  std::vector<HashedCandidate> out;
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (digests[i]) out.push_back({std::move(files[i]), *digests[i]});
  }
  return out;
}

}  // namespace

std::optional<Digest> prefix_digest(const DupCandidate& file, std::span<std::byte> buffer) {
  const HashResult result = file.size <= kPrefixBytes ? hash_file(file.path, file.size, buffer)
                                                      : hash_file_prefix(file.path, kPrefixBytes, buffer);
  if (!result) return std::nullopt;
  return *result;
}

std::optional<Digest> full_digest(const DupCandidate& file, std::span<std::byte> buffer) {
  const HashResult result = hash_file(file.path, file.size, buffer);
  if (!result) return std::nullopt;
  return *result;
}

std::vector<HashedCandidate> prefix_pass(std::vector<DupCandidate> candidates, const state::CancelFlag& cancel,
                                         const DigestStep& step) {
  std::vector<std::optional<Digest>> digests(candidates.size());
  std::vector<std::size_t> order(candidates.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  for_each_in_order(order, kPrefixReadBytes, [&](std::size_t i, std::span<std::byte> buffer) {
    if (state::is_cancelled(cancel)) return;
    digests[i] = step(candidates[i], buffer);
  });
  return gather(candidates, digests);
}

std::vector<HashedCandidate> full_pass(std::vector<DupCandidate> queue, const state::CancelFlag& cancel,
                                       const ProgressFn& on_progress, const DigestStep& step) {
  const std::uint64_t total = queue.size();
  std::vector<std::optional<Digest>> digests(queue.size());
  // Largest files first, so the pass does not end waiting on one big file
  // started last; the results still come back in queue order.
  std::vector<std::size_t> order(queue.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::ranges::stable_sort(order, [&](std::size_t a, std::size_t b) { return queue[a].size > queue[b].size; });
  std::atomic<std::uint64_t> done{0};
  for_each_in_order(order, kFullReadBytes, [&](std::size_t i, std::span<std::byte> buffer) {
    if (state::is_cancelled(cancel)) return;
    digests[i] = step(queue[i], buffer);
    const std::uint64_t now_done = done.fetch_add(1, std::memory_order_relaxed) + 1;
    if (now_done % 50 == 0 && on_progress) on_progress(now_done, total);
  });
  return gather(queue, digests);
}

}  // namespace pellora::dupes

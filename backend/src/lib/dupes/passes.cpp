// Ordered filter-and-map over oneTBB: each worker owns one read buffer and has
// at most one file open, results are placed by input index.
#include "dupes/passes.hpp"

#include <sys/stat.h>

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

bool same_time(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// A file's length and its modification and change times: what a write moves.
bool same_stamp(const struct stat& a, const struct stat& b) {
  return a.st_size == b.st_size && same_time(a.st_mtim, b.st_mtim) && same_time(a.st_ctim, b.st_ctim);
}

std::vector<HashedCandidate> gather(std::vector<DupCandidate>& files, std::vector<std::optional<Digest>>& digests) {
  std::vector<HashedCandidate> out;
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (digests[i]) out.push_back({std::move(files[i]), *digests[i]});
  }
  return out;
}

}  // namespace

std::optional<Digest> digest_unchanged(const SearchRoot& root, const DupCandidate& file,
                                       const std::function<HashResult(int fd)>& digest,
                                       const std::function<void()>& after_read) {
  const auto fd = root.open_file(file);
  if (!fd) return std::nullopt;
  struct stat before {};
  if (::fstat(fd->get(), &before) != 0) return std::nullopt;
  const HashResult result = digest(fd->get());
  if (after_read) after_read();
  struct stat after {};
  if (!result || ::fstat(fd->get(), &after) != 0 || !same_stamp(before, after)) return std::nullopt;
  return *result;
}

std::optional<Digest> prefix_digest(const SearchRoot& root, const DupCandidate& file, std::span<std::byte> buffer) {
  return digest_unchanged(root, file, [&](int fd) {
    return file.size <= kPrefixBytes ? hash_file(fd, file.size, buffer) : hash_file_prefix(fd, kPrefixBytes, buffer);
  });
}

std::optional<Digest> full_digest(const SearchRoot& root, const DupCandidate& file, std::span<std::byte> buffer) {
  return digest_unchanged(root, file, [&](int fd) { return hash_file(fd, file.size, buffer); });
}

std::vector<HashedCandidate> prefix_pass(const SearchRoot& root, std::vector<DupCandidate> candidates,
                                         state::StopSignal cancel, const DigestStep& step) {
  std::vector<std::optional<Digest>> digests(candidates.size());
  std::vector<std::size_t> order(candidates.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  for_each_in_order(order, kPrefixReadBytes, [&](std::size_t i, std::span<std::byte> buffer) {
    if (state::is_cancelled(cancel)) return;
    digests[i] = step(root, candidates[i], buffer);
  });
  return gather(candidates, digests);
}

std::vector<HashedCandidate> full_pass(const SearchRoot& root, std::vector<DupCandidate> queue,
                                       state::StopSignal cancel, const ProgressFn& on_progress,
                                       const DigestStep& step) {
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
    digests[i] = step(root, queue[i], buffer);
    const std::uint64_t now_done = done.fetch_add(1, std::memory_order_relaxed) + 1;
    if (now_done % 50 == 0 && on_progress) on_progress(now_done, total);
  });
  return gather(queue, digests);
}

}  // namespace pellora::dupes

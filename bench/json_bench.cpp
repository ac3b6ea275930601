// Reading an update feed from outside: the bounded readers the check uses
// against the JSON library's own, on feeds that are nearly all keys, as a
// hostile feed can be: one object of n distinct short keys, or of n keys that
// share one std::hash value. Time per read, and the heap's peak during one read.
//
//   build/release/bench/json_bench [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "json/outside_json.hpp"
#include "shell/updater/release.hpp"
#include "shell/updater/update_service.hpp"
#include "support/many_keys.hpp"

namespace {

// Live and peak heap bytes of the whole process, counted in operator new.
std::atomic<std::size_t> g_live{0};
std::atomic<std::size_t> g_peak{0};

void note_allocated(void* p) {
  if (p == nullptr) return;
  const std::size_t live = g_live.fetch_add(malloc_usable_size(p)) + malloc_usable_size(p);
  std::size_t peak = g_peak.load();
  while (live > peak && !g_peak.compare_exchange_weak(peak, live)) {
  }
}

using KeyMaker = std::vector<std::string> (*)(std::size_t);

// A release offer as the feed serves it, with one more member of the given
// keys and the first of them again.
std::string feed_of(const std::vector<std::string>& keys) {
  std::string text =
      R"({"version":"1.2.0","notes":"Faster scans.","pub_date":"2025-03-01T10:00:00Z","platforms":{"linux-x86_64":)"
      R"({"url":"https://dl.example/pellora-disk","signature":")";
  // A well-formed minisign signature file (of nothing), so the whole decision runs.
  text +=
      "dW50cnVzdGVkIGNvbW1lbnQ6IGJlbmNoClJVUUJBUUVCQVFFQkFRSUNBZ0lDQWdJQ0FnSUNBZ0lDQWdJQ0FnSUNBZ0lDQWdJQ0FnSUNBZ0lD"
      "QWdJQ0FnSUNBZ0lDQWdJQ0FnSUNBZ0lDQWdJQ0FnSUNBZ0lDQWdJQ0FnST0KdHJ1c3RlZCBjb21tZW50OiBiZW5jaApBd01EQXdNREF3TURB"
      "d01EQXdNREF3TURBd01EQXdNREF3TURBd01EQXdNREF3TURBd01EQXdNREF3TURBd01EQXdNREF3TURBd01EQXdNREF3TURBdz09Cg==";
  return text + R"("}},"x":{)" + pellora::testing::members_with_repeat(keys) + "}}";
}

// Runs `read` on a feed of state.range(0) keys made by `keys`; reports the
// feed's size and the heap's peak above what was live before one read.
template <class Read>
void run(benchmark::State& state, KeyMaker keys, Read read) {
  const std::string feed = feed_of(keys(static_cast<std::size_t>(state.range(0))));
  std::size_t peak_above = 0;
  for (auto _ : state) {
    const std::size_t before = g_live.load();
    g_peak.store(before);
    benchmark::DoNotOptimize(read(feed));
    peak_above = g_peak.load() - before;
  }
  state.counters["feed_KiB"] = static_cast<double>(feed.size()) / 1024;
  state.counters["peak_heap_MiB"] = static_cast<double>(peak_above) / (1024 * 1024);
}

void BM_OrderedBoundedReader(benchmark::State& state, KeyMaker keys) {
  run(state, keys, [](const std::string& feed) { return pellora::json::parse_outside_ordered(feed).has_value(); });
}
void BM_UnorderedBoundedReader(benchmark::State& state, KeyMaker keys) {
  run(state, keys, [](const std::string& feed) { return pellora::json::parse_outside(feed).has_value(); });
}
// The library's own ordered reader searches each object's keys from the
// start for every key: what the check did before it kept an index.
void BM_LibraryOrderedReader(benchmark::State& state, KeyMaker keys) {
  run(state, keys, [](const std::string& feed) { return nlohmann::ordered_json::parse(feed).size(); });
}
void BM_LibraryUnorderedReader(benchmark::State& state, KeyMaker keys) {
  run(state, keys, [](const std::string& feed) { return nlohmann::json::parse(feed).size(); });
}
// The whole decision of a check on the feed's answer, with the record the
// page receives: read, decide, copy and print the description.
void BM_CheckDecisionAndRecord(benchmark::State& state, KeyMaker keys) {
  run(state, keys, [](const std::string& feed) {
    auto offer = pellora::shell::updater::evaluate_feed(200, feed, "1.1.3", "linux-x86_64", {});
    if (!offer || !*offer) std::abort();
    return pellora::shell::updater::offer_record_json(**offer, "1.1.3", 1).size();
  });
}

// Short distinct keys up to what fits in the feed's megabyte, and keys of
// one hash value likewise.
#define PELLORA_FEEDS(bm)                                                                                          \
  BENCHMARK_CAPTURE(bm, short_keys, &pellora::testing::short_keys)                                                 \
      ->Arg(1'000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);                                      \
  BENCHMARK_CAPTURE(bm, one_hash_keys, &pellora::testing::one_hash_keys)                                           \
      ->Arg(1'000)->Arg(10'000)->Arg(34'000)->Unit(benchmark::kMillisecond)
PELLORA_FEEDS(BM_OrderedBoundedReader);
PELLORA_FEEDS(BM_UnorderedBoundedReader);
PELLORA_FEEDS(BM_LibraryOrderedReader);
PELLORA_FEEDS(BM_LibraryUnorderedReader);
PELLORA_FEEDS(BM_CheckDecisionAndRecord);

}  // namespace

void* operator new(std::size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  note_allocated(p);
  return p;
}
void operator delete(void* p) noexcept {
  if (p != nullptr) g_live.fetch_sub(malloc_usable_size(p));
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

BENCHMARK_MAIN();

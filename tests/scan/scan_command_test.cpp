// `scan` end to end through dispatch_command: folder test, flag order, final
// event, bucket map replacement, cancellation and the parallel walk.
#include <gtest/gtest.h>

#include <climits>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>
#include <tbb/task_arena.h>

#include "commands/dispatch.hpp"
#include "commands/task_runtime.hpp"
#include "scan/assemble.hpp"
#include "scan/temp_tree.hpp"
#include "scan/walk.hpp"
#include "support/bucket_list_of.hpp"
#include "support/deep_folders.hpp"
#include "support/mount_namespace.hpp"
#include "support/recording_call.hpp"
#include "support/test_mounts.hpp"

namespace pellora::scan {
namespace {

using nlohmann::json;
using testing::RecordingResponder;
using testing::RecordingSink;
using testing::TempTree;

// Runs commands the way the program does: one runtime and one environment with a fresh ScanState.
// call blocks until the reply arrives.
struct Harness {
  commands::TaskRuntime runtime;
  // Declared after runtime so the pointer refers to a constructed runtime. On destruction env goes
  // first and runtime last.
  commands::CommandEnv env{std::make_shared<state::ScanState>(), &runtime, nullptr};

  // The same sink fills both event slots of the request. Without a sink no events are recorded.
  testing::Answer call(const std::string& name, json args, std::shared_ptr<commands::EventSink> sink = nullptr) {
    auto responder = std::make_shared<RecordingResponder>();
    commands::dispatch_or_reject({name, std::move(args), sink, sink, commands::Reply(responder)}, env);
    return responder->wait();
  }
};

// Two files of 700 and 5 bytes: fewer than 500 files, so the one event is the final one, with the
// 705 total and an empty path.
TEST(ScanCommand, RepliesWithTheResultAfterTheFinalEventAndReplacesTheBucketMap) {
  TempTree t;
  t.file("Downloads/a.zip", 700);
  t.file("x.txt", 5);
  Harness h;
  // A stale tempCache entry that the scan must drop. Afterwards the map holds exactly the
  // downloads entry.
  h.env.state->bucket_files->map["tempCache"] = testing::bucket_list_of({{"/old", 1}});
  auto sink = std::make_shared<RecordingSink>();
  const auto answer = h.call("scan", {{"path", t.root()}}, sink);
  ASSERT_TRUE(answer.ok) << answer.text;
  const json r = json::parse(answer.text);
  EXPECT_EQ(r["totalFiles"], 2);
  const auto events = sink->events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].second, R"({"files":2,"bytes":705,"path":""})");
  const state::BucketMap& map = h.env.state->bucket_files->map;
  ASSERT_EQ(map.size(), 1u);
  EXPECT_EQ(map.at("downloads").files(), (std::vector<state::BucketFile>{{t.path("Downloads/a.zip"), 700}}));
}

// A cancel is requested first. None of the rejected paths may clear it, and the next real scan
// must still run to completion.
TEST(ScanCommand, NotAFolderLeavesAPendingStopInPlace) {
  TempTree t;
  t.file("f.txt", 1);
  Harness h;
  state::request_cancel(*h.env.state->cancel);
  // The last path is the root followed by a NUL byte and "x". std::string("\0x", 2) keeps both
  // bytes, so the NUL is really in the path.
  for (const std::string& path : {t.path("f.txt"), t.path("missing"), std::string(""), t.root() + std::string("\0x", 2)}) {
    const auto answer = h.call("scan", {{"path", path}});
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.text, "not a folder");
  }
  // Still set: a refused scan started nothing and left the flag alone.
  EXPECT_TRUE(state::is_cancelled(*h.env.state->cancel));
  // A stop requested before the flag is cleared does not stop the next scan.
  const auto answer = h.call("scan", {{"path", t.root()}});
  EXPECT_TRUE(answer.ok) << answer.text;
  EXPECT_FALSE(state::is_cancelled(*h.env.state->cancel));
}

// Refused by file system type, with its name in the text. /proc/1 shows that a folder below the
// mount point is refused too.
TEST(ScanCommand, AFolderOfAKernelFileSystemIsRefusedByItsType) {
  Harness h;
  state::request_cancel(*h.env.state->cancel);
  for (const auto& [path, text] : std::vector<std::pair<std::string, std::string>>{
           {"/proc", "proc is a kernel file system, not files on a disk"},
           {"/proc/1", "proc is a kernel file system, not files on a disk"},
           {"/sys", "sysfs is a kernel file system, not files on a disk"}}) {
    EXPECT_EQ(h.call("scan", {{"path", path}}).text, text);
  }
  // The pending stop is still set, so no walk ran for any of the three paths.
  EXPECT_TRUE(state::is_cancelled(*h.env.state->cancel));  // nothing started
}

// devtmpfs reports tmpfs's magic: the mount table tells them apart.
TEST(ScanCommand, DevtmpfsIsRefusedAndATmpfsScanned) {
  PELLORA_IN_OWN_MOUNT_NAMESPACE();
  TempTree t;
  t.dir("dev");
  t.dir("shm");
  testing::FreshMount dev("devtmpfs", t.path("dev"));
  testing::FreshMount shm("tmpfs", t.path("shm"));
  // Mounting devtmpfs may be refused in this environment, and then there is nothing to test.
  if (!dev.ok()) GTEST_SKIP() << "no devtmpfs mount here";
  ASSERT_TRUE(shm.ok());
  t.file("shm/x.txt", 7);
  Harness h;
  // The devtmpfs mount is refused by name, while the tmpfs next to it is scanned and its 7-byte
  // file counted.
  EXPECT_EQ(h.call("scan", {{"path", t.path("dev")}}).text, "devtmpfs is a kernel file system, not files on a disk");
  const auto answer = h.call("scan", {{"path", t.path("shm")}});
  ASSERT_TRUE(answer.ok) << answer.text;
  EXPECT_EQ(json::parse(answer.text)["totalSize"], 7);
}

// A missing key gives the exact argument error text, and a non-string path is rejected. The
// still-set flag shows no scan began.
TEST(ScanCommand, ArgumentErrorsRunNothing) {
  Harness h;
  state::request_cancel(*h.env.state->cancel);
  EXPECT_EQ(h.call("scan", json::object()).text, "invalid args `path` for command `scan`: command scan missing required key path");
  EXPECT_FALSE(h.call("scan", {{"path", 5}}).ok);
  EXPECT_TRUE(state::is_cancelled(*h.env.state->cancel));
}

// Blocks the walk in its first progress event until the test has asked for a
// stop from its own thread.
class GateSink : public commands::EventSink {
 public:
  // Runs on the walk's thread. It records the event, wakes wait_reached, then holds that thread
  // here until release. cv_.wait drops the mutex meanwhile, so the other methods can run. After
  // release, later events pass straight through.
  void emit(std::string_view event, std::string payload) override {
    std::unique_lock lock(mutex_);
    events_.emplace_back(event, std::move(payload));
    reached_ = true;
    cv_.notify_all();
    cv_.wait(lock, [&] { return released_; });
  }
  // Returns once any emit has started, so the walk is known to be paused inside its first event.
  void wait_reached() {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [&] { return reached_; });
  }
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    cv_.notify_all();
  }
  // Returns a copy taken under the lock, so the caller can iterate without holding it.
  std::vector<std::pair<std::string, std::string>> events() {
    std::lock_guard lock(mutex_);
    return events_;
  }

 private:
  // One mutex and condition variable serve both directions, the walk waiting for release and the
  // test waiting for reached.
  std::mutex mutex_;
  std::condition_variable cv_;
  bool reached_ = false;
  bool released_ = false;
  std::vector<std::pair<std::string, std::string>> events_;
};

// 3000 one-byte files make 6 progress events, so the walk reaches emit and stops there. The cancel
// is sent while it is held.
TEST(ScanCommand, CancelFromAnotherThreadKeepsThePreviousBucketMap) {
  TempTree t;
  for (int i = 0; i < 3000; ++i) t.file("d" + std::to_string(i % 40) + "/tmp/f" + std::to_string(i), 1);
  Harness h;
  h.env.state->bucket_files->map["downloads"] = testing::bucket_list_of({{"/previous", 9}});
  auto sink = std::make_shared<GateSink>();
  auto responder = std::make_shared<RecordingResponder>();
  // Dispatched without waiting, since the reply only comes after release, and the test must first
  // reach the gate.
  commands::dispatch_or_reject({"scan", {{"path", t.root()}}, sink, sink, commands::Reply(responder)}, h.env);
  sink->wait_reached();
  // The cancel goes through dispatch on a second thread and must be answered ("null") while the
  // walk is still parked in emit.
  std::thread stopper([&] {
    auto r = std::make_shared<RecordingResponder>();
    commands::dispatch_or_reject({"cancel_scan", json::object(), nullptr, nullptr, commands::Reply(r)}, h.env);
    EXPECT_EQ(r->wait().text, "null");
  });
  stopper.join();
  sink->release();
  const auto answer = responder->wait();
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.text, "cancelled");
  // Every recorded event names a path. The final event, whose path is empty, is never sent for a
  // cancelled scan.
  for (const auto& [name, payload] : sink->events()) {
    EXPECT_EQ(json::parse(payload)["path"].get<std::string>().empty(), false) << "no final event";
  }
  // The map is shared with the runtime, so it is read under its mutex. The seeded "/previous"
  // entry survives unchanged and alone.
  std::lock_guard lock(h.env.state->bucket_files->mutex);
  EXPECT_EQ(h.env.state->bucket_files->map.at("downloads").files(), (std::vector<state::BucketFile>{{"/previous", 9}}));
  EXPECT_EQ(h.env.state->bucket_files->map.size(), 1u);
}

// The walk blocks inside a stalled FUSE mount. The cancel must still be answered, and the stuck
// scan must reply "cancelled" within 30 seconds while still stuck.
TEST(ScanCommand, ACancelIsAnsweredWhileTheWalkIsStuckOnADeadMount) {
  PELLORA_IN_OWN_MOUNT_NAMESPACE();
  TempTree t;
  t.file("a/x.txt", 5);
  t.dir("dead");
  testing::StalledMount mount(t.path("dead"));
  if (!mount.ok()) GTEST_SKIP() << "no FUSE here";
  TempTree other;
  other.file("Downloads/b.zip", 9);
  // Held outside the block so the state can be checked after Harness, and with it the runtime, is
  // destroyed.
  std::shared_ptr<state::ScanState> state;
  {
    Harness h;
    state = h.env.state;
    auto stuck = std::make_shared<RecordingResponder>();
    commands::dispatch_or_reject({"scan", {{"path", t.root()}}, nullptr, nullptr, commands::Reply(stuck)}, h.env);
    // wait_for_caller returns true once the walk is blocked on the mount, so the cancel below
    // meets a walk that cannot move.
    ASSERT_TRUE(mount.wait_for_caller());  // the walk waits on the mount now
    EXPECT_EQ(h.call("cancel_scan", json::object()).text, "null");
    const auto answer = stuck->wait(std::chrono::seconds(30));
    EXPECT_EQ(answer.text, "cancelled");
    // A scan started meanwhile completes, and its buckets stay whatever the
    // stuck walk does once the mount lets it go.
    EXPECT_TRUE(h.call("scan", {{"path", other.root()}}).ok);
    // Released only after the second scan finished. The late walk then runs on, and destroying
    // Harness waits for it.
    mount.release();
  }  // the runtime has waited for the late walk here
  // The downloads entry comes from the second scan's tree, so the cancelled walk, finishing later,
  // left the map alone.
  EXPECT_EQ(state->bucket_files->map.at("downloads").files(),
            (std::vector<state::BucketFile>{{other.path("Downloads/b.zip"), 9}}));
}

// Three scans of a folder whose mount never answers, then a scan of a live folder. The live scan
// must finish, and each dead call must be answered "not a folder" within 30 seconds.
TEST(ScanCommand, AVolumeThatNeverAnswersIsNoFolderAndHoldsUpNoOtherCall) {
  PELLORA_IN_OWN_MOUNT_NAMESPACE();
  TempTree t;
  t.dir("dead");
  testing::StalledMount mount(t.path("dead"));
  if (!mount.ok()) GTEST_SKIP() << "no FUSE here";
  t.file("live/x.txt", 3);
  Harness h;
  // More calls than the runtime has task workers: none may keep one.
  std::vector<std::shared_ptr<RecordingResponder>> dead_calls;
  for (int i = 0; i < 3; ++i) {
    dead_calls.push_back(std::make_shared<RecordingResponder>());
    commands::dispatch_or_reject(
        {"scan", {{"path", t.path("dead")}}, nullptr, nullptr, commands::Reply(dead_calls.back())}, h.env);
  }
  const auto live = h.call("scan", {{"path", t.path("live")}});
  std::vector<std::string> texts;
  // The answers are collected before the mount is released, so they arrived while the mount was
  // still stalled.
  for (const auto& call : dead_calls) texts.push_back(call->wait(std::chrono::seconds(30)).text);
  mount.release();
  EXPECT_TRUE(live.ok) << live.text;
  EXPECT_EQ(texts, std::vector<std::string>(3, "not a folder"));
}

// A tree with many folders at several depths, equal sizes, shared extensions
// and bucket folders, so merge order decides ties everywhere.
void make_mixed_tree(const TempTree& t, int files) {
  // Upper case, a hyphen and a digit in extensions give the extension table unusual keys.
  const char* exts[] = {"txt", "mp4", "jpg", "c", "zip", "JSON", "weird-ext", "md", "x1", "log"};
  // Folders such as cache/, tmp/, Downloads/ and .cache/pip/ put files into buckets. The test of
  // bucket lists below requires tempCache, downloads and devCaches.
  const char* dirs[] = {"", "a/", "a/b/", "a/b/cache/", "Downloads/", "c/", "c/d/e/", "a/tmp/", ".cache/pip/", "z/"};
  std::uint32_t seed = 12345;
  // A fixed-seed linear congruential step returning 16 bits, so every call builds the same tree
  // from the same count.
  auto next = [&] {
    seed = seed * 1'103'515'245u + 12'345u;
    return (seed >> 8) & 0xFFFF;
  };
  for (int i = 0; i < files; ++i) {
    const std::string dir = std::string(dirs[next() % 10]) + "p" + std::to_string(next() % 12) + "/";
    // One draw in five gives 4096 bytes, making many equal sizes for merge order to settle.
    // Otherwise the size is 0 to 2999.
    const std::uint64_t size = (next() % 5 == 0) ? 4096 : next() % 3000;
    // Modification times go back up to 65535 * 2000 seconds from 1,700,000,000, spreading files
    // over the age ranges.
    t.file(dir + "f" + std::to_string(i) + "." + exts[next() % 10], size,
           static_cast<std::int64_t>(1'700'000'000 - static_cast<std::int64_t>(next()) * 2000));
  }
}

// The arena caps how many threads the walk may use. Payloads are appended to events without
// clearing it, so the caller decides whether runs accumulate.
std::string scan_with_threads(const std::string& root, int threads, std::vector<std::string>* events) {
  RecordingSink sink;
  state::CancelFlag cancel{false};
  std::string out;
  tbb::task_arena arena(threads);
  arena.execute([&] {
    ScanResult result = assemble(walk(root, 1'750'000'000, ::geteuid(), cancel, &sink)).result;
    out = to_json(result);
    // The reply writer of the command: pieces on several threads, same text.
    EXPECT_EQ(to_json(result, static_cast<unsigned>(threads)), out);
  });
  for (auto& [name, payload] : sink.events()) events->push_back(payload);
  return out;
}

// The one-thread reply is the reference. Three eight-thread rounds guard against a lucky schedule.
TEST(ParallelWalk, SameReplyWithOneThreadAndWithMany) {
  TempTree t;
  make_mixed_tree(t, 6000);
  std::vector<std::string> one_events;
  std::vector<std::string> many_events;
  const std::string one = scan_with_threads(t.root(), 1, &one_events);
  for (int round = 0; round < 3; ++round) {
    many_events.clear();
    EXPECT_EQ(scan_with_threads(t.root(), 8, &many_events), one);
  }
  // Checked on the last round only, since events are cleared each round. 6000 files make 6000 /
  // 500 = 12 progress events.
  ASSERT_EQ(many_events.size(), 12u);
  std::uint64_t last_bytes = 0;
  for (std::size_t i = 0; i < many_events.size(); ++i) {
    const json p = json::parse(many_events[i]);
    EXPECT_EQ(p["files"], 500 * (i + 1));
    // Byte totals must not decrease from event to event, even with several threads counting.
    EXPECT_GE(p["bytes"].get<std::uint64_t>(), last_bytes);
    last_bytes = p["bytes"];
  }
}

// The lists clear_bucket works from are in walk order however the folders
// were spread over threads.
TEST(ParallelWalk, SameBucketListsWithOneThreadAndWithMany) {
  TempTree t;
  make_mixed_tree(t, 3000);
  const auto lists = [&](int threads) {
    std::map<std::string, std::vector<state::BucketFile>> out;
    state::CancelFlag cancel{false};
    tbb::task_arena arena(threads);
    arena.execute([&] {
      for (const auto& [key, list] : assemble(walk(t.root(), 1'750'000'000, ::geteuid(), cancel, nullptr)).bucket_map) {
        out[key] = list.files();
      }
    });
    return out;
  };
  // These bucket keys must exist, or comparing the lists across thread counts would prove little.
  const auto one = lists(1);
  ASSERT_TRUE(one.contains("tempCache"));
  ASSERT_TRUE(one.contains("downloads"));
  ASSERT_TRUE(one.contains("devCaches"));
  for (int round = 0; round < 3; ++round) EXPECT_EQ(lists(8), one);
}

// Past the path limit too: subtrees counted on other threads fold into the
// same nodes, in the same order, and progress names only recorded folders.
TEST(ParallelWalk, SameReplyPastThePathLimit) {
  TempTree t;
  testing::FolderCursor at(t.root());
  at.down("Downloads");
  for (int level = 0; level < 24; ++level) {
    // Side folders at every level, on both sides of the limit, so the chain's
    // neighbours are walked on other threads.
    for (int s = 0; s < 3; ++s) {
      const testing::FolderCursor side = at.branch(testing::long_name("side" + std::to_string(s) + "-", 100));
      for (int f = 0; f < 40; ++f) side.sparse("f" + std::to_string(f) + ".txt", static_cast<std::uint64_t>(f % 7));
    }
    at.down(testing::long_name("level-" + std::to_string(level) + "-", 200));
    for (int f = 0; f < 30; ++f) {
      at.sparse(testing::long_name("f" + std::to_string(f) + "-", 60), static_cast<std::uint64_t>(f % 5));
    }
  }
  for (int f = 0; f < 600; ++f) at.sparse("g" + std::to_string(f), 3);
  std::vector<std::string> events;
  // events is not cleared between runs, so the check below covers events from the one-thread run
  // and all three eight-thread runs.
  const std::string one = scan_with_threads(t.root(), 1, &events);
  // The tree really passes the path limit: the reply holds a node beyond the path limit.
  ASSERT_NE(one.find(" beyond the path limit"), std::string::npos);
  for (int round = 0; round < 3; ++round) EXPECT_EQ(scan_with_threads(t.root(), 8, &events), one);
  // Which folder an event names depends on which thread met the file; all
  // are recorded ones.
  ASSERT_FALSE(events.empty());
  for (const std::string& e : events) {
    const std::string path = json::parse(e)["path"];
    // A recorded folder's path lies under the root and fits within PATH_MAX.
    EXPECT_TRUE(path.starts_with(t.root()) && path.size() < PATH_MAX) << path.substr(0, 80);
  }
}

// 2600 files of 7 bytes make 2600 / 500 = 5 events. On eight threads each event's bytes must equal
// 7 times its file count, so bytes and files are counted together.
TEST(ParallelWalk, ProgressBytesMatchTheirFiles) {
  TempTree t;
  for (int i = 0; i < 2600; ++i) t.file("d" + std::to_string(i % 37) + "/e" + std::to_string(i % 5) + "/f" + std::to_string(i), 7);
  std::vector<std::string> events;
  scan_with_threads(t.root(), 8, &events);
  ASSERT_EQ(events.size(), 5u);
  for (std::size_t i = 0; i < events.size(); ++i) {
    const json p = json::parse(events[i]);
    EXPECT_EQ(p["files"], 500 * (i + 1));
    EXPECT_EQ(p["bytes"], 7 * 500 * (i + 1));
  }
}

}  // namespace
}  // namespace pellora::scan

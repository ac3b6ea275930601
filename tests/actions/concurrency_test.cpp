// The file actions' shared parts under concurrent use (run under
// ThreadSanitizer): clear_bucket against scans replacing the bucket map, and
// opener children reaped in the background from several threads.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <thread>

#include "actions/deletion.hpp"
#include "actions/volumes.hpp"
#include "actions/fakes.hpp"
#include "actions/scratch.hpp"
#include "platform/default_services.hpp"
#include "platform/linux/spawn_opener.hpp"
#include "support/bucket_list_of.hpp"
#include "support/mount_namespace.hpp"
#include "support/test_mounts.hpp"

namespace pellora::actions {
namespace {

TEST(ClearBucketConcurrency, ScansReplacingTheMapMeanwhile) {
  testing::Scratch s;
  const std::string b = s.file("b");
  std::vector<std::string> as;
  for (int i = 0; i < 8; ++i) as.push_back(s.file("a" + std::to_string(i)));
  state::BucketFiles buckets;
  std::atomic<bool> stop{false};
  std::thread scans([&] {
    std::uint64_t n = 0;
    while (!stop.load()) {
      state::BucketMap fresh;
      fresh["tempCache"] = pellora::testing::bucket_list_of({{as[n % as.size()], 1}, {b, 2}});
      fresh["downloads"] = pellora::testing::bucket_list_of({{s.path("d"), 4}});
      std::lock_guard lock(buckets.mutex);
      buckets.map = std::move(fresh);
      ++n;
    }
  });

  testing::FakeTrash trash;  // moves nothing: the files stay for the next round
  // The map's lock must be free during the Trash request: taking it here
  // would deadlock (and ThreadSanitizer would report it) if it were held.
  trash.during_move = [&] { std::lock_guard lock(buckets.mutex); };
  for (int i = 0; i < 2000; ++i) {
    const ClearResult r = clear_bucket("tempCache", buckets, &trash);
    EXPECT_EQ(r.failed, 0u);
    EXPECT_TRUE(r.removed == 0 || (r.removed == 2 && r.bytes == 3));
  }
  stop = true;
  scans.join();
}

TEST(OpenerConcurrency, ChildrenStartedFromSeveralThreadsAreAllReaped) {
  platform::SpawnOpener opener("true");
  std::vector<pid_t> pids(32);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (std::size_t i = t; i < pids.size(); i += 4) {
        auto pid = opener.spawn("http://x");
        pids[i] = pid ? *pid : -1;
      }
    });
  }
  for (auto& th : threads) th.join();
  for (const pid_t pid : pids) {
    ASSERT_GT(pid, 0);
    bool reaped = false;
    for (int tries = 0; tries < 4000 && !reaped; ++tries) {
      reaped = ::kill(pid, 0) != 0 && errno == ESRCH;
      if (!reaped) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(reaped) << pid;
  }
}

TEST(VolumesOnADeadMount, AreListedWithUnknownUsageAndNoCallWaitsForThem) {
  PELLORA_IN_OWN_MOUNT_NAMESPACE();
  testing::Scratch s;
  const std::string dead = s.folder("dead");
  testing::StalledMount mount(dead);
  if (!mount.ok()) GTEST_SKIP() << "no FUSE here";
  const auto services = platform::default_services();
  auto answered = std::async(std::launch::async, [&] {
    // Asked twice: a volume that did not answer is not waited for again.
    std::optional<DiskUsage> usage;
    for (int i = 0; i < 2; ++i) usage = disk_usage(dead + "/inside", *services);
    return std::make_pair(list_drives(*services), usage);
  });
  const bool in_time = answered.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
  mount.release();  // lets go whatever still waits on it
  ASSERT_TRUE(in_time) << "a call waited for the dead mount";
  const auto [drives, usage] = answered.get();
  EXPECT_NE(std::ranges::find(drives, dead), drives.end());
  EXPECT_FALSE(usage.has_value());
  EXPECT_TRUE(disk_usage("/", *services).has_value());
}

}  // namespace
}  // namespace pellora::actions

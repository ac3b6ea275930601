#include "shell/event_batch.hpp"

#include <gtest/gtest.h>

namespace pellora::shell {
namespace {

using namespace std::chrono_literals;
using Clock = EventBatch::Clock;

TEST(EventBatch, GroupsTheEventsOfOneIntervalInTheirOrder) {
  EventBatch batch;
  const Clock::time_point t0{};
  // The first event after a quiet spell goes at once; the ones joining it wait with it.
  EXPECT_EQ(batch.add("a(1)", t0), Clock::duration::zero());
  EXPECT_EQ(batch.add("a(2)", t0 + 1ms), std::nullopt);
  EXPECT_EQ(batch.add("b(3)", t0 + 2ms), std::nullopt);
  EXPECT_EQ(batch.take(t0 + 3ms), "a(1);a(2);b(3);");
  EXPECT_EQ(batch.take(t0 + 4ms), "");

  // Soon after a delivery, the next batch waits for the rest of the interval.
  EXPECT_EQ(batch.add("a(4)", t0 + 13ms), EventBatch::interval - 10ms);
  EXPECT_EQ(batch.take(t0 + 53ms), "a(4);");
  // An interval later it goes at once again.
  EXPECT_EQ(batch.add("a(5)", t0 + 53ms + EventBatch::interval), Clock::duration::zero());
}

TEST(EventBatch, ADeliveryOfNothingDoesNotDelayTheNextEvent) {
  EventBatch batch;
  const Clock::time_point t0{};
  EXPECT_EQ(batch.take(t0), "");
  EXPECT_EQ(batch.add("a(1)", t0 + 1ms), Clock::duration::zero());
}

}  // namespace
}  // namespace pellora::shell

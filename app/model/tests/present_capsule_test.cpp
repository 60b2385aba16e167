/*
 * Checks the two time rules of the presenting capsule: MoveThrottle limits how often pointer
 * movements are reported, and PresentCapsuleTimer decides when the capsule is visible. The timer
 * runs on a ManualExecutor, so the tests advance time themselves and never wait.
 */
#include <gtest/gtest.h>

#include "quarnel/app/manual_executor.hpp"
#include "quarnel/app/present_capsule.hpp"

using namespace quarnel::app;
using model::MoveThrottle;
using model::PresentCapsuleTimer;

namespace {

// The order of members matters: the timer takes the executor by reference and its callback writes
// to changes, so both must be built before it and outlive it.
struct Capsule {
  runtime::ManualExecutor main;
  int changes = 0;
  PresentCapsuleTimer timer{main, [this] { ++changes; }};
};

}  // namespace

TEST(MoveThrottle, PassesOneMovementPerQuarterSecond) {
  struct Case {
    int ms;
    bool passed;
  };
  // The first movement always passes; one exactly 0.25 s after the last passed one does not.
  const Case cases[] = {{0, true},    {100, false}, {250, false}, {251, true},
                        {300, false}, {501, false}, {502, true}};
  MoveThrottle throttle;
  for (const Case& c : cases)
    EXPECT_EQ(throttle.report(std::chrono::milliseconds(c.ms)), c.passed) << "at " << c.ms;
}

TEST(MoveThrottle, ContinuousMovementGivesAtMostFourReportsASecond) {
  MoveThrottle throttle;
  // A movement every 10 ms for 5 s.
  for (int ms = 0; ms < 5000; ms += 10) throttle.report(std::chrono::milliseconds(ms));
  // On a 10 ms grid the first gap longer than 250 ms is 260 ms, so movements pass at 0, 260, ...
  // 4940, which makes 20.
  EXPECT_LE(throttle.reports(), 20);
  EXPECT_GE(throttle.reports(), 15);
}

TEST(PresentCapsuleTimer, HiddenUntilTheFirstWake) {
  Capsule c;
  c.main.advance_seconds(10);
  EXPECT_FALSE(c.timer.visible());
  EXPECT_EQ(c.main.pending_timers(), 0u);
}

TEST(PresentCapsuleTimer, HidesTwoSecondsAfterTheLastWake) {
  Capsule c;
  c.timer.wake();
  EXPECT_TRUE(c.timer.visible());
  c.main.advance_seconds(1);
  c.timer.wake();
  // The second wake came at 1 s, so the end moves to 3 s: still visible at 2.9, hidden at 3.1.
  c.main.advance_seconds(1.9);
  EXPECT_TRUE(c.timer.visible()) << "the second wake pushes the fade-out back";
  c.main.advance_seconds(0.2);
  EXPECT_FALSE(c.timer.visible());
}

TEST(PresentCapsuleTimer, StaysWhileThePointerRestsOnIt) {
  Capsule c;
  c.timer.wake();
  c.timer.set_hovering(true);
  c.main.advance_seconds(3);
  EXPECT_TRUE(c.timer.visible());
  // Leaving without a new wake keeps it until the next wake's wait ends.
  c.timer.set_hovering(false);
  c.main.advance_seconds(5);
  EXPECT_TRUE(c.timer.visible());
  c.timer.wake();
  c.main.advance_seconds(2.1);
  EXPECT_FALSE(c.timer.visible());
}

TEST(PresentCapsuleTimer, ClosingTheOutlineWaitsTwoSecondsMore) {
  Capsule c;
  c.timer.wake();
  c.timer.set_outline_open(true);
  c.main.advance_seconds(5);
  EXPECT_TRUE(c.timer.visible());
  // Unlike the pointer leaving, closing the outline starts a new wait by itself: closed at 5 s,
  // the capsule shows at 6.9 and is gone at 7.1.
  c.timer.set_outline_open(false);
  c.main.advance_seconds(1.9);
  EXPECT_TRUE(c.timer.visible());
  c.main.advance_seconds(0.2);
  EXPECT_FALSE(c.timer.visible());
}

TEST(PresentCapsuleTimer, ReportsEachChangeOfVisibility) {
  Capsule c;
  c.timer.wake();
  // This wake only extends the wait; the capsule is visible already, so no change is reported.
  c.timer.wake();
  c.main.advance_seconds(3);
  EXPECT_EQ(c.changes, 2);  // shown once, hidden once
}

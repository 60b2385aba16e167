/*
 * Covers observable values, one-time read tracking and the repeating observation built on it.
 * Writes happen directly in the tests, while passes wait in a ManualExecutor until it is run, so
 * each test can place changes before, between or after passes. The counters then show how many
 * changes were folded into one pass.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "quarnel/app/manual_executor.hpp"
#include "quarnel/app/observable.hpp"
#include "quarnel/app/observe_continuously.hpp"

using namespace quarnel::app;
using namespace quarnel::app::runtime;

TEST(Observable, EqualWritesAreSilentUnlessNotifyingAlways) {
  Observable<std::string> html;
  Observable<int, Notify::always> tick;
  int html_calls = 0, tick_calls = 0;
  auto s1 = html.subscribe([&] { ++html_calls; });
  auto s2 = tick.subscribe([&] { ++tick_calls; });
  html.set("<p>a</p>");
  html.set("<p>a</p>");
  // Two equal writes give two calls here, while the equal writes to html above give one.
  tick.set(0);
  tick.set(0);
  EXPECT_EQ(html_calls, 1);
  EXPECT_EQ(tick_calls, 2);
  s1.reset();
  html.set("<p>b</p>");
  EXPECT_EQ(html_calls, 1);
}

TEST(Observable, TrackedReadsFireOnceAtTheFirstChange) {
  Observable<int> a, b, unread;
  int fired = 0;
  track_reads(
      [&] {
        (void)a.get();
        (void)b.get();
        (void)unread.peek();
      },
      [&] { ++fired; });
  // unread was only peeked at, which records nothing, so its change reaches no handler.
  unread.set(1);
  EXPECT_EQ(fired, 0);
  // The first change ends the subscriptions on both a and b, so the two writes after it find no
  // handler and fired stays at 1.
  b.set(1);
  a.set(1);
  b.set(2);
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(a.on_change([] {}).operator bool(), true);
}

struct Owner {
  Observable<int> newest;
  Observable<int> other;
  int passes = 0;
};

TEST(ObserveContinuously, FalseConditionRegistersNothing) {
  ManualExecutor main;
  Owner o;
  observe_continuously(
      main, [] { return false; }, [&] { (void)o.newest.get(); }, [&] { ++o.passes; });
  // With a false condition the read function is never run, so no subscription exists and this
  // write queues nothing.
  o.newest.set(1);
  main.run_until_idle();
  EXPECT_EQ(o.passes, 0);
}

TEST(ObserveContinuously, ChangesBeforeThePassRunGiveOnePassAndLaterChangesMore) {
  ManualExecutor main;
  Owner o;
  observe_continuously(
      main, [] { return true; },
      [&] {
        (void)o.newest.get();
        (void)o.other.get();
      },
      [&] { ++o.passes; });
  // This write uses up the tracking and queues one pass. The next two writes come before that pass
  // has armed a new tracking, so they add none.
  o.newest.set(1);
  o.other.set(1);
  o.newest.set(2);
  main.run_until_idle();
  EXPECT_EQ(o.passes, 1);
  o.other.set(2);
  main.run_until_idle();
  EXPECT_EQ(o.passes, 2);
}

TEST(ObserveContinuously, AChangeWhileTheActionIsPendingStartsASecondPass) {
  ManualExecutor main;
  Owner o;
  std::vector<int> seen;
  // The action finishes later (a timer stands for its suspension); the change made meanwhile
  // is caught because the observation was armed again before the action ran.
  std::vector<Registration> pending;
  observe_continuously(
      main, [] { return true; }, [&] { (void)o.newest.get(); },
      [&] {
        pending.push_back(
            main.schedule_after(seconds(1), [&] { seen.push_back(o.newest.peek()); }));
      });
  o.newest.set(1);
  main.run_until_idle();
  // The first pass has already tracked newest again, so this write queues a second pass although
  // the first action's timer is still waiting.
  o.newest.set(2);
  main.advance_seconds(2);
  // Both timers read the value when they fire, not when they were set, so both see 2; the value 1
  // is never recorded.
  EXPECT_EQ(seen, (std::vector<int>{2, 2}));
}

TEST(ObserveContinuously, TheChainEndsAfterTheOwnerIsGone) {
  ManualExecutor main;
  auto owner = std::make_shared<Owner>();
  Observable<int> shared_source;
  // The condition holds only a weak pointer; a shared one would keep the owner alive and the chain
  // would never end.
  std::weak_ptr<Owner> weak = owner;
  int passes = 0;
  observe_continuously(
      main, [weak] { return !weak.expired(); }, [&] { (void)shared_source.get(); },
      [&] { ++passes; });
  shared_source.set(1);
  main.run_until_idle();
  EXPECT_EQ(passes, 1);
  owner.reset();
  // The tracking from the last pass is still armed, so this write queues one more pass. That pass
  // finds the condition false and returns before arming again, so the write of 3 queues nothing.
  shared_source.set(2);
  main.run_until_idle();
  shared_source.set(3);
  main.run_until_idle();
  EXPECT_EQ(passes, 1);
}

/*
 * Exercises the concurrency helpers with hand-driven completions, so that the order of events is
 * set by the test and not by timing. Callbacks are stored in local variables and called later, and
 * ManualExecutor delivers queued work only when the test runs it. One test uses real worker
 * threads, and it waits for both results before it checks anything.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "quarnel/app/background_pool.hpp"
#include "quarnel/app/cancellation.hpp"
#include "quarnel/app/coalescing_runner.hpp"
#include "quarnel/app/generation.hpp"
#include "quarnel/app/in_flight.hpp"
#include "quarnel/app/keyed_lock.hpp"
#include "quarnel/app/manual_executor.hpp"

using namespace quarnel::app;
using namespace quarnel::app::runtime;
using namespace std::chrono_literals;

TEST(Generation, TokensGoStaleAsTheGenerationMoves) {
  // Starting at 2^64 - 2 puts the wrap two steps away: the first next() gives 2^64 - 1 and the
  // second gives 0.
  auto g = Generation::starting_at(std::numeric_limits<std::uint64_t>::max() - 1);
  auto before = g.next();  // 2^64 - 1
  EXPECT_EQ(before.value, std::numeric_limits<std::uint64_t>::max());
  auto wrapped = g.next();
  EXPECT_EQ(wrapped.value, 0u);
  EXPECT_FALSE(g.is_current(before));
  EXPECT_TRUE(g.is_current(wrapped));
  (void)g.next();  // advancing without keeping the token makes everything stale
  EXPECT_FALSE(g.is_current(wrapped));
}

TEST(Generation, OnlyTheNewestOfTwoBackgroundRequestsIsApplied) {
  BackgroundPool pool(2);
  ManualExecutor main;
  Generation generation;
  std::vector<std::string> applied;
  int returned = 0;
  auto request = [&](std::string text) {
    // The token is taken when the request is made and compared when its result arrives, so a later
    // request makes this one stale even if its work finishes last.
    auto token = generation.next();
    run_in_background(
        pool, Priority::user_initiated, main, [text] { return text; },
        [&, token](std::string r) {
          ++returned;
          if (generation.is_current(token)) applied.push_back(r);
        });
  };
  request("first");
  request("second");
  // Waiting for both deliveries matters: stopping at the first one could miss a stale result that
  // is applied afterwards.
  ASSERT_TRUE(main.run_until([&] { return returned == 2; }, 5s));
  EXPECT_EQ(applied, std::vector<std::string>{"second"});
}

TEST(CoalescingRunner, RequestsDuringARunFoldIntoExactlyOneMoreRun) {
  ManualExecutor main;
  CoalescingRunner runner;
  int runs = 0;
  std::function<void()> finish;
  auto work = [&](std::function<void()> done) {
    ++runs;
    // Keeping done leaves the run open until the test calls it.
    finish = std::move(done);
  };
  runner.run(work);
  EXPECT_TRUE(runner.is_running());
  for (int i = 0; i < 5; ++i)
    runner.run([](std::function<void()>) { ADD_FAILURE() << "not kept"; });
  EXPECT_EQ(runs, 1);
  // finish is emptied before the call because done starts the next run at once, and that run
  // assigns finish again while the old function is still executing.
  std::exchange(finish, {})();
  EXPECT_EQ(runs, 2);  // the one folded run, repeating the first work
  // This request arrives while the second run is open, so it earns a third; the third gets no
  // request and the count stays at 3.
  runner.run(work);    // a sixth request during the extra run
  std::exchange(finish, {})();
  EXPECT_EQ(runs, 3);
  std::exchange(finish, {})();
  EXPECT_EQ(runs, 3);
  EXPECT_FALSE(runner.is_running());
}

TEST(CoalescingRunner, IdleRunThatFinishesAtOnceRunsOnceAndEndsIdle) {
  CoalescingRunner runner;
  int runs = 0;
  runner.run([&](std::function<void()> done) {
    ++runs;
    done();
    done();  // a second done is ignored
  });
  EXPECT_EQ(runs, 1);
  EXPECT_FALSE(runner.is_running());
}

TEST(CoalescingRunner, ARunnerReleasedMidRunIsNotTouchedByALateDone) {
  std::function<void()> finish;
  {
    CoalescingRunner runner;
    runner.run([&](std::function<void()> done) { finish = std::move(done); });
  }
  finish();  // must not reach freed memory (checked under the sanitizers)
}

TEST(KeyedFifoLock, HoldersOfOneKeyRunInOrderOthersDoNotWait) {
  ManualExecutor main;
  KeyedFifoLock<std::string> lock(main);
  std::vector<std::string> log;
  std::vector<std::shared_ptr<KeyedFifoLock<std::string>::Hold>> holds;
  for (const char* who : {"a1", "a2", "a3"})
    lock.acquire("a", [&, who](auto hold) {
      log.push_back(who);
      holds.push_back(hold);
    });
  lock.acquire("b", [&](auto) { log.push_back("b1"); });
  main.run_until_idle();
  // Only a1 holds "a", since its hold is kept in holds; a2 and a3 wait, while "b" is a separate
  // queue.
  EXPECT_EQ(log, (std::vector<std::string>{"a1", "b1"}));
  // The "b" callback keeps no copy of its hold, so the key is free again once the callback is
  // over.
  EXPECT_FALSE(lock.is_held("b"));
  holds.front()->release();
  main.run_until_idle();
  EXPECT_EQ(log.back(), "a2");
  // The vector has a1's hold, already released, and a2's. Dropping both must let exactly the next
  // waiter in, which is a3.
  holds.clear();  // dropping a hold releases it as well
  main.run_until_idle();
  EXPECT_EQ(log.back(), "a3");
  holds.clear();
  main.run_until_idle();
  EXPECT_FALSE(lock.is_held("a"));
}

TEST(SharedInFlight, ConcurrentCallersShareOneRun) {
  SharedInFlight<std::string, int> refreshes;
  int starts = 0;
  SharedInFlight<std::string, int>::Complete complete;
  std::vector<int> got;
  auto start = [&](auto c) {
    ++starts;
    complete = c;
  };
  refreshes.join("host", start, [&](int v) { got.push_back(v); });
  // Adding 100 tells the two callers apart: one run that completes with 7 must give 7 and 107, in
  // joining order.
  refreshes.join("host", start, [&](int v) { got.push_back(v + 100); });
  EXPECT_EQ(starts, 1);
  // A copy is needed because the second start below overwrites complete, and the test still wants
  // to call the first run's completion.
  auto first = complete;
  first(7);
  first(8);  // a second completion delivers nothing
  EXPECT_EQ(got, (std::vector<int>{7, 107}));
  refreshes.join("host", start, [&](int v) { got.push_back(v); });
  EXPECT_EQ(starts, 2);
  first(9);  // a stale completion does not answer the new run
  EXPECT_TRUE(refreshes.is_running("host"));
  complete(10);
  EXPECT_EQ(got.back(), 10);
}

TEST(Cancellation, CallbacksRunOnceAndLateOnesAtOnce) {
  CancellationSource source;
  auto token = source.token();
  int calls = 0;
  token.on_cancel([&] { ++calls; });
  EXPECT_FALSE(token.is_cancelled());
  source.cancel();
  source.cancel();
  EXPECT_TRUE(token.is_cancelled());
  // The token is already cancelled, so this callback runs during registration; with the single
  // call from the two cancels above, that makes 2.
  token.on_cancel([&] { ++calls; });
  EXPECT_EQ(calls, 2);
  EXPECT_FALSE(CancellationToken{}.is_cancelled());
}

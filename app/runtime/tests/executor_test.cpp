/*
 * Checks the executors and the background pool: timer order, cancellation, priorities, serial
 * execution and the thread on which results arrive. The ManualExecutor timer tests move a
 * simulated clock, while the main loop test waits on real time with an upper bound. The pool tests
 * use latches to force the order that matters instead of sleeping.
 */
#include <glib.h>
#include <pthread.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <latch>
#include <mutex>
#include <string>
#include <vector>

#include "quarnel/app/background_pool.hpp"
#include "quarnel/app/manual_executor.hpp"

using namespace quarnel::app;
using namespace quarnel::app::runtime;
using namespace std::chrono_literals;

TEST(ManualExecutor, TimersFireAtTheirDeadlinesInOrderAndCancelledOnesNever) {
  ManualExecutor ex;
  std::vector<std::string> log;
  // The logged number is the clock in milliseconds at the moment the callback runs, so "a@300"
  // shows that the timer saw its own deadline and not the end of the advance.
  auto a = ex.schedule_after(
      seconds(0.3), [&] { log.push_back("a@" + std::to_string(ex.now().count() / 1000000)); });
  auto b = ex.schedule_after(
      seconds(0.1), [&] { log.push_back("b@" + std::to_string(ex.now().count() / 1000000)); });
  auto c = ex.schedule_after(seconds(0.2), [&] { log.push_back("c"); });
  ex.post([&] { log.push_back("posted"); });
  c.reset();
  // The step to 0.25 s runs the posted job first and then b at 0.1 s; c would have been due at 0.2
  // s but was reset, and a is not due yet.
  ex.advance_seconds(0.25);
  EXPECT_EQ(log, (std::vector<std::string>{"posted", "b@100"}));
  ex.advance_seconds(1);
  EXPECT_EQ(log.back(), "a@300");
  EXPECT_EQ(ex.pending_timers(), 0u);
}

TEST(ManualExecutor, TimerScheduledFromATimerFiresWithinTheSameAdvance) {
  ManualExecutor ex;
  int fired = 0;
  // Declared outside the callback so that the inner timer's registration outlives the callback
  // that creates it.
  Registration inner;
  auto outer = ex.schedule_after(
      seconds(0.1), [&] { inner = ex.schedule_after(seconds(0.1), [&] { ++fired; }); });
  // The inner timer is set at 0.1 s for 0.1 s later, so it is due exactly at the end of the
  // advance, and a deadline on the boundary still fires.
  ex.advance_seconds(0.2);
  EXPECT_EQ(fired, 1);
}

TEST(MainLoopExecutor, PostsTimersAndFdWatchesRunOnItsContext) {
  // A context of its own keeps these sources apart from the default main loop. The inner block
  // ends the executor before the context is released.
  GMainContext* ctx = g_main_context_new();
  {
    MainLoopExecutor ex(ctx);
    std::vector<std::string> log;
    ex.post([&] { log.push_back("post"); });
    auto t = ex.schedule_after(seconds(0.02), [&] { log.push_back("timer"); });
    auto long_timer =
        ex.schedule_after(seconds(1.01), [&] { log.push_back("long"); });  // the suspend-proof kind
    // Due just before the 1.01 s timer, so if the reset failed, this entry would be the fourth one
    // and "long" would not be last.
    auto long_cancelled = ex.schedule_after(seconds(1.0), [&] { log.push_back("long cancelled"); });
    long_cancelled.reset();
    auto cancelled = ex.schedule_after(seconds(0.01), [&] { log.push_back("cancelled"); });
    cancelled.reset();
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    auto w = ex.watch_readable(fds[0], [&] {
      char ch;
      if (read(fds[0], &ch, 1) == 1) log.push_back(std::string("fd:") + ch);
    });
    ASSERT_EQ(write(fds[1], "x", 1), 1);
    // The four entries are the post, the short timer, the pipe byte and the long timer. The
    // relative order of the timer and the pipe is left open, so those two are only searched for.
    EXPECT_TRUE(ex.run_until([&] { return log.size() == 4; }, 3s));
    EXPECT_EQ(log.back(), "long");
    EXPECT_EQ(log[0], "post");
    EXPECT_NE(std::find(log.begin(), log.end(), "timer"), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "fd:x"), log.end());
    // The watch ends before its descriptor is closed, so the loop never polls a closed or reused
    // number.
    w.reset();
    close(fds[0]);
    close(fds[1]);
  }
  g_main_context_unref(ctx);
}

TEST(BackgroundPool, WaitingJobsRunHighestPriorityFirst) {
  BackgroundPool pool(1);
  // finished counts four jobs: the one that blocks the worker and the three being ordered.
  std::latch started(1), release(1), finished(4);
  std::mutex m;
  std::vector<std::string> order;
  pool.post(Priority::utility, [&] {
    started.count_down();
    release.wait();
    finished.count_down();
  });
  // The only worker must be occupied before the others are posted; otherwise it could take the
  // first of them before the higher priorities are queued.
  started.wait();
  auto add = [&](const char* s) {
    return [&, s] {
      std::lock_guard l(m);
      order.push_back(s);
      finished.count_down();
    };
  };
  // Posted from lowest to highest, so plain posting order would give the reverse of the expected
  // result.
  pool.post(Priority::background, add("background"));
  pool.post(Priority::utility, add("utility"));
  pool.post(Priority::user_initiated, add("user"));
  release.count_down();
  finished.wait();
  EXPECT_EQ(order, (std::vector<std::string>{"user", "utility", "background"}));
}

TEST(SerialExecutor, RunsOneJobAtATimeInPostingOrder) {
  BackgroundPool pool(4);
  SerialExecutor serial(pool, Priority::utility);
  std::atomic<int> inside{0}, overlaps{0};
  std::vector<int> seen;  // touched only by the serial jobs
  std::latch done(200);
  for (int i = 0; i < 200; ++i)
    serial.post([&, i] {
      // fetch_add returns the earlier value, so anything but 0 means another job was inside at the
      // same time.
      if (inside.fetch_add(1) != 0) ++overlaps;
      seen.push_back(i);
      inside.fetch_sub(1);
      done.count_down();
    });
  done.wait();
  EXPECT_EQ(overlaps.load(), 0);
  // A fatal check, because the loop below indexes seen up to 199.
  ASSERT_EQ(seen.size(), 200u);
  for (int i = 0; i < 200; ++i) EXPECT_EQ(seen[i], i);
}

TEST(BackgroundPool, RunInBackgroundHandsTheResultToTheMainExecutor) {
  BackgroundPool pool(2);
  ManualExecutor main;
  std::thread::id worker, delivered;
  std::string worker_name;
  int result = 0;
  run_in_background(
      pool, Priority::user_initiated, main,
      [&] {
        worker = std::this_thread::get_id();
        // Linux thread names take at most 16 bytes with the terminating null, so this buffer fits
        // any of them.
        char name[16] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        worker_name = name;
        return 42;
      },
      [&](int r) {
        result = r;
        delivered = std::this_thread::get_id();
      });
  // run_until runs the delivery on the test's own thread, so result needs no lock. The worker's
  // writes come before its result is handed over, which makes them readable afterwards.
  EXPECT_TRUE(main.run_until([&] { return result == 42; }, 5s));
  EXPECT_NE(worker, std::this_thread::get_id());
  EXPECT_EQ(delivered, std::this_thread::get_id());
  EXPECT_TRUE(worker_name.starts_with("qnv-pool-")) << worker_name;
}

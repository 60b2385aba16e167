/*
 * Drives grow() through deep recursion, a thrown error, unknown stack bounds and several result
 * types, and reads the segment counters to tell which calls switched stacks. The counters are
 * process-wide while spare segments are kept per thread, so the tests that force switches do so on
 * a thread of their own. Joining it comes before the final check, because its exit frees the
 * spares and lets the live count drop to zero.
 */
#include "morvane/parallel/stack.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace morvane::parallel {
namespace {

// Runs `body` on a new thread whose whole stack is `size` bytes.
void run_on_thread_with_stack(std::size_t size, std::function<void()> body) {
  pthread_attr_t attr;
  ASSERT_EQ(pthread_attr_init(&attr), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attr, size), 0);
  pthread_t thread;
  auto start = [](void* p) -> void* {
    (*static_cast<std::function<void()>*>(p))();
    return nullptr;
  };
  // `body` is passed by address, which holds because the join below comes before this function
  // returns. A failed ASSERT leaves only this helper, so callers also check a result that the body
  // sets.
  ASSERT_EQ(pthread_create(&thread, &attr, start, &body), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

std::atomic<std::size_t> g_most_segments{0};

std::uint64_t descend(std::uint64_t n) {
  if (n == 0) return 0;
  // Samples one frame in 4096, 244 times for a depth of 1'000'000.
  if (n % 4096 == 0) {
    const std::size_t live = stack_segments_in_use();
    std::size_t seen = g_most_segments.load();
    // A failed exchange reloads `seen`, so the loop ends once the stored maximum is at least
    // `live`.
    while (live > seen && !g_most_segments.compare_exchange_weak(seen, live)) {
    }
  }
  return grow([n] { return descend(n - 1) + 1; });
}

TEST(stack_guard, AMillionFramesOnASmallStackFinishAndReleaseTheirSegments) {
  std::uint64_t depth = 0;
  run_on_thread_with_stack(256 * 1024, [&] { depth = descend(1'000'000); });
  EXPECT_EQ(depth, 1'000'000u);
  EXPECT_GT(g_most_segments.load(), 1u);
  EXPECT_EQ(live_stack_segments(), 0u);
}

// The unique_ptr makes the error move-only, so a copy could not bring it across a segment.
struct DeepError {
  std::uint64_t depth;
  std::string message;
  std::unique_ptr<int> payload;
};

std::uint64_t throw_at_bottom(std::uint64_t n, std::uint64_t depth) {
  if (n == 0) throw DeepError{depth, "at the bottom", std::make_unique<int>(42)};
  return grow([&] { return throw_at_bottom(n - 1, depth + 1) + 1; });
}

TEST(stack_guard, AnExceptionFromDeepDownArrivesIntact) {
  bool caught = false;
  run_on_thread_with_stack(256 * 1024, [&] {
    try {
      throw_at_bottom(10'000, 0);
    } catch (const DeepError& e) {
      caught = true;
      EXPECT_EQ(e.depth, 10'000u);
      EXPECT_EQ(e.message, "at the bottom");
      ASSERT_NE(e.payload, nullptr);
      EXPECT_EQ(*e.payload, 42);
    }
  });
  EXPECT_TRUE(caught);
  EXPECT_EQ(live_stack_segments(), 0u);
}

TEST(stack_guard, AStackOfUnknownSizeAlwaysSwitchesAndStaysOnTheThread) {
  std::thread([] {
    thread_local int mark = 0;
    mark = 7;
    forget_stack_bounds_for_testing();
    EXPECT_EQ(remaining_stack(), 0u);
    const auto id = std::this_thread::get_id();
    // run_on_segment puts the unknown bound back on return, so the second round switches again. It
    // takes the spare left by the first, which keeps the live count at 1.
    for (int round = 0; round < 2; ++round) {
      grow([&] {
        EXPECT_EQ(stack_segments_in_use(), 1u);
        EXPECT_EQ(std::this_thread::get_id(), id);
        EXPECT_EQ(mark, 7);
        // The segment's own size is known: a nested call runs on it directly.
        grow([] { EXPECT_EQ(stack_segments_in_use(), 1u); });
      });
      EXPECT_EQ(stack_segments_in_use(), 0u);
    }
    EXPECT_EQ(live_stack_segments(), 1u);  // kept for the thread's next switch
  }).join();
  EXPECT_EQ(live_stack_segments(), 0u);
}

TEST(stack_guard, WithEnoughStackTheCallRunsDirectly) {
  EXPECT_GE(remaining_stack(), kStackRedZone);
  int calls = 0;
  grow([&] {
    ++calls;
    EXPECT_EQ(stack_segments_in_use(), 0u);
  });
  EXPECT_EQ(calls, 1);
}

TEST(stack_guard, ResultsOfEveryKindCrossASegment) {
  std::thread([] {
    forget_stack_bounds_for_testing();
    int target = 1;
    int& ref = grow([&]() -> int& { return target; });
    EXPECT_EQ(&ref, &target);
    auto owned = grow([] { return std::make_unique<std::string>("moved"); });
    EXPECT_EQ(*owned, "moved");
    std::string text = grow([] { return std::string(100, 'x'); });
    EXPECT_EQ(text.size(), 100u);
  }).join();
  EXPECT_EQ(live_stack_segments(), 0u);
}

}  // namespace
}  // namespace morvane::parallel

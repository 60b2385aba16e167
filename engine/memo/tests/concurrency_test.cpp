/*
 * Runs one recursive memoised function from many threads at once and compares its results with a
 * plain sequential computation of the same recurrence. The expected values are ready before any
 * thread starts, and the worlds stay unchanged while the threads run, because a recorder keeps
 * only the first answer to a question. Each thread counts mismatches in its own slot, read after
 * the joins.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <random>
#include <thread>
#include <vector>

#include "fakes.hpp"
#include "morvane/memo/evict.hpp"
#include "morvane/memo/memoize.hpp"

namespace morvane::memo {
namespace {

using testing::FakeWorld;

// A recursive function over the world, memoised at every level: each call asks the
// world and calls itself with smaller keys while other threads do the same.
std::uint64_t walk(const Tracked<FakeWorld>& world, int n) {
  static auto& cache = Cache<std::uint64_t, Tracked<FakeWorld>>::make();
  // Only `n` is in the key, so entries made for different worlds share it and are told apart by
  // replaying their file answers.
  return memoize(
      cache, key(n),
      [n](const Tracked<FakeWorld>& w) -> std::uint64_t {
        const auto own = static_cast<std::uint64_t>(testing::file(w, n % 5));
        if (n < 2) return own + static_cast<std::uint64_t>(n);
        // Passing `w`, not `world`, hands the inner calls' questions on to this entry: from n = 4
        // up it depends on all five files.
        return walk(w, n - 1) * 31 + walk(w, n - 2) + own;
      },
      world);
}

std::uint64_t plain_walk(const FakeWorld& world, int n, std::vector<std::uint64_t>& seen) {
  // Zero means not computed yet, so values are stored plus one: files 1, 2, 3 give 3 * 31 + 1 + 3
  // = 97 for n = 2, stored as 98. Large values wrap modulo 2^64, as in `walk`.
  if (seen[n] != 0) return seen[n] - 1;
  const auto own = static_cast<std::uint64_t>(world.file(n % 5));
  const std::uint64_t v =
      n < 2 ? own + static_cast<std::uint64_t>(n)
            : plain_walk(world, n - 1, seen) * 31 + plain_walk(world, n - 2, seen) + own;
  seen[n] = v + 1;
  return v;
}

TEST(memo_threads, EightThreadsGetTheResultsOfASequentialRun) {
  constexpr int kMax = 80;
  FakeWorld worlds[2];
  for (int i = 0; i < 5; ++i) {
    worlds[0].files[i] = i + 1;
    // n = 3 gives 3014 in one world and 3050 in the other, so an entry reused for the wrong world
    // shows.
    worlds[1].files[i] = (i == 3) ? 40 : i + 1;  // differs in one answer only
  }
  std::vector<std::uint64_t> expected[2];
  for (int w = 0; w < 2; ++w) {
    std::vector<std::uint64_t> seen(kMax + 1, 0);
    for (int n = 0; n <= kMax; ++n) expected[w].push_back(plain_walk(worlds[w], n, seen));
  }

  constexpr int kThreads = 8;
  constexpr int kCalls = 3000;
  std::vector<int> wrong(kThreads, 0);
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        std::mt19937 rng(static_cast<unsigned>(t) * 7919u + 1u);
        std::uniform_int_distribution<int> pick_n(0, kMax);
        std::uniform_int_distribution<int> pick_w(0, 1);
        for (int i = 0; i < kCalls; ++i) {
          const int n = pick_n(rng);
          const int w = pick_w(rng);
          if (walk(Tracked<FakeWorld>(worlds[w]), n) != expected[w][n]) ++wrong[t];
        }
      });
    }
  }
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(wrong[t], 0) << "thread " << t;
}

// Evictions take the caches' lock alone and hold it over every entry, while the other
// threads look up and insert: every call still gets what a sequential run gives.
TEST(memo_threads, CallsStayRightWhileAnotherThreadEvicts) {
  constexpr int kMax = 60;
  FakeWorld world;
  for (int i = 0; i < 5; ++i) world.files[i] = 2 * i + 3;
  std::vector<std::uint64_t> seen(kMax + 1, 0);
  std::vector<std::uint64_t> expected;
  for (int n = 0; n <= kMax; ++n) expected.push_back(plain_walk(world, n, seen));

  constexpr int kThreads = 6;
  std::vector<int> wrong(kThreads, 0);
  std::atomic<int> running{kThreads};
  {
    // Each pass ages entries before comparing, so a maximum age of 0 drops even one just used. The
    // loop watches `running`, not the stop request of `jthread`.
    std::jthread evictor([&] {
      while (running.load() > 0) evict(0);
    });
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        std::mt19937 rng(static_cast<unsigned>(t) * 104729u + 7u);
        std::uniform_int_distribution<int> pick_n(0, kMax);
        for (int i = 0; i < 2000; ++i) {
          const int n = pick_n(rng);
          if (walk(Tracked<FakeWorld>(world), n) != expected[n]) ++wrong[t];
        }
        // Without this the evictor would loop on and its join would never return.
        running.fetch_sub(1);
      });
    }
  }
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(wrong[t], 0) << "thread " << t;
}

}  // namespace
}  // namespace morvane::memo

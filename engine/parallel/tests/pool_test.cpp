#include "morvane/parallel/pool.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include "morvane/parallel/stack.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace morvane::parallel {
namespace {

std::uint64_t mix(std::size_t i) { return i * 2654435761u + 17; }

TEST(pool, MapsEqualTheSequentialMap) {
  Pool pool(4);
  for (std::size_t n : {0u, 1u, 2u, 5u, 10000u}) {
    SCOPED_TRACE(n);
    std::vector<std::uint64_t> expected;
    for (std::size_t i = 0; i < n; ++i) expected.push_back(mix(i));
    EXPECT_EQ(pool.map(n, mix), expected);
  }
}

TEST(pool, MapsItemsInOrder) {
  std::vector<std::string> words{"a", "bb", "ccc", "dddd"};
  auto sizes =
      Pool::global().map_items(std::span(words), [](const std::string& w) { return w.size(); });
  EXPECT_EQ(sizes, (std::vector<std::size_t>{1, 2, 3, 4}));
}

TEST(pool, AThrowingTaskIsRethrownAfterTheOthersEndAndThePoolStaysUsable) {
  Pool pool(3);
  constexpr std::size_t kTasks = 200;
  std::atomic<std::size_t> ended{0};
  try {
    pool.map(kTasks, [&](std::size_t i) -> int {
      ended.fetch_add(1);
      if (i == 150) throw std::logic_error("task 150");
      if (i == 40) throw std::runtime_error("task 40");
      return static_cast<int>(i);
    });
    FAIL() << "the map returned";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "task 40");  // the lowest index wins, whatever ran first
  }
  EXPECT_EQ(ended.load(), kTasks);
  EXPECT_EQ(pool.map(3, [](std::size_t i) { return i + 1; }), (std::vector<std::size_t>{1, 2, 3}));
}

TEST(pool, MapsNestedInTasksFinishOnTwoWorkers) {
  Pool pool(2);
  auto sums = pool.map(8, [&](std::size_t i) {
    auto inner = pool.map(8, [&](std::size_t j) {
      auto leaves = pool.map(4, [&](std::size_t k) { return i * 100 + j * 10 + k; });
      std::size_t s = 0;
      for (auto v : leaves) s += v;
      return s;
    });
    std::size_t s = 0;
    for (auto v : inner) s += v;
    return s;
  });
  for (std::size_t i = 0; i < 8; ++i) {
    std::size_t expected = 0;
    for (std::size_t j = 0; j < 8; ++j)
      for (std::size_t k = 0; k < 4; ++k) expected += i * 100 + j * 10 + k;
    EXPECT_EQ(sums[i], expected);
  }
}

// Uses `kBig` bytes of stack at once.
constexpr std::size_t kBig = 24 * 1024;
[[gnu::noinline]] std::size_t big_frame(std::size_t seed) {
  volatile unsigned char buffer[kBig];
  for (std::size_t i = 0; i < kBig; i += 4096) buffer[i] = static_cast<unsigned char>(seed + i);
  return buffer[(seed % (kBig / 4096)) * 4096] + seed;
}

// Descends, unguarded, until little stack is left, then maps there.
std::vector<std::size_t> map_when_low(Pool& pool) {
  if (remaining_stack() > 20 * 1024) {
    volatile char pad[1024];
    pad[0] = 0;
    auto r = map_when_low(pool);
    r.push_back(pad[0]);
    return r;
  }
  return pool.map(6, big_frame);
}

TEST(pool, TasksStartedWithLittleStackLeftRunOnANewSegment) {
  Pool pool(2);
  std::vector<std::size_t> result;
  pthread_attr_t attr;
  ASSERT_EQ(pthread_attr_init(&attr), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attr, 256 * 1024), 0);
  struct Job {
    Pool* pool;
    std::vector<std::size_t>* result;
  } job{&pool, &result};
  pthread_t thread;
  ASSERT_EQ(pthread_create(
                &thread, &attr,
                [](void* p) -> void* {
                  auto* j = static_cast<Job*>(p);
                  *j->result = map_when_low(*j->pool);
                  return nullptr;
                },
                &job),
            0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
  ASSERT_GE(result.size(), 6u);
  for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(result[i], big_frame(i));
}

// The caller is one of the workers: a pool of one starts no thread, and a pool of three
// runs a map on at most three threads, the caller's among them.
TEST(pool, TheCallingThreadIsOneOfTheWorkers) {
  const auto threads_of = [](Pool& pool) {
    std::mutex m;
    std::vector<std::thread::id> seen;
    pool.map(64, [&](std::size_t) {
      std::lock_guard lock(m);
      if (std::find(seen.begin(), seen.end(), std::this_thread::get_id()) == seen.end())
        seen.push_back(std::this_thread::get_id());
      return 0;
    });
    return seen;
  };
  Pool one(1);
  EXPECT_EQ(one.workers(), 1u);
  EXPECT_EQ(threads_of(one), std::vector<std::thread::id>{std::this_thread::get_id()});
  Pool three(3);
  EXPECT_EQ(three.workers(), 3u);
  EXPECT_LE(threads_of(three).size(), 3u);
}

// A worker that ran out of work looks for more a while before it sleeps. Whether the
// next map comes while it looks or after it sleeps, the worker takes it up: here the
// first task waits for the second, which only the other thread can run. A pool is also
// destroyed while its worker looks.
TEST(pool, AMapReachesWorkersThatLookForWorkOrSleep) {
  const auto meet = [](Pool& pool) {
    std::atomic<bool> second_started{false};
    return pool.map(2, [&](std::size_t i) {
      if (i == 1) {
        second_started.store(true);
        return true;
      }
      // Bounded, so that a lost ticket fails the test rather than hanging it.
      for (int k = 0; k < 100000 && !second_started.load(); ++k)
        std::this_thread::sleep_for(std::chrono::microseconds(100));
      return second_started.load();
    });
  };
  for (const auto gap : {std::chrono::microseconds(0), std::chrono::microseconds(50),
                         std::chrono::microseconds(20000)}) {
    SCOPED_TRACE(gap.count());
    Pool pool(2);
    for (int round = 0; round < 3; ++round) {
      EXPECT_EQ(meet(pool), (std::vector<bool>{true, true}));
      std::this_thread::sleep_for(gap);
    }
  }
}

// Waits, bounded, until every worker of `pool` sleeps; whether they all did. Workers that
// spun forever after a map would never get there.
bool all_asleep(Pool& pool) {
  for (int k = 0; k < 20000; ++k) {
    if (pool.counts().asleep == pool.workers() - 1) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

// A map wakes one sleeper for each task it can hand out, never more than the pool has,
// and no other sleeper while it runs; its end wakes nobody. The workers sleep again
// once they stop finding work.
TEST(pool, AMapWakesOnlyTheSleepersItHasTasksFor) {
  Pool pool(8);
  (void)pool.map(64, mix);
  ASSERT_TRUE(all_asleep(pool));
  struct Row {
    std::size_t n, woken;
  };
  for (const Row row : {Row{2, 1}, Row{3, 2}, Row{7, 6}, Row{100, 7}}) {
    SCOPED_TRACE(row.n);
    const std::size_t before = pool.counts().wake_ups;
    std::atomic<std::size_t> fewest_asleep{pool.workers()};
    auto out = pool.map(row.n, [&](std::size_t i) {
      const std::size_t asleep = pool.counts().asleep;
      std::size_t seen = fewest_asleep.load();
      while (asleep < seen && !fewest_asleep.compare_exchange_weak(seen, asleep)) {
      }
      return mix(i);
    });
    EXPECT_EQ(out.back(), mix(row.n - 1));
    EXPECT_EQ(pool.counts().wake_ups - before, row.woken);
    EXPECT_GE(fewest_asleep.load(), pool.workers() - 1 - row.woken);
    ASSERT_TRUE(all_asleep(pool));
  }
}

// Maps from several threads at once, nested in each other, on a pool with fewer workers
// than callers: callers asleep on their own maps are handed other maps' tasks, and no
// wake-up is lost (a lost one hangs the test until its time-out).
TEST(pool, ConcurrentNestedMapsFromManyThreadsAllFinish) {
  Pool pool(3);
  constexpr int kCallers = 4, kRounds = 50;
  std::vector<std::size_t> sums(kCallers);
  {
    std::vector<std::jthread> callers;
    for (int c = 0; c < kCallers; ++c) {
      callers.emplace_back([&, c] {
        std::size_t total = 0;
        for (int round = 0; round < kRounds; ++round) {
          auto outer = pool.map(5, [&](std::size_t i) {
            auto inner = pool.map(i + 2, [&](std::size_t j) { return i * 10 + j; });
            std::size_t s = 0;
            for (auto v : inner) s += v;
            return s;
          });
          for (auto v : outer) total += v;
        }
        sums[c] = total;
      });
    }
  }
  std::size_t expected = 0;
  for (std::size_t i = 0; i < 5; ++i)
    for (std::size_t j = 0; j < i + 2; ++j) expected += i * 10 + j;
  for (int c = 0; c < kCallers; ++c) EXPECT_EQ(sums[c], expected * kRounds) << c;
}

// A pool's threads, told by how many of them sleep once idle: a started thread that had no
// task parks at once. (Counting the process's threads would also count a sanitizer's own.)
bool all_asleep_soon(Pool& pool, std::size_t threads) {
  for (int i = 0; i < 2000; ++i) {
    if (pool.counts().asleep == threads) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

TEST(pool, ALazyPoolStartsItsThreadsAtItsFirstMapOfTwo) {
  Pool pool(6, true);
  EXPECT_EQ(pool.workers(), 6u);
  EXPECT_EQ(pool.map(0, mix).size(), 0u);
  EXPECT_EQ(pool.map(1, mix), std::vector<std::uint64_t>{mix(0)});
  // Threads started now would be asleep well within this; none are.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(pool.counts().asleep, 0u);
  std::vector<std::uint64_t> expected;
  for (std::size_t i = 0; i < 100; ++i) expected.push_back(mix(i));
  EXPECT_EQ(pool.map(100, mix), expected);
  EXPECT_TRUE(all_asleep_soon(pool, 5));
  EXPECT_EQ(pool.map(100, mix), expected);
  EXPECT_TRUE(all_asleep_soon(pool, 5));
  // Never started, a pool is destroyed as plainly.
  { Pool unused(6, true); }
}

TEST(pool, TheSharedPoolHasAWorkerPerProcessor) {
  EXPECT_EQ(Pool::global().workers(), std::max(1u, std::thread::hardware_concurrency()));
}

}  // namespace
}  // namespace morvane::parallel

/*
 * Checks what passes between memoised calls when one runs inside another: what the inner call
 * reads, what it pushes, and both again when it throws. Each helper keeps a function-static cache
 * and hands the handle its body received to the next call, so the outer call can see the inner
 * one's questions and pushes. Counters raised only in the bodies tell a run from a hit. The caches
 * outlive a test, so the expected counts assume nothing has filled the same helper's cache before.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "fakes.hpp"
#include "morvane/memo/memoize.hpp"

namespace morvane::memo {
namespace {

using testing::FakeRoute;
using testing::FakeSink;
using testing::FakeWorld;
using testing::Push;

// Body executions at each nesting level. The bodies reach it by capture, not as a memoised
// argument, so a changed count does not turn a hit into a miss.
struct Runs {
  int outer = 0;
  int inner = 0;
  int top = 0;
};

int inner_read(const Tracked<FakeWorld>& world, Runs& runs) {
  static auto& cache = Cache<int, Tracked<FakeWorld>>::make();
  return memoize(
      cache, key(0),
      [&](const Tracked<FakeWorld>& w) {
        ++runs.inner;
        return testing::file(w, 1);
      },
      world);
}

int outer_read(const Tracked<FakeWorld>& world, Runs& runs) {
  static auto& cache = Cache<int, Tracked<FakeWorld>>::make();
  return memoize(
      cache, key(0),
      [&](const Tracked<FakeWorld>& w) {
        ++runs.outer;
        // Passing `w`, not the outer `world`, is what lets this call learn of a read made further
        // in.
        return inner_read(w, runs) + 100;
      },
      world);
}

TEST(memo_nesting, AnInnerHitStillTellsTheOuterCallWhatItRead) {
  FakeWorld world;
  world.files[1] = 1;
  Runs runs;
  EXPECT_EQ(inner_read(Tracked<FakeWorld>(world), runs), 1);    // inner is now cached
  EXPECT_EQ(outer_read(Tracked<FakeWorld>(world), runs), 101);  // inner hits inside
  EXPECT_EQ(outer_read(Tracked<FakeWorld>(world), runs), 101);
  EXPECT_EQ(runs.outer, 1);
  EXPECT_EQ(runs.inner, 1);

  // Outer never reads file 1 itself. It reruns and gives 2 + 100 only if the earlier inner hit
  // passed that read on; otherwise the stale 101 would come back.
  world.files[1] = 2;
  EXPECT_EQ(outer_read(Tracked<FakeWorld>(world), runs), 102);
  EXPECT_EQ(runs.outer, 2);
  EXPECT_EQ(runs.inner, 2);
}

void inner_push(TrackedMut<FakeSink> sink, Runs& runs) {
  static auto& cache = Cache<int, TrackedMut<FakeSink>>::make();
  memoize(
      cache, key(0),
      [&](TrackedMut<FakeSink> s) {
        ++runs.inner;
        testing::push(s, 3, "b");
        testing::push(s, 4, "b2");
        return 0;
      },
      sink);
}

void outer_push(TrackedMut<FakeSink> sink, Runs& runs) {
  static auto& cache = Cache<int, TrackedMut<FakeSink>>::make();
  memoize(
      cache, key(0),
      [&](TrackedMut<FakeSink> s) {
        ++runs.outer;
        testing::push(s, 3, "a");
        // Called between "a" and "c", so a replay that grouped pushes by level would show up as a
        // wrong order.
        inner_push(s, runs);
        testing::push(s, 5, "c");
        return 0;
      },
      sink);
}

void top_push(TrackedMut<FakeSink> sink, Runs& runs) {
  static auto& cache = Cache<int, TrackedMut<FakeSink>>::make();
  memoize(
      cache, key(0),
      [&](TrackedMut<FakeSink> s) {
        ++runs.top;
        testing::push(s, 0, "t");
        outer_push(s, runs);
        return 0;
      },
      sink);
}

TEST(memo_nesting, PushesAreReplayedInOrderThroughTwoLevels) {
  Runs runs;
  const std::vector<Push> abc{{3, "a"}, {3, "b"}, {4, "b2"}, {5, "c"}};
  FakeSink first;
  outer_push(TrackedMut<FakeSink>(first), runs);
  EXPECT_EQ(first.pushes, abc);

  FakeSink second;
  // A hit: no body runs, so everything in `second` comes from the replay.
  outer_push(TrackedMut<FakeSink>(second), runs);
  EXPECT_EQ(second.pushes, abc);
  EXPECT_EQ(runs.outer, 1);

  // top runs its body once; outer hits inside it, and top's own entry then replays the
  // pushes outer replayed.
  std::vector<Push> tabc{{0, "t"}};
  tabc.insert(tabc.end(), abc.begin(), abc.end());
  FakeSink third;
  top_push(TrackedMut<FakeSink>(third), runs);
  FakeSink fourth;
  top_push(TrackedMut<FakeSink>(fourth), runs);
  EXPECT_EQ(third.pushes, tabc);
  EXPECT_EQ(fourth.pushes, tabc);
  EXPECT_EQ(runs.top, 1);
  EXPECT_EQ(runs.outer, 1);
  EXPECT_EQ(runs.inner, 1);

  // A recorder of the caller's own sees the same pushes.
  PushRecorder<FakeSink> recorder;
  FakeSink fifth;
  // The entry already exists, so the recorder is filled by replayed pushes, not by a running body.
  top_push(TrackedMut<FakeSink>(fifth, &recorder), runs);
  EXPECT_EQ(recorder.take(), tabc);
}

// Routes: a chain of levels built by the test, outermost first.
struct Chain {
  // Held by pointer so that a level keeps its address while the vector grows and the chain is
  // moved; the next level's `outer` handle is made from that object.
  std::vector<std::unique_ptr<FakeRoute>> levels;
  Tracked<FakeRoute> top() const { return Tracked<FakeRoute>(*levels.back()); }
};

// Builds `depth` levels of length 1 inside a root. `files[i]` becomes the id of the i-th level
// inside the root, and the rest keep their default id: depth 3 with {1, 7} gives four levels, the
// innermost without a file.
Chain chain(std::size_t depth, std::vector<int> files = {}) {
  Chain c;
  c.levels.push_back(std::make_unique<FakeRoute>());
  for (std::size_t i = 0; i < depth; ++i) {
    auto r = std::make_unique<FakeRoute>();
    r->outer = Tracked<FakeRoute>(*c.levels.back());
    r->len = 1;
    if (i < files.size()) r->id = files[i];
    c.levels.push_back(std::move(r));
  }
  return c;
}

int g_layout_runs = 0;

// Lays something out one level deeper, as a memoised layout does, and asks the nested
// route: the question reaches the caller's route through the nested route's handle.
bool layout(const Tracked<FakeRoute>& route) {
  static auto& cache = Cache<bool, Tracked<FakeRoute>>::make();
  return memoize(
      cache, key(0),
      [&](const Tracked<FakeRoute>& r) {
        ++g_layout_runs;
        FakeRoute nested;
        nested.outer = r;
        nested.len = 1;
        // At depth 72 the nested route is 73 deep, so the first test fails and `contains` is never
        // asked; that run depends on the depth answer alone.
        return testing::within(Tracked<FakeRoute>(nested), 72) && !testing::contains(r, 7);
      },
      route);
}

TEST(memo_nesting, OneEntryServesRoutesAtDepthsWhoseAnswersAgree) {
  struct Case {
    std::size_t depth;
    std::vector<int> files;
    bool result;
    // Cumulative over the table, so a value equal to the previous row's means a hit.
    int runs_after;
  };
  const Case cases[] = {
      {2, {1, 2}, true, 1},      {9, {3, 4, 5}, true, 1},  // deeper, other files: same answers
      {71, {}, true, 1},                                   // nested depth 72 still within
      {72, {}, false, 2},                                  // nested depth 73 is not
      {3, {1, 7}, false, 3},                               // file 7 is on the route
      {5, {}, true, 3},                                    // back to the first entry
      {40, {2, 7, 1}, false, 3},                           // the entry for file 7 at another depth
  };
  g_layout_runs = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.depth);
    const Chain route = chain(c.depth, c.files);
    EXPECT_EQ(layout(route.top()), c.result);
    EXPECT_EQ(g_layout_runs, c.runs_after);
  }
}

int reads_then_throws(const Tracked<FakeWorld>& world, TrackedMut<FakeSink> sink) {
  static auto& cache = Cache<int, Tracked<FakeWorld>, TrackedMut<FakeSink>>::make();
  return memoize(
      cache, key(0),
      [](const Tracked<FakeWorld>& w, TrackedMut<FakeSink> s) -> int {
        // Pushed before the read that may throw, so a failing call leaves both a push and a read
        // behind.
        testing::push(s, 3, "x");
        if (testing::file(w, 1) > 0) throw std::runtime_error("bad");
        return 0;
      },
      world, sink);
}

TEST(memo_nesting, WhatAThrowingInnerCallReadAndPushedStaysWithTheOuterCall) {
  static auto& cache = Cache<int, Tracked<FakeWorld>, TrackedMut<FakeSink>>::make();
  int runs = 0;
  auto outer = [&](const FakeWorld& world, FakeSink& sink) {
    return memoize(
        cache, key(0),
        [&](const Tracked<FakeWorld>& w, TrackedMut<FakeSink> s) {
          ++runs;
          try {
            return reads_then_throws(w, s);
          } catch (const std::runtime_error&) {
            // Caught inside the memoised body, so the outer call ends normally and its -1 can be
            // cached.
            return -1;
          }
        },
        Tracked<FakeWorld>(world), TrackedMut<FakeSink>(sink));
  };
  FakeWorld world;
  world.files[1] = 1;
  FakeSink first;
  FakeSink second;
  EXPECT_EQ(outer(world, first), -1);
  EXPECT_EQ(outer(world, second), -1);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(second.pushes, (std::vector<Push>{{3, "x"}}));

  // The inner call no longer throws. Outer reruns only if the read made before the throw was kept
  // with its entry.
  world.files[1] = 0;
  FakeSink third;
  EXPECT_EQ(outer(world, third), 0);
  EXPECT_EQ(runs, 2);
}

}  // namespace
}  // namespace morvane::memo

#include <gtest/gtest.h>

#include <atomic>
#include <expected>
#include <functional>
#include <latch>
#include <span>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "fakes.hpp"
#include "morvane/memo/memoize.hpp"

namespace morvane::memo {
namespace {

using testing::FakeSink;
using testing::FakeWorld;
using testing::Push;

constexpr int kDate = -1;  // a question id standing for the world's date

std::atomic<int> g_sum_runs{0};

// Sums the answers to `questions`; `salt` keeps the cases of a table apart.
int sum(const Tracked<FakeWorld>& world, int salt, const std::vector<int>& questions) {
  static auto& cache = Cache<int, Tracked<FakeWorld>>::make();
  return memoize(
      cache, key(salt, questions),
      [&](const Tracked<FakeWorld>& w) {
        g_sum_runs.fetch_add(1);
        int s = 0;
        for (int q : questions) s += q == kDate ? testing::date(w) : testing::file(w, q);
        return s;
      },
      world);
}

TEST(memo, RecomputesExactlyWhenARecordedAnswerChanges) {
  struct Case {
    const char* name;
    std::function<void(FakeWorld&)> change;
    bool recomputes;
  };
  const Case cases[] = {
      {"nothing changes", [](FakeWorld&) {}, false},
      {"an asked file changes", [](FakeWorld& w) { w.files[1] = 11; }, true},
      {"an asked file is removed", [](FakeWorld& w) { w.files.erase(2); }, true},
      {"the date, asked too, changes", [](FakeWorld& w) { w.today = 5; }, true},
      {"an unasked file changes", [](FakeWorld& w) { w.files[9] = 99; }, false},
      {"an unasked file appears", [](FakeWorld& w) { w.files[4] = 40; }, false},
      {"an asked file is set to the same value", [](FakeWorld& w) { w.files[1] = 10; }, false},
  };
  int salt = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeWorld world;
    world.files = {{1, 10}, {2, 20}, {9, 90}};
    const std::vector<int> questions{1, 2, kDate};
    ++salt;
    g_sum_runs = 0;
    EXPECT_EQ(sum(Tracked<FakeWorld>(world), salt, questions), 30);
    c.change(world);
    const int expected = world.file(1) + world.file(2) + world.date();
    EXPECT_EQ(sum(Tracked<FakeWorld>(world), salt, questions), expected);
    EXPECT_EQ(g_sum_runs.load(), c.recomputes ? 2 : 1);
  }
}

TEST(memo, OtherUntrackedArgumentsAreAnotherKey) {
  FakeWorld world;
  world.files = {{1, 1}, {2, 2}};
  g_sum_runs = 0;
  EXPECT_EQ(sum(Tracked<FakeWorld>(world), 100, {1}), 1);
  EXPECT_EQ(sum(Tracked<FakeWorld>(world), 100, {2}), 2);
  EXPECT_EQ(sum(Tracked<FakeWorld>(world), 100, {1}), 1);
  EXPECT_EQ(g_sum_runs.load(), 2);
}

TEST(memo, SeveralEntriesUnderOneKeyAreValidatedInInsertionOrder) {
  static auto& cache = Cache<int, Tracked<FakeWorld>>::make();
  int runs = 0;
  auto f = [&](const FakeWorld& world) {
    return memoize(
        cache, key(7),
        [&](const Tracked<FakeWorld>& w) {
          ++runs;
          return testing::file(w, 1) * 10;
        },
        Tracked<FakeWorld>(world));
  };
  FakeWorld world;
  world.files[1] = 1;
  EXPECT_EQ(f(world), 10);
  world.files[1] = 2;
  EXPECT_EQ(f(world), 20);
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(cache.entries(), 2u);

  // The first entry is asked first: one question when it fits, two when only the
  // second one does.
  world.files[1] = 1;
  world.asked = 0;
  EXPECT_EQ(f(world), 10);
  EXPECT_EQ(world.asked.load(), 1);
  world.files[1] = 2;
  world.asked = 0;
  EXPECT_EQ(f(world), 20);
  EXPECT_EQ(world.asked.load(), 2);
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(cache.entries(), 2u);
}

using Outcome = std::expected<int, std::string>;

TEST(memo, AFailureIsCachedWithItsPushes) {
  static auto& cache = Cache<Outcome, Tracked<FakeWorld>, TrackedMut<FakeSink>>::make();
  int runs = 0;
  auto f = [&](const FakeWorld& world, FakeSink& sink) {
    return memoize(
        cache, key(1),
        [&](const Tracked<FakeWorld>& w, TrackedMut<FakeSink> s) -> Outcome {
          ++runs;
          testing::push(s, 3, "warning before the failure");
          if (testing::file(w, 1) < 0) return std::unexpected("file not found");
          return 1;
        },
        Tracked<FakeWorld>(world), TrackedMut<FakeSink>(sink));
  };
  FakeWorld world;
  FakeSink first;
  FakeSink second;
  EXPECT_EQ(f(world, first), Outcome(std::unexpected("file not found")));
  EXPECT_EQ(f(world, second), Outcome(std::unexpected("file not found")));
  EXPECT_EQ(runs, 1);
  const std::vector<Push> pushes{{3, "warning before the failure"}};
  EXPECT_EQ(first.pushes, pushes);
  EXPECT_EQ(second.pushes, pushes);
}

TEST(memo, AThrowingBodyLeavesNoEntryAndNoLock) {
  static auto& cache = Cache<int, Tracked<FakeWorld>>::make();
  int runs = 0;
  auto f = [&](const FakeWorld& world) {
    return memoize(
        cache, key(1),
        [&](const Tracked<FakeWorld>& w) {
          ++runs;
          if (testing::file(w, 1) < 0) throw std::runtime_error("no file");
          return 5;
        },
        Tracked<FakeWorld>(world));
  };
  FakeWorld world;
  EXPECT_THROW(f(world), std::runtime_error);
  EXPECT_EQ(cache.entries(), 0u);
  EXPECT_THROW(f(world), std::runtime_error);
  EXPECT_EQ(runs, 2);
  // A lock left held would make this insert wait forever.
  world.files[1] = 1;
  EXPECT_EQ(f(world), 5);
  EXPECT_EQ(f(world), 5);
  EXPECT_EQ(runs, 3);
  EXPECT_EQ(cache.entries(), 1u);
}

TEST(memo, EvictionDropsEntriesUnusedForMorePassesThanTheMaximumAge) {
  static auto& cache = Cache<int, Tracked<FakeWorld>>::make();
  int runs = 0;
  FakeWorld world;
  auto f = [&](int k) {
    return memoize(
        cache, key(k),
        [&](const Tracked<FakeWorld>& w) {
          ++runs;
          return k + testing::file(w, k);
        },
        Tracked<FakeWorld>(world));
  };
  f(1);
  f(2);
  ASSERT_EQ(cache.entries(), 2u);
  evict(1);  // both aged 1: kept
  EXPECT_EQ(cache.entries(), 2u);
  f(1);  // a hit makes the entry young again
  EXPECT_EQ(runs, 2);
  evict(1);  // 1 aged 1, 2 aged 2: dropped
  EXPECT_EQ(cache.entries(), 1u);
  f(1);
  EXPECT_EQ(runs, 2);
  f(2);
  EXPECT_EQ(runs, 3);
  evict(0);  // every entry has now gone unused for one pass
  EXPECT_EQ(cache.entries(), 0u);
}

TEST(memo, EvictingTheFirstEntryOfAKeyKeepsTheOthersInOrder) {
  static auto& cache = Cache<int, Tracked<FakeWorld>>::make();
  int runs = 0;
  auto f = [&](const FakeWorld& world) {
    return memoize(
        cache, key(9),
        [&](const Tracked<FakeWorld>& w) {
          ++runs;
          return testing::file(w, 1) * 10;
        },
        Tracked<FakeWorld>(world));
  };
  FakeWorld world;
  for (int v = 1; v <= 3; ++v) {
    world.files[1] = v;
    EXPECT_EQ(f(world), v * 10);
  }
  ASSERT_EQ(cache.entries(), 3u);
  evict(1);  // all aged 1: kept
  world.files[1] = 2;
  EXPECT_EQ(f(world), 20);
  world.files[1] = 3;
  EXPECT_EQ(f(world), 30);
  evict(1);  // the first entry aged 2: dropped; the two just used kept
  EXPECT_EQ(cache.entries(), 2u);
  EXPECT_EQ(runs, 3);

  // The second entry now comes first: one question when it fits, two for the third.
  world.files[1] = 2;
  world.asked = 0;
  EXPECT_EQ(f(world), 20);
  EXPECT_EQ(world.asked.load(), 1);
  world.files[1] = 3;
  world.asked = 0;
  EXPECT_EQ(f(world), 30);
  EXPECT_EQ(world.asked.load(), 2);
  world.files[1] = 1;
  EXPECT_EQ(f(world), 10);
  EXPECT_EQ(runs, 4);
}

TEST(memo, ManyKeysSurviveGrowthAndAPartialEviction) {
  static auto& cache = Cache<int, Tracked<FakeWorld>>::make();
  int runs = 0;
  FakeWorld world;
  auto f = [&](int k) {
    return memoize(
        cache, key(k),
        [&](const Tracked<FakeWorld>&) {
          ++runs;
          return k * 3;
        },
        Tracked<FakeWorld>(world));
  };
  constexpr int kKeys = 5000;  // past several doublings of the index
  for (int k = 0; k < kKeys; ++k) EXPECT_EQ(f(k), k * 3);
  ASSERT_EQ(cache.entries(), static_cast<std::size_t>(kKeys));
  evict(1);  // all aged 1: kept
  // The even keys are made young again.
  for (int k = 0; k < kKeys; k += 2) EXPECT_EQ(f(k), k * 3);
  EXPECT_EQ(runs, kKeys);
  evict(1);  // the odd keys aged 2: dropped; the index is built again from the rest
  EXPECT_EQ(cache.entries(), static_cast<std::size_t>(kKeys / 2));
  for (int k = 0; k < kKeys; k += 2) EXPECT_EQ(f(k), k * 3);
  EXPECT_EQ(runs, kKeys);
  for (int k = 1; k < kKeys; k += 2) EXPECT_EQ(f(k), k * 3);
  EXPECT_EQ(runs, kKeys + kKeys / 2);
  EXPECT_EQ(cache.entries(), static_cast<std::size_t>(kKeys));
  evict(0);
  EXPECT_EQ(cache.entries(), 0u);
}

// Key 1 holds three entries (file 1 answered 1, 2, 3), key 2 one that asked nothing, key 3
// one that asked file 2; each entry also pushed once.
TEST(memo, DroppingStaleEntriesKeepsWhatTheValueStillAnswersInOrder) {
  static auto& cache = Cache<int, Tracked<FakeWorld>, TrackedMut<FakeSink>>::make();
  int runs = 0;
  FakeSink sink;
  auto f = [&](int k, const FakeWorld& world) {
    return memoize(
        cache, key(k),
        [&](const Tracked<FakeWorld>& w, TrackedMut<FakeSink> out) {
          ++runs;
          testing::push(out, 0, std::to_string(k));
          return k == 2 ? 0 : testing::file(w, k == 1 ? 1 : 2);
        },
        Tracked<FakeWorld>(world), TrackedMut<FakeSink>(sink));
  };
  FakeWorld world;
  world.files[2] = 20;
  for (int v = 1; v <= 3; ++v) {
    world.files[1] = v;
    EXPECT_EQ(f(1, world), v);
  }
  EXPECT_EQ(f(2, world), 0);
  EXPECT_EQ(f(3, world), 20);
  ASSERT_EQ(cache.entries(), 5u);

  // Another tracked type's value is asked nothing.
  EXPECT_EQ(drop_stale(testing::FakeRoute{}), 0u);
  EXPECT_EQ(cache.entries(), 5u);

  world.files[1] = 2;
  drop_stale(world);
  EXPECT_EQ(cache.entries(), 3u);
  sink.pushes.clear();
  world.asked = 0;
  EXPECT_EQ(f(1, world), 2);  // the kept entry of key 1 comes first now
  EXPECT_EQ(world.asked.load(), 1);
  EXPECT_EQ(f(2, world), 0);
  EXPECT_EQ(f(3, world), 20);
  EXPECT_EQ(runs, 5);
  EXPECT_EQ(sink.pushes, (std::vector<Push>{{0, "1"}, {0, "2"}, {0, "3"}}));

  // What the value still answers is dropped by nothing; a changed answer drops its entry.
  drop_stale(world);
  EXPECT_EQ(cache.entries(), 3u);
  world.files[2] = 21;
  drop_stale(world);
  EXPECT_EQ(cache.entries(), 2u);
  EXPECT_EQ(f(3, world), 21);
  EXPECT_EQ(runs, 6);
}

TEST(memo, AFunctionWithoutTrackedInputsIsKeyedByItsArgumentsAlone) {
  static auto& cache = Cache<std::vector<std::size_t>>::make();
  int runs = 0;
  auto line_starts = [&](const std::string& text) {
    return memoize(cache, key(text), [&] {
      ++runs;
      std::vector<std::size_t> starts{0};
      for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n') starts.push_back(i + 1);
      return starts;
    });
  };
  EXPECT_EQ(line_starts("a\nbc\n"), (std::vector<std::size_t>{0, 2, 5}));
  EXPECT_EQ(line_starts("a\nbc\n"), (std::vector<std::size_t>{0, 2, 5}));
  EXPECT_EQ(line_starts("abc"), (std::vector<std::size_t>{0}));
  EXPECT_EQ(runs, 2);
}

TEST(memo, ARecordingReplaysAgainstAnotherValue) {
  FakeWorld world;
  world.files = {{1, 10}, {2, 20}};
  ReadRecorder<FakeWorld> recorder;
  EXPECT_TRUE(recorder.validate(world));  // nothing asked: nothing can differ
  const Tracked<FakeWorld> tracked(world, &recorder);
  testing::file(tracked, 1);
  testing::file(tracked, 2);
  testing::file(tracked, 1);  // asked again: kept once
  testing::date(tracked);
  EXPECT_EQ(recorder.size(), 3u);

  FakeWorld next = {};
  next.files = {{1, 10}, {2, 20}, {3, 30}};
  EXPECT_TRUE(recorder.validate(next));
  next.files[2] = 21;
  EXPECT_FALSE(recorder.validate(next));
}

struct KeptHash {
  utils::Hash128 h;
  utils::Hash128 hash128() const { return h; }
};

// The set of asked questions keeps its first few hashes in place and moves them to a
// table when it grows or is told to expect more: none may be lost or counted twice.
TEST(memo, CallSetKeepsEveryHashOnceAcrossItsGrowth) {
  for (std::size_t reserved : {0u, 3u, 5u, 40u}) {
    detail::CallSet set;
    set.reserve(reserved);
    EXPECT_TRUE(set.insert(utils::Hash128{}));
    EXPECT_FALSE(set.insert(utils::Hash128{}));
    for (std::uint64_t i = 1; i <= 30; ++i) {
      EXPECT_TRUE(set.insert({i, i * 7})) << reserved << " " << i;
      for (std::uint64_t j = 1; j <= i; ++j) EXPECT_FALSE(set.insert({j, j * 7}));
    }
    set.clear();
    EXPECT_TRUE(set.insert({1, 7}));
    EXPECT_TRUE(set.insert(utils::Hash128{}));
  }
}

TEST(memo, RecordListKeepsItsOrderInPlaceAndSpilled) {
  // Reserving before, between and after the first push; moving out at every size.
  for (std::size_t reserved : {0u, 1u, 2u, 9u}) {
    for (std::size_t n : {0u, 1u, 2u, 3u, 17u}) {
      RecordList<std::string> list;
      for (std::size_t i = 0; i < n; ++i) {
        if (i == 1) list.reserve(reserved);
        list.push_back(std::to_string(i));
      }
      if (n == 0) list.reserve(reserved);
      ASSERT_EQ(list.size(), n);
      EXPECT_GE(list.capacity(), n);
      const std::span<const std::string> view = list;
      for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(view[i], std::to_string(i)) << n;
      const RecordList<std::string> copy = list;
      RecordList<std::string> moved = std::move(list);
      EXPECT_TRUE(list.empty());  // NOLINT(bugprone-use-after-move): as a vector moved from
      EXPECT_EQ(moved.size(), n);
      EXPECT_EQ(std::vector<std::string>(copy.begin(), copy.end()),
                std::vector<std::string>(moved.begin(), moved.end()));
      list = std::move(moved);
      EXPECT_EQ(list.size(), n);
      EXPECT_TRUE(moved.empty());  // NOLINT(bugprone-use-after-move)
    }
  }
}

TEST(memo, AnswerHashes) {
  EXPECT_EQ(answer_hash(true), utils::hash128(true));
  EXPECT_EQ(answer_hash(false), utils::hash128(false));
  EXPECT_NE(answer_hash(true), answer_hash(false));
  EXPECT_EQ(answer_hash(KeptHash{{5, 6}}), (utils::Hash128{5, 6}));
  EXPECT_EQ(answer_hash(std::string("x")), utils::hash128(std::string("x")));
  EXPECT_NE(answer_hash(1), answer_hash(2));
}

int first_use(const FakeWorld& world) {
  static auto& cache = Cache<int, Tracked<FakeWorld>>::make();
  return memoize(
      cache, key(0), [](const Tracked<FakeWorld>& w) { return testing::file(w, 0); },
      Tracked<FakeWorld>(world));
}

TEST(memo, ACacheFirstAskedByManyThreadsIsCreatedOnce) {
  const std::size_t before = registered_caches();
  FakeWorld world;
  world.files[0] = 3;
  constexpr int kThreads = 16;
  std::latch start(kThreads);
  std::vector<int> results(kThreads);
  {
    std::vector<std::jthread> threads;
    for (int i = 0; i < kThreads; ++i) {
      threads.emplace_back([&, i] {
        start.arrive_and_wait();
        results[i] = first_use(world);
      });
    }
  }
  EXPECT_EQ(registered_caches(), before + 1);
  for (int r : results) EXPECT_EQ(r, 3);
}

}  // namespace

// A value asked by kind and number, whose calls name themselves instead of being hashed.
struct Limits {
  std::vector<std::uint64_t> by_kind;
};

template <>
struct Surface<Limits> {
  struct Call {
    std::uint32_t kind = 0;
    std::uint64_t arg = 0;
    void hash(utils::StableHasher& h) const {
      h.write_u32(kind);
      h.write_u64(arg);
    }
    utils::Hash128 key() const { return {arg, std::uint64_t{kind} + 1}; }
  };
  static bool under(const Limits& l, const Call& c) { return c.arg < l.by_kind.at(c.kind); }
  static utils::Hash128 replay(const Limits& l, const Call& c) { return answer_hash(under(l, c)); }
};

namespace {

bool under(const Tracked<Limits>& limits, std::uint32_t kind, std::uint64_t arg) {
  const Surface<Limits>::Call call{kind, arg};
  return limits.ask(call, [&](const Limits& l) { return Surface<Limits>::under(l, call); });
}

// A keyed call is recorded once however often it is asked, calls that differ in kind or
// number are all kept, and the recording replays like a hashed one.
TEST(memo, KeyedCallsAreRecordedOnceEachAndReplay) {
  static_assert(KeyedCall<Surface<Limits>::Call>);
  EXPECT_EQ(call_hash<Limits>({1, 5}), (utils::Hash128{5, 2}));
  Limits limits{{10, 3}};
  ReadRecorder<Limits> recorder;
  const Tracked<Limits> tracked(limits, &recorder);
  EXPECT_TRUE(under(tracked, 0, 5));
  EXPECT_TRUE(under(tracked, 0, 5));
  EXPECT_FALSE(under(tracked, 1, 5));  // same number, other kind
  EXPECT_TRUE(under(tracked, 0, 0));   // zero number: a key that is not empty
  EXPECT_EQ(recorder.size(), 3u);
  EXPECT_TRUE(recorder.validate(Limits{{6, 4}}));
  EXPECT_FALSE(recorder.validate(Limits{{5, 3}}));
  EXPECT_FALSE(recorder.validate(Limits{{10, 6}}));
}

}  // namespace
}  // namespace morvane::memo

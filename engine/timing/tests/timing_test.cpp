/*
 * Runs timing scopes with the switch off, on and flipped midway, then checks what reached the
 * process-wide event list. The tests share that list and the switch, so the fixture empties the
 * list around each test and turns timing off afterwards.
 */
#include "morvane/timing/timing.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string_view>
#include <thread>
#include <tuple>
#include <vector>

namespace morvane::timing {
namespace {

struct FakeSpan {
  std::uint64_t raw;
  std::uint64_t into_raw() const { return raw; }
};

class timing_scopes : public ::testing::Test {
 protected:
  void SetUp() override { EVENTS.take(); }
  void TearDown() override {
    ENABLED = false;
    EVENTS.take();
  }
};

bool later_or_same(const Event& a, const Event& b) {
  // Seconds decide first and nanoseconds only on a tie. Equal times pass, since two clock reads
  // can return the same value.
  return std::tie(b.seconds, b.nanoseconds) >= std::tie(a.seconds, a.nanoseconds);
}

TEST_F(timing_scopes, OffRecordsNothing) {
  {
    TimingScope a("compile");
    TimingScope b("eval", FakeSpan{99});
    EXPECT_TRUE(a.is_empty());
  }
  EXPECT_TRUE(EVENTS.snapshot().empty());
}

TEST_F(timing_scopes, OnEachScopeGivesAStartAndAMatchingEnd) {
  ENABLED = true;
  {
    TimingScope compile("compile");
    {
      TimingScope eval("eval", FakeSpan{0x0003000000000002ULL});
      TimingScope iter("iter (1)", std::optional<FakeSpan>{});
    }
  }
  const auto events = EVENTS.take();
  struct Expected {
    std::string_view name;
    std::uint64_t span;
    EventKind kind;
  };
  // Scopes close in reverse order of declaration: iter is declared after eval in the same block,
  // so its end comes first.
  const Expected expected[] = {
      {"compile", 0, EventKind::Start},
      {"eval", 0x0003000000000002ULL, EventKind::Start},
      {"iter (1)", 0, EventKind::Start},
      {"iter (1)", 0, EventKind::End},
      {"eval", 0x0003000000000002ULL, EventKind::End},
      {"compile", 0, EventKind::End},
  };
  ASSERT_EQ(events.size(), std::size(expected));
  for (std::size_t i = 0; i < events.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(events[i].name, expected[i].name);
    EXPECT_EQ(events[i].span, expected[i].span);
    EXPECT_EQ(events[i].kind, expected[i].kind);
    EXPECT_EQ(events[i].thread_id, thread_id());
    // A timestamp is whole seconds plus a fraction: the nanosecond part stays below one second.
    EXPECT_LT(events[i].nanoseconds, 1'000'000'000u);
  }
  EXPECT_TRUE(later_or_same(events[0], events[5]));
  EXPECT_TRUE(later_or_same(events[1], events[4]));
}

TEST_F(timing_scopes, AScopeMadeWhileOffStaysEmptyWhenTimingIsTurnedOn) {
  {
    TimingScope a("compile");
    ENABLED = true;
  }
  // The scope chose at construction: its name stayed null, so the destructor wrote no end even
  // with timing on.
  EXPECT_TRUE(EVENTS.snapshot().empty());
}

TEST_F(timing_scopes, ThreadIdsAreStablePerThreadAndDistinctAcrossThreads) {
  ENABLED = true;
  constexpr int kThreads = 8;
  std::vector<std::uint64_t> ids(kThreads);
  {
    // Leaving the block destroys this vector, and each jthread joins in its destructor, so the ids
    // and events are complete before they are read.
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&ids, t] {
        TimingScope a("layout");
        TimingScope b("layout");
        ids[t] = thread_id();
        EXPECT_EQ(thread_id(), ids[t]);
      });
    }
  }
  std::set<std::uint64_t> distinct(ids.begin(), ids.end());
  EXPECT_EQ(distinct.size(), std::size_t{kThreads});
  EXPECT_EQ(distinct.count(0), 0u);
  const auto events = EVENTS.take();
  // Two scopes per thread, each with a start and an end, make 4 events per thread and 32 in all.
  ASSERT_EQ(events.size(), 4u * kThreads);
  for (int t = 0; t < kThreads; ++t) {
    int seen = 0;
    for (const auto& e : events) seen += e.thread_id == ids[t];
    EXPECT_EQ(seen, 4);
  }
}

}  // namespace
}  // namespace morvane::timing

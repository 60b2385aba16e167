// Concurrent recordings into one list, writer processes killed mid-write, and a list of a
// million entries.

#include <gtest/gtest.h>

#include <csignal>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "history_json.hpp"
#include "quarnel/history/reading_history.hpp"
#include "scratch_dir.hpp"

namespace quarnel::history {
namespace {

using test::read_file;
using test::ScratchDir;
using test::write_file;

TEST(HistoryStress, ConcurrentRecordingsLoseNothing) {
  ScratchDir dir;
  ReadingHistory h(dir.path());
  // 8 threads with 50 keys give 400 entries, below the 500 the list keeps, so a missing entry
  // cannot be explained by trimming.
  constexpr int kThreads = 8, kEach = 1000, kKeysPerThread = 50;
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i)
        if (!h.record_visit("t" + std::to_string(t) + "-" + std::to_string(i % kKeysPerThread),
                            std::to_string(i)))
          ++failures;
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
  auto v = h.read_visits();
  ASSERT_TRUE(v);
  ASSERT_EQ(v->visits.size(), static_cast<std::size_t>(kThreads * kKeysPerThread));
  // Every recording took the next number: a lost update would leave a gap at the top.
  std::set<std::uint64_t> orders;
  for (const auto& [k, e] : v->visits) orders.insert(e.order);
  EXPECT_EQ(orders.size(), v->visits.size());
  // 8 times 1000 recordings take the numbers 0 to 7999, so the highest must be 7999.
  EXPECT_EQ(*orders.rbegin(), static_cast<std::uint64_t>(kThreads * kEach - 1));
  // Key 49 is last written at i = 999, because 999 modulo 50 is 49. Threads do not share keys, so
  // this value does not depend on how they interleave.
  for (int t = 0; t < kThreads; ++t)
    EXPECT_EQ(v->visits.at("t" + std::to_string(t) + "-49").commit, "999");
}

TEST(HistoryStress, AKilledWriterLeavesTheOldOrTheNewFile) {
  ScratchDir dir;
  ReadingHistory h(dir.path());
  // Makes sure the file exists before the first kill, so that each round has an old version to
  // find.
  ASSERT_TRUE(h.record_visit("seed", "c"));
  // The fixed seed repeats the delays, though not the exact point at which a writer is stopped.
  std::mt19937 random(12345);
  std::uniform_int_distribution<int> delay_us(0, 3000);
  for (int round = 0; round < 200; ++round) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // The child must never leave this loop, or it would go on running the test as a second copy;
      // only the kill ends it. Its 600 keys exceed the 500 the list keeps, so writes that trim the
      // list can be interrupted too.
      for (int i = 0;; ++i)
        (void)h.record_visit("k" + std::to_string(i % 600), std::string(200, 'x'));
    }
    ::usleep(static_cast<useconds_t>(delay_us(random)));
    ::kill(pid, SIGKILL);
    int status = 0;
    // Waiting for the child first ensures that it no longer writes while the file is read.
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    const std::string bytes = read_file(dir / "visits.json");
    auto v = json::read_visits(bytes);
    ASSERT_TRUE(v) << "round " << round << ": " << bytes.substr(0, 200);
    EXPECT_EQ(v->version, 1u);
  }
}

TEST(HistoryStress, AFileOverTheLimitCountsAsEmpty) {
  ScratchDir dir;
  ReadingHistory h(dir.path());
  std::string big = R"({"version":1,"visits":{"k":{"commit":"c","visited_at":1}}})";
  // Trailing spaces are valid JSON, so the size alone, one byte over 64 MiB, makes the file count
  // as empty. The next recording then starts a new list with a single entry.
  big.resize(64 * 1024 * 1024 + 1, ' ');
  write_file(dir / "visits.json", big);
  EXPECT_EQ(h.last_visit("k"), std::nullopt);
  ASSERT_TRUE(h.record_visit("n", "c"));
  EXPECT_EQ(h.read_visits()->visits.size(), 1u);

  // Exactly at the limit it is still read.
  big.resize(64 * 1024 * 1024);
  write_file(dir / "visits.json", big);
  EXPECT_TRUE(h.last_visit("k"));
}

TEST(HistoryStress, AMillionEntriesAreReadAndCutToTheLimit) {
  ScratchDir dir;
  ReadingHistory h(dir.path());
  std::string s = R"({"version":1,"visits":{)";
  for (int i = 0; i < 1000000; ++i) {
    if (i) s += ',';
    // The positional form keeps the text short; the third value is the order, so k and its number
    // match.
    s += "\"k" + std::to_string(i) + "\":[\"c\",1," + std::to_string(i) + "]";
  }
  s += "}}";
  write_file(dir / "visits.json", s);
  EXPECT_EQ(h.last_visit("k999999")->order, 999999u);
  ASSERT_TRUE(h.record_visit("new", "c"));
  auto v = h.read_visits();
  ASSERT_TRUE(v);
  // The new visit takes order 1000000, and the 500 highest orders are kept: 999501 to 1000000.
  // That makes k999501 the oldest survivor and k999500 the first one dropped.
  EXPECT_EQ(v->visits.size(), 500u);
  EXPECT_TRUE(v->visits.contains("k999501"));
  EXPECT_FALSE(v->visits.contains("k999500"));
  EXPECT_EQ(v->visits.at("new").order, 1000000u);
}

}  // namespace
}  // namespace quarnel::history

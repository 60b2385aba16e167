/*
 * Exercises the directory watcher from its batching step up to whole trees on disk. Changes come
 * in through inotify, or through a timed scan when inotify is refused, pass the batcher and reach
 * a handler as lists of paths, which cases search for the path they expect. InotifySystem is the
 * seam where a case counts calls or makes the kernel seem out of resources. Where a second change
 * depends on the first, such as a file in a new folder, the case waits for the first to be
 * reported.
 */
#include <gtest/gtest.h>
#include <sys/inotify.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>

#include "quarnel/app/background_pool.hpp"
#include "quarnel/app/directory_watcher.hpp"
#include "quarnel/app/event_batcher.hpp"
#include "quarnel/app/manual_executor.hpp"
#include "temp_tree.hpp"

using namespace quarnel::app;
using namespace quarnel::app::files;
using namespace std::chrono_literals;
using quarnel::app::files::testing::TempTree;
namespace fs = std::filesystem;

TEST(EventBatcher, FirstChangeGoesAtOnceLaterOnesGatherWithinTheLatency) {
  runtime::ManualExecutor ex;
  std::vector<std::vector<std::string>> batches;
  EventBatcher b(ex, runtime::seconds(0.2),
                 [&](std::vector<std::string> p) { batches.push_back(std::move(p)); });
  b.add({"a"});
  // Nothing was sent before, so a leaves at once and opens a window from 0 to 0.2 s.
  ASSERT_EQ(batches.size(), 1u);
  ex.advance_seconds(0.05);
  b.add({"b"});
  ex.advance_seconds(0.05);
  b.add({"c", "c", "b"});
  EXPECT_EQ(batches.size(), 1u);
  // The window closes at 0.2 s with b, c, c, b gathered, and sending them opens the next one, up
  // to 0.4 s; that is why d, added at 0.39 s, goes out at 0.4 s.
  ex.advance_seconds(0.1);
  ASSERT_EQ(batches.size(), 2u);
  EXPECT_EQ(batches[1],
            (std::vector<std::string>{"b", "c", "b"}));  // repeats in a row fold, order stays
  ex.advance_seconds(0.19);
  b.add({"d"});  // still inside the window the last batch opened
  EXPECT_EQ(batches.size(), 2u);
  ex.advance_seconds(0.01);
  EXPECT_EQ(batches.size(), 3u);
  ex.advance_seconds(1);  // a quiet window closes with nothing to send
  // The window opened at 0.4 s ended empty at 0.6 s and opened no other, so e at 1.4 s counts as a
  // first change again.
  b.add({"e"});
  EXPECT_EQ(batches.size(), 4u);
  EXPECT_EQ(batches[3], std::vector<std::string>{"e"});
}

namespace {

// A watcher on a real folder, pumped through a manual executor: inotify events arrive in
// real time, batching windows and polls move with the virtual clock.
struct Watched {
  TempTree t;
  runtime::ManualExecutor ex;
  std::vector<std::vector<std::string>> batches;
  // Declared last, so the watcher goes before the executor and the batches its handler fills.
  std::unique_ptr<DirectoryWatcher> w;

  void watch(double latency = 0, WatcherOptions options = {}) {
    w = DirectoryWatcher::create(
        ex, t.root(), latency,
        [this](std::vector<std::string> p) { batches.push_back(std::move(p)); }, options);
    ASSERT_NE(w, nullptr);
  }
  // Looks through the batches gathered so far for the exact path. An old report counts too, so
  // cases that need a new one clear batches or use a fresh name.
  bool seen(const std::string& path) const {
    for (auto& b : batches)
      if (std::find(b.begin(), b.end(), path) != b.end()) return true;
    return false;
  }
  // Waits in real time, advancing virtual time so zero-latency windows close.
  bool wait_for(const std::string& path) {
    return ex.run_until(
        [&] {
          ex.advance(runtime::Duration::zero());
          return seen(path);
        },
        5s);
  }
  void drain() {
    // The condition is never met, so this pumps events for the full 50 ms and gives an unwanted
    // report the chance to arrive.
    ex.run_until([] { return false; }, 50ms);
  }
};

// Forwards to the kernel but can fail on demand.
struct LimitedInotify : InotifySystem {
  int watches_left = 1 << 30;
  bool fail_init = false;
  int init() override {
    if (fail_init) {
      errno = EMFILE;
      return -1;
    }
    return real().init();
  }
  int add_watch(int fd, const char* path, std::uint32_t mask) override {
    if (watches_left <= 0) {
      errno = ENOSPC;
      return -1;
    }
    --watches_left;
    return real().add_watch(fd, path, mask);
  }
  int rm_watch(int fd, int wd) override { return real().rm_watch(fd, wd); }
  ssize_t read(int fd, void* b, std::size_t n) override { return real().read(fd, b, n); }
  void close(int fd) override { real().close(fd); }
};

}  // namespace

TEST(DirectoryWatcher, ReportsAFileThreeFoldersDeepAndARenamedFolder) {
  Watched s;
  s.t.mkdir("x/y/z");
  s.watch();
  s.t.mkdir("a/b/c");  // folders made after the watch began get watches too
  ASSERT_TRUE(s.wait_for(s.t.path("a/b/c")));
  // Once c has been reported the watcher has reached it, so a report of this file depends on the
  // watch there.
  s.t.write("a/b/c/deep.md", "1");
  EXPECT_TRUE(s.wait_for(s.t.path("a/b/c/deep.md")));
  s.t.write("x/y/z/old.md", "1");
  EXPECT_TRUE(s.wait_for(s.t.path("x/y/z/old.md")));
  fs::rename(s.t.path("x"), s.t.path("renamed"));
  EXPECT_TRUE(s.wait_for(s.t.path("x")));
  EXPECT_TRUE(s.wait_for(s.t.path("renamed")));
  s.t.write("renamed/y/z/after.md", "1");  // the watches followed the folder
  EXPECT_TRUE(s.wait_for(s.t.path("renamed/y/z/after.md")));
  s.t.write("renamed/y/z/after2.md", "1");
  EXPECT_TRUE(s.wait_for(s.t.path("renamed/y/z/after2.md")));
  // Had a watch kept its old path, the file written after the rename would show up under x.
  EXPECT_FALSE(s.seen(s.t.path("x/y/z/after.md")));
}

TEST(DirectoryWatcher, WorksOnTheGlibMainLoopAndBatchesByLatency) {
  TempTree t;
  runtime::MainLoopExecutor ex;  // the default context: nothing else iterates it in this test
  std::vector<std::vector<std::string>> batches;
  auto w = DirectoryWatcher::create(
      ex, t.root(), 1.0, [&](std::vector<std::string> p) { batches.push_back(std::move(p)); });
  ASSERT_NE(w, nullptr);
  t.write("one.md", "1");
  ASSERT_TRUE(ex.run_until([&] { return !batches.empty(); }, 5s));
  // Taken once the first batch is in, a little after its 1 s window opened, so the check below
  // asks for 500 ms and not the full second.
  const auto first = std::chrono::steady_clock::now();
  t.write("two.md", "2");
  t.write("three.md", "3");
  ASSERT_TRUE(ex.run_until([&] { return batches.size() >= 2; }, 5s));
  EXPECT_GE(std::chrono::steady_clock::now() - first, 500ms);  // held back until the window closed
  std::set<std::string> second(batches[1].begin(), batches[1].end());
  EXPECT_TRUE(second.contains(t.path("two.md")) && second.contains(t.path("three.md")));
}

TEST(DirectoryWatcher, QueueOverflowReportsTheRoot) {
  Watched s;
  s.watch();
  int queued = 16384;
  if (std::ifstream in("/proc/sys/fs/inotify/max_queued_events"); in) in >> queued;
  if (queued > 200000) GTEST_SKIP() << "event queue too large to overflow quickly";
  s.t.mkdir("many");
  ASSERT_TRUE(s.wait_for(s.t.path("many")));
  s.batches.clear();
  // With 16384 this makes 8292 files and so at least 16584 events. The executor is not pumped in
  // the loop, so they pile up in the queue.
  for (int i = 0; i < queued / 2 + 100; ++i) {  // each file gives at least two events
    std::FILE* f = std::fopen(s.t.path("many/f" + std::to_string(i)).c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
  }
  EXPECT_TRUE(s.wait_for(s.t.root()));
  s.t.write("many/after.md", "1");  // still watching after the overflow
  EXPECT_TRUE(s.wait_for(s.t.path("many/after.md")));
}

TEST(DirectoryWatcher, HittingTheWatchLimitFallsBackToPolling) {
  LimitedInotify limited;
  // The root and a take two, b takes the third and c is refused, which sends the whole watcher to
  // polling.
  limited.watches_left = 3;
  Watched s;
  s.t.mkdir("a");
  s.watch(0, WatcherOptions{&limited, std::chrono::seconds(3), 500000});
  EXPECT_FALSE(s.w->is_polling());
  s.t.mkdir("b/c/d");  // three more folders: past the limit
  ASSERT_TRUE(s.wait_for(s.t.root()));
  EXPECT_TRUE(s.w->is_polling());
  EXPECT_EQ(s.w->watch_count(), 0u);
  s.batches.clear();
  s.t.write("b/c/d/polled.md", "1");
  // The switch happened at virtual time 0, since waiting advances the clock by nothing; the first
  // poll is due at 3 s.
  s.ex.advance_seconds(2.9);
  EXPECT_FALSE(s.seen(s.t.path("b/c/d/polled.md")));
  s.ex.advance_seconds(0.1);
  EXPECT_TRUE(s.seen(s.t.path("b/c/d/polled.md")));
  s.batches.clear();
  s.ex.advance_seconds(3);
  EXPECT_TRUE(s.batches.empty());  // nothing changed, nothing reported

  LimitedInotify none;
  none.fail_init = true;
  Watched p;
  p.watch(0, WatcherOptions{&none, std::chrono::seconds(3), 500000});
  EXPECT_TRUE(p.w->is_polling());
  // Without a scan pool the baseline is taken before create() returns, so the file can be written
  // right away and still count as new.
  p.t.write("new.md", "1");
  p.ex.advance_seconds(3);
  EXPECT_TRUE(p.seen(p.t.path("new.md")));
}

TEST(DirectoryWatcher, PollsCanScanOnABackgroundPool) {
  LimitedInotify none;
  none.fail_init = true;
  // Declared before the watcher's fixture so that it outlives the watcher that scans on it.
  runtime::BackgroundPool pool(1);
  Watched s;
  s.watch(0, WatcherOptions{&none, std::chrono::seconds(3), 500000, &pool});
  ASSERT_TRUE(s.w->is_polling());
  ASSERT_TRUE(s.ex.run_until([&] { return s.ex.pending_timers() > 0; }, 5s));  // the baseline is in
  s.t.write("bg.md", "1");
  s.ex.advance_seconds(3);
  EXPECT_TRUE(s.wait_for(s.t.path("bg.md")));
  s.ex.advance_seconds(3);  // a scan in flight when the watcher goes away is dropped
  s.w.reset();
  s.drain();
}

// A shallow watcher takes one watch and reports the folder's own entries only, by events
// and by polling alike.
TEST(DirectoryWatcher, AShallowWatcherWatchesOnlyTheFolderItself) {
  Watched s;
  s.t.mkdir("sub/deeper");
  WatcherOptions shallow;
  shallow.recursive = false;
  s.watch(0, shallow);
  EXPECT_EQ(s.w->watch_count(), 1u);
  s.t.mkdir("made");  // a new folder is named but not watched
  ASSERT_TRUE(s.wait_for(s.t.path("made")));
  EXPECT_EQ(s.w->watch_count(), 1u);
  // Written before here.md, so by the time here.md is reported an event for this file would have
  // had its turn.
  s.t.write("sub/deeper/below.md", "1");
  s.t.write("here.md", "1");
  ASSERT_TRUE(s.wait_for(s.t.path("here.md")));
  s.drain();
  EXPECT_FALSE(s.seen(s.t.path("sub/deeper/below.md")));

  LimitedInotify none;
  none.fail_init = true;
  Watched p;
  p.t.mkdir("sub");
  WatcherOptions polled = shallow;
  polled.system = &none;
  p.watch(0, polled);
  ASSERT_TRUE(p.w->is_polling());
  p.t.write("sub/below.md", "1");
  p.ex.advance_seconds(3);
  EXPECT_FALSE(p.seen(p.t.path("sub/below.md")));
  p.t.write("top.md", "1");
  p.ex.advance_seconds(3);
  EXPECT_TRUE(p.seen(p.t.path("top.md")));
}

TEST(DirectoryWatcher, OddNamesArriveByteForByte) {
  Watched s;
  s.watch();
  // Linux bars just the slash and the zero byte from names, so a line break or bytes that are not
  // UTF-8 must pass through unchanged.
  for (const std::string name :
       {"line\nbreak.md", "bad \xff\xfe utf8.md", " lead space", "tab\tname"}) {
    std::FILE* f = std::fopen(s.t.path(name).c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_TRUE(s.wait_for(s.t.path(name))) << name;
  }
}

TEST(DirectoryWatcher, SymbolicLinkLoopsAreNotEntered) {
  Watched s;
  s.t.mkdir("real");
  s.t.link(".", "real/self");
  s.t.link("../loop-b", "loop-a");
  s.t.link("loop-a", "loop-b");
  s.t.link(s.t.root(), "real/up");
  s.watch();
  // The root and real; the links, whether to each other, to their own folder or back to the root,
  // take no watch.
  EXPECT_EQ(s.w->watch_count(), 2u);
  s.t.write("real/doc.md", "1");
  EXPECT_TRUE(s.wait_for(s.t.path("real/doc.md")));
  s.t.mkdir("fresh");
  s.t.link("..", "fresh/parent");
  ASSERT_TRUE(s.wait_for(s.t.path("fresh")));
  s.drain();
  EXPECT_EQ(s.w->watch_count(), 3u);
  // A folder that is itself a link to a folder can't be watched as a root of a loop.
  TempTree l;
  l.link("spin", "spin");
  runtime::ManualExecutor ex;
  EXPECT_EQ(DirectoryWatcher::create(ex, l.path("spin"), 0, [](auto) {}), nullptr);
}

TEST(DirectoryWatcher, AWatchedFolderDeletedOrReplacedByAFile) {
  Watched s;
  const std::string root = s.t.root();
  s.t.mkdir("sub");
  s.watch();
  fs::remove_all(root);
  ASSERT_TRUE(s.wait_for(root));
  // With the folder gone there is nothing to hold a watch, so a poll looks for something at the
  // same path.
  EXPECT_TRUE(s.w->is_polling());
  s.batches.clear();
  std::ofstream(root) << "now a file";
  s.ex.advance_seconds(3);
  EXPECT_TRUE(s.seen(root));
  EXPECT_TRUE(s.w->is_polling());
  fs::remove(root);
  fs::create_directories(root);
  s.ex.advance_seconds(3);
  EXPECT_FALSE(s.w->is_polling());  // the folder is back: watched properly again
  s.batches.clear();
  s.t.write("back.md", "1");
  EXPECT_TRUE(s.wait_for(s.t.path("back.md")));
}

TEST(DirectoryWatcher, ReleasedWatcherDeliversNothingAndMissingFoldersGiveNone) {
  Watched s;
  s.watch();
  s.t.write("a.md", "1");
  // Released before the executor is pumped: the event already waits in the kernel's queue and must
  // not reach the handler.
  s.w.reset();
  s.drain();
  s.ex.advance_seconds(10);
  EXPECT_TRUE(s.batches.empty());
  runtime::ManualExecutor ex;
  EXPECT_EQ(DirectoryWatcher::create(ex, s.t.path("missing"), 0, [](auto) {}), nullptr);
  s.t.write("file.md", "1");
  EXPECT_EQ(DirectoryWatcher::create(ex, s.t.path("file.md"), 0, [](auto) {}), nullptr);
  EXPECT_EQ(DirectoryWatcher::create(ex, "", 0, [](auto) {}), nullptr);
  auto factory = directory_watcher_factory(ex, 0.05);
  auto w = factory(s.t.root(), [](auto) {});
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->directory(), s.t.root());
  EXPECT_DOUBLE_EQ(w->latency(), 0.05);
}

TEST(DirectoryWatcher, AHandlerMayReleaseItsOwnWatcher) {
  Watched s;
  // Goes around watch() because the handler must reset the pointer that owns it. The batch is
  // stored first, and wait_for() goes on pumping with no watcher left.
  s.w = DirectoryWatcher::create(s.ex, s.t.root(), 0, [&](std::vector<std::string> p) {
    s.batches.push_back(std::move(p));
    s.w.reset();
  });
  s.t.write("a.md", "1");
  EXPECT_TRUE(s.wait_for(s.t.path("a.md")));
  EXPECT_EQ(s.w, nullptr);
}

TEST(DirectoryWatcher, WatchersShareOneInotifyInstance) {
  struct Counting : LimitedInotify {
    int inits = 0;
    int init() override {
      ++inits;
      return LimitedInotify::init();
    }
  } counting;
  TempTree t;
  runtime::ManualExecutor ex;
  const WatcherOptions options{&counting, std::chrono::seconds(3), 500000};
  std::vector<std::unique_ptr<DirectoryWatcher>> watchers;
  // One counter per watcher, so a change in w150 can be shown to reach no other index.
  std::vector<int> hits(200, 0);
  for (int i = 0; i < 200; ++i) {  // more than the kernel's default of 128 instances per user
    t.mkdir(std::string("w").append(std::to_string(i)));
    watchers.push_back(DirectoryWatcher::create(
        ex, t.path(std::string("w").append(std::to_string(i))), 0,
        [&hits, i](std::vector<std::string>) { ++hits[i]; }, options));
    ASSERT_FALSE(watchers.back()->is_polling());
  }
  EXPECT_EQ(counting.inits, 1);
  // A second watcher of one folder shares its watch; releasing either keeps the other going.
  int twin_hits = 0;
  auto twin = DirectoryWatcher::create(
      ex, t.path("w150"), 0, [&](std::vector<std::string>) { ++twin_hits; }, options);
  t.write("w150/a.md", "1");
  ASSERT_TRUE(ex.run_until(
      [&] {
        ex.advance(runtime::Duration::zero());
        return hits[150] > 0 && twin_hits > 0;
      },
      5s));
  EXPECT_EQ(std::count_if(hits.begin(), hits.end(), [](int h) { return h > 0; }), 1);
  // The kernel keeps one watch per folder and instance, so removing it along with the first
  // watcher would silence the twin.
  watchers[150].reset();
  const int before = twin_hits;
  t.write("w150/b.md", "1");
  EXPECT_TRUE(ex.run_until(
      [&] {
        ex.advance(runtime::Duration::zero());
        return twin_hits > before;
      },
      5s));
  // Both steps are needed: the instance stays open while a single watcher is left.
  twin.reset();
  watchers.clear();
  EXPECT_EQ(counting.inits, 1);
  auto fresh = DirectoryWatcher::create(
      ex, t.root(), 0, [](auto) {}, options);
  EXPECT_EQ(counting.inits, 2);  // the last watcher closed the shared instance
}

TEST(DirectoryWatcher, AFileWrittenInManyPiecesIsNamedOncePerRun) {
  Watched s;
  s.watch(0.2);
  {
    std::ofstream out(s.t.path("growing.log"));
    for (int i = 0; i < 2000; ++i) out << "line " << i << '\n' << std::flush;
  }
  ASSERT_TRUE(s.wait_for(s.t.path("growing.log")));
  // The first report went out at once and opened a 0.2 s window; closing it releases what gathered
  // meanwhile. The drain then reads what the kernel still holds, and a second step flushes that.
  s.ex.advance_seconds(0.2);
  s.drain();
  s.ex.advance_seconds(0.2);
  std::size_t mentions = 0;
  for (auto& b : s.batches)
    mentions += static_cast<std::size_t>(std::count(b.begin(), b.end(), s.t.path("growing.log")));
  // The 2000 flushed writes may each raise an event; repeats in a row fold into one, which leaves
  // few mentions per batch.
  EXPECT_LT(mentions, 20u);
}

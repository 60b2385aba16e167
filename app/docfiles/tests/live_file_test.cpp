/*
 * Tests how LiveFile decides when to read a document again and what it publishes, on virtual time
 * over a scripted disk. A test changes the disk, reports an event or lets the poll find the
 * change, advances the clock past the settle delay, and then compares the read count, text and
 * revision. Reads can be held back to order a late result against a stop, a newer read or a
 * release. Most tests build on Harness; those needing another read function pass their own
 * options.
 */
#include <gtest/gtest.h>

#include <deque>

#include "fake_disk.hpp"
#include "quarnel/app/live_file.hpp"
#include "quarnel/app/log.hpp"
#include "quarnel/app/manual_executor.hpp"

using namespace quarnel::app;
using namespace quarnel::app::docfiles;
using namespace std::chrono_literals;
using quarnel::app::docfiles::testing::FakeDisk;
using quarnel::util::IoError;

namespace {

const std::string kPath = "/docs/readme.md";

// Does nothing but name its folder; events reach the file through the handler that Harness keeps.
struct FakeWatcher final : files::DirectoryWatching {
  std::string dir;
  const std::string& directory() const override { return dir; }
  double latency() const override { return 0.05; }
  void set_latency(double) override {}
};

// A LiveFile on virtual time over a fake disk. Reads either run as soon as they are asked
// for or wait until the test lets them finish.
struct Harness {
  runtime::ManualExecutor ex;
  runtime::BackgroundPool pool{1};
  FakeDisk disk;
  bool hold_reads = false;
  std::deque<runtime::Job> held;
  files::WatchHandler handler;
  std::string watched_folder;
  bool give_watcher = true;
  // Declared last and so destroyed first, while the disk and executor its callbacks point to still
  // exist. A test that wants the file released must reset this pointer as well as its own.
  std::shared_ptr<LiveFile> file;

  std::shared_ptr<LiveFile> make(std::string initial, const std::string& path = kPath) {
    LiveFile::Options o;
    o.read = [this](const files::Url& u) { return disk.read(u.path()); };
    o.stamp = [this](const std::string& p) { return disk.stamp(p); };
    o.run_read = [this](runtime::Job job) {
      if (hold_reads)
        held.push_back(std::move(job));
      else
        job();
    };
    o.make_watcher = [this](const std::string& dir,
                            files::WatchHandler h) -> std::unique_ptr<files::DirectoryWatching> {
      // Stored even when no watcher is handed out, so a test can inspect the folder that was asked
      // for.
      watched_folder = dir;
      handler = std::move(h);
      if (!give_watcher) return nullptr;
      auto w = std::make_unique<FakeWatcher>();
      w->dir = dir;
      return w;
    };
    file = LiveFile::create(ex, pool, files::Url::file(path), std::move(initial), std::move(o));
    return file;
  }
  void finish_reads() {
    while (!held.empty()) {
      // Taken off the queue before it runs, since running it may queue another read. The disk is
      // read at this moment, not when the read was asked for.
      runtime::Job j = std::move(held.front());
      held.pop_front();
      j();
    }
    // Delivers the results to the file. A read first asked for here stays held until the next
    // call.
    ex.run_until_idle();
  }
  void event(std::vector<std::string> paths) {
    ASSERT_TRUE(handler);
    handler(std::move(paths));
    ex.run_until_idle();
  }
};

}  // namespace

// The stamp has not moved since the file was created, so the first read only sets what later bytes
// are compared with; it does not replace the text given at open.
TEST(LiveFile, FirstCheckOfAnUntouchedFileKeepsTheInitialTextEvenWhenItDiffers) {
  Harness h;
  h.disk.write(kPath, "on disk");
  auto f = h.make("given at open");
  f->start();
  // 150 ms is the settle delay of a small file, so exactly one read is due.
  h.ex.advance(150ms);
  EXPECT_EQ(h.disk.reads, 1);
  EXPECT_EQ(f->revision().peek(), 0);
  EXPECT_EQ(f->text().peek(), "given at open");
  EXPECT_FALSE(f->is_missing().peek());
  EXPECT_EQ(h.watched_folder, "/docs/");
  // Bytes that equal what the first read saw publish nothing later either.
  h.disk.write(kPath, "on disk");
  h.event({kPath});
  h.ex.advance(150ms);
  EXPECT_EQ(h.disk.reads, 2);
  EXPECT_EQ(f->revision().peek(), 0);
}

// Here the disk changes between create and start. The first read then does count as news, unless
// its bytes equal the initial text.
TEST(LiveFile, FirstReadOfAChangedFilePublishesUnlessItEqualsTheInitialText) {
  Harness h;
  h.disk.write(kPath, "old");
  auto f = h.make("old");
  h.disk.write(kPath, "old");  // touched: a new stamp, the same bytes
  f->start();
  h.ex.advance(150ms);
  EXPECT_EQ(f->revision().peek(), 0);

  Harness g;
  g.disk.write(kPath, "old");
  auto f2 = g.make("old");
  g.disk.write(kPath, "new");
  int calls = 0;
  f2->on_change = [&] { ++calls; };
  f2->start();
  g.ex.advance(150ms);
  EXPECT_EQ(f2->revision().peek(), 1);
  EXPECT_EQ(f2->text().peek(), "new");
  EXPECT_EQ(calls, 1);
}

TEST(LiveFile, SettleDelayGrowsWithTheSizeUpToOneSecond) {
  struct Case {
    std::int64_t size;
    runtime::Duration delay;
  };
  // The figures fit 150 ms plus 1 ms per 10,000 bytes, capped at 1 s: 1,000,000 bytes add 100 ms,
  // and 8,500,000 add 850 and just reach the cap. The last size lies beyond the 32-bit range.
  for (const Case& c : {Case{0, 150ms}, Case{9'999, 150ms}, Case{1'000'000, 250ms},
                        Case{8'500'000, 1000ms}, Case{4'000'000'000, 1000ms}}) {
    Harness h;
    h.disk.write(kPath, "x");
    // Changes the stamp alone, so a size of gigabytes costs no memory.
    h.disk.resize(kPath, c.size);
    auto f = h.make("x");
    f->start();
    // One millisecond short must not read yet; the next step must. Together they pin the delay
    // exactly.
    h.ex.advance(c.delay - 1ms);
    EXPECT_EQ(h.disk.reads, 0) << c.size;
    h.ex.advance(1ms);
    EXPECT_EQ(h.disk.reads, 1) << c.size;
  }
}

TEST(LiveFile, AFileThatKeepsGrowingIsReadEachCycleAndItsFinalBytesPublished) {
  Harness h;
  h.disk.write(kPath, "");
  auto f = h.make("");
  std::vector<runtime::Duration> read_times;
  auto read = [&h, &read_times](const files::Url& u) {
    read_times.push_back(h.ex.now());
    return h.disk.read(u.path());
  };
  // Re-made with a read that notes its time.
  LiveFile::Options o;
  o.read = read;
  o.stamp = [&h](const std::string& p) { return h.disk.stamp(p); };
  o.run_read = [](runtime::Job j) { j(); };
  o.make_watcher = [](const std::string&, files::WatchHandler) { return nullptr; };
  // Replaces the file from make, which was never started and so reads nothing.
  f = LiveFile::create(h.ex, h.pool, files::Url::file(kPath), "", o);

  // Grows every 50 ms for 10 s.
  std::string grown;
  std::function<void()> grow;
  runtime::Registration timer;
  grow = [&] {
    if (h.ex.now() >= 10s) return;
    grown += "line\n";
    h.disk.write(kPath, grown);
    timer = h.ex.schedule_after(50ms, grow);
  };
  timer = h.ex.schedule_after(0ms, grow);
  h.ex.run_until_idle();
  h.disk.write(kPath, grown);
  f->start();
  h.ex.advance(15s);
  ASSERT_GE(read_times.size(), 4u);
  // The stamp moves every 50 ms, so the 150 ms settle never completes; the read must be forced
  // after about 2 s instead.
  EXPECT_GE(read_times[0], 2s);
  EXPECT_LE(read_times[0], 2s + 150ms);
  // The last gap is left out, because once the growth stops the file settles and the final read
  // may come sooner.
  for (std::size_t i = 1; i + 1 < read_times.size(); ++i)
    EXPECT_GE(read_times[i] - read_times[i - 1], 2s);
  EXPECT_EQ(f->text().peek(), grown);
  // Writes at 0, 50, up to 9,950 ms make 200 lines of 5 bytes.
  EXPECT_EQ(grown.size(), 200u * 5);
  const auto reads = read_times.size();
  h.ex.advance(10s);
  EXPECT_EQ(read_times.size(), reads);  // quiet once the stamps agree
}

TEST(LiveFile, TwoQuickChangesReadOnceAndAChangeDuringTheReadRunsASecondCycle) {
  Harness h;
  h.disk.write(kPath, "a");
  auto f = h.make("a");
  f->start();
  h.ex.advance(1s);
  // The check at start costs one read, so the counts below begin from 1.
  ASSERT_EQ(h.disk.reads, 1);

  h.disk.write(kPath, "b");
  h.event({kPath});
  // Shorter than the settle delay, so "c" arrives before "b" was ever read and a single read
  // covers both.
  h.ex.advance(50ms);
  h.disk.write(kPath, "c");
  h.event({kPath});
  h.ex.advance(2s);
  EXPECT_EQ(h.disk.reads, 2);
  EXPECT_EQ(f->text().peek(), "c");
  EXPECT_EQ(f->revision().peek(), 1);

  h.hold_reads = true;
  h.disk.write(kPath, "d");
  h.event({kPath});
  h.ex.advance(150ms);
  ASSERT_EQ(h.held.size(), 1u);
  h.disk.write(kPath, "e");  // while the read is out; this event is absorbed by the running check
  h.event({kPath});
  h.finish_reads();
  // The second cycle settles anew before it reads, and that read is held too, hence the second
  // finish_reads.
  h.ex.advance(150ms);
  h.finish_reads();
  EXPECT_EQ(h.disk.reads, 4);  // the stamp moved during the first read: a second cycle
  EXPECT_EQ(f->text().peek(), "e");
  EXPECT_EQ(f->revision().peek(), 2);  // the held read saw "e" already; the second has nothing new
  h.ex.advance(10s);
  EXPECT_EQ(h.disk.reads, 4);
}

TEST(LiveFile, BytesThatDecodeToTheSameTextRaiseTheRevisionButTellNoTextObserver) {
  Harness h;
  h.disk.write(kPath, "");
  auto f = h.make("");
  f->start();
  h.ex.advance(1s);
  // The literal is split because a hex escape takes as many digits as follow, and b is one.
  h.disk.write(kPath,
               "a\xff"
               "b");
  h.event({kPath});
  h.ex.advance(1s);
  ASSERT_EQ(f->revision().peek(), 1);
  EXPECT_EQ(f->text().peek(),
            "a\xEF\xBF\xBD"
            "b");

  // Subscribed after the first publish, so the counters see only the second change.
  int text_told = 0, revision_told = 0, changes = 0;
  auto s1 = f->text().subscribe([&] { ++text_told; });
  auto s2 = f->revision().subscribe([&] { ++revision_told; });
  f->on_change = [&] { ++changes; };
  // 0xff and 0xfe are both invalid UTF-8 and decode to the same replacement character: the bytes
  // differ, so the revision rises, but the text stays equal.
  h.disk.write(kPath,
               "a\xfe"
               "b");
  h.event({kPath});
  h.ex.advance(1s);
  EXPECT_EQ(f->revision().peek(), 2);
  EXPECT_EQ(text_told, 0);
  EXPECT_EQ(revision_told, 1);
  EXPECT_EQ(changes, 1);
}

TEST(LiveFile, ADeletedFileReCreatedWithEqualBytesIsMissingThenBackWithoutARevision) {
  Harness h;
  h.give_watcher = false;  // the poll alone finds both changes
  h.disk.write(kPath, "same");
  auto f = h.make("same");
  std::vector<std::string> lines;
  // The sink refers to the local lines, so it must be cleared before the test returns.
  runtime::log::set_sink([&](const runtime::log::Record& r) {
    if (r.category == "live-reload") lines.emplace_back(r.message);
  });
  f->start();
  h.ex.advance(1s);
  EXPECT_FALSE(f->is_watching());
  h.disk.remove(kPath);
  // Without a watcher the poll has to notice first, within 3 s, and the settle delay follows.
  h.ex.advance(3s + 150ms);
  EXPECT_TRUE(f->is_missing().peek());
  EXPECT_EQ(f->text().peek(), "same");
  h.ex.advance(6s);  // two absent stamps are stable: no new check
  // The failed read of the missing file counts too: one at start, one on finding it gone.
  EXPECT_EQ(h.disk.reads, 2);
  h.disk.write(kPath, "same");  // a new inode
  h.ex.advance(3s + 150ms);
  EXPECT_FALSE(f->is_missing().peek());
  // Coming back with the bytes last seen clears the missing flag but is no new content.
  EXPECT_EQ(f->revision().peek(), 0);
  EXPECT_EQ(lines, std::vector<std::string>{"document missing; keeping last version"});
  runtime::log::set_sink({});
}

TEST(LiveFile, ResultsOfAStoppedCheckOrAnOlderReadAreDropped) {
  Harness h;
  h.disk.write(kPath, "a");
  auto f = h.make("a");
  f->start();
  h.ex.advance(1s);

  h.hold_reads = true;
  h.disk.write(kPath, "b");
  h.event({kPath});
  h.ex.advance(150ms);
  ASSERT_EQ(h.held.size(), 1u);
  f->stop();
  h.finish_reads();
  // The held read did run and saw "b", but its check was stopped, so the result is thrown away.
  EXPECT_EQ(f->revision().peek(), 0);
  EXPECT_EQ(f->text().peek(), "a");
  h.ex.advance(10s);
  EXPECT_EQ(h.disk.reads, 2);  // stopped: no poll either

  // Started again, it checks at once; an explicit read started later wins over it.
  f->start();
  h.ex.advance(150ms);
  ASSERT_EQ(h.held.size(), 1u);
  h.disk.write(kPath, "c");
  bool done = false;
  // An explicit read skips the settle delay, so it is queued at once behind the one from the
  // restarted check.
  f->read_now([&] { done = true; });
  ASSERT_EQ(h.held.size(), 2u);
  h.finish_reads();
  EXPECT_TRUE(done);
  EXPECT_EQ(f->text().peek(), "c");
  // Both held reads see "c"; only the newer may publish, so the revision rises once.
  EXPECT_EQ(f->revision().peek(), 1);
}

TEST(LiveFile, EventPathsMatchByCaseAndCompositionAndOtherFilesAreIgnored) {
  const std::string path = "/docs/Caf\xC3\xA9.md";  // é precomposed
  struct Case {
    std::string event;
    bool checks;
  };
  // Matching ignores case, and a precomposed é equals e plus a combining accent. The folder
  // itself, the same name elsewhere, a trailing newline and invalid UTF-8 do not match.
  for (const Case& c : {Case{path, true}, Case{"/DOCS/CAF\xC3\x89.MD", true},
                        Case{"/docs/Cafe\xCC\x81.md", true}, Case{"/docs/other.md", false},
                        Case{"/docs/", false}, Case{"/elsewhere/Caf\xC3\xA9.md", false},
                        Case{"/docs/Caf\xC3\xA9.md\n", false}, Case{"/docs/\xff.md", false}}) {
    Harness h;
    h.disk.write(path, "x");
    auto f = h.make("x", path);
    f->start();
    h.ex.advance(1s);
    const int reads = h.disk.reads;
    // The unrelated path comes first, so the match has to look beyond the first entry of a batch.
    h.event({"/docs/unrelated", c.event});
    h.ex.advance(1s);
    // The disk has not changed, yet a matching event alone is enough for one read.
    EXPECT_EQ(h.disk.reads - reads, c.checks ? 1 : 0) << c.event;
  }
}

TEST(LiveFile, ReleasedFileIgnoresLateResultsAndTimers) {
  Harness h;
  h.disk.write(kPath, "a");
  auto f = h.make("a");
  h.hold_reads = true;
  f->start();
  h.ex.advance(150ms);
  ASSERT_EQ(h.held.size(), 1u);
  std::weak_ptr<LiveFile> weak = f;
  f.reset();
  h.file.reset();
  // Expires while a read is still out, which proves that pending work holds the file only weakly.
  EXPECT_TRUE(weak.expired());
  h.finish_reads();
  h.ex.advance(10s);
  // The held read itself still runs and counts; nothing is scheduled after it.
  EXPECT_EQ(h.disk.reads, 1);
}

TEST(LiveFile, ExplicitReadOfAMissingFileFlagsItAndKeepsTheText) {
  Harness h;
  auto f = h.make("kept");
  bool done = false;
  // The file was never started: an explicit read works without the watcher or the poll.
  f->read_now([&] { done = true; });
  h.ex.run_until_idle();
  EXPECT_TRUE(done);
  EXPECT_TRUE(f->is_missing().peek());
  EXPECT_EQ(f->text().peek(), "kept");
  h.disk.write(kPath, "now here");
  f->read_now();
  h.ex.run_until_idle();
  EXPECT_FALSE(f->is_missing().peek());
  EXPECT_EQ(f->text().peek(), "now here");
  EXPECT_EQ(f->revision().peek(), 1);
}

TEST(LiveFile, ARefusedReadLogsOneLineWithoutThePath) {
  Harness h;
  h.disk.write(kPath, "secret");
  LiveFile::Options o;
  int refused = 0;
  // Refuses each read while the stamp stays available, so the file exists but cannot be opened.
  // That counts as missing.
  o.read = [&](const files::Url&) -> std::expected<std::string, IoError> {
    ++refused;
    return std::unexpected(
        IoError{quarnel::util::IoErrorKind::PermissionDenied, 13, "Permission denied"});
  };
  o.stamp = [&h](const std::string& p) { return h.disk.stamp(p); };
  o.run_read = [](runtime::Job j) { j(); };
  o.make_watcher = [](const std::string&, files::WatchHandler) { return nullptr; };
  auto f = LiveFile::create(h.ex, h.pool, files::Url::file(kPath), "secret", o);
  std::vector<std::string> lines;
  runtime::log::set_sink([&](const runtime::log::Record& r) { lines.emplace_back(r.message); });
  f->start();
  h.ex.advance(1s);
  h.disk.write(kPath, "secret2");
  // Long enough for the poll to see the new stamp and try again.
  h.ex.advance(4s);
  runtime::log::set_sink({});
  EXPECT_EQ(refused, 2);
  EXPECT_TRUE(f->is_missing().peek());
  // Two refusals but one line: the second finds the file already flagged as missing.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].find("/docs"), std::string::npos);
}

/*
 * Watches one tree of 100 folders with 1000 files each, first through inotify and then by polling,
 * and changes a single file each time. Limits in real time bound the waits, while batching and the
 * poll interval move with the manual clock.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>

#include "quarnel/app/background_pool.hpp"
#include "quarnel/app/directory_watcher.hpp"
#include "quarnel/app/manual_executor.hpp"
#include "temp_tree.hpp"

using namespace quarnel::app;
using namespace quarnel::app::files;
using namespace std::chrono_literals;
using quarnel::app::files::testing::TempTree;

// Making and removing the files takes most of the time; watching them must not.
TEST(DirectoryWatcher, AHundredThousandFileTree) {
  TempTree t;
  for (int d = 0; d < 100; ++d) {
    const std::string dir = std::string("d").append(std::to_string(d));
    t.mkdir(dir);
    for (int f = 0; f < 1000; ++f) {
      std::FILE* fp = std::fopen(t.path(dir + "/f" + std::to_string(f)).c_str(), "w");
      ASSERT_NE(fp, nullptr);
      std::fclose(fp);
    }
  }
  runtime::ManualExecutor ex;
  std::vector<std::string> seen;
  auto w = DirectoryWatcher::create(ex, t.root(), 0, [&](std::vector<std::string> p) {
    seen.insert(seen.end(), p.begin(), p.end());
  });
  ASSERT_NE(w, nullptr);
  // One watch for the root and one per folder; files take none.
  EXPECT_EQ(w->watch_count(), 101u);
  t.write("d57/f999", "changed");
  EXPECT_TRUE(ex.run_until(
      [&] {
        ex.advance(runtime::Duration::zero());
        return std::find(seen.begin(), seen.end(), t.path("d57/f999")) != seen.end();
      },
      5s));

  // The same tree watched by polling: one poll compares every stamp.
  WatcherOptions polling;
  // Fails at init, the way the kernel does when a process or user may open no more instances,
  // which puts the watcher into polling from the start.
  struct NoInotify : InotifySystem {
    int init() override {
      errno = EMFILE;
      return -1;
    }
    int add_watch(int, const char*, std::uint32_t) override { return -1; }
    int rm_watch(int, int) override { return -1; }
    ssize_t read(int, void*, std::size_t) override { return -1; }
    void close(int) override {}
  } none;
  polling.system = &none;
  runtime::BackgroundPool pool(2);
  polling.scan_pool = &pool;
  std::vector<std::string> polled;
  auto p = DirectoryWatcher::create(
      ex, t.root(), 0,
      [&](std::vector<std::string> b) { polled.insert(polled.end(), b.begin(), b.end()); },
      polling);
  ASSERT_TRUE(p->is_polling());
  ASSERT_TRUE(ex.run_until([&] { return ex.pending_timers() > 0; }, 10s));  // the baseline is in
  // Written after the baseline, or the change would be part of it and go unreported.
  t.write("d3/f3", "changed");
  ex.advance(std::chrono::seconds(3));  // starts the scan on the pool
  ASSERT_TRUE(ex.run_until([&] { return !polled.empty(); }, 10s));
  // Exactly one path out of 100,000 files: rewriting a file does not change its folder's listing.
  EXPECT_EQ(polled, std::vector<std::string>{t.path("d3/f3")});
}

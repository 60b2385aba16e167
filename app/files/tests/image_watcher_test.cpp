/*
 * Runs the image watcher without a disk: folder watchers, file stamps, the running of stamp jobs
 * and the budget clock are replaced by the fixture, and time is virtual. Two sources feed a
 * delivery, folder events that cases send by hand and a poll that compares stamps every 3 s; both
 * wait out a 250 ms debounce before the changed paths arrive as one batch. Cases list the images
 * first, since a folder has no handler to send events to until watch() has run.
 */
#include <gtest/gtest.h>

#include <map>

#include "quarnel/app/image_watcher.hpp"
#include "quarnel/app/manual_executor.hpp"

using namespace quarnel::app;
using namespace quarnel::app::files;
using namespace std::chrono_literals;

namespace {

const std::string kRoot = "/nonexistent-qnv-images";

struct FakeWatcher final : DirectoryWatching {
  std::string dir;
  const std::string& directory() const override { return dir; }
  double latency() const override { return 0.2; }
  void set_latency(double) override {}
};

// An image watcher over stamps the test sets, with stamping run at once and a budget
// clock that each stamp moves by `stamp_cost`.
struct Images {
  runtime::ManualExecutor ex;
  runtime::BackgroundPool pool{1};
  std::map<std::string, FileStamp> files;
  std::map<std::string, WatchHandler> handlers;
  std::vector<std::vector<std::string>> delivered;
  runtime::Duration budget_now{};
  runtime::Duration stamp_cost{};
  int stamps = 0;
  std::shared_ptr<ImageWatcher> w;

  Images() {
    ImageWatcherOptions o;
    o.make_watcher = [this](const std::string& dir,
                            WatchHandler h) -> std::unique_ptr<DirectoryWatching> {
      handlers[dir] = std::move(h);
      auto fw = std::make_unique<FakeWatcher>();
      fw->dir = dir;
      return fw;
    };
    o.stamp = [this](const std::string& p) -> std::optional<FileStamp> {
      ++stamps;
      budget_now += stamp_cost;
      auto it = files.find(p);
      if (it == files.end()) return std::nullopt;
      return it->second;
    };
    // Running the job on the spot means the first stamps are taken before watch() returns.
    o.run_stamps = [](runtime::Job j) { j(); };
    o.budget_clock = [this] { return budget_now; };
    w = ImageWatcher::create(
        ex, pool, [this](std::vector<std::string> p) { delivered.push_back(std::move(p)); }, o);
  }
  static std::string image(int folder, int i) {
    // The two-digit folder number keeps text order equal to number order: f02 sorts before f10,
    // where f2 would sort after it.
    return kRoot + "/f" + (folder < 10 ? "0" : "") + std::to_string(folder) + "/img" +
           std::to_string(i) + ".png";
  }
  void touch(const std::string& path) {
    // The index creates a missing entry, so the first touch turns an absent file into one of size
    // 1 and later ones make it grow; either way the stamp differs from the last.
    files[path].size += 1;
    files[path].inode = 7;
  }
  void event(const std::string& folder, std::vector<std::string> paths) {
    ASSERT_TRUE(handlers.contains(folder)) << folder;
    handlers[folder](std::move(paths));
    ex.run_until_idle();
  }
};

std::vector<Url> urls(const std::vector<std::string>& paths) {
  std::vector<Url> out;
  for (const auto& p : paths) out.push_back(Url::file(p));
  return out;
}

}  // namespace

TEST(ImageWatcher, WatchesTheFirst256ImagesAndSixteenFolders) {
  Images m;
  std::vector<std::string> many;
  for (int i = 0; i < 300; ++i) many.push_back(Images::image(0, i));
  m.w->watch(urls(many));
  EXPECT_EQ(m.w->watched_count(), 256u);
  EXPECT_EQ(m.stamps, 256);

  Images f;
  std::vector<std::string> spread;
  // Listed from f19 down to f00, so getting f00 to f15 shows that folders are chosen by name and
  // not by position in the list.
  for (int d = 19; d >= 0; --d) spread.push_back(Images::image(d, 0));
  f.w->watch(urls(spread));
  const auto folders = f.w->watched_folders();
  ASSERT_EQ(folders.size(), 16u);
  EXPECT_EQ(folders.front(), kRoot + "/f00/");
  EXPECT_EQ(folders.back(), kRoot + "/f15/");
  // An image in an unwatched folder is found by the poll and delivered after the debounce.
  f.touch(Images::image(18, 0));
  f.ex.advance(3s);
  EXPECT_TRUE(f.delivered.empty());
  f.ex.advance(250ms);
  ASSERT_EQ(f.delivered.size(), 1u);
  EXPECT_EQ(f.delivered[0], std::vector<std::string>{Images::image(18, 0)});
  f.ex.advance(3250ms);
  EXPECT_EQ(f.delivered.size(), 1u);  // not again by the next poll
}

TEST(ImageWatcher, BatchesWithinTheDebounceArriveAsOneSortedUnion) {
  Images m;
  const std::string a = Images::image(1, 1), b = Images::image(1, 2), c = Images::image(1, 3);
  m.w->watch(urls({a, b, c}));
  const std::string folder = kRoot + "/f01/";
  m.event(folder, {c});
  m.ex.advance(100ms);
  m.event(folder, {a, kRoot + "/f01/other.png"});
  m.ex.advance(100ms);
  m.event(folder, {c, b});
  // The last event came at 200 ms and restarted the debounce, so the batch is due at 450 ms, not
  // at 250 ms; c was named twice and other.png is not a watched image.
  m.ex.advance(249ms);
  EXPECT_TRUE(m.delivered.empty());
  m.ex.advance(1ms);
  ASSERT_EQ(m.delivered.size(), 1u);
  EXPECT_EQ(m.delivered[0], (std::vector<std::string>{a, b, c}));
}

TEST(ImageWatcher, EventPathsMatchByCaseAndComposition) {
  Images m;
  const std::string cafe = kRoot + "/f01/Caf\xC3\xA9.png";
  m.w->watch(urls({cafe}));
  const std::string folder = kRoot + "/f01/";
  // The spellings differ from the listed name by letter case, by an accent written as a separate
  // character and by a ./ step.
  for (const std::string& event : {kRoot + "/F01/CAF\xC3\x89.PNG", kRoot + "/f01/Cafe\xCC\x81.png",
                                   kRoot + "/f01/./Caf\xC3\xA9.png"}) {
    m.delivered.clear();
    m.event(folder, {event});
    m.ex.advance(250ms);
    EXPECT_EQ(m.delivered.size(), 1u) << event;
  }
}

TEST(ImageWatcher, AnImagePastTheStampingBudgetIsReportedOnceByThePoll) {
  Images m;
  m.stamp_cost = 40ms;  // the third image finds the 0.1 s budget spent
  const std::vector<std::string> images = {Images::image(2, 1), Images::image(2, 2),
                                           Images::image(2, 3), Images::image(2, 4)};
  // Three stamps bring the budget clock to 120 ms, so the fourth image is left without one. With
  // nothing to compare against, the poll reports that image once and from then on counts it as
  // stamped.
  m.w->watch(urls(images));
  EXPECT_EQ(m.w->unstamped_count(), 1u);
  m.ex.advance(3250ms);
  ASSERT_EQ(m.delivered.size(), 1u);
  EXPECT_EQ(m.delivered[0], std::vector<std::string>{images[3]});
  EXPECT_EQ(m.w->unstamped_count(), 0u);
  m.ex.advance(10s);
  EXPECT_EQ(m.delivered.size(), 1u);
}

TEST(ImageWatcher, NothingIsDeliveredAfterStop) {
  Images m;
  const std::string a = Images::image(3, 1);
  m.w->watch(urls({a}));
  auto handler = m.handlers[kRoot + "/f03/"];
  // Called directly and not through event(), so the change is still on its way when stop() comes.
  handler({a});
  m.w->stop();
  m.touch(a);
  m.ex.advance(10s);
  EXPECT_TRUE(m.delivered.empty());
  EXPECT_TRUE(m.w->watched_folders().empty());
  // Watching again starts over; the delivery carries what was pending.
  m.w->watch(urls({a}));
  m.event(kRoot + "/f03/", {a});
  m.ex.advance(250ms);
  ASSERT_EQ(m.delivered.size(), 1u);
  EXPECT_EQ(m.delivered[0], std::vector<std::string>{a});
}

TEST(ImageWatcher, AnEmptyListDropsEverything) {
  Images m;
  m.w->watch(urls({Images::image(4, 1)}));
  m.w->watch({});
  EXPECT_EQ(m.w->watched_count(), 0u);
  EXPECT_TRUE(m.w->watched_folders().empty());
  const int stamps = m.stamps;
  // Ten seconds would hold three polls, at 3, 6 and 9 s, which would raise the count.
  m.ex.advance(10s);
  EXPECT_EQ(m.stamps, stamps);
}

/*
 * Drives the wait for an iCloud file with a scripted status source and a manual clock, so a minute
 * of polling takes no real time. A monitor asks the cloud for the state and judges stalls by the
 * executor's now(), while ensure_downloaded repeats that check at an interval and reports through
 * a callback. Cases fill the script, start the wait, then move the clock and look at the result
 * and the counters.
 */
#include <gtest/gtest.h>

#include "quarnel/app/download_monitor.hpp"
#include "quarnel/app/manual_executor.hpp"

using namespace quarnel::app;
using namespace quarnel::app::files;
using namespace std::chrono_literals;

namespace {

struct ScriptedCloud final : UbiquityStatusProviding {
  std::vector<UbiquityState> states;  // answered in turn; the last one repeats
  std::size_t asked = 0;
  int starts = 0;
  std::optional<std::string> refuse;
  UbiquityState state(const Url&) override {
    // With one state scripted, asks 0, 1, 2 and so on clamp to index 0, so that answer holds for
    // good. The list must not be empty, since size() - 1 would wrap around.
    const auto i = std::min(asked++, states.size() - 1);
    return states[i];
  }
  std::expected<void, std::string> start_downloading(const Url&) override {
    ++starts;
    if (refuse) return std::unexpected(*refuse);
    return {};
  }
};

struct Wait {
  runtime::ManualExecutor ex;
  ScriptedCloud cloud;
  std::shared_ptr<DownloadMonitor> monitor;
  std::optional<std::expected<bool, DownloadError>> result;
  int downloading = 0;
  std::shared_ptr<DownloadWait> wait;

  void run(bool give_up = true) {
    monitor = std::make_shared<DownloadMonitor>(Url::file("/cloud/a/notes.md"), cloud,
                                                DownloadMonitor::kStallAfter,
                                                [this] { return ex.now(); });
    // The first check happens inside this call: a script that starts with local() has its result
    // before run() returns, so states and refuse must be set beforehand.
    wait = ensure_downloaded(
        ex, monitor, 500ms, give_up, [this] { ++downloading; },
        [this](std::expected<bool, DownloadError> r) { result = std::move(r); });
  }
};

}  // namespace

TEST(Downloads, ALocalFileIsReadyAtOnceWithoutADownload) {
  Wait w;
  w.cloud.states = {UbiquityState::local()};
  w.run();
  ASSERT_TRUE(w.result.has_value());
  EXPECT_EQ(*w.result, true);
  EXPECT_EQ(w.cloud.starts, 0);
  EXPECT_EQ(w.downloading, 0);
  EXPECT_EQ(SystemUbiquity::status(Url::file("/anything")), UbiquityState::local());
}

TEST(Downloads, AStuckDownloadFailsWithTheStallTextAfterSixtySecondsAndStartsOnce) {
  Wait w;
  w.cloud.states = {UbiquityState::not_downloaded()};
  w.run();
  EXPECT_EQ(w.cloud.starts, 1);
  EXPECT_EQ(w.downloading, 1);
  w.ex.advance(59500ms);
  EXPECT_FALSE(w.result.has_value());
  EXPECT_FALSE(w.monitor->is_stalled().peek());
  w.ex.advance(
      500ms);  // the check at exactly 60 s marks it stalled; the loop gives up before sleeping
  ASSERT_TRUE(w.result.has_value());
  ASSERT_FALSE(w.result->has_value());
  EXPECT_EQ(w.result->error().text, "It is still downloading from iCloud. Try again in a moment.");
  EXPECT_TRUE(w.monitor->is_stalled().peek());
  EXPECT_EQ(w.cloud.starts, 1);
  // One check at the start plus one per 500 ms up to 60 s: 1 + 60000 / 500 = 121.
  EXPECT_EQ(w.cloud.asked, 121u);
}

TEST(Downloads, WithoutGivingUpTheWaitOutlastsAStallAndEndsWhenLocal) {
  Wait w;
  // The 200 answers cover the checks from 0 to 99.5 s, well past the stall limit; the 201st, at
  // 100 s, is local and ends the wait.
  w.cloud.states.assign(200, UbiquityState::not_downloaded());
  w.cloud.states.push_back(UbiquityState::local());
  w.run(false);
  w.ex.advance(200s);
  ASSERT_TRUE(w.result.has_value());
  EXPECT_EQ(*w.result, true);
  EXPECT_EQ(w.cloud.starts, 1);
}

TEST(Downloads, FailuresCarryTheirTextAndAChangedTextRestartsTheStallClock) {
  Wait refused;
  refused.cloud.states = {UbiquityState::not_downloaded()};
  refused.cloud.refuse = "The network is offline.";
  refused.run();
  ASSERT_TRUE(refused.result.has_value());
  EXPECT_EQ(*refused.result, std::unexpected(DownloadError{"The network is offline."}));
  EXPECT_EQ(refused.downloading, 0);

  runtime::ManualExecutor ex;
  ScriptedCloud cloud;
  cloud.states = {UbiquityState::failed("a"), UbiquityState::failed("a"),
                  UbiquityState::failed("b")};
  DownloadMonitor m(Url::file("/c/x.md"), cloud, 60s, [&] { return ex.now(); });
  m.check();
  ex.advance(61s);
  m.check();
  EXPECT_TRUE(m.is_stalled().peek());
  // No time passes between these two checks, so it is the change of text from a to b that clears
  // the stall.
  m.check();
  EXPECT_FALSE(m.is_stalled().peek());
}

TEST(Downloads, CancellingDuringASleepGivesFalse) {
  Wait w;
  w.cloud.states = {UbiquityState::not_downloaded()};
  w.run();
  // Checks ran at 0, 500 and 1000 ms, so the cancel falls inside the sleep that would end at 1500
  // ms.
  w.ex.advance(1200ms);
  const auto asked = w.cloud.asked;
  w.wait->cancel();
  ASSERT_TRUE(w.result.has_value());
  EXPECT_EQ(*w.result, false);
  w.ex.advance(10s);
  EXPECT_EQ(w.cloud.asked, asked);
}

TEST(Downloads, TheMessageNamesTheFileOnly) {
  EXPECT_EQ(DownloadError::message(Url::file("/a/b/Notes.md"), "offline"),
            "\u201CNotes.md\u201D couldn't be downloaded: offline");
  EXPECT_EQ(DownloadError::message(Url::file("/other/Notes.md"), "offline"),
            DownloadError::message(Url::file("/a/b/Notes.md"), "offline"));
}

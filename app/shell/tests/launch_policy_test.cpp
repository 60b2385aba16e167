/*
 * Drives the decision whether the start window comes up at launch, on a hand-advanced clock
 * instead of real time. A fixture feeds LaunchState through lambdas that read its plain fields, so
 * a test sets window counts or a saved choice, starts the LaunchSchedule, advances the clock and
 * reads how often the window was shown or dismissed. The saved choice goes through a real defaults
 * store in a temporary directory. The last test covers StartWindowPresence on its own, without
 * that fixture.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "quarnel/app/defaults_keys.hpp"
#include "quarnel/app/defaults_store.hpp"
#include "quarnel/app/launch_policy.hpp"
#include "quarnel/app/manual_executor.hpp"

using namespace quarnel::app;
using namespace quarnel::app::shell;
namespace fs = std::filesystem;

namespace {

// Member order matters: main is declared first because defaults, state and schedule are built on
// it, so it is also destroyed after them.
struct Rig {
  runtime::ManualExecutor main;
  fs::path root;
  std::unique_ptr<settings::DefaultsStore> defaults;
  std::size_t windows = 0, pending = 0;
  int shown = 0, dismissed = 0;
  bool gives_way = true;
  std::optional<runtime::Duration> shown_at;
  // The lambdas capture this and read the fields at call time, so a test can change windows or
  // gives_way later. defaults is still null here; the constructor body fills it, so the first hook
  // must not run before then.
  LaunchState state{{[this] { return at_launch_saved(*defaults); }, [this] { return windows; },
                     [this] { return pending; },
                     [this] {
                       ++shown;
                       shown_at = main.now();
                     },
                     [this] { return gives_way; }, [this] { ++dismissed; }}};
  LaunchSchedule schedule{main, state};
  Rig() {
    static int n = 0;
    root = fs::temp_directory_path() /
           ("qnv-launch-" + std::to_string(getpid()) + "-" + std::to_string(n++));
    fs::create_directories(root);
    defaults = std::make_unique<settings::DefaultsStore>(root / "defaults.json", main);
  }
  ~Rig() {
    // The store goes before its directory does; left to member destruction it would outlive
    // remove_all.
    defaults.reset();
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

}  // namespace

TEST(LaunchPolicy, TheChoiceReadsItsThreeValuesAndAnythingElseAsTheDefault) {
  Rig r;
  const std::pair<const char*, AtLaunch> cases[] = {
      {"start", AtLaunch::start},
      {"nothing", AtLaunch::nothing},
      {"reopenElseStart", AtLaunch::reopen_else_start},
      {"x", AtLaunch::reopen_else_start},
      {"", AtLaunch::reopen_else_start},
      {"Start", AtLaunch::reopen_else_start}};
  for (const auto& [raw, want] : cases) {
    // "Start" falls back to the default, so the comparison is case-sensitive.
    r.defaults->set_string(settings::defaults::key::at_launch, raw);
    EXPECT_EQ(at_launch_saved(*r.defaults), want) << raw;
  }
  r.defaults->set_number(settings::defaults::key::at_launch, 3);  // a corrupt value
  EXPECT_EQ(at_launch_saved(*r.defaults), AtLaunch::reopen_else_start);
  at_launch_save(AtLaunch::nothing, *r.defaults);
  EXPECT_EQ(r.defaults->string(settings::defaults::key::at_launch), "nothing");
  EXPECT_EQ(at_launch_title(AtLaunch::reopen_else_start), "Reopen windows, else Start window");
}

TEST(LaunchPolicy, WithoutFilesTheStartWindowComesUpOnceAfterLaunch) {
  Rig r;
  r.schedule.start();
  // The decision is due 1.5 s after start, so 1.4 s is just short of it and the next 0.2 s crosses
  // it.
  r.main.advance_seconds(1.4);
  EXPECT_EQ(r.shown, 0);
  r.main.advance_seconds(0.2);
  EXPECT_EQ(r.shown, 1);
  EXPECT_TRUE(r.state.settled());
  r.state.settle();  // a second decision does nothing
  EXPECT_EQ(r.shown, 1);
}

TEST(LaunchPolicy, WhatHoldsTheStartWindowBack) {
  struct Case {
    const char* name;
    const char* choice;
    bool first, outside;
    std::size_t windows, pending;
    int shown;
  };
  const Case cases[] = {
      {"plain", nullptr, false, false, 0, 0, 1},
      {"start chosen", "start", false, false, 0, 0, 1},
      {"unknown choice", "x", false, false, 0, 0, 1},
      {"nothing chosen", "nothing", false, false, 0, 0, 0},
      {"first launch", nullptr, true, false, 0, 0, 0},
      {"a file, folder or link was given", nullptr, false, true, 0, 0, 0},
      {"a window is open", nullptr, false, false, 1, 0, 0},
      {"a folder waits for its window", nullptr, false, false, 0, 1, 0},
  };
  for (const Case& c : cases) {
    Rig r;
    // A null choice leaves the key unwritten, which tests the default rather than a stored value.
    if (c.choice) r.defaults->set_string(settings::defaults::key::at_launch, c.choice);
    r.state.is_first_launch = c.first;
    r.state.opened_from_outside = c.outside;
    r.windows = c.windows;
    r.pending = c.pending;
    r.schedule.start();
    r.main.advance_seconds(2);
    EXPECT_EQ(r.shown, c.shown) << c.name;
  }
}

TEST(LaunchPolicy, RestorationEndingEarlyDecidesSoonerAndTheLaunchTimerDoesNothing) {
  Rig r;
  r.schedule.start();
  r.main.advance_seconds(0.5);
  r.schedule.restoration_finished();
  // The end of restoration brings the decision to 0.3 s later: 0.5 + 0.29 = 0.79 s is too early,
  // 0.81 s is past it.
  r.main.advance_seconds(0.29);
  EXPECT_EQ(r.shown, 0);
  r.main.advance_seconds(0.02);  // about 0.8 s after launch
  EXPECT_EQ(r.shown, 1);
  ASSERT_TRUE(r.shown_at);
  EXPECT_NEAR(std::chrono::duration<double>(*r.shown_at).count(), 0.8, 0.01);
  r.main.advance_seconds(1);  // past 1.5 s
  EXPECT_EQ(r.shown, 1);
}

TEST(LaunchPolicy, WindowsRestoredAfterTheDecisionCloseALaunchStartWindowThatGivesWay) {
  Rig r;
  r.schedule.start();
  r.main.advance_seconds(1.6);
  ASSERT_EQ(r.shown, 1);
  r.schedule.restoration_finished();  // nothing came back
  EXPECT_EQ(r.dismissed, 0);
  // Dismissal needs both a restored window and a start window that gives way; each call here
  // changes one condition.
  r.windows = 1;
  r.gives_way = false;
  r.schedule.restoration_finished();
  EXPECT_EQ(r.dismissed, 0);
  r.gives_way = true;
  r.schedule.restoration_finished();
  EXPECT_EQ(r.dismissed, 1);
}

TEST(StartWindowPresence, AShowBeforeTheHookOpensOnceWhenItArrives) {
  StartWindowPresence presence;
  presence.show();
  presence.show();
  EXPECT_TRUE(presence.pending());
  int opened = 0;
  // Two earlier shows collapse into one pending request, which runs inside this call. Later shows
  // call the hook directly.
  presence.set_open_window([&] { ++opened; });
  EXPECT_EQ(opened, 1);
  EXPECT_FALSE(presence.pending());
  presence.show();
  EXPECT_EQ(opened, 2);
  presence.note_opened_elsewhere();  // no window on screen: nothing to tell
}

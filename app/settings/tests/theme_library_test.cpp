/*
 * Runs ThemeLibrary against real folders, from a file event through the settle delay and a scan on
 * the pool to the list, names, warnings and CSS it offers. Time moves only when a test advances
 * the manual executor, so delays are exact, while file events and pool work are real and are
 * waited for with drain and settle. Most tests write files, call make and start, drain the first
 * scan, then change the folder and settle. Some skip start and hand loads to apply, or replace the
 * scan.
 */
#include "quarnel/app/theme_library.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>

#include "quarnel/app/directory_watcher.hpp"
#include "quarnel/app/manual_executor.hpp"
#include "theme_test_core.hpp"

namespace quarnel::app::settings {
namespace {

namespace fs = std::filesystem;
using testing::theme_file;
using namespace std::chrono_literals;

// The stream closes on return, so the whole text is on disk before the test's next step.
void write(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// Adapts DirectoryWatcher to the watch the library expects. The changed paths are dropped because
// the library scans the whole folder anyway, and none is returned when no watcher could be made.
// The executor is held by reference and must outlive the watch.
ThemeFolderWatch real_watch(runtime::Executor& main) {
  return [&main](const std::string& folder, double latency,
                 std::function<void()> on_change) -> std::optional<runtime::Registration> {
    files::WatcherOptions options;
    options.recursive = false;
    auto w = files::DirectoryWatcher::create(
        main, folder, latency, [on_change](std::vector<std::string>) { on_change(); }, options);
    if (!w) return std::nullopt;
    // The closure inside the Registration owns the watcher, so watching lasts as long as that
    // closure does. Shared ownership lets the closure be copied.
    std::shared_ptr<files::DirectoryWatcher> held(std::move(w));
    return runtime::Registration([held] {});
  };
}

class ThemeLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/theme-library-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    root = tmpl;
    folder = root / "Themes";
    testing::use_core_themes(core);
  }
  // The library goes first, so that it no longer watches the folder when the tree is deleted.
  void TearDown() override {
    library.reset();
    std::error_code ec;
    fs::permissions(root, fs::perms::owner_all, ec);
    fs::remove_all(root, ec);
  }

  // Builds the library without starting it, so a test can still prepare files or call apply
  // itself. The real scan is wrapped to count its runs and did_change is counted in posted; tests
  // compare differences of these counters. A second call replaces the library, which leaves
  // references to the first one dangling.
  ThemeLibrary& make(ThemeFolderWatch watch = {}) {
    library = std::make_unique<ThemeLibrary>(folder.string(), core, main, pool,
                                             watch ? watch : real_watch(main));
    library->set_scan([this](const std::string& f) {
      auto loads = ThemeLibrary::scan(f, core);
      ++scans;
      return loads;
    });
    changes = library->did_change.connect([this] { ++posted; });
    return *library;
  }

  // Waits until every scan posted to the (one-thread) pool has been applied.
  void drain() {
    main.run_until_idle();  // fires reloads due now, so their scans are queued first
    bool done = false;
    // With one worker thread this marker runs after the scans queued before it, and its own post
    // to main lands behind their results. Once done is set, those results have been handled.
    pool.post(runtime::Priority::user_initiated,
              [this, &done] { main.post([&done] { done = true; }); });
    ASSERT_TRUE(main.run_until([&done] { return done; }, 20s));
    main.run_until_idle();
  }
  // Lets the watcher see the folder's events and the settle delay pass.
  void settle(runtime::Duration d = 300ms) {
    // Events already delivered must be handled before the clock moves, or the delay they start
    // would begin after the advance and not run out.
    main.run_until_idle();
    main.advance(d);
    drain();
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& s : library->files().peek()) out.push_back(s.name);
    return out;
  }

  fs::path root, folder;
  core_api::FakeCore core;
  runtime::ManualExecutor main;
  runtime::BackgroundPool pool{1};
  std::unique_ptr<ThemeLibrary> library;
  runtime::Subscription changes;
  // Atomic because the scan raises it on the pool's thread while tests read it on their own.
  std::atomic<int> scans{0};
  int posted = 0;
};

TEST_F(ThemeLibraryTest, EmptyFolderOffersTheBuiltinsOnly) {
  auto& lib = make();
  lib.start();
  drain();
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_TRUE(lib.files().peek().empty());
  EXPECT_TRUE(lib.warning_lines().empty());
  EXPECT_EQ(lib.themes(), lib.builtins());
  ASSERT_FALSE(lib.builtins().empty());
  EXPECT_TRUE(lib.contains("paper"));
  EXPECT_FALSE(lib.contains("custom:none"));
  // An id without a file is shown as its part after "custom:".
  EXPECT_EQ(lib.display_name("custom:none"), "none");
  for (const auto& s : lib.light_themes()) EXPECT_EQ(s.kind, "light");
  // Any kind other than "light" counts as dark.
  for (const auto& s : lib.dark_themes()) EXPECT_NE(s.kind, "light");
}

TEST_F(ThemeLibraryTest, NewFileAppearsAfterWatcherAndSettle) {
  auto& lib = make();
  lib.start();
  drain();
  const int before = scans;
  write(folder / "Night Reading.qnstheme.toml", theme_file("Night Reading", "dark", "#101014"));
  main.run_until_idle();
  // After 100 ms nothing may show; the further 200 ms make 300 ms in all, by which time the settle
  // delay must have passed and exactly one scan has run.
  main.advance(100ms);
  drain();
  EXPECT_TRUE(lib.files().peek().empty()) << "the settle delay has not passed";
  main.advance(200ms);
  drain();
  ASSERT_EQ(names(), std::vector<std::string>{"Night Reading"});
  EXPECT_EQ(lib.files().peek()[0].id, "custom:Night Reading");
  // Themes from files come after the built-in ones.
  EXPECT_EQ(lib.dark_themes().back().id, "custom:Night Reading");
  EXPECT_EQ(scans - before, 1);
  EXPECT_NE(lib.css("custom:Night Reading").value_or("").find("#101014"), std::string::npos);
  EXPECT_EQ(lib.file_path("custom:Night Reading"),
            (folder / "Night Reading.qnstheme.toml").string());
}

TEST_F(ThemeLibraryTest, BurstOfEditsReloadsOnceAndUnchangedReloadPostsNothing) {
  auto& lib = make();
  lib.start();
  drain();
  const int before = scans;
  const int posted_before = posted;
  // The writes are 60 ms apart, closer than the settle delay, so they merge into one scan that
  // reads the last text, "A 2".
  for (int i = 0; i < 3; ++i) {
    write(folder / "A.qnstheme.toml", theme_file("A " + std::to_string(i)));
    main.run_until_idle();
    main.advance(60ms);
  }
  settle(500ms);
  EXPECT_EQ(scans - before, 1);
  EXPECT_EQ(posted - posted_before, 1);
  EXPECT_EQ(names(), std::vector<std::string>{"A 2"});

  // A refresh scans without waiting for the settle delay, hence the advance of 0 ms. The scan
  // count rises to 2 while the change count stays at 1.
  lib.refresh();
  settle(0ms);
  EXPECT_EQ(scans - before, 2);
  EXPECT_EQ(posted - posted_before, 1) << "a scan that found nothing new posts nothing";
}

TEST_F(ThemeLibraryTest, BrokenFileKeepsItsLastVersionUntilFixed) {
  auto& lib = make();
  fs::create_directories(folder);
  write(folder / "Ink.qnstheme.toml", theme_file("Ink", "light", "#fbf7ef"));
  lib.start();
  drain();
  const auto css = lib.css("custom:Ink");
  ASSERT_TRUE(css);

  write(folder / "Ink.qnstheme.toml", "version = 1\nname = \"Ink\nkind = 3\n");
  settle();
  ASSERT_EQ(names(), std::vector<std::string>{"Ink"});
  EXPECT_EQ(lib.css("custom:Ink"), css);
  const auto lines = lib.warning_lines();
  ASSERT_EQ(lines.size(), 1u);
  // The theme is still listed from its last good version, so the warning carries its name and not
  // its file name.
  EXPECT_TRUE(lines[0].starts_with("Ink: ")) << lines[0];
  EXPECT_TRUE(lines[0].ends_with("; showing the last version that loaded")) << lines[0];
  EXPECT_NE(lines[0].find("line 2"), std::string::npos)
      << "TOML errors name line and column: " << lines[0];

  // The colour differs from the first version in its last digit, so finding it in the CSS proves
  // that the repaired file was read. Other warnings may remain; only the one about the last
  // version must go.
  write(folder / "Ink.qnstheme.toml", theme_file("Ink", "light", "#fbf7ee"));
  settle();
  for (const auto& line : lib.warning_lines())
    EXPECT_EQ(line.find("last version"), std::string::npos) << line;
  EXPECT_NE(lib.css("custom:Ink").value_or("").find("#fbf7ee"), std::string::npos);
}

TEST_F(ThemeLibraryTest, NeverLoadedFilesAreListedByFileNameAfterLoadedThemes) {
  auto& lib = make();
  fs::create_directories(folder);
  write(folder / "Zed.qnstheme.toml", "not = [toml");
  write(folder / "Broken.qnstheme.toml", "");
  // The key "shade" is not known to the reader, which costs a warning but not the theme.
  write(folder / "Fine.qnstheme.toml",
        "version = 1\nname = \"Fine\"\nkind = \"light\"\nshade = 1\n");
  lib.start();
  drain();
  ASSERT_EQ(names(), std::vector<std::string>{"Fine"});
  const auto lines = lib.warning_lines();
  ASSERT_EQ(lines.size(), 3u);
  // Fine comes first because it loaded; Broken then precedes Zed by file name, although Zed was
  // written first.
  EXPECT_TRUE(lines[0].starts_with("Fine: ")) << lines[0];
  EXPECT_TRUE(lines[1].starts_with("Broken.qnstheme.toml: ")) << lines[1];
  EXPECT_TRUE(lines[2].starts_with("Zed.qnstheme.toml: ")) << lines[2];
  EXPECT_FALSE(lib.contains("custom:Broken"));
  EXPECT_EQ(lib.display_name("custom:Broken"), "Broken.qnstheme.toml");
  EXPECT_EQ(lib.file_path("custom:Broken"), std::nullopt);
}

TEST_F(ThemeLibraryTest, DeletedThemeStaysForOneApplyReplacedThemeNeverVanishes) {
  auto& lib = make();
  fs::create_directories(folder);
  write(folder / "Gone.qnstheme.toml", theme_file("Gone"));
  write(folder / "Kept.qnstheme.toml", theme_file("Kept", "light", "#eeeeee"));
  lib.start();
  drain();
  ASSERT_EQ(names(), (std::vector<std::string>{"Gone", "Kept"}));

  fs::remove(folder / "Gone.qnstheme.toml");
  // The new version is written under a hidden name and renamed over the old one, so
  // Kept.qnstheme.toml exists at every moment.
  write(folder / ".Kept.tmp", theme_file("Kept", "light", "#dddddd"));
  fs::rename(folder / ".Kept.tmp", folder / "Kept.qnstheme.toml");
  settle();
  EXPECT_EQ(names(), (std::vector<std::string>{"Gone", "Kept"})) << "kept for one apply";
  EXPECT_TRUE(lib.file_path("custom:Gone"));
  // No file is touched between the two checks; the passing second alone brings the apply that
  // drops Gone.
  settle(1s);
  EXPECT_EQ(names(), std::vector<std::string>{"Kept"});
  EXPECT_NE(lib.css("custom:Kept").value_or("").find("#dddddd"), std::string::npos);
}

TEST_F(ThemeLibraryTest, OffersTheFirst200InFileManagerOrder) {
  fs::create_directories(folder);
  for (int i = 1; i <= 500; ++i)
    write(folder / ("Theme " + std::to_string(i) + ".qnstheme.toml"),
          theme_file("Theme " + std::to_string(i)));
  // This file is taken in spite of its upper-case ending. The hidden file, the directory and the
  // text file below must all be passed over.
  write(folder / "notes.QNSTHEME.TOML", theme_file("Aardvark notes"));
  write(folder / ".hidden.qnstheme.toml", theme_file("Hidden"));
  fs::create_directories(folder / "Sub.qnstheme.toml");
  write(folder / "readme.txt", "x");
  const auto loads = ThemeLibrary::scan(folder.string(), core);
  ASSERT_EQ(loads.size(), 200u);
  EXPECT_EQ(loads[0].id, "custom:notes");
  EXPECT_EQ(loads[0].file_name, "notes.QNSTHEME.TOML");
  // Numbers sort by value: notes is at index 0, so Theme 9 is at 9, Theme 10 at 10 and the 200th
  // entry is Theme 199. Plain text order would put Theme 10 right after Theme 1.
  EXPECT_EQ(loads[9].file_name, "Theme 9.qnstheme.toml");
  EXPECT_EQ(loads[10].file_name, "Theme 10.qnstheme.toml");
  EXPECT_EQ(loads.back().file_name, "Theme 199.qnstheme.toml");

  auto& lib = make();
  lib.apply(loads);
  const auto n = names();
  ASSERT_EQ(n.size(), 200u);
  EXPECT_EQ(n[0], "Aardvark notes");
  EXPECT_EQ(n[9], "Theme 9");
  EXPECT_EQ(n[10], "Theme 10");
}

TEST_F(ThemeLibraryTest, CollidingNamesGetLabelsBuiltinsNever) {
  fs::create_directories(folder);
  write(folder / "Paper Copy.qnstheme.toml", theme_file("Paper Copy"));
  write(folder / "Paper Copy 2.qnstheme.toml", theme_file("Paper Copy"));
  // Names are compared without regard to case, so PAPER collides with the built-in Paper. Only the
  // theme from a file gets its file's name in brackets.
  write(folder / "Mine.qnstheme.toml", theme_file("PAPER"));
  write(folder / "Unique.qnstheme.toml", theme_file("Unique"));
  auto& lib = make();
  lib.start();
  drain();
  EXPECT_EQ(lib.display_name("custom:Paper Copy"), "Paper Copy (Paper Copy)");
  EXPECT_EQ(lib.display_name("custom:Paper Copy 2"), "Paper Copy (Paper Copy 2)");
  EXPECT_EQ(lib.display_name("custom:Mine"), "PAPER (Mine)");
  EXPECT_EQ(lib.display_name("paper"), "Paper");
  EXPECT_EQ(lib.display_name("custom:Unique"), "Unique");
}

TEST_F(ThemeLibraryTest, NamesAndWarningsShowWithoutInvisibleCharacters) {
  struct Case {
    std::string in, out;
  };
  // Control, direction and zero-width characters vanish, accents and Japanese stay, and a byte
  // that is not UTF-8 turns into U+FFFD. The last input is joined from two literals because the b
  // of "byte" would otherwise be read as part of the hex escape.
  const Case cases[] = {
      {"", ""},
      {"Plain", "Plain"},
      {"Two\nLines", "TwoLines"},
      {"Tab\there", "Tabhere"},
      {"\u202Eevil\u200F mark", "evil mark"},
      {"zero\u200Bwidth\u2028sep\u2029para", "zerowidthseppara"},
      {"caf\u00e9 \u65e5\u672c", "caf\u00e9 \u65e5\u672c"},
      {std::string("bad\xff") + "byte", "bad\uFFFDbyte"},
  };
  for (const auto& c : cases) EXPECT_EQ(ThemeLibrary::display_safe(c.in), c.out) << c.in;

  auto& lib = make();
  // The load is built by hand and applied directly, so no file or scan takes part.
  ThemeFileLoad load{"custom:x", "x.qnstheme.toml", {}};
  load.load.summary = core_api::ThemeSummary{
      "custom:x", "Evil\u202E\nName", "light", "none", "#fff", "#000", "#00f", false};
  load.load.warnings = {"bad\u200F\nkey"};
  lib.apply({load});
  EXPECT_EQ(lib.display_name("custom:x"), "EvilName");
  EXPECT_EQ(lib.warning_lines(), std::vector<std::string>{"EvilName: badkey"});
}

TEST_F(ThemeLibraryTest, HugeFileGetsTheCoresRefusal) {
  fs::create_directories(folder);
  {
    // The inner block closes the stream before the library scans. Ten chunks of 1,048,576 bytes
    // make 10,485,760 bytes.
    std::ofstream out(folder / "Huge.qnstheme.toml", std::ios::binary);
    const std::string chunk(1 << 20, '#');
    for (int i = 0; i < 10; ++i) out << chunk;
  }
  auto& lib = make();
  lib.start();
  drain();
  EXPECT_TRUE(lib.files().peek().empty());
  const auto lines = lib.warning_lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].starts_with("Huge.qnstheme.toml: ")) << lines[0];
}

TEST_F(ThemeLibraryTest, FolderThatIsAFileOrALinkLoopGivesNoThemes) {
  fs::create_directories(root);
  write(root / "Themes", "a file");
  auto& lib = make();
  lib.start();
  drain();
  EXPECT_TRUE(lib.files().peek().empty());
  EXPECT_FALSE(lib.ensure_folder());
  lib.refresh();
  drain();

  // The first library must be gone before its path is replaced; lib dangles from here on, hence
  // the new reference below.
  library.reset();
  fs::remove(root / "Themes");
  // Each link points at the other, so resolving the path can never end and the system reports an
  // error.
  fs::create_symlink(root / "Loop", root / "Themes");
  fs::create_symlink(root / "Themes", root / "Loop");
  auto& looped = make();
  looped.start();
  drain();
  EXPECT_TRUE(looped.files().peek().empty());
  EXPECT_TRUE(ThemeLibrary::scan(folder.string(), core).empty());
}

TEST_F(ThemeLibraryTest, RefreshWatchesAgainWhenTheFolderWasRemoved) {
  auto& lib = make();
  lib.refresh();  // nothing before start
  EXPECT_FALSE(fs::exists(folder));
  lib.start();
  drain();
  fs::remove_all(folder);
  main.run_until_idle();
  // The folder is made again within the call itself, which is why it is checked before drain.
  lib.refresh();
  EXPECT_TRUE(fs::is_directory(folder));
  drain();
  // The old watch belonged to the deleted directory, so this file is noticed only if refresh set
  // up a new one.
  write(folder / "Back.qnstheme.toml", theme_file("Back"));
  settle();
  EXPECT_EQ(names(), std::vector<std::string>{"Back"});
}

TEST_F(ThemeLibraryTest, StaleReloadIsDropped) {
  auto& lib = make();
  fs::create_directories(folder);
  lib.apply({});
  std::vector<ThemeFileLoad> first{{"custom:old", "old.qnstheme.toml", {}}};
  first[0].load.summary =
      core_api::ThemeSummary{"custom:old", "Old", "light", "none", "", "", "", false};
  std::vector<ThemeFileLoad> second{{"custom:new", "new.qnstheme.toml", {}}};
  second[0].load.summary =
      core_api::ThemeSummary{"custom:new", "New", "light", "none", "", "", "", false};
  int call = 0;
  lib.set_scan([&](const std::string&) { return ++call == 1 ? first : second; });
  // Both reloads are asked for before either result is applied, so the first is out of date when
  // it arrives. Had it been applied, Old would still be listed beside New, since a vanished theme
  // stays for one apply.
  lib.reload();
  lib.reload();
  drain();
  EXPECT_EQ(names(), std::vector<std::string>{"New"});
}

TEST_F(ThemeLibraryTest, CssOfBuiltinsIsAskedOnce) {
  auto& lib = make();
  ASSERT_TRUE(lib.css("paper"));
  ASSERT_TRUE(lib.css("paper"));
  // The second request is answered from what the library kept, without asking the core again.
  EXPECT_EQ(core.count("builtinThemeCss"), 1u);
  EXPECT_EQ(lib.css("nothing"), std::nullopt);
}

TEST_F(ThemeLibraryTest, HtmlReadingThemeReferences) {
  fs::create_directories(folder);
  write(folder / "Mine.qnstheme.toml", theme_file("Mine", "dark", "#111111"));
  auto& lib = make();
  lib.start();
  drain();
  const auto path = (folder / "Mine.qnstheme.toml").string();
  // A built-in theme is referred to by its id and one from a file by its full path. A fixed choice
  // fills the first field, an automatic pair the other two.
  EXPECT_EQ(lib.html_reading_theme(ReadingThemeChoice::fixed_theme("paper")),
            (core_api::HtmlReadingTheme{"paper", {}, {}}));
  EXPECT_EQ(lib.html_reading_theme(ReadingThemeChoice::fixed_theme("custom:Mine")),
            (core_api::HtmlReadingTheme{path, {}, {}}));
  EXPECT_EQ(lib.html_reading_theme(ReadingThemeChoice::automatic({"paper", "custom:Mine"})),
            (core_api::HtmlReadingTheme{std::nullopt, "paper", path}));
  fs::remove(folder / "Mine.qnstheme.toml");
  settle();
  // Two rounds are needed because the first apply after a deletion still keeps the theme.
  settle(1s);
  // One missing half voids the whole pair, even though "paper" still exists.
  EXPECT_EQ(lib.html_reading_theme(ReadingThemeChoice::automatic({"paper", "custom:Mine"})),
            std::nullopt);
  EXPECT_EQ(lib.html_reading_theme(ReadingThemeChoice::fixed_theme("nope")), std::nullopt);
}

}  // namespace
}  // namespace quarnel::app::settings

/*
 * Checks the store that remembers what was last read, and the text that sums up unread changes.
 * The History fixture hands a fake history to stores opened over its core, so a test can set the
 * stored size, make calls fail and count what arrived. Document records and renames run on a
 * background pool, so tests wait with settle before they look; visits and reviews are written
 * before the call returns. The summary cases need no store and check finished strings.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "quarnel/app/defaults_keys.hpp"
#include "quarnel/app/defaults_store.hpp"
#include "quarnel/app/fake_reading_history.hpp"
#include "quarnel/app/manual_executor.hpp"
#include "quarnel/app/reading_history_store.hpp"
#include "quarnel/app/stub_core.hpp"
#include "quarnel/app/unread_summary.hpp"

using namespace quarnel::app;
using namespace quarnel::app::docfiles;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
namespace key = quarnel::app::settings::defaults::key;

namespace {

struct Home {
  fs::path root;
  Home() {
    static int n = 0;
    root = fs::temp_directory_path() /
           ("qnv-history-" + std::to_string(getpid()) + "-" + std::to_string(n++));
    fs::create_directories(root);
    // Resolves links in the temporary path, because the store's keys hold resolved paths and tests
    // compare them with strings built from root.
    root = fs::canonical(root);
  }
  ~Home() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

// Members are destroyed in reverse order, so the pool, defaults and core go before the folder they
// work in. The hook set in the constructor captures this, so a History must stay where it was
// built.
struct History {
  Home home;
  runtime::ManualExecutor ex;
  runtime::BackgroundPool pool{2};
  settings::DefaultsStore defaults{home.root / "defaults.json", ex};
  core_api::FakeCore core;
  std::shared_ptr<core_api::FakeReadingHistory> fake =
      std::make_shared<core_api::FakeReadingHistory>();
  std::string opened_dir;

  History() {
    core.on_open_reading_history = [this](const std::string& dir)
        -> core_api::CoreResult<std::shared_ptr<core_api::ReadingHistory>> {
      opened_dir = dir;
      return fake;
    };
  }
  // Waits for the pool's fire-and-forget writes.
  void settle(int count, const std::string& call) {
    // Polls for about a second (500 times 2 ms) and then returns either way; the checks after it
    // report a call that never came.
    for (int i = 0; i < 500 && fake->count(call) < count; ++i) std::this_thread::sleep_for(2ms);
  }
};

}  // namespace

TEST(ReadingHistoryStore, OpensInItsFolderAndTrimsAtOnce) {
  History h;
  // 300 MiB is over the budget, so the single prune made on opening must bring the reported size
  // down to exactly kMaxBytes.
  h.fake->stored_bytes = 300ull << 20;
  ReadingHistoryStore store(h.core, h.home.root / "ReadingHistory", h.defaults, h.pool);
  EXPECT_TRUE(store.is_open());
  EXPECT_EQ(h.opened_dir, (h.home.root / "ReadingHistory").string());
  EXPECT_EQ(h.fake->count("prune"), 1);
  EXPECT_EQ(store.size(), ReadingHistoryStore::kMaxBytes);
  EXPECT_EQ(ReadingHistoryStore::default_directory().filename(), "ReadingHistory");
}

TEST(ReadingHistoryStore, AnUnopenableHistoryLeavesAWorkingStoreThatRemembersNothing) {
  History h;
  // The error comes from this hook; the plain file written below only mirrors the condition. From
  // then on writes are dropped, reads give nothing and clear counts as success.
  h.core.on_open_reading_history =
      [](const std::string&) -> core_api::CoreResult<std::shared_ptr<core_api::ReadingHistory>> {
    return std::unexpected(core_api::CoreError{core_api::CoreErrorKind::io, "Not a directory"});
  };
  std::ofstream(h.home.root / "ReadingHistory") << "a file where the folder should be";
  ReadingHistoryStore store(h.core, h.home.root / "ReadingHistory", h.defaults, h.pool);
  EXPECT_FALSE(store.is_open());
  EXPECT_EQ(store.size(), 0u);
  store.record(files::Url::file("/d/a.md"), "text", {}, std::nullopt);
  store.record_visit("visit:/d", "abc");
  EXPECT_EQ(store.last(files::Url::file("/d/a.md")), std::nullopt);
  EXPECT_EQ(store.last_visit("visit:/d"), std::nullopt);
  EXPECT_TRUE(store.clear().has_value());
}

TEST(ReadingHistoryStore, ClearForgetsTheComparisonTargetEvenWhenTheCoreFails) {
  History h;
  ReadingHistoryStore store(h.core, h.home.root / "RH", h.defaults, h.pool);
  h.defaults.set_string(key::compare_last_target, "HEAD~1");
  // Set after the store has opened, so only later calls fail. The saved target is removed all the
  // same, and the caller still gets the error.
  h.fake->fail = true;
  auto cleared = store.clear();
  ASSERT_FALSE(cleared.has_value());
  EXPECT_FALSE(cleared.error().message.empty());
  EXPECT_FALSE(h.defaults.has(key::compare_last_target));
  EXPECT_EQ(store.size(), 0u);  // a failing size reads as 0
}

TEST(ReadingHistoryStore, ALinkAndItsTargetShareOneKey) {
  History h;
  fs::create_directories(h.home.root / "real");
  std::ofstream(h.home.root / "real/a.md") << "x";
  fs::create_directory_symlink(h.home.root / "real", h.home.root / "link");
  const files::Url real = files::Url::file((h.home.root / "real/a.md").string());
  const files::Url linked = files::Url::file((h.home.root / "link/./a.md").string());
  // Links and the ./ are resolved before the key is made, so both URLs give the path under real. A
  // folder's visit key also gets a prefix and a trailing slash.
  EXPECT_EQ(ReadingHistoryStore::key(linked), ReadingHistoryStore::key(real));
  EXPECT_EQ(ReadingHistoryStore::visit_key(files::Url::directory((h.home.root / "link").string())),
            "visit:" + (h.home.root / "real").string() + "/");

  ReadingHistoryStore store(h.core, h.home.root / "RH", h.defaults, h.pool);
  store.record(linked, "seen", {core_api::Block{"h1", 1, 2}}, std::string("c0ffee"));
  h.settle(1, "record");
  auto last = store.last(real);
  ASSERT_TRUE(last.has_value());
  EXPECT_EQ(last->text, "seen");
  EXPECT_EQ(last->commit, "c0ffee");

  // b.md doesn't exist on disk, yet it gets a key. The old key must be gone afterwards: the entry
  // is moved, not copied.
  store.rename(real, files::Url::file((h.home.root / "real/b.md").string()));
  h.settle(1, "rename");
  EXPECT_EQ(h.fake->snapshot_keys(),
            std::vector<std::string>{(h.home.root / "real/b.md").string()});
}

TEST(ReadingHistoryStore, ReviewKeysLowerTheHostOnly) {
  EXPECT_EQ(ReadingHistoryStore::review_key("GitHub.COM", "Owner/Repo", 42),
            "review:github.com|Owner/Repo|42");
  EXPECT_EQ(ReadingHistoryStore::review_key("gitlab.example", "g/sub/p", 7),
            "review:gitlab.example|g/sub/p|7");
}

TEST(ReadingHistoryStore, VisitsAndReviewsAreRecordedAtOnceAndFailuresDropped) {
  History h;
  ReadingHistoryStore store(h.core, h.home.root / "RH", h.defaults, h.pool);
  store.record_visit("visit:/d", "abc");
  store.record_review("review:h|p|1", "def");
  EXPECT_EQ(store.last_visit("visit:/d")->commit, "abc");
  EXPECT_EQ(store.last_review("review:h|p|1")->commit, "def");
  h.fake->fail = true;
  // The failed write is dropped without a report to the caller, so abc is still the last visit.
  store.record_visit("visit:/d", "zzz");
  EXPECT_EQ(store.last_visit("visit:/d")->commit, "abc");
}

TEST(ReadingHistoryStore, OpensOffTheMainExecutorAndHonoursTheSetting) {
  History h;
  std::unique_ptr<ReadingHistoryStore> store;
  ReadingHistoryStore::open_in_background(
      h.core, h.home.root / "RH", h.defaults, h.pool, h.ex,
      [&](std::unique_ptr<ReadingHistoryStore> s) { store = std::move(s); });
  // The new store arrives through the main executor, so the test has to run that executor until
  // the callback fires.
  ASSERT_TRUE(h.ex.run_until([&] { return store != nullptr; }, 5s));
  EXPECT_TRUE(store->is_open());
  EXPECT_TRUE(store->is_enabled());
  h.defaults.set_bool(key::show_changes_since_last_read, false);
  EXPECT_FALSE(store->is_enabled());

  core_api::StubCore stub;  // without the real core nothing is remembered
  ReadingHistoryStore neutral(stub, h.home.root / "RH2", h.defaults, h.pool);
  EXPECT_EQ(neutral.size(), 0u);
}

TEST(UnreadSummary, TitleIsSingularForOneChange) {
  const UnreadSummary::Time since{
      std::chrono::milliseconds(1'765'889'100'000)};  // 2025-12-16 12:45 UTC
  struct Case {
    std::int64_t count;
    const char* start;
  };
  for (const Case& c :
       {Case{1, "1 change since you last read on "}, Case{0, "0 changes since you last read on "},
        Case{2, "2 changes since you last read on "}}) {
    // The fixed locale and time zone keep the expected date independent of the machine. The call
    // further down gives neither, so it is only checked for being non-empty.
    const std::string title = UnreadSummary{c.count, since, 0, std::nullopt}.title("en_US", "UTC");
    EXPECT_TRUE(title.starts_with(c.start)) << title;
    EXPECT_NE(title.find("Dec 16, 2025"), std::string::npos) << title;
    EXPECT_NE(title.find("12:45"), std::string::npos) << title;
  }
  EXPECT_FALSE((UnreadSummary{3, since, 0, std::nullopt}).title().empty());
}

TEST(UnreadSummary, CommitsLineNamesAuthorsAndCountsTheTotal) {
  struct Case {
    std::vector<std::string> authors;
    std::uint32_t total;
    std::optional<std::string> line;
  };
  // A total of 0 gives no line, even with an author. Blank names are skipped, while others keep
  // their spaces, so " Ann " leaves two spaces after "by". At most three names are shown and the
  // rest counted: six authors give three names and "3 others". The commit total is independent of
  // the number of authors.
  const Case cases[] = {
      {{}, 0, std::nullopt},
      {{"Ann"}, 0, std::nullopt},
      {{}, 1, "\u00B7 1 commit"},
      {{" \t", ""}, 5, "\u00B7 5 commits"},
      {{"  ", "Ann"}, 3, "\u00B7 3 commits by Ann"},
      {{"Ann", "Bo"}, 1, "\u00B7 1 commit by Ann and Bo"},
      {{"Ann", "Bo", "Cy"}, 4, "\u00B7 4 commits by Ann, Bo and Cy"},
      {{"Ann", "Bo", "Cy", "Di"}, 9, "\u00B7 9 commits by Ann, Bo, Cy and 1 other"},
      {{"Ann", "Bo", "Cy", "Di", "Ed", "Flo"}, 12, "\u00B7 12 commits by Ann, Bo, Cy and 3 others"},
      {{" Ann "}, 2, "\u00B7 2 commits by  Ann "},
  };
  for (const Case& c : cases) {
    UnreadSummary s{1, {}, 0, std::nullopt};
    s.commits = core_api::CommitsSince{{}, c.total, c.authors};
    EXPECT_EQ(s.commits_line(), c.line) << c.total;
  }
  EXPECT_EQ((UnreadSummary{1, {}, 0, std::nullopt}).commits_line(), std::nullopt);
}

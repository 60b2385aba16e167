// The compare sheets built and driven without a document window.

#include <gtest/gtest.h>

#include <gtk/gtk.h>
#include <gtkmm/init.h>

#include <chrono>

#include "quarnel/app/compare_host.hpp"
#include "quarnel/app/compare_sheets.hpp"
#include "quarnel/app/version_target.hpp"

namespace quarnel::app::gtk {
namespace {

using Kind = model::CompareTarget::Kind;

// Each test gets a fresh fixture, so the records start empty, but sheets built in one test share
// them. Before a further sheet compares, closed must go back to 0, because the compare hook
// expects exactly 1.
class CompareSheets : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(gtk_init_check());
    // GTK has to be up first. No Gtk::Application is made here to set up the gtkmm wrappers, so
    // that is done by hand before the first sheet.
    Gtk::init_gtkmm_internals();
  }
  std::vector<model::CompareTarget> compared;
  std::vector<std::size_t> picked_from_sizes;  // 0 without a list
  int closed = 0;
  CompareSheetHooks hooks() {
    return {[this](const model::CompareTarget& t, model::VersionSource::PickedFrom picked_from) {
              // The sheet has closed before the comparison starts.
              EXPECT_EQ(closed, 1);
              compared.push_back(t);
              picked_from_sizes.push_back(picked_from ? picked_from->size() : 0);
            },
            [this] { ++closed; }};
  }
};

// Ids are forty copies of a letter plus the index: commit 3 is forty d's and "3". Letters repeat
// after six, so 0 and 6 share theirs and the index tells them apart. An entry depends on its index
// alone, so commits(4)[3] equals commits(200)[3]. Times fall by a second per entry, newest first.
std::vector<core_api::FileCommit> commits(int n) {
  std::vector<core_api::FileCommit> out;
  for (int i = 0; i < n; ++i)
    out.push_back({std::string(40, static_cast<char>('a' + i % 6)) + std::to_string(i),
                   "c" + std::to_string(i), "change " + std::to_string(i), "Ann",
                   1'700'000'000 - i});
  return out;
}

TEST_F(CompareSheets, DateSheetOpensAtYesterdayAndRefusesTheFuture) {
  // Whole seconds, so the exact comparison with the confirmed moment further down has no fraction
  // to lose.
  const model::WallTime now =
      std::chrono::time_point_cast<std::chrono::seconds>(std::chrono::system_clock::now());
  CompareDateSheet sheet(nullptr, now, model::DateSettings{}, hooks());
  EXPECT_EQ(sheet.window().get_title(), "Compare with the Document as of");
  EXPECT_EQ(sheet.chosen(), model::day_before(now, model::DateSettings{}));
  EXPECT_TRUE(sheet.compare_button().get_sensitive());
  sheet.show_moment(now + std::chrono::hours(2));
  EXPECT_FALSE(sheet.compare_button().get_sensitive());
  // Called directly, past the disabled button: confirm() has to refuse a future moment by itself.
  sheet.confirm();
  EXPECT_TRUE(compared.empty());
  // Thirty hours back is not the moment the sheet opened at, so the comparison shows that the
  // newly set moment was used.
  sheet.show_moment(now - std::chrono::hours(30));
  sheet.confirm();
  ASSERT_EQ(compared.size(), 1u);
  EXPECT_EQ(compared[0].kind, Kind::since);
  EXPECT_EQ(model::wall_time_of(compared[0].moment), now - std::chrono::hours(30));
  EXPECT_FALSE(sheet.is_open());

  // Escape closes without comparing; a new sheet starts from yesterday again.
  closed = 0;
  CompareDateSheet again(nullptr, now, model::DateSettings{}, hooks());
  EXPECT_EQ(again.chosen(), model::day_before(now, model::DateSettings{}));
  again.cancel();
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(compared.size(), 1u);
}

TEST_F(CompareSheets, BranchSheetFiltersKeepsItsSelectionAndComparesOnActivation) {
  // Holding the callback keeps the sheet loading until the test answers by hand.
  std::function<void(model::VersionSource::Branches)> answer;
  CompareBranchSheet sheet(
      nullptr, [&](auto done) { answer = done; }, hooks());
  EXPECT_TRUE(sheet.loading());
  EXPECT_FALSE(sheet.compare_button().get_sensitive());
  answer(std::optional<std::vector<std::string>>(
      std::vector<std::string>{"main", "maintenance", "dev"}));
  EXPECT_EQ(sheet.shown().size(), 3u);
  sheet.select("dev");
  EXPECT_TRUE(sheet.compare_button().get_sensitive());
  // Blanks around the filter and its case are ignored, and "maintenance" matches because it
  // contains "main".
  sheet.set_filter(" MAIN ");
  EXPECT_EQ(sheet.shown(), (std::vector<std::string>{"main", "maintenance"}));
  EXPECT_EQ(sheet.overlay_text(), "");
  sheet.set_filter("zzz");
  EXPECT_EQ(sheet.overlay_text(), "No branch matches.");
  EXPECT_TRUE(sheet.compare_button().get_sensitive());  // "dev" is still chosen
  sheet.set_filter("main");
  // Activating a row compares that row, "maintenance", although "dev" was the selection.
  sheet.activate(1);
  ASSERT_EQ(compared.size(), 1u);
  EXPECT_EQ(compared[0], (model::CompareTarget{Kind::branch, "maintenance", 0}));

  closed = 0;
  // Here the source answers before it returns, so the sheet must cope with a reply while it is
  // still being built.
  CompareBranchSheet empty(
      nullptr,
      [](auto done) { done(std::optional<std::vector<std::string>>(std::vector<std::string>{})); },
      hooks());
  EXPECT_EQ(empty.overlay_text(), "This repository has no other branches.");
  EXPECT_FALSE(empty.compare_button().get_sensitive());
  CompareBranchSheet failing(
      nullptr,
      [](auto done) {
        done(std::unexpected(core_api::CoreError{core_api::CoreErrorKind::io, "Git is gone."}));
      },
      hooks());
  EXPECT_EQ(failing.overlay_text(), "Git is gone.");
}

TEST_F(CompareSheets, HistorySheetPagesAndOffersTryAgain) {
  std::vector<std::int64_t> limits;
  std::function<void(model::VersionSource::History)> answer;
  CompareHistorySheet sheet(
      nullptr,
      [&](std::int64_t limit, auto done) {
        // The limit is a total, not a page size: the second request asks for 200 and covers the
        // first 100 again.
        limits.push_back(limit);
        answer = done;
      },
      model::DateSettings{"en_GB", "UTC"}, hooks());
  EXPECT_EQ(limits, std::vector<std::int64_t>{100});
  // As many commits as asked for means there may be more; the 37 of the later sheet fall short of
  // 100 and get no button.
  answer(std::optional<std::vector<core_api::FileCommit>>(commits(100)));
  EXPECT_EQ(sheet.state().commits.size(), 100u);
  EXPECT_EQ(sheet.after_rows(), "Load More");
  sheet.select(3);
  sheet.press_after_rows();
  EXPECT_EQ(limits, (std::vector<std::int64_t>{100, 200}));
  EXPECT_EQ(sheet.after_rows(), "");  // not twice for one page
  // A failed load keeps the rows already there, and trying again repeats the limit of 200 instead
  // of going on to 300.
  answer(std::unexpected(core_api::CoreError{core_api::CoreErrorKind::io, "Git failed."}));
  EXPECT_EQ(sheet.state().commits.size(), 100u);
  EXPECT_EQ(sheet.after_rows(), "Try Again");
  sheet.press_after_rows();
  EXPECT_EQ(limits, (std::vector<std::int64_t>{100, 200, 200}));
  answer(std::optional<std::vector<core_api::FileCommit>>(commits(200)));
  EXPECT_EQ(sheet.after_rows(), "Load More");
  ASSERT_TRUE(sheet.state().selection);
  EXPECT_EQ(*sheet.state().selection, commits(4)[3].id);  // survives the reloads
  sheet.confirm();
  ASSERT_EQ(compared.size(), 1u);
  EXPECT_EQ(compared[0], (model::CompareTarget{Kind::commit, commits(4)[3].id, 0}));
  EXPECT_EQ(picked_from_sizes.back(), 200u);  // the shown commits go with the choice

  closed = 0;
  CompareHistorySheet few(
      nullptr,
      [](std::int64_t, auto done) {
        done(std::optional<std::vector<core_api::FileCommit>>(commits(37)));
      },
      model::DateSettings{}, hooks());
  EXPECT_EQ(few.after_rows(), "");
  few.activate(5);
  EXPECT_EQ(compared.back(), (model::CompareTarget{Kind::commit, commits(6)[5].id, 0}));
  EXPECT_EQ(picked_from_sizes.back(), 37u);
  closed = 0;
  // An empty optional is a successful answer without a list; the sheet shows it as no history, not
  // as a failure.
  CompareHistorySheet none(
      nullptr,
      [](std::int64_t, auto done) { done(std::optional<std::vector<core_api::FileCommit>>{}); },
      model::DateSettings{}, hooks());
  EXPECT_EQ(none.overlay_text(), "No commits changed this document.");
  EXPECT_FALSE(none.compare_button().get_sensitive());
}

TEST_F(CompareSheets, BarTextFollowsTheComparison) {
  model::ActiveComparison c{
      {Kind::uncommitted, {}, 0}, "the last commit", std::nullopt, 2, 1, std::nullopt};
  auto text = compare_bar_text(c);
  EXPECT_EQ(text.title, "Compared with the last commit");
  EXPECT_EQ(text.counts, "2 changed \u00B7 1 removed");
  EXPECT_TRUE(text.next);
  // The counts 2 and 1 are still in c, so this shows that unavailable takes precedence over them.
  c.unavailable = model::VersionUnavailable{};
  text = compare_bar_text(c);
  EXPECT_EQ(text.title, "Nothing to compare with");
  EXPECT_FALSE(text.counts);
  EXPECT_FALSE(text.next);
}

}  // namespace
}  // namespace quarnel::app::gtk

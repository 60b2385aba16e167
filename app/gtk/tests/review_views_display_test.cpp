/*
 * Drives the annotation popover, the issues lists, the changes tab and the update bar one widget
 * at a time, with lambdas standing in for the application around them. Each test hands a view its
 * data, acts on it through its methods or a button's signal, and compares both what it shows and
 * what the lambdas recorded. The recording variables are declared before the view, because the
 * lambdas hold references to them. Time matters only in the issues tab, whose clock is a
 * ManualExecutor that the test moves forward itself.
 */
#include <gtest/gtest.h>

#include <gtk/gtk.h>
#include <gtkmm/init.h>

#include "quarnel/app/annotation_popover_view.hpp"
#include "quarnel/app/changes_sidebar_view.hpp"
#include "quarnel/app/issues_sidebar_view.hpp"
#include "quarnel/app/manual_executor.hpp"
#include "quarnel/app/notes_update_bar.hpp"

namespace quarnel::app::gtk {
namespace {

class ReviewViews : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(gtk_init_check());
    Gtk::init_gtkmm_internals();
  }
};

TEST_F(ReviewViews, PopoverKeysChooseFromTheGridAndControlDigitsFromTheField) {
  std::vector<std::pair<core_api::NoteAction, std::string>> saved;
  int cancelled = 0;
  AnnotationPopoverView popover(
      model::NoteRequest{"r", core_api::NoteKind::text, "<b>quote</b> & more", 1, 1, {}},
      [](core_api::NoteAction a) {
        return a == core_api::NoteAction::verify ? std::string("Check it.") : std::string();
      },
      [&](core_api::NoteAction a, const std::string& n) { saved.emplace_back(a, n); },
      [&] { ++cancelled; });
  // The quote comes from a document, so its tags and ampersand must appear as typed and not be
  // parsed as Pango markup.
  EXPECT_EQ(popover.quote_label().get_text(), "<b>quote</b> & more");
  // Buttons count from 0 and shortcuts from 1, so button 3 shows "4", followed by the text saved
  // for verify.
  EXPECT_EQ(popover.action_button(3).get_tooltip_text(), "4 \u00B7 Check it.");
  popover.model().appeared();
  // Neither key stands for an action, so both are reported as unhandled and nothing is saved.
  EXPECT_FALSE(popover.key_pressed(GDK_KEY_9, Gdk::ModifierType{}));
  EXPECT_FALSE(popover.key_pressed(GDK_KEY_a, Gdk::ModifierType{}));
  popover.note_field().get_buffer()->set_text("  keep it short ");
  // With Control held, a digit still chooses while the text has the focus; a plain 2 would belong
  // to the note. The text is passed on with its spaces, untrimmed.
  EXPECT_TRUE(popover.key_pressed(GDK_KEY_2, Gdk::ModifierType::CONTROL_MASK));
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0],
            std::make_pair(core_api::NoteAction::simplify, std::string("  keep it short ")));
  // The popover answered; the close that follows is no cancel.
  popover.key_pressed(GDK_KEY_Escape, Gdk::ModifierType{});
  EXPECT_EQ(cancelled, 0);
}

TEST_F(ReviewViews, IssuesTabListsAddsAndCopies) {
  runtime::ManualExecutor main;
  std::vector<std::string> copies;
  std::vector<std::uint64_t> lines;
  std::vector<std::size_t> added;
  IssuesSidebarView view(main,
                         {[&](std::uint64_t l) { lines.push_back(l); },
                          [&](std::vector<core_api::CheckIssue> issues, auto done) {
                            added.push_back(issues.size());
                            // Reports how many notes were new: the first call claims all of them,
                            // 2 here, and later calls 0. The size is recorded just above, so it is
                            // already 1 during the first call.
                            done(static_cast<std::uint32_t>(added.size() == 1 ? issues.size() : 0));
                          },
                          [&](const std::string& t) { copies.push_back(t); },
                          {}});
  EXPECT_TRUE(view.empty_state().get_visible());
  view.show({{core_api::CheckIssueSeverity::error, "link", "Broken link", 3, 1, 1},
             {core_api::CheckIssueSeverity::warning, "alt", "No alt text", 5, 1, 1}},
            false, true, "doc.md");
  EXPECT_FALSE(view.empty_state().get_visible());
  EXPECT_TRUE(view.footer_label().get_visible());
  EXPECT_EQ(view.rows(), 2u);
  view.choose(1);
  EXPECT_EQ(lines, std::vector<std::uint64_t>{5});
  view.copy_issue(0);
  // Copied as document name, line and message.
  EXPECT_EQ(copies, std::vector<std::string>{"doc.md:3: Broken link"});
  view.add_all();
  EXPECT_EQ(view.notice().notice().peek(), "Added 2 notes");
  view.add_all();
  EXPECT_EQ(view.notice().notice().peek(), "Already noted");
  // Moves the clock just past four seconds, by which time the notice must have withdrawn itself.
  main.advance_seconds(4.1);
  EXPECT_FALSE(view.notice().notice().peek());

  // Two rows are still listed, so this shows the single-issue list; the button is then disabled by
  // the arguments and not for want of issues.
  view.show(view.rows() ? std::vector<core_api::CheckIssue>{{core_api::CheckIssueSeverity::error,
                                                             "x", "y", 1, 1, 1}}
                        : std::vector<core_api::CheckIssue>{},
            true, false, "");
  EXPECT_FALSE(view.add_all_button().get_sensitive());
  EXPECT_EQ(view.add_all_button().get_tooltip_text(), "Notes can't be saved here");
  // Calls the method directly, past the disabled button, and the count of 2 shows that it refuses
  // by itself.
  view.add_all();
  EXPECT_EQ(added.size(), 2u);
}

TEST_F(ReviewViews, FolderIssuesShowCheckingThenSections) {
  std::vector<std::string> copies;
  std::vector<std::string> opened;
  FolderIssuesView view(nullptr,
                        {{},
                         [&](const core_api::FileIssues& f, const core_api::CheckIssue& i) {
                           opened.push_back(f.path + ":" + std::to_string(i.line));
                         },
                         [&](const std::string& t) { copies.push_back(t); }});
  view.show_scope(FolderIssuesView::Scope::folder);
  view.show_folder(std::vector<core_api::FileIssues>{
      {"/f/Z.md", "Z.md", {{core_api::CheckIssueSeverity::error, "c", "m", 2, 1, 1}}},
      {"/f/a.md", "a.md", {{core_api::CheckIssueSeverity::warning, "c", "n", 7, 1, 1}}}});
  // Sections keep the order they were given in, with the number of issues in brackets.
  EXPECT_EQ(view.section_headers(), (std::vector<std::string>{"Z.md (1)", "a.md (1)"}));
  view.choose(1, 0);
  // Opening works with the full path, while copying below uses the shorter name.
  EXPECT_EQ(opened, std::vector<std::string>{"/f/a.md:7"});
  view.copy_issue(0, 0);
  EXPECT_EQ(copies, std::vector<std::string>{"Z.md:2: m"});
}

TEST_F(ReviewViews, ChangesTabAndCommitsList) {
  std::vector<std::int64_t> lines;
  int marked = 0;
  ChangesSidebarView view({[&](std::int64_t l) { lines.push_back(l); }, [&] { ++marked; }},
                          {"en_US", "UTC"});
  model::ChangeList list;
  list.marked_read = true;
  view.show(list);
  EXPECT_TRUE(view.empty_state().get_visible());
  list.compared_with = "v2";
  list.entries = {{core_api::BlockChangeKind::modified, 12, 14, "", ""}};
  view.show(list);
  EXPECT_FALSE(view.empty_state().get_visible());
  EXPECT_EQ(view.title_label().get_text(), "Compared with v2");
  view.choose(0);
  // Choosing the same row again must jump again, as the reader may have scrolled away; 12 is the
  // first line of the block.
  view.choose(0);
  EXPECT_EQ(lines, (std::vector<std::int64_t>{12, 12}));

  core_api::CommitsSince commits;
  commits.total = 73;
  // Only 50 of the 73 commits are supplied, so the list has 50 rows and the remainder reads 73 -
  // 50 = 23.
  for (int i = 0; i < 50; ++i) commits.commits.push_back({std::to_string(i), "abc", "s", "Ann", 0});
  UnreadCommitsListView unread(commits, {"en_US", "UTC"});
  EXPECT_EQ(unread.heading().get_text(), "73 commits since you read it");
  EXPECT_EQ(unread.more().get_text(), "and 23 more");
  EXPECT_EQ(unread.rows(), 50u);
}

TEST_F(ReviewViews, UpdateBarHasUpdateOnlyWithAReleasePage) {
  int dismissed = 0;
  std::vector<std::string> opened;
  UpdateNeededBar without("Needs a newer version", [&] { ++dismissed; }, std::nullopt, {});
  // Without a release page there is nothing to open, so the button isn't created at all.
  EXPECT_EQ(without.update_button(), nullptr);
  g_signal_emit_by_name(without.not_now_button().gobj(), "clicked");
  EXPECT_EQ(dismissed, 1);
  UpdateNeededBar with("<b>msg</b>", {}, "https://example.org/releases",
                       [&](const std::string& u) { opened.push_back(u); });
  EXPECT_EQ(with.message().get_text(), "<b>msg</b>");
  ASSERT_NE(with.update_button(), nullptr);
  g_signal_emit_by_name(with.update_button()->gobj(), "clicked");
  // The second click opens the page again: the button isn't used up by the first.
  g_signal_emit_by_name(with.update_button()->gobj(), "clicked");
  EXPECT_EQ(opened.size(), 2u);
}

}  // namespace
}  // namespace quarnel::app::gtk

// The review tabs of a folder window's sidebar over its model: the page's notes, changes and
// issues follow the document shown, and the whole folder's issues are checked while shown.

#include <gtest/gtest.h>

#include <gtk/gtk.h>
#include <gtkmm/init.h>
#include <nlohmann/json.hpp>

#include "../../model/tests/folder_model_rig.hpp"
#include "folder_review_tabs.hpp"
#include "quarnel/app/changes_whats_new_view.hpp"
#include "quarnel/app/note_groups.hpp"
#include "quarnel/app/document_model.hpp"
#include "quarnel/app/preview_behaviour.hpp"
#include "quarnel/app/preview_controller.hpp"
#include "quarnel/app/preview_services.hpp"
#include "quarnel/app/share_sheet_view.hpp"

namespace quarnel::app::gtk::testing {
namespace {

using namespace std::chrono_literals;

// Adds GTK to the model's own fixture. The rig it inherits runs jobs and time by hand: settle()
// lets pending work finish, advance() moves the clock and hold_jobs keeps answers back.
class FolderReviewTabsTest : public model::testing::FolderModelTest {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(gtk_init_check());
    Gtk::init_gtkmm_internals();
  }

  // Parses the tabs' own JSON report, so the tests check what is shown without depending on the
  // widget tree. Text that is not valid JSON throws and fails the test.
  nlohmann::json state(const FolderReviewTabs& tabs) {
    return nlohmann::json::parse(tabs.state_json());
  }
};

// By its tooltip: the share button shows an icon beside its label.
Gtk::Button* find_button(Gtk::Widget& under, const std::string& tooltip) {
  // Searches depth first: each child is tested before its descendants, and the first match wins.
  // Null means that nothing under the widget has exactly this tooltip.
  for (auto* child = under.get_first_child(); child; child = child->get_next_sibling()) {
    if (auto* button = dynamic_cast<Gtk::Button*>(child);
        button && button->get_tooltip_text().raw() == tooltip)
      return button;
    if (auto* found = find_button(*child, tooltip)) return found;
  }
  return nullptr;
}

// Severity and code are fixed, so the tests tell issues apart by line and message.
core_api::CheckIssue issue(std::uint64_t line, std::string message) {
  core_api::CheckIssue i;
  i.severity = core_api::CheckIssueSeverity::error;
  i.code = "broken-link";
  i.message = std::move(message);
  i.line = line;
  return i;
}

TEST_F(FolderReviewTabsTest, TheFolderIsCheckedOnlyWhileItsListIsShown) {
  int checks = 0;
  // Each call counts as one check of the whole folder, so `checks` shows when the tabs asked and
  // not just what they list.
  rig.fake->on_check_all = [&] {
    ++checks;
    return std::vector<core_api::FileIssues>{{p("b"), "b.md", {issue(3, "No such file")}}};
  };
  auto m = started(target(u("a")));
  FolderReviewTabs tabs(m, {rig.core, rig.main, defaults});
  rig.settle();
  EXPECT_EQ(checks, 0);

  // The folder scope behind another tab checks nothing; coming on screen starts the check.
  m->issues_scope.set(model::IssuesScope::folder);
  // The scope alone is not enough: the issues tab is not the one shown yet, so the count stays at
  // 0.
  rig.settle();
  EXPECT_EQ(checks, 0);
  // With jobs held, settle() returns before the check has answered, which makes the waiting state
  // visible. Releasing them and settling again brings the count to 1.
  rig.hold_jobs = true;
  m->sidebar_tab.set(model::SidebarTab::issues);
  rig.settle();
  EXPECT_FALSE(state(tabs)["folder_checked"]);  // "Checking…" until the first answer
  rig.hold_jobs = false;
  rig.settle();
  EXPECT_EQ(checks, 1);
  EXPECT_EQ(state(tabs)["folder_sections"], nlohmann::json::array({"b.md (1)"}));

  // A new revision of the folder checks again while shown, and not once the tab is left.
  const auto revision = m->shared()->revision().peek();
  rig.fire(root, {p("b")});
  // Moves the rig's clock on so that the reported file change becomes a new revision. The
  // assertion after it makes sure one came, or an unchanged count would say nothing.
  rig.advance(250ms);
  ASSERT_GT(m->shared()->revision().peek(), revision);
  EXPECT_EQ(checks, 2);
  m->sidebar_tab.set(model::SidebarTab::files);
  // The same kind of change as before, now with the files tab in front: the count stays at 2
  // although the scope is still "folder".
  rig.fire(root, {p("c")});
  rig.advance(250ms);
  EXPECT_EQ(checks, 2);
  EXPECT_EQ(state(tabs)["issues_scope"], "folder");
}

TEST_F(FolderReviewTabsTest, ThePageViewsFollowTheDocumentShown) {
  auto m = started(target(u("a")));
  FolderReviewTabs tabs(m, {rig.core, rig.main, defaults});
  // No child means that the view is empty, which is how the page views stand until a document is
  // shown.
  EXPECT_EQ(tabs.notes().get_first_child(), nullptr);
  EXPECT_EQ(tabs.changes().get_first_child(), nullptr);

  NoThemes themes;
  GtkPreviewDesktop desktop;
  model::DocumentServices documents{rig.main, rig.pool, rig.core};
  auto controller = std::make_shared<model::PreviewController>(
      model::PreviewController::Services{rig.main, defaults, rig.core, themes, desktop});
  controller->set_document_path(p("a"));
  // Answers each call to the page with an empty reply, so the controller works here without a web
  // page behind it.
  controller->page_call_override = [](const page_bridge::PageCall&) {
    return page_bridge::PageReply{};
  };
  // Takes the controller by reference, so the shared pointer above has to stay alive as long as
  // this does.
  model::PreviewBehaviour behaviour(
      model::PreviewBehaviour::Services{*controller, rig.main, defaults, rig.core});
  auto document =
      model::DocumentModel::create(documents, "# a\n", u("a"), controller, nullptr, defaults);

  tabs.show_document(controller, &behaviour, document);
  EXPECT_NE(tabs.notes().get_first_child(), nullptr);
  EXPECT_NE(tabs.changes().get_first_child(), nullptr);
  // Set after show_document, so the two rows prove that the list follows the controller and is not
  // a copy taken when the document was shown.
  controller->set_issues({issue(1, "One"), issue(2, "Two")});
  EXPECT_EQ(state(tabs)["issue_rows"], 2);

  // "Share Review…" in the notes tab opens the share sheet for this document.
  Gtk::Window window;
  // The notes view is put in a window because the share sheet is expected to be transient for the
  // window its button sits in.
  window.set_child(tabs.notes());
  auto* share = find_button(tabs.notes(), model::kShareReviewHelp);
  ASSERT_NE(share, nullptr);
  g_signal_emit_by_name(share->gobj(), "clicked");
  ASSERT_NE(tabs.share_sheet(), nullptr);
  EXPECT_TRUE(state(tabs)["share_sheet"]);
  EXPECT_EQ(tabs.share_sheet()->get_transient_for(), &window);
  g_signal_emit_by_name(share->gobj(), "clicked");  // brought back, not a second sheet
  EXPECT_TRUE(state(tabs)["share_sheet"]);

  // Another document shown closes the sheet of the last.
  tabs.show_document(nullptr, nullptr, nullptr);
  EXPECT_FALSE(state(tabs)["share_sheet"]);
  // The notes view belongs to the tabs, so it is taken out of the window before either of them is
  // destroyed.
  window.unset_child();
  EXPECT_EQ(tabs.notes().get_first_child(), nullptr);
  EXPECT_EQ(state(tabs)["issue_rows"], 0);
  document->close();
}

TEST_F(FolderReviewTabsTest, TheWhatsNewListFollowsTheModelAndMarkAllSeenEmptiesIt) {
  // Stands for the stored state of the copy. The model reads it through copy_mirror, and setting
  // it again is what makes the list follow.
  runtime::Observable<std::optional<model::RemoteCopy>> mirror;
  model::CopyWhatsNew record{
      "base1", 1700000000, "head1", {{"docs/a.md", std::nullopt, core_api::ChangeStatus::modified}},
      3,       {"ann"},    false};
  mirror.set(model::RemoteCopy{files::Url::directory(dir.path.string()), false, false, record});
  model::FolderWindowServices services{rig.services, defaults};
  services.history = history.get();
  // The model asks for a document through this hook. The fakes are also kept in `made`, where the
  // fixture can reach them.
  services.make_document = [this](std::string text, const files::Url& file,
                                  model::FolderWindowModel&) {
    auto doc = std::make_shared<model::testing::FakeDocument>();
    doc->url = file;
    doc->text = std::move(text);
    made.push_back(doc);
    return doc;
  };
  services.copy_mirror = [&](const files::Url&) { return mirror.get(); };
  // Marking as seen stores the same record without its files and then reports back through done.
  // The list therefore empties because the mirror changed, not because the view cleared itself.
  services.mark_copy_seen = [&](const model::RemoteCopy&, const std::string&,
                                std::function<void()> done) {
    auto seen = record;
    seen.files.clear();
    mirror.set(model::RemoteCopy{files::Url::directory(dir.path.string()), false, false, seen});
    done();
  };
  auto m = model::FolderWindowModel::create(target(), std::move(services));
  FolderReviewTabs tabs(m, {rig.core, rig.main, defaults});
  m->start();
  rig.settle();
  EXPECT_EQ(state(tabs)["whats_new"], 1);
  ASSERT_EQ(tabs.whats_new().rows().size(), 1u);
  EXPECT_NE(tabs.whats_new().title().get_text().raw().find("\u00B7 3 commits by ann"),
            std::string::npos);

  g_signal_emit_by_name(tabs.whats_new().mark_all_seen_button().gobj(), "clicked");
  // The click only starts the change; the new state is read once the pending work has run.
  rig.settle();
  EXPECT_EQ(state(tabs)["whats_new"], 0);
  EXPECT_FALSE(tabs.whats_new().get_visible());
}

}  // namespace
}  // namespace quarnel::app::gtk::testing

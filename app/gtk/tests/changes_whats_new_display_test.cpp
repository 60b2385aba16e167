// The folder's what's-new list: hidden while nothing changed, rows that open what they name,
// a removed document that opens nothing, and markup in a path shown as text.

#include <gtest/gtest.h>

#include <gtk/gtk.h>
#include <gtkmm/init.h>

#include "quarnel/app/changes_whats_new_view.hpp"

namespace quarnel::app::gtk {
namespace {

class WhatsNewViews : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(gtk_init_check());
    // Without a Gtk::Application, gtkmm's type wrappers must be set up by hand before the first
    // C++ widget is made.
    Gtk::init_gtkmm_internals();
  }
};

TEST_F(WhatsNewViews, RowsOpenWhatTheyNameAndARemovedOneOpensNothing) {
  // The hooks hold references to these two, so they are declared before the view and outlive it.
  std::vector<std::string> opened;
  int marked = 0;
  WhatsNewView view(
      WhatsNewView::Hooks{[&] { ++marked; },
                          [&](const core_api::ChangedDocument& d) { opened.push_back(d.path); },
                          [](const std::string& path) -> std::optional<std::string> {
                            // Only guide.md has a title. The other rows fall back to their path,
                            // which is how the one with markup characters comes to be checked as a
                            // row title.
                            if (path == "guide.md") return "The Guide";
                            return std::nullopt;
                          }},
      model::DateStyle{"en_US", "UTC"});
  EXPECT_FALSE(view.get_visible());
  view.show(core_api::FolderChanges{"base", true, {}, 0}, 1767625620, std::nullopt);
  EXPECT_FALSE(view.get_visible());  // an empty list is not shown

  using S = core_api::ChangeStatus;
  // The trailing 7 counts documents beyond the three listed, and becomes "and 7 more" in the
  // footer.
  core_api::FolderChanges changes{"base",
                                  false,
                                  {{"guide.md", {}, S::modified, 1, {"Ann"}, 0},
                                   {"<b>gone</b> & old.md", {}, S::removed, 0, {}, 0},
                                   {"new.md", {}, S::added, 0, {}, 0}},
                                  7};
  model::CopyWhatsNew copy;
  copy.commits = 3;
  copy.authors = {"Ann"};
  // A capped count adds the second footer line, saying that the list may not be complete.
  copy.capped = true;
  view.show(changes, std::nullopt, copy);
  ASSERT_TRUE(view.get_visible());
  EXPECT_EQ(view.title().get_text(), "What's New since about  \u00B7 3 commits by Ann");
  ASSERT_EQ(view.rows().size(), 3u);
  EXPECT_EQ(view.rows()[0].title, "The Guide");
  EXPECT_EQ(view.rows()[1].title, "<b>gone</b> & old.md");
  EXPECT_EQ(view.footer_lines(),
            (std::vector<std::string>{"and 7 more", "Some changes may not be listed"}));

  // Rows 0 and 2 open their documents. Row 1 was removed and row 9 is past the end, so neither
  // press may reach the hook.
  view.press_row(0);
  view.press_row(1);
  view.press_row(2);
  view.press_row(9);
  EXPECT_EQ(opened, (std::vector<std::string>{"guide.md", "new.md"}));
  // The view reports the press through its hook, which only counts here. The test then acts as the
  // owner and passes in an empty state.
  g_signal_emit_by_name(view.mark_all_seen_button().gobj(), "clicked");
  EXPECT_EQ(marked, 1);

  // Marked seen: the list empties and goes.
  view.show(std::nullopt, std::nullopt, std::nullopt);
  EXPECT_FALSE(view.get_visible());
  EXPECT_TRUE(view.rows().empty());
}

}  // namespace
}  // namespace quarnel::app::gtk

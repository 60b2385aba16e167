#include <gtest/gtest.h>

#include <gtk/gtk.h>
#include <gtkmm/init.h>

#include "quarnel/app/outline_popover_view.hpp"
#include "quarnel/app/status_bar_view.hpp"

namespace quarnel::app {
namespace {

class FolderViews : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(gtk_init_check());
        Gtk::init_gtkmm_internals();
    }
};

TEST_F(FolderViews, StatusBarShowsBranchOnlyWhenKnown) {
    StatusBarView bar;
    bar.show_status(345, std::nullopt);
    EXPECT_FALSE(bar.branch_label().get_parent()->get_visible());

    DocumentStatus status;
    status.branch = "main";
    status.dirty = true;
    status.file_dirty = true;
    bar.show_status(345, status);
    EXPECT_EQ(bar.branch_label().get_text(), "main (modified)");
    EXPECT_TRUE(bar.branch_label().get_parent()->get_visible());
    EXPECT_EQ(bar.branch_label().get_parent()->get_tooltip_text(), "This document has uncommitted changes");
    status.file_dirty = false;
    bar.show_status(345, status);
    EXPECT_TRUE(bar.branch_label().get_parent()->get_tooltip_text().empty());
}

TEST_F(FolderViews, PillHidesWithoutHeadingsAndChoosingJumps) {
    std::vector<std::string> jumps;
    SectionPillView pill({{}, {}, [&](const std::string& id) { jumps.push_back(id); }, {}});
    pill.show_state({}, std::nullopt, "Doc", false, false);
    EXPECT_FALSE(pill.get_visible());
    const std::vector<OutlineEntry> outline{{1, "One", "one", 1}, {2, "Two", "two", 3}};
    pill.show_state(outline, "two", "Doc", false, false);
    EXPECT_TRUE(pill.get_visible());
    EXPECT_EQ(pill.get_first_child()->get_next_sibling()->get_tooltip_text(), "One \u203A Two");

    OutlinePopoverView popover(outline, "two", {}, [&](const std::string& id) { jumps.push_back(id); });
    EXPECT_EQ(popover.model().selection().get(), "two");
    popover.model().move(-1);
    popover.model().choose();
    EXPECT_EQ(jumps, std::vector<std::string>{"one"});
}

}  // namespace
}  // namespace quarnel::app

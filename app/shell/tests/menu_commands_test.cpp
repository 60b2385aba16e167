/*
 * Checks the menu tables against the rules that switch their items on and off. An item is found by
 * its action name, its needs value is handed to enabled together with a MenuState describing the
 * window, and the answer is compared with what that window should offer. Other tests walk the
 * whole menu bar to keep actions and shortcuts unique. The build summary text and the Favorites
 * submenu, both built from plain values, are tested here too.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "quarnel/app/build_info.hpp"
#include "quarnel/app/menu_commands.hpp"

using namespace quarnel::app::shell;

TEST(MenuCommands, WithNoWindowOnlyTheApplicationsItemsAreOn) {
  // A default MenuState stands for no window at all: no document, no folder window, no notes.
  const MenuState none;
  for (const char* action :
       {"app.start-window", "app.about", "shell.copy-build-info", "app.open-folder",
        "shell.open-file", "shell.open-from-clipboard", "shell.open-url", "app.preferences"})
    EXPECT_TRUE(enabled(item_for(action)->needs, none)) << action;
  for (const char* action : {"win.new-tab", "win.share-review", "win.export", "win.print",
                             "win.zoom-in", "win.open-enclosing-folder", "win.report-problem"})
    EXPECT_FALSE(enabled(item_for(action)->needs, none)) << action;
}

TEST(MenuCommands, TheRulesFollowWhatTheWindowShows) {
  MenuState doc;
  doc.document = doc.document_has_path = true;
  doc.can_zoom_in = false;  // at 300%
  doc.can_zoom_out = true;
  EXPECT_FALSE(enabled(Needs::zoom_in, doc));
  EXPECT_TRUE(enabled(Needs::zoom_out, doc));
  EXPECT_FALSE(enabled(Needs::notes, doc));  // Share Review… needs notes
  doc.notes = true;
  EXPECT_TRUE(enabled(Needs::notes, doc));
  EXPECT_TRUE(enabled(Needs::enclosing_folder, doc));
  EXPECT_FALSE(enabled(Needs::folder_window, doc));  // New Tab only in folder windows
  // Starts from the document state, path included, so folder_window is the only difference. That
  // flag alone turns the enclosing-folder item off.
  MenuState folder = doc;
  folder.folder_window = true;
  EXPECT_FALSE(enabled(Needs::enclosing_folder, folder));
  EXPECT_TRUE(enabled(Needs::folder_window, folder));
  MenuState empty_folder;
  empty_folder.folder_window = true;
  EXPECT_TRUE(enabled(Needs::folder_window, empty_folder));
  EXPECT_FALSE(enabled(Needs::document, empty_folder));
  // In a folder window with no document, Search Folder is the Edit menu's only item on.
  for (const Menu& menu : menu_bar())
    if (menu.title == "Edit")
      for (const MenuItem& item : menu.items) {
        if (item.title.empty()) continue;
        // The equality works both ways: win.search-folder must be on, and every other titled item
        // in the menu must be off.
        EXPECT_EQ(enabled(item.needs, empty_folder), item.action == "win.search-folder")
            << item.title;
      }
}

TEST(MenuCommands, NotesItemsFollowReadOnlyPresentingAndTheSelection) {
  // The first three fields are the window's state, the last three the expected answers for
  // highlighting, annotating and acting on a note. Accepting a note follows the selection alone,
  // so it stays on for read-only notes.
  struct Case {
    bool read_only, presenting, selected;
    bool highlight, annotate, notes_menu;
  };
  const Case cases[] = {
      {false, false, false, true, true, false},
      {true, false, true, false, false, true},  // read-only: no highlight, no annotating
      {false, true, true, true, false, false},  // presenting keeps only the highlight
      {false, false, true, true, true, true},
  };
  for (const Case& c : cases) {
    MenuState s;
    s.document = true;
    s.notes_read_only = c.read_only;
    s.presenting = c.presenting;
    s.selected_note = c.selected;
    EXPECT_EQ(enabled(item_for("win.highlight-for-agent")->needs, s), c.highlight);
    EXPECT_EQ(enabled(item_for("win.annotate-block")->needs, s), c.annotate);
    EXPECT_EQ(enabled(item_for("win.accept-note")->needs, s), c.notes_menu);
    // Copying a reference needs none of the varied flags, so it stays on in every row, while
    // copying annotations stays off because s.notes is never set.
    EXPECT_TRUE(enabled(item_for("win.copy-reference-for-agent")->needs, s));
    EXPECT_FALSE(enabled(item_for("win.copy-annotations-for-agent")->needs, s));  // no notes
  }
  EXPECT_FALSE(enabled(item_for("win.copy-block-png")->needs, MenuState{}));
}

TEST(MenuCommands, ExportAsImageIsOffWhileAnImageIsMadeAndItsSectionNeedsOne) {
  struct Case {
    bool document, exporting, section;
    bool visible, current;
  };
  const Case cases[] = {
      {false, false, true, false, false},
      {true, false, false, true, false},
      {true, false, true, true, true},
      {true, true, true, false, false},
  };
  // An export in progress overrides the rest: the last row has a document and a section, yet both
  // image items are off.
  for (const Case& c : cases) {
    MenuState s;
    s.document = c.document;
    s.exporting_image = c.exporting;
    s.current_section = c.section;
    EXPECT_EQ(enabled(item_for("win.export-image-visible")->needs, s), c.visible);
    EXPECT_EQ(enabled(item_for("win.export-image-section")->needs, s), c.current);
  }
}

TEST(MenuCommands, NoActionOrKeyIsTakenTwiceAndNoneShadowsAPageOrFieldKey) {
  std::set<std::string> actions, keys;
  // Control with these letters is a page keymap's or a text field's; Alt with any letter.
  const std::string taken = "abcdhiknopsuvwxyz";
  // Runs for each menu item and each submenu entry. Both sets are shared across all calls, so a
  // clash between two different menus is caught as well.
  auto check = [&](const MenuItem& item) {
    if (item.action.empty()) return;
    // insert reports false in second when the value was already there, which is how a duplicate
    // shows up.
    EXPECT_TRUE(actions.insert(std::string(item.action)).second) << item.action;
    // Looking the action up again must lead to an item with the same title, so item_for and the
    // menus cannot drift apart.
    EXPECT_EQ(item_for(item.action)->title, item.title) << item.action;
    if (item.keys.empty()) return;
    EXPECT_TRUE(keys.insert(std::string(item.keys)).second) << item.keys;
    // The key has already gone into the set above, so these items still count for uniqueness; only
    // the checks on reserved keys are skipped.
    if (item.keys_shown_only) return;  // the window's existing keys
    const std::string k(item.keys);
    // "<Control>" is nine characters, so a size of ten means exactly one character follows.
    // "<Control>b" is tested and fails on b, "<Control>t" passes, and "<Control><Shift>u" is too
    // long and is left to the checks below.
    const bool plain_control = k.starts_with("<Control>") && k.size() == 10;
    if (plain_control) {
      EXPECT_EQ(taken.find(k.back()), std::string::npos) << k;
    }
    EXPECT_FALSE(k.starts_with("<Alt>")) << k;
    // Control+Shift+U is the text fields' Unicode entry, Control+Shift+Z their redo.
    EXPECT_NE(k, "<Control><Shift>u");
    EXPECT_NE(k, "<Control><Shift>z");
  };
  for (const Menu& menu : menu_bar())
    for (const MenuItem& item : menu.items) {
      check(item);
      for (const MenuItem& sub : submenu_items(item.submenu)) check(sub);
    }
  // Pins the two submenu names; a misspelt name or a dropped entry changes the count.
  EXPECT_EQ(submenu_items("copy-block").size(), 7u);
  EXPECT_EQ(submenu_items("notes").size(), 3u);
}

TEST(MenuCommands, ExportedActionsAreOnlyTheHarmlessOnes) {
  // An allow-list: a new "app." item in the menu bar fails here until it is added on purpose.
  // Items with other prefixes, such as "shell.", are passed over.
  const std::set<std::string> harmless{"app.start-window", "app.about", "app.open-folder",
                                       "app.preferences", "app.quit"};
  for (const Menu& menu : menu_bar())
    for (const MenuItem& item : menu.items)
      if (item.action.starts_with("app.")) {
        EXPECT_TRUE(harmless.contains(std::string(item.action))) << item.action;
      }
}

TEST(BuildInfo, TheSummaryLeavesOutWhatIsNotKnown) {
  // The values are version, build, commit, branch and date, in that order. The branch is printed
  // only in parentheses after a commit, so the third case drops "main", while a missing version or
  // build turns into a question mark.
  EXPECT_EQ(build_summary({"0.1.0", "12", "abc1234", "main", "2026-12-20"}),
            "Quarnel Studio 0.1.0 (Build 12 \u00b7 abc1234 (main) \u00b7 2026-12-20)");
  EXPECT_EQ(build_summary({"0.1.0", "12", "abc1234", "", ""}),
            "Quarnel Studio 0.1.0 (Build 12 \u00b7 abc1234)");
  EXPECT_EQ(build_summary({"", "", "", "main", ""}), "Quarnel Studio ? (Build ?)");
  // The real facts differ from build to build, so only the fixed start of the text can be
  // compared.
  EXPECT_TRUE(build_summary(build_facts()).starts_with("Quarnel Studio "));
}

TEST(MenuCommands, TheFavoritesSubmenuFollowsTheFavoritesAndTheWindowsPlace) {
  EXPECT_FALSE(enabled(item_for("win.toggle-favorite")->needs, MenuState{}));
  MenuState untitled;
  untitled.document = true;  // a document without a file: nothing to add
  EXPECT_FALSE(enabled(Needs::location, untitled));
  MenuState folder;
  folder.folder_window = true;
  EXPECT_TRUE(enabled(Needs::location, folder));

  // The second argument is the favorite matching the window's place; nullopt means it is not a
  // favorite, so the toggle offers to add it.
  const FavoritesMenu none = favorites_menu({}, std::nullopt);
  EXPECT_TRUE(none.open.empty());
  EXPECT_TRUE(none.remove.empty());
  EXPECT_EQ(none.toggle, "Add to Favorites");
  EXPECT_FALSE(none.keep_offline);

  const std::vector<FavoritesMenuRow> rows = {
      {"A", "docs", true, true}, {"B", "docs", false, false}, {"C", "notes.md", false, false}};
  // Passing rows[1] makes the window's place a favorite, which turns the toggle into a removal.
  const FavoritesMenu local = favorites_menu(rows, rows[1]);
  ASSERT_EQ(local.open.size(), 3u);
  EXPECT_EQ(local.open[0].title, "docs (offline)");
  EXPECT_EQ(local.open[1].title, "docs");  // two of one name, each its own record
  EXPECT_EQ(local.open[1].id, "B");
  // Row A reads "docs (offline)" in the open list but plain "docs" in the remove list.
  EXPECT_EQ(local.remove[0].title, "docs");
  EXPECT_EQ(local.toggle, "Remove from Favorites");
  EXPECT_FALSE(local.keep_offline) << "a local favorite has no Keep Offline";
  // keep_offline is an optional, so comparing with true demands that it is present and on; testing
  // it as a condition would also accept a present false.
  EXPECT_EQ(favorites_menu(rows, rows[0]).keep_offline, true);
}

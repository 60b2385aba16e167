/*
 * Drives the folder window's views one at a time with made-up data and checks what they show and
 * what they report back. Most views are built with callbacks that append to local vectors, so a
 * test can tell a choice made by the reader, which is reported, from a value set by the program,
 * which is not. Data comes from plain structs, observables or a fake core. Where a view waits for
 * a delay or a background answer, the test moves a manual executor on before it looks. One test
 * presents a real window and runs GTK's main loop, because its rows exist only once they are
 * drawn.
 */
#include <gtest/gtest.h>

#include <gtk/gtk.h>
#include <gtkmm/init.h>

#include "quarnel/app/files_sidebar_view.hpp"
#include "quarnel/app/find_bar.hpp"
#include "quarnel/app/folder_window_view.hpp"
#include "quarnel/app/manual_executor.hpp"
#include "quarnel/app/stub_core.hpp"
#include "quarnel/app/outline_popover_view.hpp"
#include "quarnel/app/outline_sidebar_view.hpp"
#include "quarnel/app/quick_open_view.hpp"
#include "quarnel/app/search_sidebar_view.hpp"
#include "quarnel/app/status_bar_view.hpp"
#include "row_tooltip.hpp"

namespace quarnel::app::gtk {
namespace {

// GTK and gtkmm are set up once for all the tests here, and each test builds its own views.
class FolderViews : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(gtk_init_check());
    Gtk::init_gtkmm_internals();
  }
};

TEST_F(FolderViews, FindBarShowsTextGivenFromOutsideWithoutReportingAnEdit) {
  FindBar bar;
  std::vector<std::string> edits;
  int option_changes = 0;
  bar.signal_query_changed.connect([&](const std::string& q) { edits.push_back(q); });
  // Counts the reports and ignores their content; the options themselves are read back from the
  // bar.
  bar.signal_options_changed.connect([&](const FindOptionsView&) { ++option_changes; });

  bar.set_query("needle");
  bar.set_options({false, true, false});
  EXPECT_EQ(bar.query(), "needle");
  EXPECT_EQ(bar.options(), (FindOptionsView{false, true, false}));
  EXPECT_TRUE(edits.empty());
  EXPECT_EQ(option_changes, 0);
  // Giving the same text a second time must be as silent as the first.
  bar.set_query("needle");
  EXPECT_TRUE(edits.empty());

  // The menu's toggles start from what was given, and the user's own changes still report.
  bar.activate_action("find.whole-words");
  // Of the options given, {false, true, false}, the second is whole_word. The toggle turned it
  // from true to false, which shows that the menu action had taken over the given state. Starting
  // from its own default of false, it would have ended at true.
  EXPECT_EQ(option_changes, 1);
  EXPECT_FALSE(bar.options().whole_word);
  // Clearing the text from outside is no edit either.
  bar.set_query("");
  EXPECT_EQ(bar.query(), "");
  EXPECT_TRUE(edits.empty());
}

// The bar builds its widgets when first shown: what it was given before shows then, and
// the reader's typing reports as before.
TEST_F(FolderViews, FindBarBuiltLateShowsWhatItWasGiven) {
  FindBar bar;
  std::vector<std::string> edits;
  bar.signal_query_changed.connect([&](const std::string& q) { edits.push_back(q); });
  bar.set_query("needle");
  bar.set_status({12, 3, std::nullopt, false});
  // No child widget exists yet, but the query and the status are already kept: 12 matches with the
  // third current reads "3 of 12".
  EXPECT_EQ(gtk_widget_get_first_child(GTK_WIDGET(bar.gobj())), nullptr);
  EXPECT_EQ(bar.status_text(), "3 of 12");

  // The second call must add nothing, which the count of children below checks.
  bar.build();
  bar.build();
  GtkWidget* field_box = gtk_widget_get_first_child(GTK_WIDGET(bar.gobj()));
  ASSERT_NE(field_box, nullptr);
  int children = 0;
  for (GtkWidget* w = field_box; w; w = gtk_widget_get_next_sibling(w)) ++children;
  EXPECT_EQ(children, 5);  // field, steps, options, space, Done: built once
  // The entry is found by its place, as the second child of the field box, with the status label
  // right after it. Rearranging the box means changing these steps; the type checks then fail
  // first.
  GtkWidget* field = gtk_widget_get_next_sibling(gtk_widget_get_first_child(field_box));
  ASSERT_TRUE(GTK_IS_ENTRY(field));
  EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(field)), "needle");
  GtkWidget* status = gtk_widget_get_next_sibling(field);
  ASSERT_TRUE(GTK_IS_LABEL(status));
  EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(status)), "3 of 12");
  EXPECT_TRUE(gtk_widget_get_visible(status));
  EXPECT_TRUE(edits.empty());

  // Position 6 is the end of "needle", so the inserted "s" makes "needles". Inserting through the
  // editable makes the entry emit its change signal, as typing does, and so takes the path that
  // reports an edit.
  int position = 6;
  gtk_editable_insert_text(GTK_EDITABLE(field), "s", 1, &position);
  EXPECT_EQ(edits, std::vector<std::string>{"needles"});
  EXPECT_EQ(bar.query(), "needles");
  bar.set_status({0, 0, std::nullopt, false});
  EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(status)), "No matches");
}

TEST_F(FolderViews, StatusBarShowsBranchOnlyWhenKnown) {
  StatusBarView bar;
  bar.show_status(345, std::nullopt);
  // The label's parent is what gets hidden, so nothing else in the branch's box stays behind
  // without a name.
  EXPECT_FALSE(bar.branch_label().get_parent()->get_visible());

  core_api::DocumentStatus status;
  status.branch = "main";
  status.dirty = true;
  status.file_dirty = true;
  bar.show_status(345, status);
  EXPECT_EQ(bar.branch_label().get_text(), "main (modified)");
  EXPECT_TRUE(bar.branch_label().get_parent()->get_visible());
  EXPECT_EQ(bar.branch_label().get_parent()->get_tooltip_text(),
            "This document has uncommitted changes");
  // `dirty` stays true here, so the tooltip must depend on file_dirty alone: the repository has
  // changes, but this document has none.
  status.file_dirty = false;
  bar.show_status(345, status);
  EXPECT_TRUE(bar.branch_label().get_parent()->get_tooltip_text().empty());
}

TEST_F(FolderViews, PillHidesWithoutHeadingsAndChoosingJumps) {
  std::vector<std::string> jumps;
  // Only the jump callback is given; the empty ones stand for actions this test does not trigger.
  SectionPillView pill({{}, {}, [&](const std::string& id) { jumps.push_back(id); }, {}});
  pill.show_state({}, std::nullopt, "Doc", false, false);
  EXPECT_FALSE(pill.get_visible());
  // Each entry holds level, title, id and line. "Two" is a level 2 heading below "One".
  const std::vector<core_api::OutlineEntry> outline{{1, "One", "one", 1}, {2, "Two", "two", 3}};
  pill.show_state(outline, "two", "Doc", false, false);
  EXPECT_TRUE(pill.get_visible());
  EXPECT_EQ(pill.get_first_child()->get_next_sibling()->get_tooltip_text(), "One \u203A Two");

  OutlinePopoverView popover(outline, "two", {},
                             [&](const std::string& id) { jumps.push_back(id); });
  // The popover starts on the current section. One step up from "two" reaches "one", and choosing
  // it reports that id.
  EXPECT_EQ(popover.model().selection().get(), "two");
  popover.model().move(-1);
  popover.model().choose();
  EXPECT_EQ(jumps, std::vector<std::string>{"one"});
}

// Makes a tree item whose id is also its title. `parent` is the index of the parent in the tree's
// item list, not an id, so the order of the items matters.
core_api::TreeItem item(std::string id, core_api::TreeItemKind kind,
                        std::optional<std::uint32_t> parent, bool missing = false) {
  core_api::TreeItem i;
  i.id = id;
  i.title = id;
  i.kind = kind;
  i.parent = parent;
  // Sections get no path, so there is nothing a pick on one could open.
  if (kind == core_api::TreeItemKind::page) i.path = "/d/" + id;
  i.missing = missing;
  return i;
}

TEST_F(FolderViews, FilesTreeListsNestingAndOpensPicks) {
  std::vector<std::pair<std::string, bool>> opened;
  int on_open = 0;
  FilesSidebarView sidebar({[&](const std::string& p, bool tab) { opened.emplace_back(p, tab); },
                            {},
                            [&] { ++on_open; },
                            true,
                            {},
                            {}});
  core_api::WorkspaceTree tree;
  tree.root = "/d";
  // The two pages with parent 0 sit under "A", the item at index 0; the last page is at the top
  // level.
  tree.items = {item("A", core_api::TreeItemKind::section, std::nullopt),
                item("a1.md", core_api::TreeItemKind::page, 0),
                item("gone.md", core_api::TreeItemKind::page, 0, true),
                item("top.md", core_api::TreeItemKind::page, std::nullopt)};
  tree.warnings = {"mkdocs.yml: broken", "second"};
  sidebar.show_tree(tree, docfiles::FileNode::build(tree.items));
  // Sections start closed, so the pages under "A" are not listed until its row is expanded.
  EXPECT_EQ(sidebar.visible_rows(), (std::vector<std::string>{"A", "top.md"}));
  auto row = sidebar.rows().get_row(0);
  ASSERT_TRUE(row);
  row->set_expanded(true);
  EXPECT_EQ(sidebar.visible_rows(),
            (std::vector<std::string>{"A", "  a1.md", "  gone.md", "top.md"}));

  sidebar.show_current("top.md");
  EXPECT_TRUE(opened.empty());  // following the open document opens nothing
  // Picks go by the row now visible: 0 is "A", 1 a1.md, 2 gone.md and 3 top.md. Of these four
  // picks only the two on row 1 open something, first in place and then in a tab.
  sidebar.pick(1, false);
  sidebar.pick(2, false);  // missing
  sidebar.pick(0, false);  // a section
  sidebar.pick(1, true);
  EXPECT_EQ(opened,
            (std::vector<std::pair<std::string, bool>>{{"/d/a1.md", false}, {"/d/a1.md", true}}));
  // on_open does not count files opened. It stands at 1 after two opens, and picking the document
  // already shown raises it to 2 while `opened` stays as it was.
  EXPECT_EQ(on_open, 1);
  sidebar.pick(3, false);  // the open document again
  EXPECT_EQ(on_open, 2);
  EXPECT_EQ(opened.size(), 2u);
}

TEST_F(FolderViews, EmptyFolderShowsItsPlaceholder) {
  FilesSidebarView sidebar({});
  // A tree without items and no tree at all are different inputs, and both must leave the list
  // empty.
  core_api::WorkspaceTree tree;
  tree.root = "/d";
  sidebar.show_tree(tree, {});
  EXPECT_TRUE(sidebar.visible_rows().empty());
  sidebar.show_tree(std::nullopt, {});
  EXPECT_TRUE(sidebar.visible_rows().empty());
}

// Received files of one folder only, as a device would have sent them.
class OneReceivedFolder final : public files::ReceivedFiles {
 public:
  // Notes the limit it was asked for and answers for one folder. No value means that the folder is
  // not a received one, which is not the same as an empty list.
  std::optional<std::vector<files::ReceivedFile>> list(const files::Url& folder,
                                                       std::size_t limit) const override {
    limits.push_back(limit);
    // The path ends in a slash although the tests pass the folder without one: Url::directory adds
    // it.
    if (folder.path() != "/received/pack/") return std::nullopt;
    return std::vector<files::ReceivedFile>{
        {files::Url::file("/received/pack/site/index.html"), files::ReceivedFile::Kind::mockup, 10,
         "site/index.html"},
        {files::Url::file("/received/pack/<b>shot</b>.png"), files::ReceivedFile::Kind::image, 20,
         "<b>shot</b>.png"}};
  }
  // Mutable because list() is const yet has to note each request.
  mutable std::vector<std::size_t> limits;
};

TEST_F(FolderViews, ReceivedFilesComeFromTheListingAndOpenByKind) {
  runtime::ManualExecutor main;
  // The listing runs on this pool and its answer comes back through `main`, so the test has to run
  // `main` until the rows change.
  runtime::BackgroundPool pool(1);
  OneReceivedFolder received;
  std::vector<std::string> opened;
  FilesSidebarView::Actions actions;
  // Gets the whole received file, so an app can choose by its kind; here the path is enough to see
  // which row was pressed.
  actions.open_received = [&](const files::ReceivedFile& f) { opened.push_back(f.url.path()); };
  FilesSidebarView sidebar(std::move(actions));
  core_api::WorkspaceTree tree;
  tree.root = "/received/pack";
  sidebar.show_tree(tree, {});
  // With neither documents nor received files yet, the placeholder is showing.
  EXPECT_TRUE(sidebar.empty_shown());

  sidebar.list_received(received, files::Url::directory("/received/pack"), pool, main);
  ASSERT_TRUE(
      main.run_until([&] { return !sidebar.received_rows().empty(); }, std::chrono::seconds(10)));
  // A folder of no documents shows the received list alone, markup as text.
  EXPECT_EQ(sidebar.received_rows(),
            (std::vector<std::string>{"site/index.html", "<b>shot</b>.png"}));
  EXPECT_FALSE(sidebar.empty_shown());
  EXPECT_FALSE(sidebar.tree_shown());
  // One request with a limit of 500: the view bounds the listing and does not ask twice.
  EXPECT_EQ(received.limits, std::vector<std::size_t>{500});
  // Pressed in reverse order, so the result shows that each row opens its own file. Row 5 lies
  // past the two rows and does nothing.
  sidebar.press_received_row(1);
  sidebar.press_received_row(0);
  sidebar.press_received_row(5);
  EXPECT_EQ(opened, (std::vector<std::string>{"/received/pack/<b>shot</b>.png",
                                              "/received/pack/site/index.html"}));

  // With documents the tree comes back and the list stays under it.
  tree.items = {item("a.md", core_api::TreeItemKind::page, std::nullopt)};
  sidebar.show_tree(tree, docfiles::FileNode::build(tree.items));
  EXPECT_TRUE(sidebar.tree_shown());
  EXPECT_EQ(sidebar.received_rows().size(), 2u);

  // Another folder is no received one; nor is any folder to the app's own listing.
  sidebar.list_received(received, files::Url::directory("/elsewhere"), pool, main);
  // The answer for this folder is no value, and the rows of the folder before must go once it
  // arrives.
  ASSERT_TRUE(
      main.run_until([&] { return sidebar.received_rows().empty(); }, std::chrono::seconds(10)));
  // Fills the list again by hand. Otherwise it would still be empty, and the wait below would
  // succeed without proving anything.
  sidebar.show_received(received.list(files::Url::directory("/received/pack"), 500).value());
  sidebar.list_received(files::ReceivedFiles::none(), files::Url::directory("/received/pack"), pool,
                        main);
  ASSERT_TRUE(
      main.run_until([&] { return sidebar.received_rows().empty(); }, std::chrono::seconds(10)));
}

TEST_F(FolderViews, TheRequestsChangesOpenWhatTheTreeHolds) {
  core_api::FakeCore core;
  // The path arrives split into its parts, so back() is the file name. Names ending in .md count
  // as documents, which leaves src/main.cpp out.
  core.on_mirror_is_listed_document = [](const std::vector<std::string>& relative) {
    return relative.back().ends_with(".md");
  };
  std::vector<std::pair<std::string, bool>> opened;
  FilesSidebarView::Actions actions;
  actions.open = [&](const std::string& p, bool tab) { opened.emplace_back(p, tab); };
  actions.has_tab_opener = true;
  // Finds the tree's item for a changed path. The item built here has the path /d/guide.md, and
  // that is what a press opens, not the request's own docs/guide.md.
  actions.item_for = [](const std::string& path) -> std::optional<core_api::TreeItem> {
    if (path != "docs/guide.md") return std::nullopt;
    return item("guide.md", core_api::TreeItemKind::page, std::nullopt);
  };
  FilesSidebarView sidebar(std::move(actions));
  EXPECT_TRUE(sidebar.request_lines().empty());

  model::RequestInfo request;
  request.number = 7;
  request.forge_name = "gitlab";
  // Says that the request's own list was cut short, which adds the last line, "and more not
  // listed".
  request.files_capped = true;
  using S = model::ForgeChangedFile::Status;
  // Four changes become three rows and a count. The page the tree lacks is disabled, the removed
  // one is plain text, and main.cpp, which is no document, is counted as "1 other file".
  request.files = {{"docs/guide.md", std::nullopt, S::modified},
                   {"docs/beyond-the-cut.md", std::nullopt, S::added},
                   {"<i>old</i>.md", std::nullopt, S::removed},
                   {"src/main.cpp", std::nullopt, S::modified}};
  const auto changes = model::request_changes(request, model::listed_documents(core));
  sidebar.show_request(FilesSidebarView::Request{model::changed_in_title(request), changes, true});
  EXPECT_EQ(sidebar.request_lines(),
            (std::vector<std::string>{"Changed in !7", "docs/beyond-the-cut.md (disabled)",
                                      "docs/guide.md", "<i>old</i>.md, removed", "and 1 other file",
                                      "and more not listed"}));
  // Rows are counted from the first file, without the title, so 0 is beyond-the-cut.md and 1 is
  // guide.md.
  sidebar.press_request_row(0, false);  // not in the tree
  sidebar.press_request_row(1, false);
  sidebar.press_request_row(1, true);
  sidebar.press_request_row(2, false);  // a removed path is no button
  EXPECT_EQ(opened, (std::vector<std::pair<std::string, bool>>{{"/d/guide.md", false},
                                                               {"/d/guide.md", true}}));
  // No request takes the whole section away, the title included.
  sidebar.show_request(std::nullopt);
  EXPECT_TRUE(sidebar.request_lines().empty());
}

TEST_F(FolderViews, SearchShowsHitsTheCutAndErrors) {
  runtime::ManualExecutor main;
  model::FolderSearch search;
  runtime::Observable<std::int64_t> revision{1};
  // Keeps the search's reply function, so the test decides when the answer comes and what it says.
  std::function<void(core_api::CoreResult<core_api::SearchResults>)> pending;
  std::vector<std::uint64_t> shown;
  SearchSidebarView view(
      search, revision, main,
      [&](const std::string&, const page_bridge::FindOptions&, auto done) {
        pending = std::move(done);
      },
      [&](const core_api::SearchFile&, const core_api::SearchHit& hit) {
        shown.push_back(hit.line);
      });
  search.query.set("needle");
  // The search waits a little after the query changes. Moving the manual clock on by 200 ms lets
  // it start, and `pending` is then set.
  main.advance(std::chrono::milliseconds(200));
  ASSERT_TRUE(pending);
  core_api::SearchResults results;
  // A hit holds its line, heading, text and the ranges to mark, each given as start and end. In "a
  // needle" the range {2, 8} covers "needle", with the end not included.
  results.files.push_back(
      {"/d/a.md", "A", {{3, "", "a needle", {{2, 8}}}, {9, "Intro", "needle", {{0, 6}}}}});
  results.files.push_back({"/d/b.md", "A", {{1, "", "needle", {{0, 6}}}}});
  results.truncated = true;
  pending(results);
  EXPECT_EQ(view.hit_rows(), 3u);
  // Two headers, three hits, the cut note last; only hits open anything.
  EXPECT_EQ(view.list_rows(), 6u);
  EXPECT_TRUE(view.shows_cut());
  EXPECT_FALSE(view.error_label().get_visible());
  const std::pair<std::size_t, bool> picks[] = {{0, false}, {2, true},  {3, false},
                                                {4, true},  {5, false}, {6, false}};
  for (auto [position, opens] : picks) EXPECT_EQ(view.activate_row(position), opens) << position;
  EXPECT_EQ(shown, (std::vector<std::uint64_t>{9, 1}));

  search.query.set("(");
  // The new query replaces `pending` with its own reply function, which is then answered with an
  // error.
  main.advance(std::chrono::milliseconds(200));
  pending(std::unexpected(core_api::CoreError{core_api::CoreErrorKind::search, "unclosed group"}));
  // An error takes the old hits away, so results of the last query do not stand beside the message
  // for this one.
  EXPECT_EQ(view.hit_rows(), 0u);
  EXPECT_EQ(view.list_rows(), 0u);
  EXPECT_FALSE(view.shows_cut());
  EXPECT_TRUE(view.error_label().get_visible());
  EXPECT_EQ(view.error_label().get_text(), "unclosed group");
  EXPECT_TRUE(view.error_label().has_css_class("error"));
}

TEST_F(FolderViews, QuickOpenListsTheAnswerAndOpensTheSecond) {
  Gtk::Window parent;
  std::vector<std::string> opened;
  std::vector<core_api::QuickOpenHit> answer;
  for (int i = 0; i < 50; ++i)
    answer.push_back({"/d/" + std::to_string(i) + ".md", std::nullopt, "T", std::nullopt});
  answer[1].anchor = "intro";
  answer[1].heading = "Intro";
  // The search callback answers at once and copies `answer` as it is at that moment, so the loop
  // below changes the next result by changing the vector.
  QuickOpenView sheet(
      parent, [&](const std::string&, auto done) { done(answer); },
      [&](const files::Url& u, const std::optional<std::string>& a) {
        opened.push_back(u.path() + "#" + a.value_or(""));
      },
      [&](const files::Url& u) { opened.push_back("tab " + u.path()); });
  // The rows are there without a query being set: the sheet asks for its first list itself.
  EXPECT_EQ(sheet.rows(), 50u);
  EXPECT_EQ(sheet.model().selection().get(), 0u);
  // Each answer's rows, whether the list grows, shrinks or keeps its length.
  for (std::size_t n : {50u, 3u, 0u, 50u}) {
    // Growing from 0 to 50 fills every place with the same x.md, so the second hit is put back for
    // the pick at the end.
    answer.resize(n, core_api::QuickOpenHit{"/d/x.md", std::nullopt, "X", std::nullopt});
    if (n == 50) answer[1] = {"/d/1.md", "intro", "T", "Intro"};
    // The number of rows before is part of the text, so each round sets a query that differs from
    // the last: q5050, q350, q03, q500. Both rounds of 50 therefore ask anew.
    sheet.model().set_query("q" + std::to_string(n) + std::to_string(sheet.rows()));
    EXPECT_EQ(sheet.rows(), n);
    // The selection goes back to the first row with each answer, and to none when the answer is
    // empty.
    EXPECT_EQ(sheet.model().selection().get(), n ? std::optional<std::size_t>(0) : std::nullopt);
  }
  // From row 0 one step down reaches the second hit. False takes the plain open callback, so no
  // "tab " entry appears.
  sheet.model().move(1);
  sheet.model().go_selected(false);
  EXPECT_EQ(opened, std::vector<std::string>{"/d/1.md#intro"});
}

TEST_F(FolderViews, FolderWindowHoldsTabsAndPlaceholders) {
  FolderWindowView view;
  EXPECT_EQ(view.document_count(), 0);
  Gtk::Label one("one"), two("two");
  view.add_document(one, "One");
  view.add_document(two, "Two");
  EXPECT_EQ(view.document_count(), 2);
  view.show_placeholder(
      Placeholder{"No Markdown or AsciiDoc files in this folder", "folder-symbolic", ""});
  // The folder's path is part of the identifier, so different folders get different ones.
  EXPECT_EQ(FolderWindowView::tabbing_identifier("/d/docs"), "folder:/d/docs");
  // The limits are 220 and 440 and both are allowed: 219 is raised to 220, 280 stays, and 900 is
  // cut to 440.
  const std::pair<int, int> clamps[] = {{0, 220}, {219, 220}, {280, 280}, {440, 440}, {900, 440}};
  for (auto [in, out] : clamps) EXPECT_EQ(FolderWindowView::clamp_sidebar(in), out);
  std::vector<bool> follow;
  view.follow_newest_changed = [&](bool on) { follow.push_back(on); };
  // Were this reported back, the model would be told of a change it had just made itself.
  view.set_follow_newest(true);  // from the model: not echoed back
  EXPECT_TRUE(follow.empty());
}

// Six tabs at every width the sidebar may take: each button gets at least the room its label
// needs and lies inside the sidebar; a press on one shows its tab and says so.
TEST_F(FolderViews, FolderSidebarTabsFitEveryWidth) {
  FolderWindowView view;
  const char* names[] = {"files", "search", "outline", "changes", "notes", "issues"};
  const char* titles[] = {"Files", "Search", "Outline", "Changes", "Notes", "Issues"};
  // The view is given references to the panes. Held by pointer, they stay where they are while the
  // vector grows.
  std::vector<std::unique_ptr<Gtk::Label>> panes;
  for (int i = 0; i < 6; ++i) {
    panes.push_back(std::make_unique<Gtk::Label>(titles[i]));
    view.add_sidebar_tab(*panes.back(), names[i], titles[i]);
  }
  std::vector<std::string> changed;
  view.sidebar_tab_changed = [&](const std::string& name) { changed.push_back(name); };
  int min = 0, natural = 0, baseline = 0;
  // The narrowest width the sidebar can do with must not exceed the least it may be given, or the
  // tabs would be cut off there.
  view.sidebar().measure(Gtk::Orientation::HORIZONTAL, -1, min, natural, baseline, baseline);
  EXPECT_LE(min, FolderWindowView::kSidebarMin);

  // Laid out by hand at each width: no window, so no main loop runs another test's leftovers.
  for (int width : {FolderWindowView::kSidebarMin, FolderWindowView::kSidebarIdeal,
                    FolderWindowView::kSidebarMax}) {
    SCOPED_TRACE(width);
    int height = 0, unused = 0;
    // Height is measured for this width before allocating, since GTK expects a widget to be given
    // at least the size it asks for.
    view.sidebar().measure(Gtk::Orientation::VERTICAL, width, height, unused, baseline, baseline);
    view.sidebar().size_allocate(Gtk::Allocation(0, 0, width, std::max(height, 600)), -1);
    ASSERT_EQ(view.sidebar_tab_buttons().size(), 6u);
    for (const auto& [name, button] : view.sidebar_tab_buttons()) {
      graphene_rect_t r;
      // The bounds are in the sidebar's own coordinates, so a button lies inside when it starts at
      // 0 or later and ends by `width`.
      ASSERT_TRUE(gtk_widget_compute_bounds(GTK_WIDGET(button->gobj()),
                                            GTK_WIDGET(view.sidebar().gobj()), &r));
      int need = 0, need_natural = 0;
      // The button's own least width, asked for without a height, is the room its label needs.
      button->measure(Gtk::Orientation::HORIZONTAL, -1, need, need_natural, baseline, baseline);
      EXPECT_GE(r.size.width, need) << name;
      EXPECT_GE(r.origin.x, 0) << name;
      EXPECT_LE(r.origin.x + r.size.width, width) << name;
    }
  }
  // The buttons are in the order the tabs were added, so index 1 is "search".
  g_signal_emit_by_name(view.sidebar_tab_buttons()[1].second->gobj(), "clicked");
  EXPECT_TRUE(view.sidebar_tab_buttons()[1].second->get_active());
  EXPECT_FALSE(view.sidebar_tab_buttons()[0].second->get_active());
  EXPECT_EQ(changed, std::vector<std::string>{"search"});
  // Shown from the model: the button follows, nothing is reported back.
  view.show_sidebar_tab("notes");
  EXPECT_TRUE(view.sidebar_tab_buttons()[4].second->get_active());
  EXPECT_EQ(changed, std::vector<std::string>{"search"});
}

TEST_F(FolderViews, FolderWindowClosesOnlyThroughItsOwner) {
  FolderWindowView view;
  Gtk::Label one("one"), two("two");
  view.add_document(one, "One");
  view.add_document(two, "Two");
  int changes = 0;
  // Set after both documents were added, so only changes from here on are counted.
  view.selected_document_changed = [&] { ++changes; };
  std::vector<Gtk::Widget*> asked;
  view.document_close_requested = [&](Gtk::Widget& w) { asked.push_back(&w); };
  // Adding a document selects it, so the second one is in front.
  EXPECT_EQ(view.selected_document(), &two);
  view.remove_document(two);
  EXPECT_EQ(view.document_count(), 1);
  EXPECT_EQ(view.selected_document(), &one);
  // Removing the selected document moves the selection to the one left. At least one report is
  // required; the exact number is left open.
  EXPECT_GE(changes, 1);
  // A removal made by the owner is not a request to close, so the owner is not asked about it.
  EXPECT_TRUE(asked.empty());
}

TEST_F(FolderViews, OutlineFollowsTheSectionAndTakesLevelRequests) {
  runtime::Observable<std::vector<core_api::OutlineEntry>> outline;
  runtime::Observable<std::optional<std::string>> current;
  // Holds a level before the view is built. The view takes the request up and sets it back to
  // empty, so the same level can be asked for again later.
  runtime::Observable<std::optional<int>> request{2};
  std::vector<std::string> jumps;
  OutlineSidebarView view(
      {outline, current, request, [&](const std::string& id) { jumps.push_back(id); }, {}});
  // A request made before the view existed is taken up and cleared, even without headings.
  EXPECT_FALSE(request.peek());
  EXPECT_TRUE(view.visible_rows().empty());

  outline.set(
      {{1, "Top", "top", 1}, {3, "Deep", "deep", 3}, {2, "Mid", "mid", 5}, {3, "Leaf", "leaf", 7}});
  // The indent follows nesting, not the level number: "Deep" is level 3 but sits right under
  // "Top", so it is one step in, like the level 2 "Mid". The line under "Mid" is two steps in.
  EXPECT_EQ(view.visible_rows(), (std::vector<std::string>{"Top", "  Deep", "  Mid", "    Leaf"}));
  current.set("mid");
  // The star marks the current section in this listing.
  EXPECT_EQ(view.visible_rows()[2], "  Mid *");
  view.pick(0);
  EXPECT_EQ(jumps, std::vector<std::string>{"top"});

  request.set(2);  // "Up to Level 2": Mid closes, Top stays open
  EXPECT_FALSE(request.peek());
  // "Deep" stays although its level is 3: its parent "Top" is open. Closing "Mid" hides "Leaf"
  // alone.
  EXPECT_EQ(view.visible_rows(), (std::vector<std::string>{"Top", "  Deep", "  Mid *"}));
  // 1 leaves just the top headings, and 0 opens everything, so all four rows are back.
  view.show_levels(1);
  EXPECT_EQ(view.visible_rows(), (std::vector<std::string>{"Top"}));
  view.show_levels(0);
  EXPECT_EQ(view.visible_rows().size(), 4u);
  // A new rendering keeps what is closed.
  view.show_levels(2);
  outline.set({{1, "Top", "top", 1}, {2, "Mid", "mid", 5}, {3, "Leaf", "leaf", 7}});
  // "Mid" is matched to its earlier self in the new outline, so it is still closed and "Leaf"
  // stays hidden.
  EXPECT_EQ(view.visible_rows(), (std::vector<std::string>{"Top", "  Mid *"}));
}

// A long document's outline: only the rows on screen get widgets, and a pick, the section
// followed far down, a heading closed by its button and the level menu all still work.
TEST_F(FolderViews, OutlineOfThousandsOfHeadingsMakesOnlyTheRowsOnScreen) {
  std::vector<core_api::OutlineEntry> entries;
  // 500 chapters with 19 sections each make 500 * 20 = 10000 rows, and chapter n starts at row n *
  // 20.
  for (int chapter = 0; chapter < 500; ++chapter) {
    const std::string c = "c" + std::to_string(chapter);
    entries.push_back({1, "Chapter " + std::to_string(chapter), c, 1});
    for (int s = 0; s < 19; ++s)
      entries.push_back({2, "Section " + std::to_string(s) + " of a chapter whose title wraps",
                         c + "-" + std::to_string(s), 2});
  }
  runtime::Observable<std::vector<core_api::OutlineEntry>> outline{entries};
  runtime::Observable<std::optional<std::string>> current;
  runtime::Observable<std::optional<int>> request;
  std::vector<std::string> jumps;
  OutlineSidebarView view(
      {outline, current, request, [&](const std::string& id) { jumps.push_back(id); }, {}});
  Gtk::Window window;
  window.set_default_size(260, 600);
  window.set_child(view);
  window.present();
  // Rows are drawn by the main loop, so this runs it without blocking until some are there. It
  // gives up after 2000 turns and returns an empty list.
  auto drawn = [&] {
    for (int i = 0; i < 2000 && view.drawn_rows().empty(); ++i)
      g_main_context_iteration(nullptr, FALSE);
    return view.drawn_rows();
  };
  ASSERT_FALSE(drawn().empty());
  EXPECT_EQ(view.visible_rows().size(), 10000u);
  // A window 600 high shows a few dozen rows. The bound of 300 leaves room for rows kept ready
  // around them, yet is far below the 10000 that one widget per heading would take.
  EXPECT_GT(view.row_widgets(), 0);
  EXPECT_LT(view.row_widgets(), 300);
  EXPECT_EQ(drawn()[0]["text"], "Chapter 0");
  EXPECT_LT(drawn().size(), 40u);
  // Each row's title is its tooltip, wrapped or not.
  EXPECT_EQ(drawn()[0]["tooltip"], "Chapter 0");
  EXPECT_EQ(drawn()[1]["tooltip"], "Section 0 of a chapter whose title wraps");

  // Followed far down: that row is selected, and drawn once the list has scrolled to it.
  current.set("c400-3");
  // Chapter 400 starts at row 8000 and its section 3 is four rows further on, at 8004.
  EXPECT_EQ(view.visible_rows()[400 * 20 + 4], "  Section 3 of a chapter whose title wraps *");
  bool shown = false;
  // The selection shows among the drawn rows only once the list has scrolled that far, which may
  // take many turns of the loop.
  for (int i = 0; i < 5000 && !shown; ++i) {
    g_main_context_iteration(nullptr, FALSE);
    for (const auto& row : view.drawn_rows()) shown = shown || row["selected"] == true;
  }
  EXPECT_TRUE(shown);
  EXPECT_LT(view.row_widgets(), 300);
  // Following the section is no pick: nothing may be reported as a jump.
  EXPECT_TRUE(jumps.empty());
  // Row 20 is the heading of the second chapter, whose id is "c1".
  view.pick(20);
  EXPECT_EQ(jumps, std::vector<std::string>{"c1"});

  // The disclosure button of the first chapter, back at the top, closes it and opens it again.
  // A button counts when it lies in the view's area: the list keeps rows just outside ready.
  auto button_of = [&](const std::string& tooltip) -> GtkWidget* {
    // Walks all widgets under the view with a stack. The order of the walk does not matter, since
    // the highest matching button on screen is the one kept.
    std::vector<GtkWidget*> todo{GTK_WIDGET(view.gobj())};
    GtkWidget* top = nullptr;
    float top_y = 0;
    while (!todo.empty()) {
      GtkWidget* w = todo.back();
      todo.pop_back();
      graphene_rect_t r;
      // The order of the tests counts: `r` holds a value only after gtk_widget_compute_bounds has
      // succeeded, so the position is compared last.
      if (GTK_IS_BUTTON(w) && gtk_widget_get_mapped(w) && gtk_widget_get_has_tooltip(w) &&
          tooltip == row_tooltip(w) && gtk_widget_compute_bounds(w, GTK_WIDGET(view.gobj()), &r) &&
          r.origin.y >= 0 && r.origin.y < view.get_height() && (!top || r.origin.y < top_y)) {
        top = w;
        top_y = r.origin.y;
      }
      for (GtkWidget* c = gtk_widget_get_first_child(w); c; c = gtk_widget_get_next_sibling(c))
        todo.push_back(c);
    }
    return top;
  };
  // Runs the loop until `done`, at most for a few seconds: a new row is drawn at a frame.
  auto until = [](auto done) {
    // Up to 5000 turns with a pause of 1 ms each. The pause gives the frame clock time to come
    // round, which a busy loop might not.
    for (int i = 0; i < 5000 && !done(); ++i) {
      g_main_context_iteration(nullptr, FALSE);
      g_usleep(1000);
    }
    return done();
  };
  // Following the first chapter is what scrolls the list back to the top, where its button can be
  // found.
  current.set("c0");
  ASSERT_TRUE(until([&] {
    const auto rows = view.drawn_rows();
    return !rows.empty() && rows[0]["text"] == "Chapter 0";
  }));
  current.set(std::nullopt);
  GtkWidget* collapse = nullptr;
  // The search is repeated until the button is there, and the assignment inside the condition
  // keeps the one found.
  ASSERT_TRUE(until([&] { return (collapse = button_of("Collapse")) != nullptr; }));
  g_signal_emit_by_name(collapse, "clicked");
  // Closing the chapter hides its 19 sections and leaves its own row, so 9981 rows remain.
  EXPECT_TRUE(until([&] { return view.visible_rows().size() == 10000u - 19u; }));
  EXPECT_EQ(view.collapse().collapsed(), std::set<std::string>{"c0"});
  GtkWidget* expand = nullptr;
  // Looked up afresh, because the closed row offers "Expand" now and may be drawn by another
  // widget.
  ASSERT_TRUE(until([&] { return (expand = button_of("Expand")) != nullptr; }));
  g_signal_emit_by_name(expand, "clicked");
  EXPECT_TRUE(until([&] { return view.visible_rows().size() == 10000u; }));
  EXPECT_TRUE(view.collapse().collapsed().empty());
  view.show_levels(1);
  // One row for each chapter is left, and level 0 then brings all the sections back.
  EXPECT_EQ(view.visible_rows().size(), 500u);
  view.show_levels(0);
  EXPECT_EQ(view.visible_rows().size(), 10000u);
  window.close();
}

}  // namespace
}  // namespace quarnel::app::gtk

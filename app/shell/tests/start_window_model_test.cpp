/*
 * Exercises the model behind the start window: its rows, filter, selection, opening, removal and
 * the rule for closing itself. A fixture supplies the model's sources and actions as lambdas over
 * plain vectors and a map, so a test sees what was opened as a list of strings and what was
 * forgotten as a shorter folder list. The rows come from those sources when reload runs, which the
 * fixture does once at the end of its constructor. Whether the window appears at launch is kept in
 * a real defaults store in a temporary directory.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "quarnel/app/defaults_keys.hpp"
#include "quarnel/app/defaults_store.hpp"
#include "quarnel/app/manual_executor.hpp"
#include "quarnel/app/start_window_model.hpp"

using namespace quarnel::app;
using namespace quarnel::app::shell;
namespace fs = std::filesystem;
using Row = StartWindowModel::Row;

namespace {

struct Rig {
  runtime::ManualExecutor main;
  fs::path root;
  std::unique_ptr<settings::DefaultsStore> defaults;
  std::vector<files::Url> folders{files::Url::directory("/w/alpha"),
                                  files::Url::directory("/w/beta"),
                                  files::Url::directory("/w/gone")};
  std::vector<files::Url> documents{files::Url::file("/w/notes/read me.md")};
  // Keyed by the URL's path, which ends in a slash for a directory. A path not listed exists,
  // false means gone, and nullopt means the answer is not known.
  std::map<std::string, std::optional<bool>> there{{"/w/gone/", false}, {"/w/beta/", std::nullopt}};
  std::vector<std::string> opened;
  std::unique_ptr<StartWindowModel> model;

  Rig() {
    static int n = 0;
    root = fs::temp_directory_path() /
           ("qnv-start-" + std::to_string(getpid()) + "-" + std::to_string(n++));
    fs::create_directories(root);
    defaults = std::make_unique<settings::DefaultsStore>(root / "defaults.json", main);
    StartWindowModel::Sources sources;
    sources.recent_folders = [this] { return folders; };
    sources.documents = [this] { return documents; };
    sources.exists = [this](const files::Url& url) -> std::optional<bool> {
      auto it = there.find(url.path());
      return it == there.end() ? std::optional<bool>(true) : it->second;
    };
    // Changes the fixture's own list, so a test can count folders to see whether the model really
    // asked for a removal.
    sources.remove_folder = [this](const files::Url& url) { std::erase(folders, url); };
    StartWindowModel::Actions actions;
    actions.open_folder = [this](const files::Url& u) { opened.push_back("folder " + u.path()); };
    actions.open_document = [this](const files::Url& u) { opened.push_back("doc " + u.path()); };
    actions.open_folder_panel = [this] { opened.push_back("folder panel"); };
    actions.open_file_panel = [this] { opened.push_back("file panel"); };
    // The model is given the store itself, not the pointer to it, so the store has to be created
    // before it and must not be replaced while it is in use.
    model = std::make_unique<StartWindowModel>(std::move(sources), std::move(actions), *defaults);
    model->reload();
  }
  ~Rig() {
    // The model goes first because it works on the store, and the store goes before its directory
    // is deleted.
    model.reset();
    defaults.reset();
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  std::vector<std::string> titles() const {
    std::vector<std::string> out;
    for (const auto& s : model->sections()) out.push_back(s.title);
    return out;
  }
};

}  // namespace

TEST(StartWindowModel, RowsAreTheRecentFoldersAndTheDocumentsWaitToBeShown) {
  Rig r;
  ASSERT_EQ(r.model->rows().size(), 3u);
  // The id and the detail drop the trailing slash that the URL's path has. Tests that select by id
  // rely on this form.
  EXPECT_EQ(r.model->rows()[0].id, "folder:/w/alpha");
  EXPECT_EQ(r.model->rows()[0].name, "alpha");
  EXPECT_EQ(r.model->rows()[0].detail, "/w/alpha");
  EXPECT_TRUE(r.model->rows()[1].exists);  // no answer counts as there
  EXPECT_FALSE(r.model->rows()[2].exists);
  EXPECT_EQ(r.titles(), std::vector<std::string>{"Recent Folders"});
  r.model->shows_documents = true;
  EXPECT_EQ(r.titles(), (std::vector<std::string>{"Recent Folders", "Recent Documents"}));
  EXPECT_EQ(r.model->documents()[0].name, "read me.md");
  EXPECT_EQ(r.model->documents()[0].detail, "/w/notes");
}

TEST(StartWindowModel, TheFilter) {
  struct Case {
    const char* filter;
    std::vector<std::string> sections;
    std::size_t rows;
  };
  // Surrounding blanks are trimmed before matching, so " \tread" finds "read me.md". Blanks alone
  // match everything and bring in the documents even though shows_documents is off: three folders
  // and one document make four rows.
  const Case cases[] = {
      {"", {"Recent Folders"}, 3},
      {"   ", {"Recent Folders", "Recent Documents"}, 4},  // spaces show every group
      {"ALPHA", {"Recent Folders"}, 1},                    // case-insensitive
      {" \tread", {"Recent Documents"}, 1},
      {"zzz", {}, 0},  // no sections, and the window is not empty
  };
  for (const Case& c : cases) {
    Rig r;
    r.model->set_filter(c.filter);
    EXPECT_EQ(r.titles(), c.sections) << c.filter;
    EXPECT_EQ(r.model->rows().size(), c.rows) << c.filter;
    EXPECT_FALSE(r.model->is_empty());
    // Typing in the filter counts as use of the window, which later affects whether it closes by
    // itself.
    EXPECT_TRUE(r.model->interacted);
    // The window builds each row once and then only hides it: what shows is always the full
    // list's rows in its own order.
    const auto all = r.model->all_sections();
    // Never goes back, so a section shown out of order runs past the end and fails the assertion.
    std::size_t at = 0;
    for (const auto& shown : r.model->sections()) {
      while (at < all.size() && all[at].title != shown.title) ++at;
      ASSERT_LT(at, all.size()) << c.filter;
      // Counts the shown rows met in order while walking the full list. It reaches
      // shown.rows.size() only if those rows are a subsequence of the full ones; a reordered or
      // unknown row stops it short.
      std::size_t next = 0;
      for (const auto& row : all[at].rows)
        if (next < shown.rows.size() && shown.rows[next] == row) ++next;
      EXPECT_EQ(next, shown.rows.size()) << c.filter << " " << shown.title;
    }
  }
}

TEST(StartWindowModel, SelectionMovesAndFollowsTheFilter) {
  Rig r;
  // With nothing selected, a step up takes the last row and, further down, a step down takes the
  // first. At the end of the list the selection stays put instead of wrapping.
  r.model->move_selection(-1);
  EXPECT_EQ(r.model->selection(), "folder:/w/gone");
  r.model->move_selection(1);
  EXPECT_EQ(r.model->selection(), "folder:/w/gone");
  r.model->set_selection(std::nullopt);
  r.model->move_selection(1);
  EXPECT_EQ(r.model->selection(), "folder:/w/alpha");
  r.model->set_filter("alp");  // still shown
  EXPECT_EQ(r.model->selection(), "folder:/w/alpha");
  r.model->set_filter("beta");  // hidden: cleared
  EXPECT_FALSE(r.model->selection());
}

TEST(StartWindowModel, ReturnOpensTheTargetOrTheFolderChooser) {
  Rig r;
  EXPECT_EQ(r.model->primary_title(), "Open Folder\u2026");
  // No selection and no filter means there is no target row, so the primary action falls back to
  // the folder chooser.
  r.model->primary();
  EXPECT_EQ(r.opened, std::vector<std::string>{"folder panel"});
  // Nothing is selected here either; the filter alone makes the matching row the target.
  r.model->set_filter("bet");
  EXPECT_EQ(r.model->primary_title(), "Open");
  r.model->primary();
  // Whether beta exists is unknown in the fixture, and an unknown answer does not block opening.
  EXPECT_EQ(r.opened.back(), "folder /w/beta/");
  EXPECT_TRUE(r.model->awaiting_open);
}

TEST(StartWindowModel, AVanishedFolderSaysSoAndOpensNothing) {
  Rig r;
  r.model->open(r.model->rows()[2]);
  EXPECT_TRUE(r.opened.empty());
  EXPECT_EQ(r.model->problem,
            "\u201cgone\u201d isn't there any more. It may have been moved or deleted.");
  EXPECT_FALSE(r.model->awaiting_open);
  // A successful open clears the earlier message.
  r.model->open(r.model->rows()[0]);
  EXPECT_FALSE(r.model->problem);
}

TEST(StartWindowModel, RemovingTakesTheNextRowOrTheNewLast) {
  Rig r;
  // The selection keeps its position in the list. Removing beta at index 1 moves gone into its
  // place; removing gone, then the last row, falls back to alpha.
  r.model->set_selection("folder:/w/beta");
  r.model->remove_selection();
  EXPECT_EQ(r.folders.size(), 2u);
  EXPECT_EQ(r.model->selection(), "folder:/w/gone");
  r.model->remove_selection();
  EXPECT_EQ(r.model->selection(), "folder:/w/alpha");
  r.model->shows_documents = true;
  r.model->set_selection("document:/w/notes/read me.md");
  r.model->remove_selection();  // only folders are forgotten
  EXPECT_EQ(r.folders.size(), 1u);
  // alpha is the only folder left, so the next row comes from the documents section, which is
  // shown by now.
  r.model->set_selection("folder:/w/alpha");
  r.model->remove_selection();
  EXPECT_EQ(r.model->selection(), "document:/w/notes/read me.md");
}

TEST(StartWindowModel, ShowAtLaunchWritesTheChoice) {
  Rig r;
  // Starts from "start" to show that switching off and on again does not bring it back: on is
  // written as "reopenElseStart".
  r.defaults->set_string(settings::defaults::key::at_launch, "start");
  EXPECT_TRUE(r.model->show_at_launch());
  r.model->set_show_at_launch(false);
  EXPECT_EQ(r.defaults->string(settings::defaults::key::at_launch), "nothing");
  EXPECT_FALSE(r.model->show_at_launch());
  r.model->set_show_at_launch(true);
  EXPECT_EQ(r.defaults->string(settings::defaults::key::at_launch), "reopenElseStart");
}

TEST(StartWindowModel, WhenANewWindowClosesIt) {
  Rig r;
  const auto at = [](double s) { return runtime::seconds(s); };
  EXPECT_FALSE(r.model->closes_for_new_window(std::nullopt, at(1)));
  // The first time starts a 15-second span whose end is excluded: 14.9 s still closes the window,
  // 15 s does not. Without a first time there is no span, so the answer is no.
  EXPECT_TRUE(r.model->closes_for_new_window(at(0), at(14.9)));
  EXPECT_FALSE(r.model->closes_for_new_window(at(0), at(15)));
  // Use of the window keeps it open even inside the span, but opened_elsewhere outweighs both that
  // and the elapsed time.
  r.model->interacted = true;
  EXPECT_FALSE(r.model->closes_for_new_window(at(0), at(1)));
  r.model->opened_elsewhere = true;
  EXPECT_TRUE(r.model->closes_for_new_window(at(0), at(100)));
  r.model->closed();
  // An open requested from this window closes it without any first time and however late the new
  // window comes.
  r.model->awaiting_open = true;
  EXPECT_TRUE(r.model->closes_for_new_window(std::nullopt, at(100)));
}

TEST(StartWindowModel, HomeIsAbbreviatedOnlyAtAWholeComponent) {
  // The home path is passed with a trailing slash, yet the home folder itself still becomes "~".
  // /Users/username merely begins with the same letters and must stay whole.
  const std::pair<const char*, const char*> cases[] = {{"/Users/user/Notes", "~/Notes"},
                                                       {"/Users/user", "~"},
                                                       {"/Users/username/x", "/Users/username/x"},
                                                       {"/elsewhere", "/elsewhere"}};
  for (const auto& [path, want] : cases)
    EXPECT_EQ(StartWindowModel::abbreviated(files::Url::file(path), "/Users/user/"), want) << path;
  EXPECT_EQ(StartWindowModel::abbreviated(files::Url::file("/a"), ""), "/a");
}

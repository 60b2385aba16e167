/*
 * Checks how reading and listening positions, tab selections and recent folders are kept in a
 * defaults store, and how their stored tables decode. Tests that need storage build their own
 * Defaults, act through the stores and then look either at what those report or at the raw value
 * under the key. Save times are passed in, so the tests, not the clock, decide which entry is
 * oldest. Stored values are also planted directly, to show what reading and saving make of data
 * the stores did not write.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "quarnel/app/defaults_keys.hpp"
#include "quarnel/app/defaults_store.hpp"
#include "quarnel/app/manual_executor.hpp"
#include "quarnel/app/position_store.hpp"
#include "quarnel/app/recent_folders.hpp"
#include "quarnel/app/stored_tables.hpp"
#include "quarnel/app/tab_memory.hpp"

using namespace quarnel::app;
using namespace quarnel::app::docfiles;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
namespace key = quarnel::app::settings::defaults::key;

namespace {

// A store over a file in a temporary folder of its own, plus a count of its change notifications.
// The subscription's callback captures this, so the fixture has to stay where it was built.
struct Defaults {
  fs::path root;
  runtime::ManualExecutor ex;
  std::unique_ptr<settings::DefaultsStore> store;
  int writes = 0;
  runtime::Subscription counting;
  Defaults() {
    // The counter separates fixtures within one process and the process id separates test runs
    // going on at once, so no two share a defaults file.
    static int n = 0;
    root = fs::temp_directory_path() /
           ("qnv-stores-" + std::to_string(getpid()) + "-" + std::to_string(n++));
    fs::create_directories(root);
    // The temporary directory may itself lie behind a symlink. With that resolved, the links a
    // test creates are the only ones in its paths.
    root = fs::canonical(root);
    store = std::make_unique<settings::DefaultsStore>(root / "defaults.json", ex);
    counting = store->on_change([this](std::string_view) { ++writes; });
  }
  ~Defaults() {
    // The order matters: the subscription ends while its store still exists, and the store goes
    // before the folder holding its file. The error_code overload keeps a failed removal from
    // throwing out of the destructor, which would end the process.
    counting = {};
    store.reset();
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  settings::DefaultsStore& d() { return *store; }
};

const std::chrono::system_clock::time_point t0 =
    std::chrono::sys_days{std::chrono::year{2026} / 1 / 1};

files::Url file(int i) { return files::Url::file("/docs/f" + std::to_string(i) + ".md"); }

}  // namespace

TEST(PositionStore, KeepsThreeHundredFilesDroppingTheOldestSave) {
  Defaults d;
  const PositionStore p = PositionStore::reading();
  // Dates run against the order of saving: f0 gets t0+300s and f299, saved last, gets t0+1s.
  // Dropping by order of insertion would therefore remove the wrong file.
  for (int i = 0; i < 300; ++i)
    p.save(i, file(i), d.d(), t0 + std::chrono::seconds(300 - i));  // f299 is the oldest
  p.save(7, file(0), d.d(), t0 + 1000s);                            // saving again does not grow
  EXPECT_EQ(decode_positions(*d.d().data(key::reading_positions))->size(), 300u);
  p.save(1, file(300), d.d(), t0 + 2000s);
  const auto table = *decode_positions(*d.d().data(key::reading_positions));
  EXPECT_EQ(table.size(), 300u);
  EXPECT_EQ(p.line(file(299), d.d()), std::nullopt);
  EXPECT_EQ(p.line(file(300), d.d()), 1);
  EXPECT_EQ(p.line(file(0), d.d()), 7);
  EXPECT_EQ(PositionStore::listening().line(file(0), d.d()), std::nullopt);  // another table
}

TEST(PositionStore, RenameMovesTheEntryWithItsDateAndClearWritesOnlyWhatItRemoves) {
  Defaults d;
  const PositionStore p = PositionStore::listening();
  p.save(10, file(1), d.d(), t0);
  p.save(20, file(2), d.d(), t0 + 50s);
  const int writes = d.writes;
  // f9 has no entry, so neither call may touch the table: f1 keeps its own entry and no change is
  // notified.
  p.rename(file(9), file(1), d.d());
  p.clear(file(9), d.d());
  EXPECT_EQ(d.writes, writes);
  p.rename(file(1), file(2), d.d());
  auto table = *decode_positions(*d.d().data(key::listen_positions));
  ASSERT_EQ(table.size(), 1u);
  EXPECT_EQ(table.at("/docs/f2.md"), (PositionEntry{10, stored_date(t0)}));
  p.clear(file(2), d.d());
  EXPECT_EQ(p.line(file(2), d.d()), std::nullopt);
}

TEST(PositionStore, DotStepsShareAnEntryButALinkKeepsItsOwn) {
  Defaults d;
  fs::create_directories(d.root / "real");
  fs::create_directory_symlink(d.root / "real", d.root / "link");
  const PositionStore p = PositionStore::reading();
  p.save(5, files::Url::file((d.root / "real/a.md").string()), d.d(), t0);
  // The folder x is never created, so folding the dot steps can't depend on finding it on disk.
  EXPECT_EQ(p.line(files::Url::file((d.root / "real/./x/../a.md").string()), d.d()), 5);
  EXPECT_EQ(p.line(files::Url::file((d.root / "link/a.md").string()), d.d()), std::nullopt);
}

TEST(TabMemory, ALinkSharesTheEntryAndAnEmptySelectionRemovesIt) {
  Defaults d;
  fs::create_directories(d.root / "real");
  // Creating the file makes both spellings name one real file, which the tab memory treats as one
  // entry, unlike the positions.
  std::ofstream(d.root / "real/a.md") << "x";
  fs::create_directory_symlink(d.root / "real", d.root / "link");
  const files::Url real = files::Url::file((d.root / "real/a.md").string());
  const files::Url linked = files::Url::file((d.root / "link/a.md").string());
  // The gap in the middle has to survive storage, or the third choice would slide into second
  // place.
  const TabMemory::Selection chosen = {std::string("Linux"), std::nullopt, std::string("C++")};
  TabMemory::save(chosen, linked, d.d(), t0);
  EXPECT_EQ(TabMemory::selected(real, d.d()), chosen);
  // Two slots without a choice count as an empty selection. Saving through the real path removes
  // what was saved through the link.
  TabMemory::save({std::nullopt, std::nullopt}, real, d.d(), t0 + 1s);
  EXPECT_EQ(TabMemory::selected(linked, d.d()), std::nullopt);
}

TEST(TabMemory, KeepsThreeHundredFilesAndRenameKeepsTheMovedDate) {
  Defaults d;
  // One file over the limit: f0, dated t0, is the oldest and drops out, leaving f1 to f300.
  for (int i = 0; i < 301; ++i)
    TabMemory::save({std::string("t")}, file(i), d.d(), t0 + std::chrono::seconds(i));
  auto table = *decode_tabs(*d.d().data(key::tab_selections));
  EXPECT_EQ(table.size(), 300u);
  EXPECT_EQ(TabMemory::selected(file(0), d.d()), std::nullopt);
  TabMemory::save({std::string("t")}, file(5), d.d(), t0 + 5000s);
  EXPECT_EQ(decode_tabs(*d.d().data(key::tab_selections))->size(), 300u);

  const int writes = d.writes;
  TabMemory::rename(file(999), file(1), d.d());
  EXPECT_EQ(d.writes, writes);
  // f3 has an entry too, so the move merges two into one, 300 to 299, and the result carries f2's
  // date, t0+2s, rather than t0+3s.
  TabMemory::rename(file(2), file(3), d.d());
  table = *decode_tabs(*d.d().data(key::tab_selections));
  EXPECT_EQ(table.size(), 299u);
  EXPECT_EQ(table.at("/docs/f3.md").at, stored_date(t0 + 2s));
}

TEST(StoredTables, ValuesNotOfOurShapeReadAsEmptyAndTheNextSaveReplacesThem) {
  const std::string huge(10 << 20, 'a');
  // Brackets nested 100000 deep: the decoders have to turn this down without exhausting the stack.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  struct Case {
    std::string data;
    bool positions, tabs;
  };
  // Each row says which decoder accepts the text. An empty object is a valid table for both, while
  // one badly shaped entry rejects the whole text. Lines must be whole numbers in range, so 3.5
  // and 18446744073709551615 (the largest unsigned 64-bit value) fail; a null among the selections
  // is fine, a number is not.
  const Case cases[] = {
      {"", false, false},
      {"not json", false, false},
      {"[]", false, false},
      {"{}", true, true},
      {R"({"/a":{"line":3,"at":1.5}})", true, false},
      {R"({"/a":{"selected":["x",null],"at":2}})", false, true},
      {R"({"/a":{"line":"3","at":1}})", false, false},
      {R"({"/a":{"line":3.5,"at":1}})", false, false},
      {R"({"/a":{"line":18446744073709551615,"at":1}})", false, false},
      {R"({"/a":{"line":3}})", false, false},
      {R"({"/a":{"selected":[1],"at":2}})", false, false},
      {R"({"/a":{"selected":"x","at":2}})", false, false},
      {R"({"/a":{"selected":[],"at":"now"}})", false, false},
      {"{\"" + huge + "\":{\"line\":1,\"at\":0}}", true, false},
      {deep, false, false},
      {"{\"a\":" + deep + "}", false, false},
  };
  for (const Case& c : cases) {
    // The message is cut to 60 characters because one case is over ten million long.
    EXPECT_EQ(decode_positions(c.data).has_value(), c.positions) << c.data.substr(0, 60);
    EXPECT_EQ(decode_tabs(c.data).has_value(), c.tabs) << c.data.substr(0, 60);
  }
  Defaults d;
  // Two kinds of damage: data that does not parse, and a value stored as a string where data is
  // expected.
  d.d().set_data(key::reading_positions, "{broken");
  d.d().set_string(key::tab_selections, "not data");
  EXPECT_EQ(PositionStore::reading().line(file(1), d.d()), std::nullopt);
  PositionStore::reading().save(4, file(1), d.d(), t0);
  TabMemory::save({std::string("a")}, file(1), d.d(), t0);
  EXPECT_EQ(decode_positions(*d.d().data(key::reading_positions))->size(), 1u);
  EXPECT_EQ(TabMemory::selected(file(1), d.d())->size(), 1u);
}

TEST(StoredTables, TenThousandStoredEntriesAreTrimmedByTheNextSave) {
  PositionTable many;
  for (int i = 0; i < 10000; ++i)
    many["/m/" + std::to_string(i)] = PositionEntry{i, static_cast<double>(i)};
  Defaults d;
  // Planted directly, since going through save would trim the table on the way.
  d.d().set_data(key::reading_positions, *encode(many));
  PositionStore::reading().save(1, file(1), d.d(), t0);
  const auto table = *decode_positions(*d.d().data(key::reading_positions));
  EXPECT_EQ(table.size(), 300u);
  EXPECT_TRUE(table.contains("/m/9999"));
  // The new save takes one of the 300 places, leaving 299 for /m/9701 to /m/9999, so 9700 is the
  // newest entry dropped.
  EXPECT_FALSE(table.contains("/m/9700"));
}

TEST(StoredTables, NamesWithNewlinesOrInvalidUtf8RoundTrip) {
  Defaults d;
  const PositionStore p = PositionStore::reading();
  const files::Url newline = files::Url::file("/docs/two\nlines.md");
  // The byte 0xff never occurs in valid UTF-8, so this name can't go into JSON text as it stands.
  const files::Url invalid = files::Url::file("/docs/bad\xff.md");
  p.save(3, newline, d.d(), t0);
  p.save(4, invalid, d.d(), t0);
  EXPECT_EQ(p.line(newline, d.d()), 3);
  EXPECT_EQ(p.line(invalid, d.d()), 4);
  TabMemory::save({std::string("\xfe")}, invalid, d.d(), t0);
  EXPECT_EQ(TabMemory::selected(invalid, d.d())->size(), 1u);
}

TEST(RecentFolders, KeepsTenNewestFirstInNormalForm) {
  Defaults d;
  for (int i = 0; i < 11; ++i)
    RecentFolders::add(files::Url::directory("/r/" + std::to_string(i)), d.d());
  auto list = RecentFolders::list(d.d());
  ASSERT_EQ(list.size(), 10u);
  EXPECT_EQ(list.front().path(), "/r/10");
  EXPECT_EQ(list.back().path(), "/r/1");
  // A file URL for the same path matches the directory entry: the folder moves to the front and
  // the count stays at ten.
  RecentFolders::add(files::Url::file("/r/5"), d.d());
  list = RecentFolders::list(d.d());
  EXPECT_EQ(list.size(), 10u);
  EXPECT_EQ(list.front().path(), "/r/5");

  // The first three spellings fold into /a/docs on reading, and the root keeps its slash.
  d.d().set_strings(key::recent_folders,
                    std::vector<std::string>{"/a/docs/", "/a/docs", "/a/./x/../docs", "/"});
  list = RecentFolders::list(d.d());
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].path(), "/a/docs");
  EXPECT_EQ(list[1].path(), "/");
  RecentFolders::remove(files::Url::directory("/a/docs/"), d.d());
  // The removal takes out all three stored spellings, not just the first.
  EXPECT_EQ(d.d().strings(key::recent_folders), std::vector<std::string>{"/"});

  std::vector<std::string> many(10000, "/x");
  for (int i = 0; i < 10000; ++i) many[static_cast<std::size_t>(i)] += std::to_string(i);
  d.d().set_strings(key::recent_folders, many);
  // The limit holds on reading too, even for a list that add never trimmed.
  EXPECT_EQ(RecentFolders::list(d.d()).size(), 10u);
  d.d().set_string(key::recent_folders, "not a list");
  EXPECT_TRUE(RecentFolders::list(d.d()).empty());
}

TEST(RecentFolders, TitlesGrowUntilTheyDiffer) {
  struct Case {
    std::vector<std::string> paths;
    std::vector<std::string> titles;
  };
  // Only clashing names gain parent folders, as few as tell them apart: /p/a/docs and /q/a/docs
  // still agree at "a", so they grow to p/a and q/a, while notes stays bare. Identical paths can
  // never differ, so growth has to stop when the folders run out.
  const Case cases[] = {
      {{"/a/x/docs", "/b/y/docs"}, {"docs \u2014 x", "docs \u2014 y"}},
      {{"/p/a/docs", "/q/a/docs"}, {"docs \u2014 p/a", "docs \u2014 q/a"}},
      {{"/a/x/docs", "/b/y/docs", "/c/notes"}, {"docs \u2014 x", "docs \u2014 y", "notes"}},
      {{"/"}, {"/"}},
      {{"/same/dir", "/same/dir"}, {"dir \u2014 same", "dir \u2014 same"}},
      {{"/home/work/project/docs", "/home/play/project/docs"},
       {"docs \u2014 work/project", "docs \u2014 play/project"}},
      {{}, {}},
  };
  for (const Case& c : cases) {
    std::vector<files::Url> urls;
    for (const auto& p : c.paths) urls.push_back(files::Url::directory(p));
    EXPECT_EQ(RecentFolders::titles(urls), c.titles);
  }
}

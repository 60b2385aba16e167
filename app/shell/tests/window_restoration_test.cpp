/*
 * Exercises saving and loading the window list: the round trip, files that hold no usable state,
 * entries that are dropped, and the limits on bytes, windows and tabs. Several tests go through
 * save and load on a real file in a Scratch folder; decode gets text directly where only parsing
 * matters, and keep_existing gets lambdas in place of the file system. An unusable file is
 * expected to move aside with its bytes intact, so that loading gives no windows and the next save
 * begins a new file.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "quarnel/app/window_restoration.hpp"

namespace fs = std::filesystem;
using namespace quarnel::app::shell::restoration;

namespace {

// A folder for one test or one pass of a loop, removed with its contents at the end of the scope.
// Process id and steady clock keep the names apart, so cases do not see each other's files. The
// quarnel-studio subfolder is not made here, which leaves that to save or to the test.
struct Scratch {
  fs::path root = fs::temp_directory_path() /
                  ("quarnel-restoration-" + std::to_string(::getpid()) + "-" +
                   std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
  Scratch() { fs::create_directories(root); }
  ~Scratch() {
    // With an error code a failed removal is not thrown; an exception leaving a destructor would
    // end the whole test run.
    std::error_code e;
    fs::remove_all(root, e);
  }
  fs::path file() const { return root / "quarnel-studio" / kFileName; }
  fs::path aside() const { return root / "quarnel-studio" / kSetAsideName; }
};

// Reads the bytes unchanged. A file that cannot be opened gives an empty string, just as an empty
// file does.
std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void write(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before a
  // test calls load.
  std::ofstream(p, std::ios::binary) << text;
}

const std::string kTarget =
    R"({"folder":"file:///p/","follow":false,"tab":"0B1C2D3E-0000-4000-8000-000000000000"})";

// Covers both kinds, a selection other than the first tab, a maximised window, and paths with a
// space and with a line break, which JSON has to escape.
std::vector<SavedWindow> three_windows() {
  return {
      {SavedWindow::Kind::folder, {kTarget, kTarget}, 1, 1000, 700, false},
      {SavedWindow::Kind::document, {"/docs/a b.md", "/docs/line\nbreak.md"}, 0, 800, 600, true},
      {SavedWindow::Kind::folder, {kTarget}, 0, 640, 480, false}};
}

}  // namespace

TEST(WindowRestoration, SavedWindowsComeBackInOrderWithTabsSizesAndState) {
  Scratch s;
  const auto windows = three_windows();
  ASSERT_TRUE(save(s.file(), windows));  // the state folder is made when missing
  const Loaded loaded = load(s.file());
  EXPECT_TRUE(loaded.set_aside.empty());
  EXPECT_EQ(loaded.windows, windows);
  // Folder targets are objects of the file, not text holding one.
  EXPECT_NE(read(s.file()).find(R"("tabs":[{"folder":"file:///p/")"), std::string::npos);
}

TEST(WindowRestoration, NoFileIsNoWindowsAndNothingSetAside) {
  Scratch s;
  const Loaded loaded = load(s.file());
  EXPECT_TRUE(loaded.windows.empty());
  EXPECT_TRUE(loaded.set_aside.empty());
  EXPECT_FALSE(fs::exists(s.aside()));
}

TEST(WindowRestoration, WhatIsNotAStateIsSetAsideAndTheNextSaveStartsAfresh) {
  // Well-formed JSON of the right version, padded with 10 << 20 = 10,485,760 spaces, so its size
  // is the only reason to refuse it.
  const std::string huge = R"({"version":1,"windows":[)" + std::string(10 << 20, ' ') + "]}";
  const struct {
    const char* name;
    // Not a C string, because the garbage case begins with a NUL byte and needs its length of 10
    // given.
    std::string text;
  } cases[] = {
      {"garbage", std::string("\0\xff{garbage", 10)},
      {"empty", ""},
      {"cut short", R"({"version":1,"windows":[{"kind":"document")"},
      {"another version", R"({"version":2,"windows":[]})"},
      {"a list", "[]"},
      {"10 MB", huge},
      {"nested deep", std::string(100000, '[') + std::string(100000, ']')},
  };
  for (const auto& c : cases) {
    Scratch s;
    write(s.file(), c.text);
    const Loaded loaded = load(s.file());
    EXPECT_TRUE(loaded.windows.empty()) << c.name;
    EXPECT_FALSE(loaded.set_aside.empty()) << c.name;
    EXPECT_FALSE(fs::exists(s.file())) << c.name;
    EXPECT_EQ(read(s.aside()), c.text) << c.name;
    ASSERT_TRUE(save(s.file(), three_windows())) << c.name;
    EXPECT_EQ(load(s.file()).windows, three_windows()) << c.name;
  }
}

TEST(WindowRestoration, AFifoOrAFolderWhereTheFileWasIsSetAsideUnread) {
  for (const bool fifo : {true, false}) {
    Scratch s;
    fs::create_directories(s.file().parent_path());
    if (fifo)
      ASSERT_EQ(::mkfifo(s.file().c_str(), 0600), 0);
    else
      fs::create_directories(s.file() / "inside");
    const Loaded loaded = load(s.file());  // a FIFO opened for reading would block here
    EXPECT_TRUE(loaded.windows.empty());
    EXPECT_FALSE(loaded.set_aside.empty());
    EXPECT_TRUE(fs::exists(fs::symlink_status(s.aside())));
    ASSERT_TRUE(save(s.file(), three_windows())) << fifo;
    EXPECT_EQ(load(s.file()).windows.size(), 3u);
  }
}

TEST(WindowRestoration, TenThousandEntriesKeepTheFirstHundred) {
  std::string text = R"({"version":1,"windows":[)";
  for (int i = 0; i < 10000; ++i)
    text += (i ? "," : "") + std::string(R"({"kind":"document","tabs":["/d/)") + std::to_string(i) +
            R"(.md"]})";
  text += "]}";
  // Keeps the text under the byte limit, so that the window limit is what gets tested.
  ASSERT_LT(text.size(), kMaxBytes);
  const auto decoded = decode(text);
  ASSERT_TRUE(decoded);
  ASSERT_EQ(decoded->windows.size(), kMaxWindows);
  EXPECT_EQ(decoded->windows.front().tabs, std::vector<std::string>{"/d/0.md"});
  EXPECT_EQ(decoded->windows.back().tabs, std::vector<std::string>{"/d/99.md"});
  EXPECT_EQ(decoded->dropped, 10000 - kMaxWindows);
}

TEST(WindowRestoration, EntriesThatAreNotWindowsAreDroppedAndOddFieldsDefault) {
  const auto decoded =
      decode(R"({"version":1,"windows":[1,"x",{"kind":"other","tabs":["/a"]},{"kind":"document"},)"
             R"({"kind":"document","tabs":[]},{"kind":"folder","tabs":["/not-an-object"]},)"
             R"({"kind":"document","tabs":["/a.md",7,""],"selected":99,"width":-5,"height":1e9,)"
             R"("maximised":"yes"}]})");
  ASSERT_TRUE(decoded);
  // The six are the number, the string, the unknown kind, the document without tabs, the one with
  // an empty list, and the folder whose tab is not an object. The seventh entry survives with its
  // one usable tab; 99 is out of range for a single tab, so the selection falls back to 0.
  EXPECT_EQ(decoded->dropped, 6u);
  ASSERT_EQ(decoded->windows.size(), 1u);
  const SavedWindow& w = decoded->windows[0];
  EXPECT_EQ(w.tabs, std::vector<std::string>{"/a.md"});
  EXPECT_EQ(w.selected, 0u);
  EXPECT_EQ(w.width, 0);
  EXPECT_EQ(w.height, 0);
  EXPECT_FALSE(w.maximised);
}

TEST(WindowRestoration, MissingDocumentsAndFoldersAreSkippedAndTheSelectionFollows) {
  auto windows = three_windows();
  windows.push_back({SavedWindow::Kind::document, {"/gone.md"}, 0, 0, 0, false});
  windows[1].tabs = {"/docs/a.md", "/docs/gone.md", "/docs/c.md"};
  windows[1].selected = 2;
  const std::set<std::string> there = {"/docs/a.md", "/docs/c.md"};
  const std::size_t skipped = keep_existing(
      windows,
      [&](const std::string& path, bool folder) {
        return folder ? path == "/p/" : there.contains(path);
      },
      [](const std::string& coded) { return coded == kTarget ? std::string("/p/") : ""; });
  // One tab of the second window and the only tab of the added one. A window left without tabs
  // goes too, so three of the four remain.
  EXPECT_EQ(skipped, 2u);
  ASSERT_EQ(windows.size(), 3u);
  EXPECT_EQ(windows[1].tabs, (std::vector<std::string>{"/docs/a.md", "/docs/c.md"}));
  // The selected c.md stood at index 2; with gone.md removed before it, it stands at 1.
  EXPECT_EQ(windows[1].selected, 1u);
}

TEST(WindowRestoration, WhatIsWrittenStaysWithinWhatTheNextLaunchReads) {
  Scratch s;
  // 150 windows of 100 tabs with long paths: far over the limits when written whole.
  std::vector<SavedWindow> many;
  // 150 windows of 120 tabs make 18,000 paths of over 200 characters each, more than 3.6 million
  // characters in all.
  for (int i = 0; i < 150; ++i) {
    SavedWindow w{SavedWindow::Kind::document, {}, 0, 800, 600, false};
    for (int t = 0; t < 120; ++t)
      w.tabs.push_back("/" + std::string(200, 'd') + "/" + std::to_string(i) + "-" +
                       std::to_string(t) + ".md");
    many.push_back(std::move(w));
  }
  ASSERT_TRUE(save(s.file(), many));
  // A size, not a time: what is written must stay within what the reader takes, or the
  // next launch sets the file aside with every window in it.
  const std::uintmax_t written_bytes = fs::file_size(s.file());
  EXPECT_LE(written_bytes, kMaxBytes) << "the next launch would set the window state aside";
  const Loaded loaded = load(s.file());
  EXPECT_TRUE(loaded.set_aside.empty());
  ASSERT_FALSE(loaded.windows.empty());
  // The most recent windows are the ones kept, each with its first tabs.
  EXPECT_EQ(loaded.windows.front().tabs.front(), many.front().tabs.front());
  // Fitting the byte limit must not cost the front window tabs: it still has as many as one window
  // may keep.
  EXPECT_EQ(loaded.windows.front().tabs.size(), kMaxTabs);
}

/*
 * Checks how clipboard text becomes a file: the name comes from the time, saves within one second
 * get a number, the text is kept exactly, and old files give way to new ones. The time is passed
 * in, so the expected names are fixed.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include <unistd.h>

#include "quarnel/app/clipboard_document.hpp"

namespace fs = std::filesystem;
using namespace quarnel::app::shell;
using namespace std::chrono;

namespace {

// The path is named but not created. Cleanup sits in the destructor so that it also runs when an
// ASSERT leaves the test early, and the error code keeps it from throwing.
struct TempFolder {
  fs::path path =
      fs::temp_directory_path() / ("quarnel-clipboard-" + std::to_string(::getpid()) + "-" +
                                   std::to_string(steady_clock::now().time_since_epoch().count()));
  ~TempFolder() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::set<std::string> names(const fs::path& folder) {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(folder)) out.insert(e.path().filename().string());
  return out;
}

// The 400 ms do not show in the file name, and they leave room for a later save in the same
// second.
const system_clock::time_point kMarch = sys_days{year{2025} / 3 / 1} + 9h + 5min + 7s + 400ms;

}  // namespace

TEST(ClipboardDocument, NamesAndText) {
  EXPECT_EQ(clipboard_document::file_name(kMarch), "Clipboard 2025-03-01T09.05.07.md");
  EXPECT_FALSE(clipboard_document::has_text(""));
  EXPECT_FALSE(clipboard_document::has_text(" \n\t\r\n "));
  EXPECT_TRUE(clipboard_document::has_text("\n# x\n"));
}

TEST(ClipboardDocument, SavesInOneSecondGetDistinctNamesAndKeepTheTextExactly) {
  TempFolder t;
  const fs::path folder = t.path / "Clipboard";  // made on the first save
  auto a = clipboard_document::save(folder, "\nhttps://github.com/o/r\n", kMarch);
  // 7.4 s plus 0.3 s is 7.7 s, still the same second, so the name is taken and this save gets "
  // 2".
  auto b = clipboard_document::save(folder, "second", kMarch + 300ms);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->filename(), "Clipboard 2025-03-01T09.05.07.md");
  EXPECT_EQ(b->filename(), "Clipboard 2025-03-01T09.05.07 2.md");
  EXPECT_EQ(read(*a), "\nhttps://github.com/o/r\n");
  EXPECT_EQ(read(*b), "second");
  EXPECT_EQ(names(folder).size(), 2u);
}

TEST(ClipboardDocument, TheFolderKeepsTheTwentyNewest) {
  TempFolder t;
  // i / 3 puts three saves into each second: 0 to 2 fall on second 7 and 18 to 20 on second 13.
  // That makes 21 files, one more than are kept.
  for (int i = 0; i < 21; ++i)
    ASSERT_TRUE(clipboard_document::save(t.path, std::to_string(i), kMarch + seconds(i / 3)));
  const auto left = names(t.path);
  EXPECT_EQ(left.size(), clipboard_document::kKept);
  // The very first save is the one that went.
  EXPECT_FALSE(left.contains("Clipboard 2025-03-01T09.05.07.md"));
  // Within one second the name without a number is the oldest, so pruning must take it before "
  // 2".
  EXPECT_TRUE(left.contains("Clipboard 2025-03-01T09.05.07 2.md"));
  EXPECT_TRUE(left.contains("Clipboard 2025-03-01T09.05.13 3.md"));
}

TEST(ClipboardDocument, AFolderThatCannotBeMadeFails) {
  TempFolder t;
  fs::create_directories(t.path);
  std::ofstream(t.path / "file") << "x";
  EXPECT_FALSE(clipboard_document::save(t.path / "file" / "Clipboard", "text", kMarch));
  clipboard_document::prune(t.path / "missing", 20);  // nothing to list: nothing happens
}

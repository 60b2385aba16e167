/*
 * Checks how a theme is copied into the themes folder, from the file name made out of a theme's
 * name to the finished file on disk. The fixture gives each test a temporary root, a FakeCore
 * wired to the real theme reader, a main executor run by hand and a one-thread pool. Its duplicate
 * helper pumps that executor until the library's callback has answered, so tests can treat the
 * copy as a plain call.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "quarnel/app/manual_executor.hpp"
#include "quarnel/app/theme_library.hpp"
#include "theme_test_core.hpp"

namespace quarnel::app::settings {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(SafeFileName, Cases) {
  struct Case {
    std::string in, out;
  };
  // Slash, backslash and colon become a hyphen, while a line break is dropped. Dots and white
  // space, Unicode spaces included, go from the ends only, and a name with nothing left becomes
  // "Theme".
  const Case cases[] = {
      {"Notes/Draft: May", "Notes-Draft- May"},
      {".hidden.", "hidden"},
      {"..", "Theme"},
      {"   ", "Theme"},
      {"", "Theme"},
      {"\u200F\u2028.\t", "Theme"},
      {"a\\b", "a-b"},
      {" \u3000Paper Copy\u00a0. ", "Paper Copy"},
      {"Two\nLines", "TwoLines"},
  };
  for (const auto& c : cases) EXPECT_EQ(theme_copies::safe_file_name(c.in), c.out) << c.in;
}

class ThemeCopiesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/theme-copies-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    root = tmpl;
    testing::use_core_themes(core);
  }
  // The read-only test takes write permission from Themes, so the owner's rights come back before
  // the tree is deleted. The error_code overloads keep a folder that was never made from throwing.
  void TearDown() override {
    std::error_code ec;
    fs::permissions(root / "Themes", fs::perms::owner_all, ec);
    fs::remove_all(root, ec);
  }
  // Without an answer in 20 seconds the expectation fails and an io error is returned, so callers
  // never read an empty optional.
  DuplicateResult duplicate(ThemeLibrary& lib, const std::string& id) {
    std::optional<DuplicateResult> result;
    lib.duplicate(id, [&result](DuplicateResult r) { result = std::move(r); });
    EXPECT_TRUE(main.run_until([&result] { return result.has_value(); }, 20s));
    return result.value_or(std::unexpected(DuplicateError{DuplicateErrorKind::io, "no answer"}));
  }
  fs::path root;
  core_api::FakeCore core;
  runtime::ManualExecutor main;
  runtime::BackgroundPool pool{1};
};

TEST_F(ThemeCopiesTest, DuplicatingTwiceWritesTwoFilesThatLoadBack) {
  const auto folder = root / "Themes";
  // No folder watch is passed and start is not called, so a copy can be listed only through the
  // reload that duplicate itself schedules.
  ThemeLibrary lib(folder.string(), core, main, pool, {});
  const auto first = duplicate(lib, "paper");
  const auto second = duplicate(lib, "paper");
  ASSERT_TRUE(first) << first.error().message;
  ASSERT_TRUE(second) << second.error().message;
  EXPECT_EQ(*first, (folder / "Paper Copy.qnstheme.toml").string());
  EXPECT_EQ(*second, (folder / "Paper Copy 2.qnstheme.toml").string());

  const auto paper = lib.summary("paper");
  ASSERT_TRUE(paper);
  for (const auto& path : {*first, *second}) {
    const auto load = core.load_theme_file(path);
    ASSERT_TRUE(load.summary) << load.error.value_or("");
    EXPECT_EQ(load.summary->background, paper->background);
    EXPECT_EQ(load.summary->text, paper->text);
    EXPECT_EQ(load.summary->accent, paper->accent);
    EXPECT_EQ(load.summary->kind, paper->kind);
  }
  // Python's own TOML reader is the independent check that the copies are valid TOML.
  if (std::system("command -v python3 >/dev/null 2>&1") == 0) {
    // The paths are quoted because the file names contain spaces. The line break is needed since
    // Python takes no for statement after a semicolon.
    const auto command =
        "python3 -c 'import sys, tomllib\nfor p in sys.argv[1:]: tomllib.load(open(p, \"rb\"))' '" +
        *first + "' '" + *second + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
  }
  // The reload the copy schedules offers it under its file's id.
  EXPECT_TRUE(main.run_until([&lib] { return lib.contains("custom:Paper Copy 2"); }, 20s));
  EXPECT_TRUE(lib.contains("custom:Paper Copy"));
}

TEST_F(ThemeCopiesTest, AnExistingFileIsNeverOverwritten) {
  const auto folder = root / "Themes";
  fs::create_directories(folder);
  std::ofstream(folder / "Paper Copy.qnstheme.toml") << "mine";
  // The link's target does not exist, so a check that follows links would take this name for free
  // and create "elsewhere". The link itself must count as taken, which leaves number 3.
  fs::create_symlink(root / "elsewhere", folder / "Paper Copy 2.qnstheme.toml");
  const auto written = theme_copies::write_new("text", folder.string(), "Paper Copy");
  ASSERT_TRUE(written) << written.error();
  EXPECT_EQ(*written, (folder / "Paper Copy 3.qnstheme.toml").string());
  std::ifstream in(folder / "Paper Copy.qnstheme.toml");
  std::string kept((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(kept, "mine");
  EXPECT_FALSE(fs::exists(root / "elsewhere")) << "a link is not followed";
}

TEST_F(ThemeCopiesTest, UnknownIdFailsBeforeWriting) {
  const auto folder = root / "Themes";
  ThemeLibrary lib(folder.string(), core, main, pool, {});
  for (const std::string id : {"custom:Paper", "papper", ""}) {
    const auto r = duplicate(lib, id);
    ASSERT_FALSE(r) << id;
    EXPECT_EQ(r.error().kind, DuplicateErrorKind::unknown_theme);
  }
  // The id is checked before the folder is made, so a refused copy leaves nothing behind.
  EXPECT_FALSE(fs::exists(folder));
}

TEST_F(ThemeCopiesTest, UnwritableFolderIsAnError) {
  // A directory cannot be made beneath a regular file, whoever runs the test.
  std::ofstream(root / "file") << "x";
  ThemeLibrary blocked((root / "file" / "Themes").string(), core, main, pool, {});
  const auto r = duplicate(blocked, "paper");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, DuplicateErrorKind::io);
  EXPECT_FALSE(r.error().message.empty());
}

TEST_F(ThemeCopiesTest, ReadOnlyFolderIsAnError) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
  const auto folder = root / "Themes";
  fs::create_directories(folder);
  // Read and execute still let the folder be listed and entered; only creating files in it fails.
  fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
  ThemeLibrary lib(folder.string(), core, main, pool, {});
  const auto denied = duplicate(lib, "paper");
  ASSERT_FALSE(denied);
  EXPECT_EQ(denied.error().kind, DuplicateErrorKind::io);
}

}  // namespace
}  // namespace quarnel::app::settings

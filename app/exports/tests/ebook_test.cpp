// Books for the e-book reader: where they are written and with what name, the title a page
// gives, the refusal sentence and the launch's clean-up of old books.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <cstdlib>

#include "quarnel/app/background_pool.hpp"
#include "quarnel/app/ebook.hpp"
#include "quarnel/app/manual_executor.hpp"
#include "quarnel/app/stub_core.hpp"
#include "quarnel/testing/scratch.hpp"

using namespace quarnel::app;
using namespace quarnel::app::core_api;
using namespace std::chrono_literals;
namespace ebook = quarnel::app::exports::ebook;
namespace fs = std::filesystem;

namespace {

// lstat reports on the entry itself. If it fails, the zeroed struct gives mode 0, which none of
// the tests expects.
unsigned mode_of(const fs::path& p) {
  struct stat st {};
  ::lstat(p.c_str(), &st);
  return st.st_mode & 0777;
}

// Sets access and modification time alike; clean_up looks only at the second.
void set_mtime(const fs::path& p, std::time_t t) {
  struct utimbuf times {
    t, t
  };
  ::utime(p.c_str(), &times);
}

}  // namespace

// Both books ask for the same name in the same folder, so only the random subfolder keeps them
// apart.
TEST(Ebook, TwoBooksOfOneTitleLandInTwoPrivateFolders) {
  quarnel::testing::Scratch scratch;
  auto first = ebook::write_book("one", "Guide", scratch.root());
  auto second = ebook::write_book("two", "Guide", scratch.root());
  ASSERT_TRUE(first && second);
  EXPECT_NE(first->parent_path(), second->parent_path());
  EXPECT_EQ(first->filename(), "Guide.epub");
  // The subfolder's name is the eight hex digits of random_name.
  EXPECT_EQ(first->parent_path().filename().string().size(), 8u);
  EXPECT_EQ(mode_of(first->parent_path()), 0700u);
  EXPECT_EQ(mode_of(*first), 0600u);
  EXPECT_TRUE(fs::exists(*first) && fs::exists(*second));
  // An empty name still gives a usable file, "Book.epub".
  auto unnamed = ebook::write_book("x", "", scratch.root());
  ASSERT_TRUE(unnamed);
  EXPECT_EQ(unnamed->filename(), "Book.epub");
  // The parent folder is not created on the way, so this write has to fail.
  EXPECT_FALSE(ebook::write_book("x", "Guide", scratch / "missing"));
}

TEST(Ebook, TheFirstLevelOneHeadingTitlesTheBookElseTheFileName) {
  // The level-two heading comes first, which shows that the level decides and not the position.
  const std::vector<OutlineEntry> late{{2, "Intro", "intro", 1}, {1, "The Title", "t", 3}};
  EXPECT_EQ(ebook::title_of(late, "/w/page.md"), "The Title");
  const std::vector<OutlineEntry> none{{2, "Intro", "intro", 1}};
  EXPECT_EQ(ebook::title_of(none, "/w/notes/todo.md"), "todo");
  // A page without headings, or one whose render failed, arrives as an empty outline.
  EXPECT_EQ(ebook::title_of({}, "/w/notes/todo.md"), "todo");
}

TEST(Ebook, RefusalSentences) {
  struct Case {
    CoreError error;
    std::optional<std::string> sentence;
  };
  // In turn: both the capital and the full stop are added, a finished sentence stays as it is, a
  // refusal without text gives nothing, and another kind of error gives nothing even with text.
  const Case cases[] = {
      {{CoreErrorKind::export_refused, "the book has too many pages"},
       "The book has too many pages."},
      {{CoreErrorKind::export_refused, "Already a sentence."}, "Already a sentence."},
      {{CoreErrorKind::export_refused, ""}, std::nullopt},
      {{CoreErrorKind::export_error, "disk full"}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ebook::refusal(c.error), c.sentence) << c.error.message;
}

TEST(Ebook, CleanUpRemovesWhatIsMoreThanADayOld) {
  quarnel::testing::Scratch scratch;
  // A fixed present, passed to clean_up, so that the result does not depend on the clock.
  const std::time_t now = 1'800'000'000;
  const fs::path kept = scratch.dir("kept"), old = scratch.dir("old");
  // Creating a file changes the folder's own modification time, so the times are set only after
  // all writing is done.
  scratch.write("old/Guide.epub", "x");
  // A hidden file lying directly in the folder is cleaned up like a subfolder.
  const fs::path loose = scratch.write(".loose.epub", "x");
  // 86400 s is exactly one day and is kept; one second more is removed.
  set_mtime(kept, now - 86400);
  set_mtime(old, now - 86401);
  set_mtime(loose, now - 90000);
  ebook::clean_up(scratch.root(), ebook::kKeptFor, std::chrono::system_clock::from_time_t(now));
  EXPECT_TRUE(fs::exists(kept));
  EXPECT_FALSE(fs::exists(old));
  EXPECT_FALSE(fs::exists(loose));
  // A folder that is not there yet: nothing to do, nothing said.
  ebook::clean_up(scratch / "missing", ebook::kKeptFor,
                  std::chrono::system_clock::from_time_t(now));
}

TEST(Ebook, TheBooksFolderIsPrivate) {
  quarnel::testing::Scratch scratch;
  ::setenv("XDG_RUNTIME_DIR", scratch.root().c_str(), 1);
  // The runtime folder was just pointed at the scratch folder, so "Books" is made there and not in
  // the user's own.
  auto folder = ebook::books_folder();
  ASSERT_TRUE(folder) << folder.error();
  EXPECT_EQ(mode_of(*folder), 0700u);
  ::chmod(folder->c_str(), 0755);
  // The folder exists by now with mode 0755, so this call takes the EEXIST path and has to narrow
  // the rights again.
  ASSERT_TRUE(ebook::books_folder());
  EXPECT_EQ(mode_of(*folder), 0700u);
}

// Runs the whole path over a scripted core: once to a saved file, once to a refusal.
TEST(Ebook, APageBookIsTheCoresExportUnderItsTitle) {
  quarnel::testing::Scratch scratch;
  FakeCore core;
  runtime::BackgroundPool pool(1);
  runtime::ManualExecutor main;
  std::optional<std::string> preset;
  core.on_export = [&](const std::string& kind, const std::string& document,
                       const std::optional<std::string>& p,
                       const std::vector<SettingOverride>&) -> CoreResult<std::string> {
    // Written on the pool thread and read only after the result has arrived on the main executor.
    preset = p;
    if (document.ends_with("refused.md"))
      return std::unexpected(CoreError{CoreErrorKind::export_refused, "no pages"});
    return "EPUB " + kind;
  };
  core.on_render = [](const std::string&, const std::optional<std::string>&) {
    RenderResult r;
    // A level-two heading leads, so "Heading.epub" proves that the outline went through title_of.
    r.outline = {{2, "Before", "b", 1}, {1, "Heading", "h", 2}};
    return CoreResult<RenderResult>(r);
  };
  std::optional<std::expected<fs::path, ebook::BookError>> got;
  // The page's parts in order: document, markdown, choices (preset and overrides), diagrams and
  // target folder.
  ebook::make_page_book({core, pool, main},
                        {"/w/page.md", "# x", {"Report", {}}, {}, scratch.root()},
                        [&](auto result) { got = std::move(result); });
  // Runs the tasks posted to `main` on this thread; without it `done` would not be called. The
  // limit keeps a lost result from hanging the test.
  ASSERT_TRUE(main.run_until([&] { return got.has_value(); }, 10s));
  ASSERT_TRUE(*got);
  EXPECT_EQ((*got)->filename(), "Heading.epub");
  EXPECT_EQ(preset, "Report");
  // Without the reset the next wait would end at once on the first result.
  got.reset();
  ebook::make_page_book({core, pool, main}, {"/w/refused.md", "", {}, {}, scratch.root()},
                        [&](auto result) { got = std::move(result); });
  ASSERT_TRUE(main.run_until([&] { return got.has_value(); }, 10s));
  ASSERT_FALSE(*got);
  // The core's error is filled in only when the export itself failed, not when the write did.
  ASSERT_TRUE((*got).error().core);
  EXPECT_EQ(ebook::refusal(*(*got).error().core), "No pages.");
}

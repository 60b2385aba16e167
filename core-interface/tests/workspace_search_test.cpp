// The folder object's search, quick open, polling and update over real folders, each equal
// to what the core workspace answers, and the poll's listing done without the lock.

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "ffi_bodies.hpp"
#include "quarnel/ffi/workspace.hpp"
#include "quarnel/folder/update.hpp"
#include "quarnel/folder/workspace.hpp"
#include "quarnel/testing/scratch.hpp"

namespace {

namespace fs = std::filesystem;
namespace core = quarnel::folder;
using quarnel::ffi::workspace::Workspace;
using Case = quarnel::ffi::QuarnelStudioError::Case;

// A folder of two documents on disk for each test. The tests open their workspace after making it,
// so the workspace is destroyed first and the files outlive it.
struct Folder {
  quarnel::testing::Scratch dir;
  fs::path a, b;
  Folder() {
    a = dir.write("a.md", "# Alpha\n\nThe needle is here.\n\n## Setup\n\nneedle again, needle.\n");
    b = dir.write("guide/b.md", "# Beta guide\n\nNo match.\n");
  }
  std::unique_ptr<Workspace> open() const {
    auto ws = Workspace::create(dir.root().string());
    // EXPECT and not ASSERT, because an ASSERT can't be used in a function that returns a value.
    // On failure the caller gets null.
    EXPECT_TRUE(ws);
    return ws ? std::move(*ws) : nullptr;
  }
  // Opens a new core workspace on each call, so the expected answers don't come from the object
  // under test.
  core::Workspace open_core() const { return *core::Workspace::open(dir.root()); }
};

TEST(WorkspaceSearch, HitsAreTheCoreSearchConverted) {
  Folder f;
  auto ws = f.open();
  const auto want = f.open_core().search("needle", false, false, false);
  ASSERT_TRUE(want);
  const auto got = ws->search("needle", false, false, false);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->truncated, want->truncated);
  ASSERT_EQ(got->files.size(), want->files.size());
  // Stops here if nothing was found, since the loops below would otherwise compare nothing and
  // pass.
  ASSERT_FALSE(got->files.empty());
  for (std::size_t i = 0; i < want->files.size(); ++i) {
    EXPECT_EQ(got->files[i].path, want->files[i].path.string());
    EXPECT_EQ(got->files[i].title, want->files[i].title);
    ASSERT_EQ(got->files[i].hits.size(), want->files[i].hits.size());
    for (std::size_t h = 0; h < want->files[i].hits.size(); ++h) {
      const auto& g = got->files[i].hits[h];
      const auto& w = want->files[i].hits[h];
      EXPECT_EQ(g.line, w.line);
      EXPECT_EQ(g.section, w.section);
      EXPECT_EQ(g.excerpt, w.excerpt);
      ASSERT_EQ(g.ranges.size(), w.ranges.size());
      for (std::size_t r = 0; r < w.ranges.size(); ++r) {
        // The core's pair of first and second becomes a named start and end.
        EXPECT_EQ(g.ranges[r].start, w.ranges[r].first);
        EXPECT_EQ(g.ranges[r].end, w.ranges[r].second);
      }
    }
  }
}

TEST(WorkspaceSearch, ABadExpressionIsASearchErrorInTheEnginesWords) {
  Folder f;
  auto ws = f.open();
  // The last flag makes the query an expression, and an unclosed bracket is not a valid one. The
  // core's message has to come through unchanged under the Search case.
  const auto want = f.open_core().search("(unclosed", false, false, true);
  ASSERT_FALSE(want);
  const auto got = ws->search("(unclosed", false, false, true);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error(), (quarnel::ffi::QuarnelStudioError{Case::Search, want.error().message}));
  EXPECT_TRUE(ws->search("(unclosed", false, false, false)) << "plain text is never an expression";
}

TEST(WorkspaceSearch, QuickOpenIsTheCoreRankingInOrder) {
  Folder f;
  auto ws = f.open();
  // The rows cover an empty query, a heading, a current document with a recent one, a query
  // combined with a recent document, and a query made to match nothing.
  struct Row {
    std::string query;
    std::optional<std::string> current;
    std::vector<std::string> recent;
  } const rows[] = {
      {"", std::nullopt, {}},
      {"setup", std::nullopt, {}},
      {"", f.a.string(), {f.b.string()}},
      {"guide", std::nullopt, {f.a.string()}},
      {"zzzz", std::nullopt, {}},
  };
  const auto reference = f.open_core();
  for (const auto& r : rows) {
    // The core takes paths where the object takes strings, so each row is converted for the core
    // call only.
    const std::vector<fs::path> recent(r.recent.begin(), r.recent.end());
    std::optional<fs::path> current;
    if (r.current) current = fs::path(*r.current);
    const auto want = reference.quick_open(r.query, current, recent);
    const auto got = ws->quick_open(r.query, r.current, r.recent);
    ASSERT_EQ(got.size(), want.size()) << r.query;
    for (std::size_t i = 0; i < want.size(); ++i) {
      EXPECT_EQ(got[i].path, want[i].path.string());
      EXPECT_EQ(got[i].anchor, want[i].anchor);
      EXPECT_EQ(got[i].title, want[i].title);
      EXPECT_EQ(got[i].heading, want[i].heading);
    }
  }
  // Makes sure that at least one query has results, as equal empty lists would satisfy the loop.
  EXPECT_FALSE(ws->quick_open("setup", std::nullopt, {}).empty());
}

TEST(WorkspaceSearch, PollReportsChangesUntilUpdateRereadsThem) {
  Folder f;
  auto ws = f.open();
  // Opening has just read the folder, so there is nothing to report yet.
  EXPECT_TRUE(ws->poll_changes().empty());
  // The new text has 40 bytes where the old had 62, so the two versions differ in more than their
  // file time.
  f.dir.write("a.md", "# Alpha\n\nchanged and longer than before\n");
  const auto added = f.dir.write("c.md", "# Gamma\n");
  const auto changed = ws->poll_changes();
  EXPECT_NE(std::find(changed.begin(), changed.end(), f.a.string()), changed.end());
  EXPECT_NE(std::find(changed.begin(), changed.end(), added.string()), changed.end());

  // The polled list goes straight into the update. It names the new file as well as the changed
  // one, and after it the poll is quiet again.
  const auto tree = ws->update(changed);
  EXPECT_TRUE(ws->poll_changes().empty());
  bool listed = false;
  for (const auto& item : tree.items) listed = listed || item.path == added.string();
  EXPECT_TRUE(listed);
  // The tree that the update returns agrees with one asked for afterwards.
  EXPECT_EQ(tree.newest, ws->tree().newest);
  EXPECT_TRUE(tree.newest.has_value());
}

// While the poll lists the folder, another thread gets the lock: it reads the tree and
// re-reads the changed file, and the poll then compares against the stamps as they are now.
TEST(WorkspaceSearch, PollListsWithoutTheLockAndComparesAfterwards) {
  Folder f;
  auto ws = f.open();
  f.dir.write("a.md", "# Alpha\n\nchanged and longer than before\n");
  std::size_t items_seen = 0;
  // The hook runs inside the poll and waits for the other thread. If the poll held the lock while
  // listing, that thread could never finish and the test would hang instead of failing.
  Workspace::set_listing_hook([&] {
    std::thread other([&] {
      items_seen = ws->tree().items.size();
      (void)ws->update({f.a.string()});
    });
    other.join();
  });
  const auto changed = ws->poll_changes();
  // Cleared before the locals that the hook captured by reference go away.
  Workspace::set_listing_hook({});
  EXPECT_GT(items_seen, 0u);
  // The update inside the hook has already taken in the new a.md, so the later comparison finds no
  // difference. The text after the check is evaluated only on failure, when the list has a first
  // element.
  EXPECT_TRUE(changed.empty()) << changed.front();
}

// Checks run without the lock while another thread polls, updates and reads the tree of the
// same folder; under ThreadSanitizer this is the test of that split.
TEST(WorkspaceSearch, ChecksAndPollsFromTwoThreads) {
  Folder f;
  // The only file with a problem, written before opening. The rewrites of a.md below have none, so
  // each check should report exactly one file whatever the timing.
  f.dir.write("broken.md", "# Broken\n\nsee [x](#nowhere)\n");
  auto ws = f.open();
  constexpr int kRounds = 10;
  // Only the checker thread touches this until the join, so it needs no lock of its own.
  std::vector<std::size_t> checked;
  std::thread checker([&] {
    for (int i = 0; i < kRounds; ++i) checked.push_back(ws->check_all().size());
  });
  std::size_t items = 0;
  for (int i = 0; i < kRounds; ++i) {
    f.dir.write("a.md", "# Alpha\n\nround " + std::to_string(i) + "\n");
    (void)ws->poll_changes();
    items = ws->update({f.a.string()}).items.size();
    (void)ws->tree();
  }
  // The join comes before the results are read, and it also ends the checks before the last poll.
  checker.join();
  // Ten rounds with one file each: a list of ten ones.
  EXPECT_EQ(checked, std::vector<std::size_t>(kRounds, 1u));
  EXPECT_EQ(items, ws->tree().items.size());
  EXPECT_TRUE(ws->poll_changes().empty());
}

TEST(WorkspaceSearch, FailingMethodsFallBackAndSayWhy) {
  Folder f;
  auto ws = f.open();
  // Every method but tree fails here, with its own name as the message, so each line of the
  // captured output shows which call it came from.
  Workspace::set_fault_hook([](std::string_view method) {
    if (method != "tree") throw std::runtime_error(std::string(method));
  });
  testing::internal::CaptureStderr();
  const auto hits = ws->quick_open("", std::nullopt, {});
  const auto polled = ws->poll_changes();
  const auto updated = ws->update({f.a.string()});
  const std::string err = testing::internal::GetCapturedStderr();
  Workspace::set_fault_hook({});
  EXPECT_TRUE(hits.empty());
  EXPECT_TRUE(polled.empty());
  // The update returns a tree, so its fallback is the same empty tree that a failing tree call
  // gives.
  EXPECT_EQ(updated, quarnel::ffi::workspace::empty_tree());
  EXPECT_EQ(err,
            "quarnel-studio-ffi: Workspace.quick_open failed: internal error: quick_open\n"
            "quarnel-studio-ffi: Workspace.poll_changes failed: internal error: poll_changes\n"
            "quarnel-studio-ffi: Workspace.update failed: internal error: update\n");
  // With the hook gone the same object answers again, so the failures left it usable.
  EXPECT_FALSE(ws->quick_open("", std::nullopt, {}).empty());
}

TEST(WorkspaceSearch, NewestDocumentsAreTheScansInOrder) {
  Folder f;
  quarnel::testing::Scratch other;
  other.write("x.md", "# X\n");
  // The third root doesn't exist. It must not spoil the answer from the other two, which hold
  // three documents together, one more than the limit of 2.
  const std::vector<fs::path> roots{f.dir.root(), other.root(), other / "missing"};
  const auto want = core::scan::newest_documents(roots, 2);
  const auto got = quarnel::ffi::misc::newest_documents(
      {f.dir.root().string(), other.root().string(), (other / "missing").string()}, 2);
  ASSERT_EQ(got.size(), want.size());
  ASSERT_EQ(got.size(), 2u);
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].path, want[i].path.string());
    EXPECT_EQ(got[i].root, want[i].root.string());
    // Seconds and nanoseconds become one number: 5 seconds and 500000000 nanoseconds give 5.5. The
    // comparison allows for the rounding of a double.
    EXPECT_DOUBLE_EQ(got[i].modified, static_cast<double>(want[i].modified.seconds) +
                                          static_cast<double>(want[i].modified.nanoseconds) / 1e9);
  }
  // No roots give an empty list, whatever the limit.
  EXPECT_TRUE(quarnel::ffi::misc::newest_documents({}, 5).empty());
}

}  // namespace

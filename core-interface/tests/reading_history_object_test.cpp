// The reading history object over real folders: creation, the declared errors, readers that
// read failures as nothing recorded, and results equal to the core's.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "quarnel/ffi/reading_history.hpp"
#include "quarnel/history/reading_history.hpp"
#include "quarnel/render/render.hpp"
#include "quarnel/testing/scratch.hpp"

namespace {

namespace fs = std::filesystem;
using quarnel::ffi::render::ReadingHistory;
using Case = quarnel::ffi::QuarnelStudioError::Case;

// Drives the interface's reading history object on scratch folders and reads the same folders
// through the core class to compare. Creating the object makes the folder tree or returns a typed
// error. After that, visits, reviews and snapshots are written through the object and read back,
// and damaged files must look like missing entries. The object and the core class share nothing
// but the folder on disk, so agreement between them shows what was really stored.
TEST(ReadingHistoryObject, NewCreatesEveryMissingParent) {
  quarnel::testing::Scratch dir;
  const auto where = dir / "a/b/c";
  auto h = ReadingHistory::create(where.string());
  ASSERT_TRUE(h);
  EXPECT_TRUE(fs::is_directory(where));
  EXPECT_EQ((*h)->size(), 0u);
  EXPECT_TRUE(ReadingHistory::create(where.string())) << "an existing folder is fine";
}

TEST(ReadingHistoryObject, NewOverAFileIsAnIoError) {
  quarnel::testing::Scratch dir;
  const auto file = dir.write("plain", "x");
  // "plain" is a regular file, so no folder can be made below it. That is a general I/O failure
  // and must not be reported as a lack of access.
  const auto h = ReadingHistory::create((file / "history").string());
  ASSERT_FALSE(h);
  EXPECT_EQ(h.error().kind, Case::Io);
  EXPECT_TRUE(h.error().message.starts_with("reading history I/O: ")) << h.error().message;
}

// Root is never denied: the check runs as nobody, through the test binary itself.
TEST(ReadingHistoryObject, NewBelowAReadOnlyFolderIsNoAccess) {
  // This body runs twice. The first run finds no variable, prepares the folders and starts the
  // test binary again; the second run finds the variable set, does the real check and returns
  // before the setup.
  if (const char* target = std::getenv("QNV_HISTORY_TARGET")) {
    const auto h = ReadingHistory::create(target);
    ASSERT_FALSE(h);
    EXPECT_EQ(h.error().kind, Case::NoAccess);
    EXPECT_TRUE(h.error().message.starts_with("reading history I/O: ")) << h.error().message;
    return;
  }
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to switch to nobody";
  quarnel::testing::Scratch dir;
  // The scratch root gets 0755 so that nobody can pass through it. The locked folder gets 0555,
  // which lets nobody enter but not create "x" there.
  const auto locked = dir.dir("locked");
  ::chmod(dir.root().c_str(), 0755);
  ::chmod(locked.c_str(), 0555);
  // The link is resolved here, in the test process; read later by a command in the shell,
  // /proc/self/exe would name that command's own binary.
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  const std::string cmd =
      "QNV_HISTORY_TARGET='" + (locked / "x/history").string() +
      "' setpriv --reuid=nobody --regid=nogroup --clear-groups '" + self +
      "' --gtest_filter=ReadingHistoryObject.NewBelowAReadOnlyFolderIsNoAccess >/dev/null 2>&1";
  // The child's output is discarded, so its exit status is the sole result: 0 when the inner
  // assertions held, not 0 when one failed or setpriv could not start it.
  EXPECT_EQ(std::system(cmd.c_str()), 0);
}

TEST(ReadingHistoryObject, VisitsAndReviewsReadBackAsTheCoreStoresThem) {
  quarnel::testing::Scratch dir;
  auto h = ReadingHistory::create(dir.root().string());
  ASSERT_TRUE(h);
  ASSERT_TRUE((*h)->record_visit("/docs", "abc"));
  ASSERT_TRUE((*h)->record_review("/docs/a.md", "def"));
  // Opened after the writes, on the same folder, so the core reads what the object left on disk.
  const quarnel::history::ReadingHistory core(dir.root());
  const auto visit = (*h)->last_visit("/docs");
  const auto want_visit = core.last_visit("/docs");
  ASSERT_TRUE(visit && want_visit);
  EXPECT_EQ(visit->commit, "abc");
  EXPECT_EQ(visit->visitedAt, want_visit->visited_at);
  const auto review = (*h)->last_review("/docs/a.md");
  ASSERT_TRUE(review);
  EXPECT_EQ(review->commit, "def");
  EXPECT_EQ(review->reviewedAt, core.last_review("/docs/a.md")->reviewed_at);
  EXPECT_EQ((*h)->last_visit("/never"), std::nullopt);
  // "/docs" has a visit but no review: the two lists are kept apart, and an entry in one must not
  // show up in the other.
  EXPECT_EQ((*h)->last_review("/docs"), std::nullopt);
}

TEST(ReadingHistoryObject, MalformedListFilesReadAsNothingRecorded) {
  quarnel::testing::Scratch dir;
  auto h = ReadingHistory::create(dir.root().string());
  ASSERT_TRUE(h);
  ASSERT_TRUE((*h)->record_visit("/docs", "abc"));
  ASSERT_TRUE((*h)->record_review("/docs", "abc"));
  for (const auto& entry : fs::directory_iterator(dir.root())) {
    // Overwriting whatever the folder holds spares the test from knowing the list files' names.
    // The temporary stream closes at the end of the statement, so the bad bytes are on disk before
    // the reads below.
    std::ofstream(entry.path(), std::ios::binary | std::ios::trunc) << "{not json";
  }
  EXPECT_EQ((*h)->last_visit("/docs"), std::nullopt);
  EXPECT_EQ((*h)->last_review("/docs"), std::nullopt);
}

TEST(ReadingHistoryObject, SnapshotsRoundTripWithAndWithoutCommit) {
  quarnel::testing::Scratch dir;
  auto h = ReadingHistory::create(dir.root().string());
  ASSERT_TRUE(h);
  const std::string text = "# Title\n\nOne paragraph.\n";
  std::vector<quarnel::ffi::Block> blocks;
  for (auto& b : quarnel::render::render(text).blocks)
    blocks.push_back({b.hash.str(), b.start_line, b.end_line});
  ASSERT_FALSE(blocks.empty());

  ASSERT_TRUE((*h)->record("/a.md", text, blocks, std::nullopt));
  auto got = (*h)->last("/a.md");
  ASSERT_TRUE(got);
  EXPECT_EQ(got->text, text);
  EXPECT_EQ(got->blocks, blocks);
  EXPECT_EQ(got->commit, std::nullopt);
  EXPECT_EQ(got->viewedAt, quarnel::history::ReadingHistory(dir.root()).last("/a.md")->viewed_at);

  ASSERT_TRUE((*h)->record("/a.md", text, blocks, "c0ffee"));
  // A second record for the same path replaces what last() returns.
  EXPECT_EQ((*h)->last("/a.md")->commit, "c0ffee");

  ASSERT_TRUE((*h)->rename("/a.md", "/b.md"));
  EXPECT_EQ((*h)->last("/a.md"), std::nullopt);
  ASSERT_TRUE((*h)->last("/b.md"));
  const auto size = (*h)->size();
  ASSERT_TRUE(size);
  EXPECT_GT(*size, 0u);
  // Two records were made for this document before its rename, yet one removal is reported.
  EXPECT_EQ((*h)->prune(0), 1u);
  EXPECT_EQ((*h)->last("/b.md"), std::nullopt);

  ASSERT_TRUE((*h)->record("/c.md", text, blocks, std::nullopt));
  ASSERT_TRUE((*h)->forget("/c.md"));
  EXPECT_EQ((*h)->last("/c.md"), std::nullopt);
  // "/c.md" is already forgotten, so clear() needs a new snapshot to have something to remove.
  ASSERT_TRUE((*h)->record("/d.md", text, blocks, std::nullopt));
  ASSERT_TRUE((*h)->clear());
  EXPECT_EQ((*h)->size(), 0u);
}

TEST(ReadingHistoryObject, AMalformedSnapshotReadsAsAbsent) {
  quarnel::testing::Scratch dir;
  auto h = ReadingHistory::create(dir.root().string());
  ASSERT_TRUE(h);
  ASSERT_TRUE((*h)->record("/a.md", "x\n", {}, std::nullopt));
  // The core names the snapshot's file, so the damage hits the one that last() reads.
  const auto file = quarnel::history::ReadingHistory(dir.root()).file("/a.md");
  std::ofstream(file, std::ios::binary | std::ios::trunc) << "[1,";
  EXPECT_EQ((*h)->last("/a.md"), std::nullopt);
}

}  // namespace

// One refresh of a sent copy over the real core: the origin's changes reach the copy, notes
// made on the other device reach the origin, a sync tool's conflict copies are merged and
// removed first, and the files written are stamped.

#include <gtest/gtest.h>

#include <sys/time.h>
#include <unistd.h>

#include <algorithm>

#include "quarnel/app/real_core.hpp"
#include "quarnel/app/real_sent_core.hpp"
#include "quarnel/app/sent_refresh.hpp"
#include "quarnel/testing/scratch.hpp"
#include "sent_test_support.hpp"

namespace quarnel::app::sent {
namespace {

namespace fs = std::filesystem;
using testing::LogLines;
using testing::read_file;
using testing::write_file;

// Runs single refreshes of a sent copy directly, with no executor or synchroniser, and compares
// the files on both sides afterwards. Each fixture test sends a document or folder into a scratch
// Sent folder, changes one side or both, and calls run_refresh through the refresh helper. The
// returned run holds the outcome, with its report and the stamps of the files written, and
// separately a bookmark that was saved again. The last two tests cover the helpers for own-write
// keys and for finding sidecars.
constexpr const char* kText = "# Guide\n\nFirst paragraph.\n\nSecond paragraph.\n";

class SentRefresh : public ::testing::Test {
 protected:
  SentRefresh() {
    write_file(dir / "docs" / "guide.md", kText);
    fs::create_directories(sent_folder);
  }
  fs::path origin() const { return dir / "docs" / "guide.md"; }
  // On failure the error is recorded and an empty copy returned, so the test goes on with empty
  // paths.
  core_api::SentCopy send(const fs::path& what) {
    auto copy = sent.send_to_devices(what.string(), sent_folder.string(), "");
    EXPECT_TRUE(copy) << copy.error().message;
    return copy.value_or(core_api::SentCopy{});
  }
  // Sorted, so that comparisons don't depend on the order the core gives. If the notes can't be
  // read the list is empty, which a caller sees as missing notes.
  std::vector<std::string> notes_of(const fs::path& document) {
    auto notes = core.review_notes(document.string(), read_file(document));
    std::vector<std::string> out;
    if (notes)
      for (const auto& n : notes->notes) out.push_back(n.note);
    std::sort(out.begin(), out.end());
    return out;
  }
  void annotate(const fs::path& document, const std::string& note, std::uint64_t line) {
    auto r = core.annotate(document.string(), read_file(document), core_api::NoteKind::block,
                           core_api::NoteAction::fix, note, "", line, line, std::nullopt);
    ASSERT_TRUE(r) << r.error().message;
  }
  RefreshRun refresh(const core_api::SentCopy& copy, const BookmarkMaker& resave = {}) {
    return run_refresh(core, sent, copy.path, copy.origin_path, copy.folder, {}, resave);
  }

  quarnel::testing::Scratch dir;
  // Built from dir, so it has to be declared after it.
  fs::path sent_folder = dir / "sync" / "Documents" / "Sent";
  core_bindings::RealCore core;
  core_bindings::RealSentCore sent;
};

TEST_F(SentRefresh, AnEditReachesTheCopyAndItsWriteIsStamped) {
  const auto copy = send(origin());
  write_file(origin(), std::string(kText) + "\nThird paragraph.\n");
  const RefreshRun run = refresh(copy);
  ASSERT_TRUE(run.outcome) << run.outcome.error();
  // The report names documents relative to the copy's folder.
  EXPECT_EQ(run.outcome->report.updated, (std::vector<std::string>{"guide.md"}));
  const fs::path copied = fs::path(copy.path) / "guide.md";
  EXPECT_EQ(read_file(copied), read_file(origin()));
  const auto& stamps = run.outcome->own_writes;
  ASSERT_EQ(stamps.size(), 1u);
  // The stamp has to describe the file as the refresh left it; one taken before the write would
  // not match what is on disk now.
  EXPECT_EQ(stamps.at(own_write_key(copied)), files::FileStamp::of(copied.string()));
  EXPECT_FALSE(run.saved_bookmark);

  // Nothing changed: nothing written, nothing stamped.
  const RefreshRun again = refresh(copy);
  ASSERT_TRUE(again.outcome);
  EXPECT_TRUE(again.outcome->report.updated.empty());
  EXPECT_TRUE(again.outcome->own_writes.empty());
}

TEST_F(SentRefresh, ANoteFromTheDeviceReachesTheOriginAndBothSidecarsAreStamped) {
  const auto copy = send(origin());
  const fs::path copied = fs::path(copy.path) / "guide.md";
  annotate(copied, "from the tablet", 3);
  const RefreshRun run = refresh(copy);
  ASSERT_TRUE(run.outcome) << run.outcome.error();
  EXPECT_EQ(run.outcome->report.notes_merged, (std::vector<std::string>{"guide.md"}));
  EXPECT_EQ(notes_of(origin()), (std::vector<std::string>{"from the tablet"}));
  const auto& stamps = run.outcome->own_writes;
  // A document copy's origin side is the origin document's own sidecar.
  const fs::path origin_sidecar = dir / "docs" / "guide.review.md";
  // Checked first because at() throws on a missing key.
  ASSERT_TRUE(stamps.contains(own_write_key(origin_sidecar)));
  EXPECT_EQ(stamps.at(own_write_key(origin_sidecar)),
            files::FileStamp::of(origin_sidecar.string()));
  EXPECT_TRUE(stamps.contains(own_write_key(fs::path(copy.path) / "guide.review.md")));
}

TEST_F(SentRefresh, ASyncToolsConflictCopyOfTheCopysNotesIsMergedAndRemoved) {
  const auto copy = send(origin());
  const fs::path copied = fs::path(copy.path) / "guide.md";
  const fs::path sidecar = fs::path(copy.path) / "guide.review.md";
  annotate(copied, "base note", 3);
  // Keeps the sidecar with just the base note, the common starting point for two versions that
  // then part ways.
  const std::string base = read_file(sidecar);
  annotate(copied, "note on the phone", 5);
  const fs::path conflict =
      fs::path(copy.path) / "guide.review.sync-conflict-20261221-101500-ABCDEF7.md";
  fs::rename(sidecar, conflict);
  write_file(sidecar, base);
  annotate(copied, "note on the tablet", 5);

  const RefreshRun run = refresh(copy);
  ASSERT_TRUE(run.outcome) << run.outcome.error();
  // symlink_status doesn't follow links, so even a dangling link left under this name would count
  // as still there.
  EXPECT_FALSE(fs::exists(fs::symlink_status(conflict)));
  // Both versions held the base note, yet it comes out once.
  EXPECT_EQ(notes_of(origin()),
            (std::vector<std::string>{"base note", "note on the phone", "note on the tablet"}));
}

TEST_F(SentRefresh, AFailedMergeStopsBeforeTheCore) {
  const auto copy = send(origin());
  const fs::path sidecar = fs::path(copy.path) / "guide.review.md";
  // The byte ff never occurs in UTF-8, so this sidecar can't be read as text and the merge has to
  // fail.
  write_file(sidecar, "not \xff UTF-8");
  write_file(fs::path(copy.path) / "guide.review (conflicted copy 2026-12-21 101500).md", "x");
  // Without this edit the last check would prove nothing: the copy keeps its old text only because
  // the refresh stopped before copying.
  write_file(origin(), "# Changed\n");
  const RefreshRun run = refresh(copy);
  ASSERT_FALSE(run.outcome);
  EXPECT_EQ(read_file(fs::path(copy.path) / "guide.md"), kText);
}

TEST_F(SentRefresh, AMissingOriginChangesNothingAndStampsNothing) {
  const auto copy = send(origin());
  fs::remove(origin());
  const RefreshRun run = refresh(copy);
  // A missing origin is a successful outcome with a flag set, not an error.
  ASSERT_TRUE(run.outcome) << run.outcome.error();
  EXPECT_TRUE(run.outcome->report.origin_missing);
  EXPECT_TRUE(run.outcome->own_writes.empty());
  EXPECT_EQ(read_file(fs::path(copy.path) / "guide.md"), kText);
}

TEST_F(SentRefresh, ABookmarkIsSavedAgainEvenWhenTheRefreshThenFails) {
  const auto copy = send(origin());
  LogLines log;
  // The origin is a folder now, the copy is of a document: the core refuses.
  fs::remove(origin());
  fs::create_directories(origin());
  const RefreshRun run = refresh(
      copy,
      [](const fs::path&) -> std::expected<std::string, std::string> { return "fresh-bookmark"; });
  EXPECT_FALSE(run.outcome);
  // The bookmark is reported beside the outcome, so it survives a refresh that fails.
  EXPECT_EQ(run.saved_bookmark, "fresh-bookmark");
  // Read back through the core, which shows that it was stored with the copy and not just
  // returned.
  EXPECT_EQ(sent.sent_copies(sent_folder.string()).at(0).origin_bookmark, "fresh-bookmark");

  // Drops whatever the first refresh logged, so the comparison below sees the second run alone.
  log.lines.clear();
  const RefreshRun failed =
      refresh(copy, [](const fs::path&) -> std::expected<std::string, std::string> {
        return std::unexpected("no inode");
      });
  EXPECT_FALSE(failed.saved_bookmark);
  EXPECT_EQ(log.lines, (std::vector<std::string>{"sent: Stale bookmark not re-saved: no inode"}));
}

TEST_F(SentRefresh, AFolderCopysOwnWritesNameBothSidesOfEachMergedDocument) {
  // The folder now holds two documents, this one and the guide.md written by the fixture.
  write_file(dir / "docs" / "sub" / "b.md", "# B\n\nText.\n");
  const auto copy = send(dir / "docs");
  ASSERT_TRUE(copy.folder);
  annotate(fs::path(copy.path) / "sub" / "b.md", "folder note", 3);
  // The folder itself stays, so this is a document removed from the origin and not a missing
  // origin.
  fs::remove(dir / "docs" / "guide.md");
  const RefreshRun run = refresh(copy);
  ASSERT_TRUE(run.outcome) << run.outcome.error();
  const auto& r = run.outcome->report;
  EXPECT_EQ(r.notes_merged, (std::vector<std::string>{"sub/b.md"}));
  EXPECT_EQ(r.removed, (std::vector<std::string>{"guide.md"}));
  const auto& stamps = run.outcome->own_writes;
  EXPECT_TRUE(stamps.at(own_write_key(dir / "docs" / "sub" / "b.review.md")).has_value());
  EXPECT_TRUE(stamps.at(own_write_key(fs::path(copy.path) / "sub" / "b.review.md")).has_value());
  ASSERT_TRUE(stamps.contains(own_write_key(fs::path(copy.path) / "guide.md")));
  // The key is present but its stamp is empty: deleting the copied file is recorded as an own
  // write too, with no file left to describe.
  EXPECT_FALSE(stamps.at(own_write_key(fs::path(copy.path) / "guide.md")).has_value());
}

TEST(OwnWriteKey, CaseAndUnicodeCompositionGiveOneKey) {
  quarnel::testing::Scratch dir;
  // One name has the accented letter as a single code point, the other as e followed by a
  // combining accent, and the case differs as well. Neither file exists, so the key can't depend
  // on finding it.
  EXPECT_EQ(own_write_key(dir / "Caf\u00e9.md"), own_write_key(dir / "cafe\u0301.MD"));
  EXPECT_NE(own_write_key(dir / "a.md"), own_write_key(dir / "b.md"));
}

TEST(CopySidecars, HiddenNamesLinksAndLoopsAreLeftOut) {
  quarnel::testing::Scratch dir;
  write_file(dir / "a.review.md", "");
  write_file(dir / "sub" / "b.review.md", "");
  write_file(dir / ".hidden.review.md", "");
  write_file(dir / ".git" / "c.review.md", "");
  // The suffix is matched with its case, so the capital R leaves this one out.
  write_file(dir / "d.Review.md", "");
  fs::create_symlink(dir / "a.review.md", dir / "link.review.md");
  // Points back to the top folder, so following it would lead round and round.
  fs::create_directory_symlink(dir.root(), dir / "sub" / "loop");
  auto found = copy_sidecars(dir.root());
  // Directory iteration has no fixed order.
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<fs::path>{dir / "a.review.md", dir / "sub" / "b.review.md"}));
  EXPECT_TRUE(copy_sidecars(dir / "missing").empty());
}

}  // namespace
}  // namespace quarnel::app::sent

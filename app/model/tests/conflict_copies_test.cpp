/*
 * Checks how conflict copies left by sync tools are recognised by name and then found on disk. The
 * first test compares candidate names with one sidecar name and needs no files. The second writes
 * real files to a fresh folder, sets their modification times by hand, and expects the copies of
 * that sidecar alone, oldest first.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "quarnel/app/conflict_copies.hpp"
#include "model_test_support.hpp"
#include "recording_preview.hpp"

namespace quarnel::app::model {
namespace {

// An empty tool means that the candidate must not be taken for a copy.
struct NameCase {
  const char* candidate;
  std::optional<SyncTool> tool;
};

TEST(model_ConflictCopies, NamesOfTheThreeSyncToolsAreRecognised) {
  // The marker goes before the extension, and the rest of the name must equal the sidecar's. Date
  // and time without a name is Nextcloud's form; a name with a date alone is Dropbox's. That is
  // why the date-only form without a name matches neither.
  const NameCase cases[] = {
      {"guide.review.sync-conflict-20240517-101500-ABCDEF7.md", SyncTool::syncthing},
      {"guide.review (conflicted copy 2024-05-17 101500).md", SyncTool::nextcloud},
      {"guide.review (Ann's conflicted copy 2024-05-17).md", SyncTool::dropbox},
      {"guide.review (Ann (work)'s conflicted copy 2024-05-17).md", SyncTool::dropbox},
      // near misses
      {"guide.review.md", std::nullopt},
      {"guide.review.sync-conflict-20240517-101500-ABCDEF7.txt", std::nullopt},
      {"guide.review.sync-conflict-20241317-101500-ABCDEF7.md", std::nullopt},  // month 13
      {"guide.review.sync-conflict-20240517-101500-ABC.md", std::nullopt},
      {"guide.review.sync-conflict-20240517-251500-ABCDEF7.md", std::nullopt},  // hour 25
      {"guide.review (conflicted copy 2024-05-17).md", std::nullopt},
      {"guide.review ('s conflicted copy 2024-05-17).md", std::nullopt},  // nobody
      {"other.review (conflicted copy 2024-05-17 101500).md", std::nullopt},
      {"guide.reviewx (conflicted copy 2024-05-17 101500).md", std::nullopt},
      {"guide.review (conflicted copy 2024-05-17 101500).md.md", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(conflict_copy_of("guide.review.md", c.candidate), c.tool) << c.candidate;
  // An empty sidecar name has no copies, even when the candidate carries a well-formed marker.
  EXPECT_EQ(conflict_copy_of("", "x (conflicted copy 2024-05-17 101500)"), std::nullopt);
  // Without an extension the marker simply ends the name.
  EXPECT_EQ(conflict_copy_of("README", "README (conflicted copy 2024-05-17 101500)"),
            SyncTool::nextcloud);
}

void set_mtime(const std::string& path, time_t seconds) {
  // The two entries are the access and the modification time, in that order.
  const timeval times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(::lutimes(path.c_str(), times), 0);
}

TEST(model_ConflictCopies, CopiesBesideTheFileAreListedOldestFirst) {
  const auto dir = testing::fresh_folder("list");
  const std::string sidecar = dir + "/guide.review.md";
  // The variable names refer to the modification times set below. The dates inside the file names
  // run the other way, 17 May for the newer and 18 May for the older, so sorting by name date
  // would fail this test.
  const std::string newer = dir + "/guide.review.sync-conflict-20240517-101500-ABCDEF7.md";
  const std::string older = dir + "/guide.review (conflicted copy 2024-05-18 101500).md";
  testing::write_file(sidecar, "x");
  testing::write_file(newer, "a");
  testing::write_file(older, "b");
  // The document itself and another sidecar's copy lie in the same folder and must stay out of the
  // list.
  testing::write_file(dir + "/guide.md", "doc");
  testing::write_file(dir + "/other.review (conflicted copy 2024-05-18 101500).md", "c");
  set_mtime(newer, 2000);
  set_mtime(older, 1000);
  const auto copies = list_conflict_copies(sidecar);
  ASSERT_EQ(copies.size(), 2u);
  EXPECT_EQ(copies[0].path, older);
  EXPECT_EQ(copies[0].tool, SyncTool::nextcloud);
  EXPECT_EQ(copies[1].path, newer);
  EXPECT_TRUE(list_conflict_copies(dir + "/missing-folder/guide.review.md").empty());
}

}  // namespace
}  // namespace quarnel::app::model

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "quarnel/app/rename_follower.hpp"

namespace fs = std::filesystem;

namespace quarnel::app::gtk {
namespace {

class RenameFollower : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() / ("quarnel-rename-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "sub");
    std::ofstream(root / "a.md") << "# A\n";
    std::ofstream(root / "other.md") << "# Other\n";
    identity = *FileIdentity::of((root / "a.md").string());
  }
  void TearDown() override { fs::remove_all(root); }
  std::string old_path() const { return (root / "a.md").string(); }
  fs::path root;
  FileIdentity identity;
};

TEST_F(RenameFollower, FindsTheSameFileUnderItsNewName) {
  fs::rename(root / "a.md", root / "b with space.md");
  EXPECT_EQ(renamed_within_folder(old_path(), identity), (root / "b with space.md").string());
}

TEST_F(RenameFollower, FollowsNothingWhileTheOldNameExists) {
  // A copy under another name is not a rename, and the old name is still there.
  fs::copy_file(root / "a.md", root / "copy.md");
  EXPECT_EQ(renamed_within_folder(old_path(), identity), std::nullopt);
}

TEST_F(RenameFollower, FollowsNothingWhenTheFileLeftOrWasReplaced) {
  fs::rename(root / "a.md", root / "sub" / "a.md");
  EXPECT_EQ(renamed_within_folder(old_path(), identity), std::nullopt);
  // A new file under a new name is another file, even with the same text (the moved
  // file keeps its inode busy, so the new one cannot reuse it).
  std::ofstream(root / "b.md") << "# A\n";
  EXPECT_EQ(renamed_within_folder(old_path(), identity), std::nullopt);
  // The old name turned into a folder: it exists, nothing to follow.
  fs::create_directory(root / "a.md");
  EXPECT_EQ(renamed_within_folder(old_path(), identity), std::nullopt);
}

TEST(RenameFollowerIdentity, NothingForAPathThatCannotBeInspected) {
  EXPECT_EQ(FileIdentity::of("/nonexistent/quarnel/x.md"), std::nullopt);
  EXPECT_EQ(renamed_within_folder("/nonexistent/quarnel/x.md", FileIdentity{1, 2}), std::nullopt);
}

}  // namespace
}  // namespace quarnel::app::gtk

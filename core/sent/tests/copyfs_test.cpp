// Paths inside a copy never pass through a link, and writes replace links.
#include "quarnel/sent/copyfs.hpp"

#include <gtest/gtest.h>

#include "sent_fixture.hpp"

namespace quarnel::sent {
namespace {

using testing::TempDir;
namespace fs = std::filesystem;

// A path of one part has no folder on the way, so copy_path returns the joined path without
// needing the root to exist. Even Create::Yes does not make the root.
TEST(CopyPath, OnePartTouchesNothing) {
  TempDir dir;
  for (Create c : {Create::No, Create::Yes}) {
    auto p = copy_path(dir / "missing", "a.md", c);
    ASSERT_TRUE(p && *p);
    EXPECT_EQ(**p, dir / "missing" / "a.md");
  }
  EXPECT_FALSE(fs::exists(dir / "missing"));
}

TEST(CopyPath, MissingFoldersAreMadeOnlyWhenAsked) {
  TempDir dir;
  fs::create_directory(dir / "a");
  auto none = copy_path(dir.path(), "a/b/c.png", Create::No);
  ASSERT_TRUE(none);
  // A missing folder under Create::No is a success with an empty value, not an error. Callers such
  // as place_of depend on telling the two apart from a found path.
  EXPECT_FALSE(*none);
  EXPECT_FALSE(fs::exists(dir / "a/b"));
  auto made = copy_path(dir.path(), "a/b/c.png", Create::Yes);
  ASSERT_TRUE(made && *made);
  EXPECT_EQ(**made, dir / "a/b/c.png");
  EXPECT_TRUE(fs::is_directory(dir / "a/b"));

  // A missing root cannot hold the first folder.
  auto rootless = copy_path(dir / "gone", "x/y", Create::Yes);
  ASSERT_FALSE(rootless);
  EXPECT_EQ(rootless.error().kind, SentError::Kind::Io);
}

// The refusal has to come with both Create values, since lookups before a deletion use No and
// writes use Yes.
TEST(CopyPath, ALinkOrAFileOnTheWayIsRefused) {
  TempDir dir;
  fs::create_directory(dir / "real");
  fs::create_directory_symlink(dir / "real", dir / "linked");
  testing::write(dir / "file", "x");
  for (const char* rel : {"linked/x.png", "file/x.png"}) {
    for (Create c : {Create::No, Create::Yes}) {
      auto p = copy_path(dir.path(), rel, c);
      ASSERT_FALSE(p) << rel;
      EXPECT_EQ(p.error().message(),
                std::string(rel) + ": a folder on the way in the copy is a link or a file");
    }
  }
  // Had the link been followed, something could have been created in the folder it points to.
  EXPECT_TRUE(fs::is_empty(dir / "real"));
}

// Following the link would put "ours" into the file outside the copy, so both ends are read
// afterwards.
TEST(WriteInCopy, ReplacesALinkAndLeavesItsTarget) {
  TempDir outside, copy;
  testing::write(outside / "target", "theirs");
  fs::create_symlink(outside / "target", copy / "f.png");
  ASSERT_TRUE(write_in_copy(copy / "f.png", "ours"));
  EXPECT_FALSE(fs::is_symlink(copy / "f.png"));
  EXPECT_EQ(testing::read(copy / "f.png"), "ours");
  EXPECT_EQ(testing::read(outside / "target"), "theirs");

  // Only a link or file gives way to a write. A folder in its place is an error, and what it holds
  // must survive.
  fs::create_directory(copy / "folder");
  testing::write(copy / "folder/inside", "i");
  auto onto_folder = write_in_copy(copy / "folder", "x");
  ASSERT_FALSE(onto_folder);
  EXPECT_EQ(onto_folder.error().kind, SentError::Kind::Io);
  EXPECT_EQ(testing::read(copy / "folder/inside"), "i");
}

}  // namespace
}  // namespace quarnel::sent

/*
 * Checks on real files in a scratch folder that a stamp changes when a file is touched or
 * replaced, describes a link itself, and is empty for a missing path. The last test reads the
 * config stamps of a folder before and after entries appear in it. Each test makes its own
 * Scratch, so they share no files.
 */
#include "quarnel/site/stamps.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "fixture.hpp"

namespace quarnel::site {
namespace {

using testing::Scratch;
namespace fs = std::filesystem;

void set_mtime(const fs::path& p, std::int64_t sec, long nsec) {
  // UTIME_OMIT leaves the access time alone; only the second entry, the modification time, is set.
  struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(sec), nsec}};
  ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

TEST(StampTest, TouchAndReplaceChangeTheStamp) {
  Scratch s;
  auto f = s.write("a.md", "x");
  set_mtime(f, 1000, 5);
  auto before = FileStamp::of(f);
  ASSERT_TRUE(before);
  EXPECT_EQ(before->modified, (FileTime{1000, 5}));
  EXPECT_EQ(before->size, 1u);
  EXPECT_FALSE(before->dataless);
  EXPECT_EQ(FileStamp::of(f), before);

  set_mtime(f, 1000, 6);  // a nanosecond later, same bytes
  auto touched = FileStamp::of(f);
  EXPECT_NE(touched, before);

  // A copy with the same size and time moved over the file differs only by its inode.
  auto copy = s.write("copy.tmp", "y");
  set_mtime(copy, 1000, 6);
  // Both files exist until this rename, so their inodes must differ. Renaming carries the copy's
  // inode and modification time (1000 s, 6 ns) to the old name.
  fs::rename(copy, f);
  auto replaced = FileStamp::of(f);
  ASSERT_TRUE(replaced);
  EXPECT_EQ(replaced->modified, touched->modified);
  EXPECT_EQ(replaced->size, touched->size);
  EXPECT_NE(replaced->inode, touched->inode);
  EXPECT_NE(replaced, touched);
}

TEST(StampTest, LinksAreStampedAsLinks) {
  Scratch s;
  auto f = s.write("target.md", "some longer text");
  fs::create_symlink(f, s.root() / "link.md");
  auto target = FileStamp::of(f);
  auto link = FileStamp::of(s.root() / "link.md");
  ASSERT_TRUE(target && link);
  EXPECT_NE(link->inode, target->inode);
  EXPECT_EQ(link->size, f.native().size());  // a link's size is its target's path
  fs::create_symlink(s.root() / "missing", s.root() / "dangling.md");
  // The link exists though its target does not, so it still has a stamp.
  EXPECT_TRUE(FileStamp::of(s.root() / "dangling.md"));
  EXPECT_EQ(FileStamp::of(s.root() / "missing"), std::nullopt);
  EXPECT_EQ(FileStamp::of(fs::path(std::string("target.md\0x", 11))), std::nullopt);
}

TEST(StampTest, ConfigStampsOfAFolder) {
  Scratch s;
  auto stamps = config_stamps(s.root());
  ASSERT_EQ(stamps.size(), 3u);
  // Absent files keep their key, with an empty stamp.
  for (const auto& [path, stamp] : stamps) EXPECT_FALSE(stamp) << path;
  EXPECT_TRUE(stamps.contains(s.root() / "mkdocs.yaml"));

  auto yml = s.write("mkdocs.yml", "site_name: x\n");
  s.dir("zensical.toml");  // a folder of that name is stamped as what it is
  stamps = config_stamps(s.root());
  EXPECT_EQ(stamps.at(yml), FileStamp::of(yml));
  EXPECT_TRUE(stamps.at(s.root() / "zensical.toml"));
  EXPECT_FALSE(stamps.at(s.root() / "mkdocs.yaml"));
  // Keys compare component by component.
  EXPECT_TRUE(stamps.contains(fs::path(s.root().native() + "//mkdocs.yml")));
  // Joining a name to a root that ends in a slash adds no second one, so the keys match.
  EXPECT_EQ(config_stamps(s.root().native() + "/"), stamps);
}

}  // namespace
}  // namespace quarnel::site

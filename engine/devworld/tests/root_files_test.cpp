/*
 * Checks that reads below a root folder stay below it and that a path which cannot be served gives
 * its exact file error. The fixture builds a real tree with a plain file, links, a pipe, a folder
 * and an oversized file, then opens the root on it. Most cases run the whole read through
 * `read_text`; the race tests split it into `check_path` and `open_checked` so that they can alter
 * the tree between the steps.
 */
#include "morvane/devworld/root_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "temp_tree.hpp"

namespace morvane::devworld {
namespace {

using testing::TempTree;
namespace fs = std::filesystem;

// Folds the outcomes into one string. A path that cannot even be joined gives `bad path`, which
// keeps it apart from errors that come from looking at the disk.
std::string read_text(const RootDir& root, std::string_view path, std::uint64_t cap = kFileCap) {
  auto vpath = syntax::VirtualPath().join(path);
  if (!vpath) return "bad path";
  auto r = read_under_root(root, *vpath, cap);
  return r ? "read " + std::to_string(r->size()) : r.error().message();
}

class RootFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TempTree::write(t.root() / "a.txt", "hello");
    TempTree::write(t.root() / "sub" / "b.txt", "inner");
    TempTree::write(t.outside() / "secret.txt", "outside the root");
    fs::create_directory(t.root() / "dir");
    fs::create_symlink(t.outside() / "secret.txt", t.root() / "link_out");
    fs::create_symlink(t.outside(), t.root() / "dir_out");
    fs::create_symlink("sub/b.txt", t.root() / "link_in");
    // Opening a pipe for reading normally waits for a writer, and there is none here, so a reader
    // that opened it that way would hang the test instead of failing it.
    ASSERT_EQ(::mkfifo((t.root() / "pipe").c_str(), 0600), 0);
    // A sparse file one byte over the cap: nothing has to be written to make it.
    const int fd = ::open((t.root() / "big").c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(kFileCap + 1)), 0);
    ::close(fd);
    auto r = RootDir::open(t.root());
    ASSERT_TRUE(r.has_value());
    root.emplace(std::move(*r));
  }

  // `root` is declared after `t` and so destroyed first: the opened root is gone before the tree
  // is removed.
  TempTree t;
  std::optional<RootDir> root;
};

TEST_F(RootFilesTest, AnswersEachPathWithItsBytesOrItsFileError) {
  // The message is built from the canonical root, since the temporary folder may itself be reached
  // through a link.
  const std::string not_found =
      "file not found (searched at " + (root->canonical() / "missing.txt").string() + ")";
  const struct {
    const char* path;
    std::string expected;
  } cases[] = {
      {"a.txt", "read 5"},
      {"/sub/b.txt", "read 5"},
      {"sub/../a.txt", "read 5"},
      {"link_in", "read 5"},
      {"missing.txt", not_found},
      {"link_out", "failed to load file (access denied)"},
      {"dir_out/secret.txt", "failed to load file (access denied)"},
      {"pipe", "failed to load file (not a regular file)"},
      {"dir", "failed to load file (is a directory)"},
      {"/", "failed to load file (is a directory)"},
      {"big", "failed to load file (file is larger than 64 MiB)"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_text(*root, c.path), c.expected) << c.path;
}

// The join alone refuses these paths, before any file is looked at. That is why `/../root/a.txt`
// fails although it would lead back into the root.
TEST_F(RootFilesTest, DotDotCannotBeWrittenAboveTheRoot) {
  for (const char* path :
       {"..", "../outside/secret.txt", "sub/../../outside/secret.txt", "/../root/a.txt"}) {
    EXPECT_FALSE(syntax::VirtualPath().join(path).has_value()) << path;
  }
}

TEST(RootFilesDevice, ADeviceIsNeverOpened) {
  auto dev = RootDir::open("/dev");
  ASSERT_TRUE(dev.has_value());
  EXPECT_EQ(read_text(*dev, "null"), "failed to load file (not a regular file)");
  EXPECT_EQ(read_text(*dev, "zero"), "failed to load file (not a regular file)");
}

// One case replaces the file itself, the other a folder on the way to it, so checking only the
// last component when opening would not be enough.
TEST_F(RootFilesTest, ALinkSwappedInAfterTheCheckIsRefused) {
  const struct {
    const char* path;
    fs::path swap;  // replaced by a link to `target` after the check
    fs::path target;
  } cases[] = {
      {"a.txt", t.root() / "a.txt", t.outside() / "secret.txt"},
      {"sub/b.txt", t.root() / "sub", t.outside()},
  };
  // With this file present, the link that replaces `sub` leads to a real `b.txt`; a refusal
  // therefore cannot come from the file merely being absent.
  TempTree::write(t.outside() / "b.txt", "outside");
  for (const auto& c : cases) {
    auto checked = check_path(*root, *syntax::VirtualPath().join(c.path));
    ASSERT_TRUE(checked.has_value()) << c.path;
    // The swap has to fall between the check and the open. The two cases touch different entries,
    // so the first leaves the second intact.
    fs::remove_all(c.swap);
    fs::create_symlink(c.target, c.swap);
    auto opened = open_checked(*root, *checked);
    ASSERT_FALSE(opened.has_value()) << c.path;
    EXPECT_EQ(opened.error().message(), "failed to load file (access denied)") << c.path;
  }
}

TEST_F(RootFilesTest, AFileThatGrowsPastTheCapAfterOpeningIsRefused) {
  auto checked = check_path(*root, *syntax::VirtualPath().join("a.txt"));
  ASSERT_TRUE(checked.has_value());
  // `hello` is 5 bytes and passes the cap of 8, so opening succeeds and only the later read can
  // fail.
  auto opened = open_checked(*root, *checked, 8);
  ASSERT_TRUE(opened.has_value());
  // Truncating rewrites the same file instead of replacing it, so a handle opened earlier sees the
  // new 27 bytes.
  TempTree::write(t.root() / "a.txt", "now longer than eight bytes");
  auto bytes = opened->read();
  ASSERT_FALSE(bytes.has_value());
  EXPECT_EQ(bytes.error().message(), "failed to load file (file is larger than 8 bytes)");
}

TEST(RootFilesRoot, AMissingRootIsNotFound) {
  TempTree t;
  auto r = RootDir::open(t.root() / "nope");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(),
            "file not found (searched at " + (t.root() / "nope").string() + ")");
}

}  // namespace
}  // namespace morvane::devworld

/*
 * Each test builds a small real folder through the fixture, opens it as a workspace, and checks
 * the resulting index, roots, site state and tree warnings. What is on disk when a workspace is
 * opened or rescanned decides the result, so files are written before that call. Opening yields
 * either a workspace or an error, and the tests assert success before reading through the result.
 * Problems with a site's docs folder or with overlong paths do not fail the open; they surface as
 * a stored site error or as tree warnings.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "quarnel/folder/tree.hpp"
#include "quarnel/folder/workspace.hpp"
#include "scan_fixture.hpp"

namespace quarnel::folder {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using testing::Folder;

// Keeps the index's own iteration order without sorting, so the ElementsAre checks below also pin
// the order of the documents.
std::vector<std::string> rels(const Workspace& ws) {
  std::vector<std::string> out;
  for (const auto& [path, entry] : ws.docs) out.push_back(entry.rel);
  return out;
}

TEST(WorkspaceOpen, FilesAndMissingFoldersAreNotFolders) {
  Folder f;
  const fs::path file = f.write("a.md", "");
  auto r = Workspace::open(file);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), file.string() + " is not a folder");

  // A missing folder keeps the absolute form of the path it was given.
  const fs::path missing = fs::relative(f / "gone", fs::current_path());
  auto m = Workspace::open(missing);
  ASSERT_FALSE(m);
  EXPECT_EQ(m.error().message(), fs::absolute(missing).string() + " is not a folder");
  EXPECT_EQ(classify(m.error()), util::failure::Failure::Io);

  // A NUL byte would cut the path short at the system and name the folder above.
  const fs::path cut(f.root().string() + std::string("\0/sub", 5));
  EXPECT_FALSE(Workspace::open(cut));
}

TEST(WorkspaceOpen, RootIsCanonicalAndOrderFollowsTheIndex) {
  Folder f;
  f.write("sub/b.md", "# B\n");
  f.write("a.md", "# A\n");
  // The link points back at the folder that holds it, so the path opened below runs through the
  // link, into sub and out again, and must resolve to the root itself.
  fs::create_directory_symlink(f.root(), f / "via");
  auto ws = Workspace::open(f / "via" / "sub" / "..");
  ASSERT_TRUE(ws);
  EXPECT_EQ(ws->root, f.root());
  EXPECT_EQ(ws->scan_root, f.root());
  // The walk adds nothing under via/, although the link leads to the same two documents.
  EXPECT_THAT(rels(*ws), ElementsAre("a.md", "sub/b.md"));
  EXPECT_EQ(ws->order.size(), 2u);
  EXPECT_EQ(ws->config_stamps.size(), 3u);
  EXPECT_FALSE(ws->site);
  EXPECT_FALSE(ws->truncated);
}

TEST(WorkspaceOpen, ShallowListsOnlyTheFolderItself) {
  Folder f;
  f.write("top.md", "");
  f.write("sub/inner.md", "");
  auto ws =
      Workspace::open_with(f.root(), kMaxDocuments, kMaxEntries, Placeholders::Skip, Walk::Shallow);
  ASSERT_TRUE(ws);
  EXPECT_THAT(rels(*ws), ElementsAre("top.md"));
  EXPECT_TRUE(ws->shallow);
}

TEST(WorkspaceOpen, SiteDocsFolderIsTheScanRoot) {
  Folder f;
  f.write("mkdocs.yml", "site_name: S\nmarkdown_extensions:\n  - pymdownx.tabbed\n");
  f.write("docs/guide/page.md", "# Page\n");
  f.write("README.md", "# Outside docs\n");
  auto ws = Workspace::open(f.root());
  ASSERT_TRUE(ws);
  EXPECT_EQ(ws->scan_root, f / "docs");
  EXPECT_THAT(rels(*ws), ElementsAre("guide/page.md"));
  ASSERT_TRUE(ws->site);
  EXPECT_TRUE(ws->index_dialect().site);
  EXPECT_TRUE(ws->index_dialect().tabbed);
  EXPECT_EQ(ws->docs.begin()->second.title, "Page");
}

// A docs folder that is not there: the folder is shown instead, and the tree says so.
TEST(WorkspaceOpen, MissingDocsFolderIsAWarningOfTheTree) {
  // The first site names no docs folder and so falls back on the default one, the second names its
  // own; neither exists on disk.
  for (const std::string yaml : {"site_name: S\n", "docs_dir: pages\n"}) {
    Folder f;
    f.write("mkdocs.yml", yaml);
    f.write("a.md", "# A\n");
    auto ws = Workspace::open(f.root());
    ASSERT_TRUE(ws) << yaml;
    EXPECT_EQ(ws->scan_root, f.root()) << yaml;
    const auto warnings = ws->tree().warnings;
    ASSERT_EQ(warnings.size(), 1u) << yaml;
    // The prefix stops at the slash because the folder name after it differs between the two
    // cases.
    EXPECT_THAT(warnings[0],
                ::testing::StartsWith("docs_dir does not exist: " + f.root().string() + "/"));
    EXPECT_THAT(warnings[0], ::testing::EndsWith("; showing the folder instead"));
  }
  Folder f;
  f.write("mkdocs.yml", "site_name: S\n");
  f.write("docs/a.md", "# A\n");
  EXPECT_TRUE(Workspace::open(f.root())->tree().warnings.empty());
}

// Folders nested past the system's path limit: made and removed relative to open folders,
// since no call taking the whole path can reach them.
TEST(WorkspaceOpen, DocumentsPastThePathLimitAreAWarningOfTheTree) {
  Folder f;
  const std::string name(250, 'd');
  fs::path root = f.root();
  // Ten names of 250 bytes plus slashes add 2510 bytes to the root, still short of 4096, so
  // ordinary calls can create this part. The seven made below add 1757 more, 4267 in all before
  // the root is counted.
  for (int i = 0; i < 10; ++i) root /= name;
  fs::create_directories(root);
  // One descriptor per level stays open, because both creating the next folder and removing it
  // later go through its parent's descriptor.
  std::vector<int> fds{::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  ASSERT_GE(fds.back(), 0);
  auto write_page = [](int dir, const char* file) {
    const int fd = ::openat(dir, file, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "# P\n", 4), 4);
    ::close(fd);
  };
  write_page(fds.back(), "top.md");
  for (int i = 0; i < 7; ++i) {
    ASSERT_EQ(::mkdirat(fds.back(), name.c_str(), 0755), 0);
    fds.push_back(::openat(fds.back(), name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_GE(fds.back(), 0);
  }
  write_page(fds.back(), "deep.md");
  {
    auto ws = Workspace::open(root);
    ASSERT_TRUE(ws);
    // The unreachable document is still indexed beside top.md; only its content cannot be read.
    EXPECT_EQ(ws->docs.size(), 2u);
    EXPECT_THAT(
        ws->tree().warnings,
        ElementsAre(
            "some documents lie deeper than the system's path limit of 4096 bytes and cannot be read"));
  }
  ::unlinkat(fds.back(), "deep.md", 0);
  // Deepest first, since a folder must be empty before it can be removed; stopping at 1 leaves the
  // starting folder and its top.md for the second open.
  for (std::size_t i = fds.size() - 1; i > 0; --i) {
    ::close(fds[i]);
    ::unlinkat(fds[i - 1], name.c_str(), AT_REMOVEDIR);
  }
  ::close(fds[0]);
  // A document just inside the limit is read as usual.
  EXPECT_TRUE(Workspace::open(root)->tree().warnings.empty());
}

TEST(WorkspaceOpen, SiteThatFailsToLoadStillOpens) {
  Folder outside;
  Folder f;
  f.write("mkdocs.yml", "docs_dir: " + outside.root().string() + "\n");
  f.write("a.md", "");
  auto ws = Workspace::open(f.root());
  ASSERT_TRUE(ws);
  EXPECT_FALSE(ws->site);
  ASSERT_TRUE(ws->site_error);
  EXPECT_THAT(
      *ws->site_error,
      ::testing::EndsWith(": docs_dir is outside the site's folder; showing the folder instead"));
  EXPECT_THAT(rels(*ws), ElementsAre("a.md"));
  EXPECT_FALSE(ws->index_dialect().site);
}

TEST(WorkspaceRescan, ForgetsRemovedDocuments) {
  Folder f;
  f.write("a.md", "# A\n");
  f.write("b.md", "# B\n");
  auto ws = Workspace::open(f.root());
  ASSERT_TRUE(ws);
  fs::remove(f / "a.md");
  f.write("c.md", "# C\n");
  ws->rescan();
  EXPECT_THAT(rels(*ws), ElementsAre("b.md", "c.md"));
  // One document went and one came, so a stamp kept for a.md would make this 3.
  EXPECT_EQ(ws->stamps.size(), 2u);
}

}  // namespace
}  // namespace quarnel::folder

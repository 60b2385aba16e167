// Opening repositories, tracking, work-tree comparison and the last change of a path.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "fixture.hpp"
#include "libgit.hpp"
#include "quarnel/history/git.hpp"

namespace fs = std::filesystem;
using namespace quarnel;
using quarnel::test::GitRepo;
using quarnel::test::quote;
using quarnel::test::sh;
using quarnel::test::TempDir;

namespace {

history::ObjectId id_of(const std::string& hex) { return *history::lib::parse_full_id(hex); }

history::IndexEntry index_entry(const fs::path& repo_dir, const std::string& path) {
  auto repo = history::open(repo_dir);
  EXPECT_TRUE(repo);
  auto index = history::lib::read_index(repo->repository.get());
  const git_index_entry* e = history::lib::git().index_get_bypath(index.get(), path.c_str(), 0);
  EXPECT_NE(e, nullptr);
  return history::lib::to_entry(*e);
}

}  // namespace

TEST(Open, SubfolderThroughSymlinkGivesCanonicalRoot) {
  TempDir tmp;
  GitRepo repo(tmp.path());
  repo.write("docs/deep/a.md", "a\n");
  repo.commit("first");
  fs::create_directory_symlink(repo / "docs", tmp.path() / "link");
  const auto opened = history::open(tmp.path() / "link" / "deep");
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->root, fs::canonical(repo.dir()));
  EXPECT_EQ(opened->root, fs::path(repo.line("rev-parse --show-toplevel")));
}

TEST(Open, GivesNothingForBareFileMissingOutsideAndBrokenGitFile) {
  TempDir tmp;
  sh("git init -q --bare " + quote((tmp.path() / "bare.git").string()));
  GitRepo repo(tmp.path());
  repo.write("a.md", "a\n");
  repo.commit("first");
  fs::create_directories(tmp.path() / "outside");
  fs::create_directories(tmp.path() / "dangling");
  std::ofstream(tmp.path() / "dangling" / ".git") << "gitdir: /nonexistent/quarnel/nowhere\n";

  EXPECT_FALSE(history::open(tmp.path() / "bare.git"));
  EXPECT_FALSE(history::open(repo / "a.md"));  // a file, not a folder
  EXPECT_FALSE(history::open(repo / "missing"));
  EXPECT_FALSE(history::open(tmp.path() / "outside"));
  EXPECT_FALSE(history::open(tmp.path() / "dangling"));
  EXPECT_FALSE(history::open(""));
  EXPECT_TRUE(history::open(repo.dir()));
}

TEST(Open, RepositoryOwnedByAnotherUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to chown";
  TempDir tmp;
  GitRepo repo(tmp.path());
  repo.write("a.md", "a\n");
  const std::string head = repo.commit("first");
  sh("chown -R nobody " + quote(repo.dir().string()));
  const auto opened = history::open(repo.dir());
  ASSERT_TRUE(opened);
  EXPECT_EQ(history::to_hex(*history::lib::head_id(opened->repository.get())), head);
}

TEST(Open, PartialCloneAndWorktreeWithOwnConfig) {
  TempDir tmp;
  GitRepo origin(tmp.path(), "origin");
  origin.write("a.md", "a\n");
  origin.commit("first");
  origin.git("config uploadpack.allowFilter true");
  sh("git clone -q --filter=blob:none " + quote("file://" + origin.dir().string()) + " " +
     quote((tmp.path() / "partial").string()) + " 2>&1");
  // Older clients mark a partial clone with this extension; newer ones read it too.
  sh("git -C " + quote((tmp.path() / "partial").string()) +
     " config extensions.partialclone origin");
  EXPECT_TRUE(history::open(tmp.path() / "partial"));

  origin.git("worktree add -q " + quote((tmp.path() / "wt").string()));
  origin.git("config extensions.worktreeConfig true");
  sh("git -C " + quote((tmp.path() / "wt").string()) + " config --worktree core.abbrev 12");
  const auto wt = history::open(tmp.path() / "wt");
  ASSERT_TRUE(wt);
  EXPECT_EQ(wt->root, tmp.path() / "wt");
}

TEST(IsTracked, FoldedNamesLinksDeletedAndNewFiles) {
  TempDir tmp;
  GitRepo repo(tmp.path());
  repo.write("Readme.md", "r\n");
  repo.write("notes/plan.md", "p\n");
  repo.write("gone.md", "g\n");
  repo.commit("first");
  // Index names that differ from the disk only in form: precomposed "é" and letter case.
  const std::string blob = repo.line("hash-object -w Readme.md");
  repo.git("update-index --add --cacheinfo 100644," + blob + "," + quote("caf\xc3\xa9.md"));
  repo.git("update-index --add --cacheinfo 100644," + blob + ",MixedCase.md");
  repo.git("update-index --add --cacheinfo 100644," + blob + "," + quote("back/slash.md"));
  fs::remove(repo / "gone.md");
  repo.write("new.md", "n\n");
  fs::create_symlink(repo / "notes" / "plan.md", tmp.path() / "outside-link.md");

  struct Case {
    fs::path path;
    bool tracked;
  };
  const Case cases[] = {
      {repo / "Readme.md", true},       {repo / "README.MD", true},
      {repo / "cafe\xcc\x81.md", true},  // decomposed on disk, precomposed in the index
      {repo / "mixedcase.md", true},    {repo / "back\\slash.md", true},
      {repo / "gone.md", true},  // deleted from disk, still in the index
      {repo / "new.md", false},         {tmp.path() / "outside-link.md", true},
      {repo / "notes", false},          {repo / "missing-folder" / "x.md", false},
      {fs::path("/"), false},           {repo / "notes" / "..", false},
  };
  for (const auto& c : cases) EXPECT_EQ(history::is_tracked(c.path), c.tracked) << c.path;
}

TEST(Worktree, StatShortcutThenContent) {
  TempDir tmp;
  GitRepo repo(tmp.path());
  repo.write("a.md", "same bytes\n");
  repo.write("b.md", "bee\n");
  repo.commit("first");
  const auto a = index_entry(repo.dir(), "a.md");
  EXPECT_FALSE(history::worktree_differs(repo / "a.md", a));

  // Touched without a change: the stat data differ, the content hash decides.
  sh("touch -d '2001-01-01' " + quote((repo / "a.md").string()));
  EXPECT_FALSE(history::worktree_differs(repo / "a.md", a));
  EXPECT_TRUE(history::worktree_is(repo / "a.md", false, a.id));

  // Replaced by a link whose target text has the same bytes is still a change of kind.
  fs::remove(repo / "a.md");
  fs::create_symlink("same bytes\n", repo / "a.md");
  EXPECT_TRUE(history::worktree_differs(repo / "a.md", a));
  EXPECT_TRUE(history::worktree_differs(repo / "missing.md", a));

  // A file over 20 MiB is never read, so it never matches.
  const auto b = index_entry(repo.dir(), "b.md");
  std::ofstream(repo / "b.md", std::ios::binary) << std::string(20971521, 'x');
  EXPECT_TRUE(history::worktree_differs(repo / "b.md", b));
}

TEST(LastChangeIn, RootCommitMovesAndAbsentPaths) {
  TempDir tmp;
  GitRepo repo(tmp.path());
  repo.write("doc.md", "v1\n");
  repo.write("old.md", "o\n");
  const std::string root = repo.commit("root");
  repo.write("other.md", "x\n");
  repo.commit("other");
  repo.git("mv old.md moved.md");
  const std::string moved = repo.commit("move");
  repo.git("update-index --chmod=+x doc.md");
  // A change of the executable bit alone is no change of the document.
  const std::string head = repo.commit("mode only");

  const auto opened = history::open(repo.dir());
  ASSERT_TRUE(opened);
  const auto doc = history::last_change_in(*opened, id_of(head), "doc.md");
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->commit, root);
  EXPECT_EQ(doc->time, std::stoll(repo.line("log -1 --format=%ct " + root)));
  EXPECT_FALSE(doc->cut_short);
  const auto mv = history::last_change_in(*opened, id_of(head), "moved.md");
  ASSERT_TRUE(mv);
  EXPECT_EQ(mv->commit, moved);
  EXPECT_FALSE(history::last_change_in(*opened, id_of(head), "old.md"));
  EXPECT_FALSE(history::last_change_in(*opened, id_of(head), ""));
  EXPECT_FALSE(history::last_change_in(*opened, id_of(head), "doc.md/x"));
}

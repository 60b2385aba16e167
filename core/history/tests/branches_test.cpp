// Branch lists and merge bases, against the git CLI.

#include <gtest/gtest.h>

#include "fixture.hpp"
#include "quarnel/history/git_versions.hpp"

using namespace quarnel::history;
using quarnel::test::GitRepo;
using quarnel::test::TempDir;

using Names = std::vector<std::string>;

// Expects the branches named main or master first, also below a prefix, then the others by name,
// with local ones ahead of origin/main in the first group. The checked-out branch and names ending
// in a HEAD component are left out.
TEST(Branches, OrderExclusionsAndCap) {
  TempDir tmp;
  GitRepo repo(tmp.path());
  repo.write("doc.md", "1\n");
  const std::string first = repo.commit("one");
  for (const char* b : {"feature/b", "dev"}) repo.git(std::string("branch ") + b);
  for (const char* r : {"origin/main", "origin/dev"})
    repo.git(std::string("update-ref refs/remotes/") + r + " HEAD");
  // This symbolic ref only points at another branch, so the list must not show it.
  repo.git("symbolic-ref refs/remotes/origin/HEAD refs/remotes/origin/main");
  EXPECT_EQ(branches(repo / "doc.md"), (Names{"origin/main", "dev", "feature/b", "origin/dev"}));

  // update-ref writes names that git branch refuses, such as HEAD. HEADER checks that only a whole
  // HEAD component is excluded and not a name that merely starts with it.
  for (const char* b : {"HEAD", "x/HEAD", "HEADER", "release/main", "master"})
    repo.git(std::string("update-ref refs/heads/") + b + " HEAD");
  repo.git("checkout -q dev");
  EXPECT_EQ(branches(repo / "doc.md"), (Names{"main", "master", "release/main", "origin/main",
                                              "HEADER", "feature/b", "origin/dev"}));

  // With HEAD detached there is no current branch to leave out, so the seven names above become
  // eight.
  repo.git("checkout -q --detach");
  EXPECT_EQ(branches(repo / "doc.md").value().size(), 8u);  // dev is listed again

  std::string refs;
  // Starting at 1000 gives the names equal length. The 250 new branches and the 8 already listed
  // make 258, well over the cap of 200.
  for (int i = 0; i < 250; ++i)
    refs += "create refs/heads/b" + std::to_string(1000 + i) + " " + first + "\n";
  repo.write("refs.txt", refs);
  repo.git("update-ref --stdin < refs.txt");
  const auto many = branches(repo / "doc.md").value();
  ASSERT_EQ(many.size(), 200u);
  // The leading group survives the cap, so the list is ordered before it is cut.
  EXPECT_EQ(Names(many.begin(), many.begin() + 4),
            (Names{"main", "master", "release/main", "origin/main"}));
  EXPECT_EQ(quarnel::test::why(branches(tmp.path() / "outside.md")), QueryError::NotInRepository);
}

// History: main runs one, two, three; topic forks from two; lone is a root of its own. The
// expected ids come from the git CLI, so the test holds no fixed hashes.
TEST(MergeBase, AgreesWithGit) {
  TempDir tmp;
  GitRepo repo(tmp.path());
  repo.write("doc.md", "1\n");
  repo.commit("one");
  repo.write("doc.md", "2\n");
  repo.commit("two");
  repo.git("checkout -q -b topic");
  repo.write("doc.md", "topic\n");
  repo.commit("topic");
  repo.git("checkout -q main");
  repo.write("doc.md", "3\n");
  repo.commit("three");
  repo.git("checkout -q --orphan lone");
  repo.write("doc.md", "lone\n");
  repo.commit("unrelated root");
  repo.git("checkout -q main");

  EXPECT_EQ(merge_base(repo / "doc.md", "topic"), repo.line("merge-base HEAD topic"));
  EXPECT_EQ(merge_base(repo / "doc.md", "main"), repo.line("rev-parse HEAD"));
  EXPECT_EQ(merge_base(repo / "doc.md", "HEAD~1"), repo.line("rev-parse HEAD~1"));
  // An orphan branch shares no commit with main, so there is no merge base, and the result is the
  // same NotFound as for an unknown name.
  EXPECT_EQ(quarnel::test::why(merge_base(repo / "doc.md", "lone")), QueryError::NotFound);
  EXPECT_EQ(quarnel::test::why(merge_base(repo / "doc.md", "no-such-branch")),
            QueryError::NotFound);
  // This revision resolves, but to a blob, which has no place in the commit history.
  EXPECT_EQ(quarnel::test::why(merge_base(repo / "doc.md", "HEAD:doc.md")), QueryError::NotFound);
  // Asks again from the other side of the fork, where HEAD is topic.
  repo.git("checkout -q topic");
  EXPECT_EQ(merge_base(repo / "doc.md", "main"), repo.line("merge-base HEAD main"));

  // A commit-graph file the reader cannot load (current Git's format, or a damaged file)
  // is passed over: the answer stays Git's.
  repo.git("commit-graph write --reachable");
  EXPECT_EQ(merge_base(repo / "doc.md", "main"), repo.line("merge-base HEAD main"));
  repo.git("-c commitGraph.generationVersion=1 commit-graph write --reachable");  // one it loads
  EXPECT_EQ(merge_base(repo / "doc.md", "main"), repo.line("merge-base HEAD main"));
  const auto graph = repo / ".git/objects/info/commit-graph";
  // Git writes the commit-graph file read-only, so it needs write permission before it can be cut
  // short.
  std::filesystem::permissions(graph, std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::add);
  std::filesystem::resize_file(graph, 20);
  // Git is told to ignore the damaged graph too, so that the expected value comes from the commits
  // themselves.
  EXPECT_EQ(merge_base(repo / "doc.md", "main"),
            repo.line("-c core.commitGraph=false merge-base HEAD main"));
}

// The last change of a path read through git's commit graph, with and without changed-path
// filters, against git log as the oracle.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commit_graph.hpp"
#include "fixture.hpp"
#include "libgit.hpp"
#include "quarnel/history/git.hpp"

namespace fs = std::filesystem;
using namespace quarnel;
using quarnel::test::GitRepo;
using quarnel::test::quote;
using quarnel::test::TempDir;

namespace {

const std::vector<std::string> kPaths = {"doc.md",    "docs/guide.md",        "docs/deep/a.md",
                                         "other.txt", "\xc3\xa9t\xc3\xa9.md", "docs/renamed.md",
                                         "side.md"};

// A history with a file that returns to an older text, a rename, a merge whose side branch
// changed a file, a non-ASCII name, and long runs where the paths asked about do not change.
void make_history(GitRepo& repo, int steps = 24) {
  for (int i = 0; i < steps; ++i) {
    repo.write("other.txt", "other " + std::to_string(i) + "\n");
    if (i % 5 == 0) repo.write("doc.md", "doc " + std::to_string(i / 5) + "\n");
    if (i == 3 || i == 18) repo.write("docs/guide.md", "guide\n");  // 18: back to the same bytes
    if (i == 10) repo.write("docs/guide.md", "guide, changed\n");
    if (i % 9 == 1) repo.write("docs/deep/a.md", "a " + std::to_string(i) + "\n");
    if (i == 5) repo.write("\xc3\xa9t\xc3\xa9.md", "summer\n");
    if (i == 2) repo.write("docs/moved.md", "to be moved\n");
    repo.commit("step " + std::to_string(i));
  }
  repo.git("mv docs/moved.md docs/renamed.md");
  repo.commit("rename");
  repo.git("checkout -q -b side");
  repo.write("side.md", "from the side\n");
  repo.commit("side change");
  repo.git("checkout -q main");
  repo.write("other.txt", "main moves on\n");
  repo.commit("main step");
  repo.git("-c user.name=M merge -q --no-ff side -m merge");
  for (int i = 0; i < 3; ++i) {
    repo.write("other.txt", "tail " + std::to_string(i) + "\n");
    repo.commit("tail " + std::to_string(i));
  }
}

std::string walk(const fs::path& dir, const std::string& path) {
  const auto repo = history::open(dir);
  if (!repo) return "no repository";
  const auto head = history::lib::head_id(repo->repository.get());
  const auto change = history::last_change_in(*repo, *head, path);
  return change ? change->commit : "absent";
}

std::string oracle(GitRepo& repo, const std::string& path) {
  const std::string out = repo.line("log -1 --first-parent --format=%H -- " + quote(path));
  return out.empty() ? "absent" : out;
}

TEST(CommitGraph, LastChangeAgreesWithGitInEveryGraphShape) {
  TempDir tmp;
  GitRepo repo(tmp.path());
  make_history(repo);
  std::vector<std::string> expected;
  for (const auto& p : kPaths) expected.push_back(oracle(repo, p));
  const auto check = [&](const std::string& shape, bool graph, bool filters) {
    const auto opened = history::open(repo.dir());
    const auto commits = history::graph::CommitGraph::open(opened->repository.get());
    EXPECT_EQ(commits.has_value(), graph) << shape;
    if (commits) {
      EXPECT_EQ(commits->has_filters(), filters) << shape;
    }
    for (std::size_t i = 0; i < kPaths.size(); ++i)
      EXPECT_EQ(walk(repo.dir(), kPaths[i]), expected[i]) << shape << ": " << kPaths[i];
  };

  check("no graph", false, false);
  repo.git("commit-graph write --reachable");
  check("graph without filters", true, false);
  repo.git("commit-graph write --reachable --changed-paths");
  check("graph with filters", true, true);

  // Commits newer than the graph are read as objects until the walk reaches the graph.
  repo.write("docs/guide.md", "guide, after the graph\n");
  repo.commit("after the graph");
  repo.write("other.txt", "after\n");
  repo.commit("after the graph, again");
  expected.clear();
  for (const auto& p : kPaths) expected.push_back(oracle(repo, p));
  check("graph older than HEAD", true, true);

  // A chain of layers, the newest with the commits the base lacks.
  repo.git("commit-graph write --reachable --changed-paths --split=replace");
  repo.write("doc.md", "doc, in a new layer\n");
  repo.commit("layered");
  repo.git("commit-graph write --reachable --changed-paths --split=no-merge");
  ASSERT_TRUE(fs::exists(repo.dir() / ".git/objects/info/commit-graphs/commit-graph-chain"));
  expected.clear();
  for (const auto& p : kPaths) expected.push_back(oracle(repo, p));
  check("chain of layers", true, true);
}

TEST(CommitGraph, DamagedGraphIsNotUsedAndTheWalkStillAnswers) {
  TempDir tmp;
  GitRepo repo(tmp.path());
  make_history(repo, 6);
  const std::string expected = oracle(repo, "doc.md");
  repo.git("commit-graph write --reachable --changed-paths");
  const fs::path file = repo.dir() / ".git/objects/info/commit-graph";
  const auto size = fs::file_size(file);
  fs::permissions(file, fs::perms::owner_write, fs::perm_options::add);
  // Cut short, then with its chunk table pointing past the end.
  for (const std::uintmax_t keep : {std::uintmax_t{7}, std::uintmax_t{40}, size / 2}) {
    fs::resize_file(file, keep);
    const auto opened = history::open(repo.dir());
    EXPECT_FALSE(history::graph::CommitGraph::open(opened->repository.get())) << keep;
    EXPECT_EQ(walk(repo.dir(), "doc.md"), expected) << keep;
  }
}

}  // namespace

// Walk bounds on a history of 20,001 commits made with git fast-import.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "fixture.hpp"
#include "libgit.hpp"
#include "quarnel/history/git.hpp"
#include "quarnel/history/git_versions.hpp"
#include "quarnel/history/provenance.hpp"

namespace fs = std::filesystem;
using namespace quarnel;
using quarnel::test::GitRepo;
using quarnel::test::quote;
using quarnel::test::TempDir;

namespace {

// doc.md exists from the root commit on and never changes; late.md is added in the
// second commit; every commit changes counter.txt.
void write_history(const fs::path& stream_path, int commits) {
  std::ofstream out(stream_path, std::ios::binary);
  for (int i = 1; i <= commits; ++i) {
    const std::string counter = std::to_string(i) + "\n";
    out << "commit refs/heads/main\nmark :" << i << "\ncommitter Carl <c@example.org> "
        << (1600000000 + i) << " +0000\ndata 2\nc\n";
    if (i > 1) out << "from :" << (i - 1) << "\n";
    if (i == 1) out << "M 100644 inline doc.md\ndata 4\ndoc\n";
    if (i == 2) out << "M 100644 inline late.md\ndata 5\nlate\n";
    out << "M 100644 inline counter.txt\ndata " << counter.size() << "\n" << counter << "\n";
  }
}

}  // namespace

TEST(LongHistory, WalksStopAtTwentyThousandCommits) {
  TempDir tmp;
  GitRepo repo(tmp.path());
  write_history(tmp.path() / "stream", 20001);
  // fast-import grows its heap a little at a time; on machines where fresh pages are dear
  // that took minutes. A large top pad makes it a handful of steps (under a second).
  ::setenv("MALLOC_TOP_PAD_", "268435456", 1);
  repo.git("fast-import --quiet < " + quote((tmp.path() / "stream").string()));
  ::unsetenv("MALLOC_TOP_PAD_");
  repo.git("checkout -q -f main");
  const std::string root = repo.line("rev-list --max-parents=0 HEAD");
  ASSERT_EQ(repo.line("rev-list --count HEAD"), "20001");

  const auto opened = history::open(repo.dir());
  ASSERT_TRUE(opened);
  const auto head = history::lib::head_id(opened->repository.get());
  ASSERT_TRUE(head);
  // 20,000 steps reach the root, the 20,000th ancestor, and the walk stops there as cut short.
  const auto doc = history::last_change_in(*opened, *head, "doc.md");
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->commit, root);
  EXPECT_TRUE(doc->cut_short);
  // One step fewer: the commit that added the file is found.
  const auto late = history::last_change_in(*opened, *head, "late.md");
  ASSERT_TRUE(late);
  EXPECT_EQ(late->commit, repo.line("log -1 --format=%H -- late.md"));
  EXPECT_FALSE(late->cut_short);

  const auto p = history::provenance(repo / "doc.md");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->file_commit, root);
  EXPECT_EQ(p->notes,
            std::vector<std::string>{
                "history longer than 20000 commits: {file.date} uses the oldest commit checked"});

  using history::QueryError;
  using test::why;
  EXPECT_EQ(why(history::last_change(repo / "doc.md")), QueryError::WalkLimit);
  EXPECT_EQ(history::last_change(repo / "late.md")->id, late->commit);
  EXPECT_TRUE(history::file_history(repo / "doc.md", 5).value().empty());
  EXPECT_EQ(why(history::commits_since(repo / "doc.md", root, 5)), QueryError::WalkLimit);
  EXPECT_EQ(why(history::as_of(repo / "doc.md", 1600000001)), QueryError::WalkLimit);
  // The root is out of reach: the baseline is chosen by time within the chain.
  EXPECT_EQ(why(history::changed_since(repo.dir(), root, 1600000000, 10, {})),
            QueryError::NotFound);
  const auto by_time = history::changed_since(repo.dir(), root, 1600000005, 10, {});
  ASSERT_TRUE(by_time);
  EXPECT_FALSE(by_time->since_exact);
  EXPECT_EQ(by_time->baseline, repo.line("rev-list -1 --before=1600000005 HEAD"));

  // Through the commit graph and its changed-path filters: the same answers, the same bound.
  repo.git("commit-graph write --reachable --changed-paths");
  const auto graphed = history::open(repo.dir());
  const auto doc_graphed = history::last_change_in(*graphed, *head, "doc.md");
  ASSERT_TRUE(doc_graphed);
  EXPECT_EQ(doc_graphed->commit, root);
  EXPECT_TRUE(doc_graphed->cut_short);
  EXPECT_EQ(doc_graphed->time, doc->time);
  const auto late_graphed = history::last_change_in(*graphed, *head, "late.md");
  ASSERT_TRUE(late_graphed);
  EXPECT_EQ(late_graphed->commit, late->commit);
  EXPECT_EQ(late_graphed->time, late->time);
  EXPECT_FALSE(late_graphed->cut_short);
}

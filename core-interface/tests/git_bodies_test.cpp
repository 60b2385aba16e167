// The Git questions on real repositories made with the git command.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "ffi_bodies.hpp"
#include "quarnel/folder/scan.hpp"
#include "quarnel/history/git_versions.hpp"
#include "quarnel/testing/scratch.hpp"

namespace {

namespace misc = quarnel::ffi::misc;
namespace gv = quarnel::history;
using quarnel::ffi::VersionError;

// Holds a scratch folder and the path of a repository inside it. The folder starts out without Git
// data, so each test runs git init itself if it needs a repository.
class GitBody : public ::testing::Test {
 protected:
  quarnel::testing::Scratch dir;
  // Built from dir, so dir has to be declared first: members are initialised in the order of their
  // declaration.
  std::string repo = dir.dir("repo").string();

  // Sets the author on the command line, so commits don't depend on the Git settings of the
  // machine. A failed ASSERT leaves only this helper; the calling test goes on with the failure
  // recorded.
  void git(const std::string& args) {
    const std::string cmd = "git -C '" + repo +
                            "' -c user.name=Ann -c user.email=ann@example.com " + args +
                            " >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << args;
  }
  // Writes the file, stages everything in the repository and commits it at a fixed time. The dates
  // travel through the environment, which the git process inherits, and are removed afterwards so
  // later commands don't see them.
  void commit(const std::string& rel, const std::string& text, const std::string& message,
              const std::string& date) {
    dir.write("repo/" + rel, text);
    git("add -A");
    ::setenv("GIT_COMMITTER_DATE", date.c_str(), 1);
    ::setenv("GIT_AUTHOR_DATE", date.c_str(), 1);
    git("commit -q -m '" + message + "'");
    ::unsetenv("GIT_COMMITTER_DATE");
    ::unsetenv("GIT_AUTHOR_DATE");
  }
};

// Only git_file_at says why it has no answer. The other questions give an empty list, an empty
// optional or false, so a document outside any repository looks like one without history.
TEST_F(GitBody, OutsideEveryRepositoryEverythingIsEmpty) {
  const std::string doc = dir.write("loose/a.md", "x\n").string();
  const auto at = misc::git_file_at(doc, "HEAD");
  ASSERT_FALSE(at);
  EXPECT_TRUE(std::holds_alternative<VersionError::NotInRepository>(at.error().value));
  EXPECT_TRUE(misc::git_branches(doc).empty());
  EXPECT_TRUE(misc::git_file_history(doc, 10).empty());
  EXPECT_FALSE(misc::git_has_uncommitted(doc));
  EXPECT_FALSE(misc::git_last_change(doc));
  EXPECT_FALSE(misc::git_as_of(doc, 2000000000));
  EXPECT_FALSE(misc::git_head_commit(doc));
  EXPECT_FALSE(misc::git_merge_base(doc, "main"));
  EXPECT_FALSE(misc::git_commits_since(doc, "0000000000000000000000000000000000000000", 5));
  EXPECT_FALSE(misc::git_changed_since(dir.root().string() + "/loose", "x", 0, 5));
}

TEST_F(GitBody, AnIndexThatCannotBeReadMayHideChanges) {
  git("init -q -b main");
  commit("a.md", "one\n", "first", "1700000000 +0000");
  // The split index is one format the reader does not take.
  git("update-index --split-index");
  dir.write("repo/b.md", "two\n");
  git("add b.md");
  // The core module reports the unreadable index as an error, and the ffi body turns that into
  // true. The document asked about, a.md, is itself unchanged since its commit.
  const auto core = gv::has_uncommitted(repo + "/a.md");
  ASSERT_FALSE(core);
  EXPECT_EQ(core.error(), gv::QueryError::GitFailed);
  EXPECT_TRUE(misc::git_has_uncommitted(repo + "/a.md"));
}

// After git init the branch main exists only as a name without a commit, so there is no id to
// give, neither for the folder nor for a file in it.
TEST_F(GitBody, AFreshRepositoryHasNoHead) {
  git("init -q -b main");
  EXPECT_FALSE(misc::git_head_commit(repo));
  EXPECT_FALSE(misc::git_head_commit(dir.write("repo/a.md", "x\n").string()));
}

// Builds two commits to a.md on main and one to b.md on topic, then edits a.md without committing.
// Each answer is checked against the core module, against a known value or against both.
TEST_F(GitBody, AnswersEqualTheCoreModule) {
  git("init -q -b main");
  commit("docs/a.md", "one\n", "first", "1700000000 +0000");
  commit("docs/a.md", "two\n", "second", "1700000100 +0000");
  git("checkout -q -b topic");
  commit("docs/b.md", "bee\n", "third", "1700000200 +0000");
  dir.write("repo/docs/a.md", "edited\n");
  const std::string doc = repo + "/docs/a.md";

  const auto head = misc::git_head_commit(repo);
  ASSERT_TRUE(head);
  EXPECT_EQ(head->size(), 40u);
  EXPECT_EQ(misc::git_head_commit(doc), head);
  EXPECT_EQ(misc::git_head_commit(doc), gv::head_commit(doc).value());

  // HEAD is the commit that added b.md, so a.md's "two" is found one step back and its "one" two
  // steps back.
  EXPECT_EQ(misc::git_file_at(doc, "HEAD~1"), "two\n");
  EXPECT_EQ(misc::git_file_at(doc, "HEAD~2"), "one\n");
  // b.md exists only on topic. The version main is found but lacks the file, which is a different
  // error from being outside a repository.
  const auto missing = misc::git_file_at(repo + "/docs/b.md", "main");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(std::holds_alternative<VersionError::NotInVersion>(missing.error().value));

  const auto history = misc::git_file_history(doc, 10);
  const auto want = gv::file_history(doc, 10).value();
  // The third commit didn't touch a.md, so its history has two entries, newest first. Both sizes
  // are asserted because the loop indexes both lists.
  ASSERT_EQ(history.size(), 2u);
  ASSERT_EQ(want.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(history[i].id, want[i].id);
    EXPECT_EQ(history[i].short_, want[i].short_id);
    EXPECT_EQ(history[i].summary, want[i].summary);
    EXPECT_EQ(history[i].author, want[i].author);
    EXPECT_EQ(history[i].time, want[i].time);
  }
  EXPECT_EQ(history[0].summary, "second");
  EXPECT_EQ(history[0].author, "Ann");
  EXPECT_EQ(misc::git_last_change(doc)->id, history[0].id);
  // The time lies between the commits at 1700000000 and 1700000100, so the older one was current
  // then.
  EXPECT_EQ(misc::git_as_of(doc, 1700000050)->id, history[1].id);
  EXPECT_TRUE(misc::git_has_uncommitted(doc));
  EXPECT_FALSE(misc::git_has_uncommitted(repo + "/docs/b.md"));
  EXPECT_EQ(misc::git_branches(doc), gv::branches(doc).value());
  // The checked-out branch topic is left out of the list.
  EXPECT_EQ(misc::git_branches(doc), (std::vector<std::string>{"main"}));
  // topic left main at the second commit, which is also the newest one in a.md's history.
  EXPECT_EQ(misc::git_merge_base(doc, "main"), history[0].id);

  const auto since = misc::git_commits_since(doc, history[1].id, 5);
  ASSERT_TRUE(since);
  // After the first commit only the second touched a.md; the third one belongs to b.md and isn't
  // counted.
  EXPECT_EQ(since->total, 1u);
  EXPECT_EQ(since->authors, (std::vector<std::string>{"Ann"}));

  // A commit the repository does not have: the time decides, and the answer says so.
  const auto changed =
      misc::git_changed_since(repo, "1234567890123456789012345678901234567890", 1700000050, 10);
  ASSERT_TRUE(changed);
  EXPECT_FALSE(changed->sinceExact);
  // With the id unknown, the time 1700000050 selects the first commit as the baseline.
  EXPECT_EQ(changed->baseline, history[1].id);
  ASSERT_EQ(changed->documents.size(), 2u);
  // The core function takes its folder and document tests as pointers. Passing the scan's own lets
  // its result be compared with the body's, item by item.
  const auto rules =
      gv::ScanRules{&quarnel::folder::scan::skip_dir, &quarnel::folder::scan::is_document};
  const auto core =
      gv::changed_since(repo, "1234567890123456789012345678901234567890", 1700000050, 10, rules);
  ASSERT_TRUE(core);
  ASSERT_EQ(core->documents.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(changed->documents[i].path, core->documents[i].path);
    // The ffi status values start at 1 and the core's at 0, so one is subtracted before comparing.
    EXPECT_EQ(static_cast<int>(changed->documents[i].status) - 1,
              static_cast<int>(core->documents[i].status));
    EXPECT_EQ(changed->documents[i].commits, core->documents[i].commits);
    EXPECT_EQ(changed->documents[i].newest, core->documents[i].newest);
  }
  // b.md comes first although a.md precedes it by name; its commit at 1700000200 is the later one.
  EXPECT_EQ(changed->documents[0].path, "docs/b.md");
  EXPECT_EQ(changed->documents[0].status, quarnel::ffi::ChangeStatus::added);
  // This id exists in the repository, so the time is not needed, and 0 is passed to show that.
  const auto exact = misc::git_changed_since(repo, history[1].id, 0, 10);
  ASSERT_TRUE(exact);
  EXPECT_TRUE(exact->sinceExact);
}

}  // namespace

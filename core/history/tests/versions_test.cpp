// The version queries on one file, checked against the git CLI on fixture repositories.

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <set>
#include <thread>

#include "fixture.hpp"
#include "quarnel/history/git_versions.hpp"

namespace fs = std::filesystem;
using namespace quarnel;
using namespace quarnel::history;
using quarnel::test::GitRepo;
using quarnel::test::quote;
using quarnel::test::sh;
using quarnel::test::TempDir;
using quarnel::test::why;

namespace {

// Splits command output into lines. A final newline adds no empty entry: "a\nb\n" gives "a" and
// "b", as `pos` then equals the size. A last line without a newline is kept.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    auto nl = text.find('\n', pos);
    if (nl == std::string::npos) nl = text.size();
    out.push_back(text.substr(pos, nl - pos));
    pos = nl + 1;
  }
  return out;
}

std::vector<std::string> ids(const std::vector<FileCommit>& commits) {
  std::vector<std::string> out;
  for (const auto& c : commits) out.push_back(c.id);
  return out;
}

// doc.md changed in commits 1, 3, 4, 6 (of 6), by Ann and Bob; a side branch merged in.
struct History : ::testing::Test {
  // Must stay declared before `repo`, whose initialiser uses its path; members are initialised in
  // order of declaration.
  TempDir tmp;
  GitRepo repo{tmp.path()};
  // Ids on the main line, oldest first and counted from 0: doc.md changes in 0, 2, 3 and 5,
  // other.md arrives in 1, and 4 is the merge. The commit on the side branch is not listed.
  std::vector<std::string> commits;
  void SetUp() override {
    repo.write("doc.md", "one\n");
    commits.push_back(repo.commit("add doc", "Ann"));
    repo.write("other.md", "x\n");
    commits.push_back(repo.commit("other", "Bob"));
    repo.write("doc.md", "two\n");
    commits.push_back(repo.commit("doc two", "Bob"));
    repo.git("checkout -q -b side");
    repo.write("side.md", "s\n");
    repo.commit("side work", "Cat");
    repo.git("checkout -q main");
    // Main moves on after the branch was made, so the two lines really diverge. The merge brings
    // in side.md and leaves doc.md as its first parent has it.
    repo.write("doc.md", "three\n");
    commits.push_back(repo.commit("doc three", "Ann"));
    repo.git("merge -q --no-ff -m merge side");
    commits.push_back(repo.line("rev-parse HEAD"));
    repo.write("doc.md", "four\n");
    commits.push_back(repo.commit("doc four\n\nbody text", "Ann"));
  }
  fs::path doc() const { return repo / "doc.md"; }
};

}  // namespace

// The limit counts characters, not bytes: 80 stay whole, while 81 become 79 or 80 plus an ellipsis
// as the case shows, with a two-byte letter counting as one. Control characters inside the line
// vanish, even a tab, and an invalid byte becomes U+FFFD. The literal with \x01 is split because
// the hexadecimal escape would otherwise take in the "c".
TEST(OneLine, CleansToOneShortLine) {
  const std::string eighty(80, 'a');
  const struct {
    std::string in, out;
  } cases[] = {
      {"", ""},
      {"subject\nbody", "subject"},
      {"subject\r\nbody", "subject"},
      {"trailing cr\r", "trailing cr"},
      {" \t \n", ""},
      {"a\tb\x01"
       "c\x7f",
       "abc"},
      {"\xc2\x85x\xc2\xa0", "x"},  // C1 control dropped, no-break space trimmed
      {"\xe3\x80\x80wide\xe2\x80\x83", "wide"},
      {eighty, eighty},
      {eighty + "b", eighty + "\u2026"},
      {"\xc3\xa9" + std::string(80, 'a'), "\xc3\xa9" + std::string(79, 'a') + "\u2026"},
      {"bad \xff byte", "bad \xef\xbf\xbd byte"},
  };
  for (const auto& c : cases) EXPECT_EQ(summary_line(c.in), c.out) << c.in;
}

TEST(QueryErrors, EachHasItsOwnSentence) {
  const QueryError all[] = {QueryError::NotInRepository, QueryError::NoCommits,
                            QueryError::GitFailed, QueryError::WalkLimit, QueryError::NotFound};
  std::set<std::string_view> seen;
  for (const QueryError e : all) {
    EXPECT_FALSE(message(e).empty());
    // insert() reports false for a text already in the set, so two errors sharing a sentence fail
    // here.
    EXPECT_TRUE(seen.insert(message(e)).second) << message(e);
  }
  EXPECT_EQ(message(QueryError::NotInRepository), "not in a Git repository");
}

TEST_F(History, AgreesWithGit) {
  EXPECT_EQ(head_commit(doc()), repo.line("rev-parse HEAD"));
  // A directory serves as a starting point as well as a file does.
  EXPECT_EQ(head_commit(repo.dir()), repo.line("rev-parse HEAD"));
  EXPECT_EQ(ids(file_history(doc(), 3).value()),
            lines(repo.git("log --first-parent -3 --format=%H -- doc.md")));
  EXPECT_EQ(ids(file_history(doc(), 100).value()),
            lines(repo.git("log --first-parent --format=%H -- doc.md")));
  // A limit of 0 is a valid request with an empty answer, not an error.
  EXPECT_TRUE(file_history(doc(), 0).value().empty());
  EXPECT_EQ(ids(file_history(repo / "other.md", 5).value()), std::vector<std::string>{commits[1]});

  const auto head = file_history(doc(), 1).value().at(0);
  EXPECT_EQ(head.id, commits[5]);
  EXPECT_EQ(head.short_id, commits[5].substr(0, 7));
  EXPECT_EQ(head.summary, "doc four");
  EXPECT_EQ(head.author, "Ann");
  // %ct is the committer's time in seconds, not the author's.
  EXPECT_EQ(head.time, std::stoll(repo.line("log -1 --format=%ct")));
  EXPECT_EQ(last_change(doc()), head);
  EXPECT_EQ(last_change(repo / "other.md")->id, commits[1]);

  // The revisions need not have touched the file: HEAD~1 is the merge, where doc.md still reads
  // "three", and HEAD~3 is commits[2], where it reads "two".
  for (const char* rev : {"HEAD~1", "HEAD~3", "main", commits[0].c_str()}) {
    const auto text = file_at(doc(), rev);
    ASSERT_TRUE(text) << rev;
    EXPECT_EQ(*text, repo.git(std::string("show ") + rev + ":doc.md")) << rev;
  }
}

TEST_F(History, CommitsSinceAndAsOf) {
  // The starting commit itself is not counted, which leaves commits 2, 3 and 5. The limit of 1
  // shortens only the list, to the newest; `total` and `authors` still cover all three, with Ann
  // named once for her two.
  const auto since_first = commits_since(doc(), commits[0], 1);
  ASSERT_TRUE(since_first);
  EXPECT_EQ(since_first->total, 3u);
  EXPECT_EQ(ids(since_first->commits), std::vector<std::string>{commits[5]});
  EXPECT_EQ(since_first->authors, (std::vector<std::string>{"Ann", "Bob"}));

  // Starting from the newest change succeeds with zero commits, so "nothing new" can be told apart
  // from an unknown commit.
  const auto none = commits_since(doc(), commits[5], 10);
  ASSERT_TRUE(none);
  EXPECT_EQ(none->total, 0u);
  EXPECT_TRUE(none->commits.empty() && none->authors.empty());

  // HEAD does reach this commit, but only through the merge's second parent.
  const std::string side = repo.line("rev-parse side");
  // Not on the first-parent chain, not a full id.
  EXPECT_EQ(why(commits_since(doc(), side, 10)), QueryError::NotFound);
  EXPECT_EQ(why(commits_since(doc(), commits[0].substr(0, 12), 10)), QueryError::NotFound);
  EXPECT_EQ(why(commits_since(doc(), "main", 10)), QueryError::NotFound);

  const auto time_of = [&](const std::string& c) {
    return std::stoll(repo.line("log -1 --format=%ct " + c));
  };
  // One second before the first commit nothing existed yet; at exactly its time the commit already
  // counts, so the bound is inclusive.
  EXPECT_EQ(why(as_of(doc(), time_of(commits[0]) - 1)), QueryError::NotFound);
  EXPECT_EQ(as_of(doc(), time_of(commits[0]))->id, commits[0]);
  EXPECT_EQ(as_of(doc(), time_of(commits[1]) + 1)->id,
            commits[1]);  // current then, not the last change
  EXPECT_EQ(as_of(doc(), time_of(commits[5]) + 1000)->id, commits[5]);
  EXPECT_EQ(as_of(doc(), time_of(commits[2]))->id,
            repo.line("rev-list --first-parent -1 --before=" + std::to_string(time_of(commits[2])) +
                      " HEAD"));
  // Not in the commit current then.
  EXPECT_EQ(why(as_of(repo / "side.md", time_of(commits[2]))), QueryError::NotFound);
  EXPECT_EQ(why(last_change(repo / "never.md")), QueryError::NotFound);
}

TEST_F(History, SameAnswersFromSeveralThreadsAtOnce) {
  const auto expected = file_history(doc(), 10);
  std::vector<std::thread> threads;
  std::atomic<int> mismatches{0};
  // The threads only read `expected` and count into the atomic; the check comes after every join,
  // when the count is final. Four threads with five rounds give up to 20 runs of both queries.
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 5; ++i)
        if (file_history(doc(), 10) != expected || !file_at(doc(), "HEAD~1")) ++mismatches;
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(mismatches.load(), 0);
}

TEST_F(History, DeletedDocumentKeepsItsPast) {
  // Removed from the work tree only. The history queries answer from the commits, so they need no
  // file on disk, while has_uncommitted() takes the missing file as a change.
  fs::remove(doc());
  EXPECT_EQ(file_history(doc(), 2).value().size(), 2u);
  EXPECT_EQ(last_change(doc())->id, commits[5]);
  EXPECT_EQ(file_at(doc(), "HEAD").value(), "four\n");
  EXPECT_EQ(has_uncommitted(doc()), true);
}

TEST(FileAt, FailureKindsAndSizeBoundary) {
  TempDir tmp;
  GitRepo repo(tmp.path());
  // 20971520 bytes is 20 * 1024 * 1024, the largest size still read; the next file is one byte
  // over it.
  repo.write("big.md", std::string(20971520, 'a'));
  repo.write("bigger.md", std::string(20971521, 'a'));
  const std::string lfs = "version https://git-lfs.github.com/spec/v1\noid sha256:00\nsize 1\n";
  repo.write("lfs.md", lfs);
  // The first 39 characters end just before "/v1", so this is no longer a Git LFS pointer and is
  // returned as ordinary text.
  repo.write("short.md", lfs.substr(0, 39));
  repo.write("binary.md", std::string("\xff\xfe", 2));
  repo.write("bom.md", "\xef\xbb\xbfline\r\n");
  repo.write("folder/x.md", "x\n");
  // Git stores a symbolic link as a blob holding the target path, and that path is what file_at()
  // returns. The target need not exist.
  fs::create_symlink("target/text", repo / "link.md");
  repo.commit("first");
  const std::string blob = repo.line("rev-parse HEAD");
  // `blob` holds the id of the first commit. Mode 160000 marks a submodule entry, which names a
  // commit instead of file content.
  repo.git("update-index --add --cacheinfo 160000," + blob + ",sub");
  repo.write("new.md", "created in HEAD\n");
  repo.commit("second");

  EXPECT_EQ(file_at(repo / "big.md", "HEAD").value().size(), 20971520u);
  EXPECT_EQ(file_at(repo / "bigger.md", "HEAD").error(), VersionError::TooLarge);
  EXPECT_EQ(file_at(repo / "lfs.md", "HEAD").error(), VersionError::NotText);
  EXPECT_EQ(file_at(repo / "short.md", "HEAD").value(), lfs.substr(0, 39));
  EXPECT_EQ(file_at(repo / "binary.md", "HEAD").error(), VersionError::NotText);
  EXPECT_EQ(file_at(repo / "bom.md", "HEAD").value(), "\xef\xbb\xbfline\r\n");
  EXPECT_EQ(file_at(repo / "link.md", "HEAD").value(), "target/text");
  EXPECT_EQ(file_at(repo / "folder", "HEAD").error(), VersionError::NotInVersion);
  EXPECT_EQ(file_at(repo / "sub", "HEAD").error(), VersionError::NotInVersion);
  EXPECT_EQ(file_at(repo / "new.md", "HEAD~1").error(), VersionError::NotInVersion);
  // A revision that does not resolve is Unreadable, while a good revision lacking the file is
  // NotInVersion. "HEAD:new.md" is refused too, as it names a file's content and not a commit. The
  // explicit length 5 keeps the NUL inside the last string.
  EXPECT_EQ(file_at(repo / "new.md", "mian").error(), VersionError::Unreadable);
  EXPECT_EQ(file_at(repo / "new.md", "HEAD:new.md").error(), VersionError::Unreadable);
  EXPECT_EQ(file_at(repo / "new.md", std::string("HE\0AD", 5)).error(), VersionError::Unreadable);
  EXPECT_EQ(file_at(tmp.path() / "outside.md", "HEAD").error(), VersionError::NotInRepository);
  EXPECT_EQ(file_at(tmp.path() / "no" / "folder.md", "HEAD").error(),
            VersionError::NotInRepository);
}

TEST(HasUncommitted, StagedRevertedUntrackedAndUnborn) {
  TempDir tmp;
  GitRepo repo(tmp.path());
  repo.write("a.md", "committed\n");
  repo.write("b.md", "b\n");
  repo.commit("first");
  EXPECT_EQ(has_uncommitted(repo / "a.md"), false);
  // Changes only the file's time, so a differing time stamp alone must not count as an edit.
  sh("touch -d '2001-01-01' " + quote((repo / "a.md").string()));
  EXPECT_EQ(has_uncommitted(repo / "a.md"), false);

  repo.write("a.md", "staged\n");
  repo.git("add a.md");
  EXPECT_EQ(has_uncommitted(repo / "a.md"), true);
  // The index still holds "staged", but the file equals HEAD again. The answer compares the work
  // tree with HEAD, whatever the index says.
  repo.write("a.md", "committed\n");  // staged change reverted in the work tree
  EXPECT_EQ(has_uncommitted(repo / "a.md"), false);

  repo.write("b.md", "edited\n");
  EXPECT_EQ(has_uncommitted(repo / "b.md"), true);
  repo.write("c.md", "untracked\n");
  EXPECT_EQ(has_uncommitted(repo / "c.md"), true);
  EXPECT_EQ(why(has_uncommitted(tmp.path() / "outside.md")), QueryError::NotInRepository);

  // A repository whose branch has no commit yet. A staged file counts as uncommitted there, and
  // the queries that need a commit say NoCommits, even when given a well-formed id that could not
  // be found.
  GitRepo unborn(tmp.path(), "unborn");
  unborn.write("x.md", "x\n");
  unborn.git("add x.md");
  EXPECT_EQ(has_uncommitted(unborn / "x.md"), true);
  EXPECT_EQ(why(head_commit(unborn / "x.md")), QueryError::NoCommits);
  EXPECT_EQ(why(last_change(unborn / "x.md")), QueryError::NoCommits);
  EXPECT_EQ(why(as_of(unborn / "x.md", 0)), QueryError::NoCommits);
  EXPECT_EQ(why(commits_since(unborn / "x.md", std::string(40, 'a'), 1)), QueryError::NoCommits);
  EXPECT_EQ(why(file_history(unborn / "x.md", 5)), QueryError::NoCommits);
  EXPECT_EQ(why(merge_base(unborn / "x.md", "HEAD")), QueryError::NoCommits);
  EXPECT_EQ(why(changed_since(unborn.dir(), "", 0, 5, {})), QueryError::NoCommits);
}

TEST(BadRepositories, MalformedCommitStillYieldsARecord) {
  TempDir tmp;
  GitRepo repo(tmp.path());
  repo.write("doc.md", "v1\n");
  const std::string first = repo.commit("first");
  repo.write("doc.md", "v2\n");
  repo.git("add doc.md");
  const std::string tree = repo.line("write-tree");
  // A commit whose signatures cannot be parsed: no "<", no time.
  std::ofstream(tmp.path() / "raw") << "tree " << tree << "\nparent " << first
                                    << "\nauthor nobody\ncommitter nobody\n\nbroken \xff subject\n";
  // --literally makes Git store the object without checking its format; a normal commit could not
  // carry such signature lines. update-ref then puts it on main, so the third commit gets it as
  // parent.
  const std::string bad =
      repo.line("hash-object -t commit --literally -w " + quote((tmp.path() / "raw").string()));
  repo.git("update-ref refs/heads/main " + bad);
  repo.write("doc.md", "v3\n");
  repo.commit("third");

  const auto history = file_history(repo / "doc.md", 10).value();
  ASSERT_EQ(history.size(), 3u);
  EXPECT_EQ(history[1].id, bad);
  EXPECT_EQ(history[1].author, "");
  EXPECT_EQ(history[1].time, 0);
  EXPECT_EQ(history[1].summary, "broken \xef\xbf\xbd subject");
  EXPECT_EQ(history[2].id, first);  // the walk went on through the parent line
  // The unreadable time ends the search.
  EXPECT_EQ(why(as_of(repo / "doc.md", 1)), QueryError::GitFailed);
}

TEST(BadRepositories, TruncatedLooseObjectGivesEmptyAnswers) {
  TempDir tmp;
  GitRepo repo(tmp.path());
  repo.write("doc.md", "v1\n");
  repo.commit("first");
  repo.write("doc.md", "v2\n");
  const std::string head = repo.commit("second");
  // A loose object lies in a folder named by the first two digits of its id, in a file named by
  // the rest. Git writes it read-only, so the write permission is needed before it can be cut.
  const fs::path object = repo / (".git/objects/" + head.substr(0, 2) + "/" + head.substr(2));
  fs::permissions(object, fs::perms::owner_write, fs::perm_options::add);
  fs::resize_file(object, fs::file_size(object) / 2);

  EXPECT_EQ(head_commit(repo / "doc.md"), head);  // the reference still reads
  EXPECT_EQ(why(file_history(repo / "doc.md", 5)), QueryError::GitFailed);
  EXPECT_EQ(why(last_change(repo / "doc.md")), QueryError::GitFailed);
  // 1LL << 40 seconds lies far in the future, so no commit is ruled out by its time and the
  // failure comes from the damaged object.
  EXPECT_EQ(why(as_of(repo / "doc.md", 1LL << 40)), QueryError::GitFailed);
  EXPECT_EQ(file_at(repo / "doc.md", "HEAD").error(), VersionError::Unreadable);
  // With HEAD's commit unreadable there is nothing to compare with, and the file is reported as
  // changed rather than as an error.
  EXPECT_EQ(has_uncommitted(repo / "doc.md"), true);
  EXPECT_EQ(why(commits_since(repo / "doc.md", head, 5)), QueryError::GitFailed);
  EXPECT_FALSE(merge_base(repo / "doc.md", "HEAD"));
  EXPECT_EQ(why(changed_since(repo.dir(), "", 1LL << 40, 5, {})), QueryError::GitFailed);
}

TEST(BadRepositories, EveryQueryAnswersEmptyWhenGitFilePointsNowhere) {
  TempDir tmp;
  const fs::path dir = tmp.path() / "work";
  fs::create_directories(dir);
  // A ".git" file, as linked work trees have, naming a directory that does not exist. Finding it
  // is not enough to count as being in a repository.
  std::ofstream(dir / ".git") << "gitdir: " << (tmp.path() / "missing").string() << "\n";
  std::ofstream(dir / "doc.md") << "text\n";
  const fs::path doc = dir / "doc.md";
  constexpr auto kNone = QueryError::NotInRepository;
  EXPECT_EQ(why(head_commit(doc)), kNone);
  EXPECT_EQ(why(last_change(doc)), kNone);
  EXPECT_EQ(why(file_history(doc, 5)), kNone);
  EXPECT_EQ(why(commits_since(doc, std::string(40, '0'), 5)), kNone);
  EXPECT_EQ(why(as_of(doc, 1LL << 40)), kNone);
  EXPECT_EQ(file_at(doc, "HEAD").error(), VersionError::NotInRepository);
  EXPECT_EQ(why(has_uncommitted(doc)), kNone);
  EXPECT_EQ(why(branches(doc)), kNone);
  EXPECT_EQ(why(merge_base(doc, "HEAD")), kNone);
  EXPECT_EQ(why(changed_since(dir, "", 1LL << 40, 5, {})), kNone);
}

TEST(BadRepositories, PartialCloneWithoutTheBlobIsUnreadable) {
  TempDir tmp;
  GitRepo origin(tmp.path(), "origin");
  origin.write("doc.md", "old\n");
  origin.commit("one");
  origin.write("doc.md", "new\n");
  origin.commit("two");
  origin.git("config uploadpack.allowFilter true");
  sh("git clone -q --filter=blob:none " + quote("file://" + origin.dir().string()) + " " +
     quote((tmp.path() / "partial").string()) + " 2>&1");
  sh("git -C " + quote((tmp.path() / "partial").string()) +
     " config extensions.partialclone origin");
  const fs::path doc = tmp.path() / "partial" / "doc.md";
  EXPECT_EQ(file_at(doc, "HEAD").value(), "new\n");
  // The older blob was never fetched, and nothing here fetches it.
  EXPECT_EQ(file_at(doc, "HEAD~1").error(), VersionError::Unreadable);
  // Finding the changes takes only the ids recorded in the trees, so both commits are listed
  // although the older content is absent.
  EXPECT_EQ(file_history(doc, 5).value().size(), 2u);  // trees and commits are all there
}

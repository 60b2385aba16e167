// The what's-new list: documents of a folder changed between a baseline and HEAD.

#include <gtest/gtest.h>

#include "fixture.hpp"
#include "quarnel/history/git_versions.hpp"

using namespace quarnel::history;
using quarnel::test::GitRepo;
using quarnel::test::TempDir;

namespace {

// Names are compared whole and with case, so build is skipped while docs-old is not; the
// leading-dot test covers folders such as .github without listing them.
bool skip_dir(std::string_view name) {
  if (name.starts_with('.')) return true;
  for (const char* s : {"build", "target", "vendor", "node_modules", "dist", "site", "__pycache__"})
    if (name == s) return true;
  return false;
}

// The extension is what follows the last dot, in lower case: a.b.MD gives md and is accepted,
// while README has no dot and is refused.
bool is_document(std::string_view name) {
  if (name.empty() || name.starts_with('.')) return false;
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  std::string ext(name.substr(dot + 1));
  // The cast to unsigned char is needed because std::tolower has undefined behaviour for the
  // negative values a plain char can hold, as in non-ASCII names.
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == "md" || ext == "adoc";
}

const ScanRules kRules{skip_dir, is_document};

// Writes one line per document in the order received, so a single string comparison checks order,
// status, rename source, commit count and authors together.
std::string summary(const FolderChanges& changes) {
  // Indexed by the numeric value of the status, so these words must stay in the order of the
  // enum's values.
  static const char* kStatus[] = {"added", "modified", "removed", "renamed"};
  std::string out;
  for (const auto& d : changes.documents) {
    out += d.path + " " + kStatus[static_cast<int>(d.status)];
    if (d.previous_path) out += " from " + *d.previous_path;
    out += " " + std::to_string(d.commits);
    for (const auto& a : d.authors) out += " " + a;
    out += "\n";
  }
  return out;
}

}  // namespace

TEST(ChangedSince, StatusesTallyAndRenames) {
  TempDir tmp;
  GitRepo repo(tmp.path());
  repo.write("docs/edited.md", "0\n");
  repo.write("docs/back.md", "0\n");
  repo.write("docs/moved.md", "moved content\n");
  repo.write("docs/moved-edited.md", "old\n");
  repo.write("docs/removed.md", "r\n");
  repo.write("docs/many.md", "0\n");
  const std::string base = repo.commit("baseline");
  // many.md changes in all five commits and edited.md in the first three, which gives the tallies
  // 5 and 3. Authors are expected without repeats, latest first and at most three: many.md yields
  // Dan, Cat, Ann and drops Bob, whose only commit is the second, while edited.md yields Ann, Bob.
  const char* authors[] = {"Ann", "Bob", "Ann", "Cat", "Dan"};
  for (int i = 0; i < 5; ++i) {
    repo.write("docs/many.md", std::to_string(i + 1));
    if (i < 3) repo.write("docs/edited.md", std::to_string(i + 1));
    repo.commit("edit", authors[i]);
  }
  // back.md is changed here and restored to its baseline bytes below, and temp.md is added here
  // and removed below. Both are the same at the baseline and at HEAD, so neither may appear in the
  // list, although commits touched them.
  repo.write("docs/back.md", "changed\n");
  repo.write("docs/temp.md", "temp\n");
  repo.commit("change");
  repo.write("docs/back.md", "0\n");
  repo.git("rm -q docs/temp.md docs/removed.md");
  std::filesystem::create_directories(repo / "docs/sub");
  repo.git("mv docs/moved.md docs/sub/moved.md");
  repo.git("mv docs/moved-edited.md docs/sub/moved-edited.md");
  // Replacing the whole text leaves nothing in common with the old file, unlike moved.md, which
  // keeps its bytes and is reported as renamed.
  repo.write("docs/sub/moved-edited.md", "new\n");
  repo.write("docs/notes.txt", "not a document\n");
  repo.commit("change back, move, remove", "Eve");

  const auto changes = changed_since(repo / "docs", base, 0, 100, kRules);
  ASSERT_TRUE(changes);
  EXPECT_TRUE(changes->since_exact);
  EXPECT_EQ(changes->baseline, base);
  EXPECT_EQ(changes->more, 0u);
  // Newest first, equal times by path; a move with an edit is a removal and an addition.
  EXPECT_EQ(summary(*changes),
            "moved-edited.md removed 1 Eve\n"
            "removed.md removed 1 Eve\n"
            "sub/moved-edited.md added 1 Eve\n"
            "sub/moved.md renamed from moved.md 1 Eve\n"
            "many.md modified 5 Dan Cat Ann\n"
            "edited.md modified 3 Ann Bob\n");
  // Entry 4 is many.md in the order checked above; its time must be the committer time, in
  // seconds, of the last commit that touched it.
  EXPECT_EQ(changes->documents[4].newest,
            std::stoll(repo.line("log -1 --format=%ct -- docs/many.md")));

  // The limit cuts the list but not the count: with six changed documents, a limit of 0 lists none
  // and leaves 6, and a limit of 2 lists two and leaves 4.
  const auto limited = changed_since(repo / "docs", base, 0, 0, kRules);
  ASSERT_TRUE(limited);
  EXPECT_TRUE(limited->documents.empty());
  EXPECT_EQ(limited->more, 6u);
  const auto two = changed_since(repo / "docs", base, 0, 2, kRules);
  EXPECT_EQ(two->documents.size(), 2u);
  EXPECT_EQ(two->more, 4u);

  // HEAD as its own baseline is a valid, exact answer with nothing in it, not an error.
  const auto none = changed_since(repo / "docs", repo.line("rev-parse HEAD"), 0, 100, kRules);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->since_exact);
  EXPECT_TRUE(none->documents.empty());
  EXPECT_EQ(none->more, 0u);
}

TEST(ChangedSince, BaselineByTime) {
  TempDir tmp;
  GitRepo repo(tmp.path());
  repo.write("a.md", "1\n");
  const std::string first = repo.commit("one");
  const long long first_time = std::stoll(repo.line("log -1 --format=%ct"));
  repo.git("checkout -q -b side");
  repo.write("s.md", "s\n");
  const std::string side = repo.commit("side");
  repo.git("checkout -q main");
  repo.write("a.md", "2\n");
  repo.commit("two");
  repo.git("merge -q --no-ff -m merge side");

  // No commit is as old as one second before the first one, so there is no baseline to fall back
  // on.
  EXPECT_EQ(quarnel::test::why(changed_since(repo.dir(), "", first_time - 1, 10, kRules)),
            QueryError::NotFound);
  // None of these can serve as the exact baseline: an empty id, a commit reached only through the
  // merge's second parent, a shortened id, and 40 characters that are not hexadecimal. The time
  // decides instead, and a commit made exactly at that time counts, so the first commit is chosen.
  for (const std::string& since :
       {std::string(), side, first.substr(0, 10), std::string(40, 'z')}) {
    const auto changes = changed_since(repo.dir(), since, first_time, 10, kRules);
    ASSERT_TRUE(changes) << since;
    EXPECT_FALSE(changes->since_exact);
    EXPECT_EQ(changes->baseline, first);
    // The side branch's document arrives with the merge commit.
    EXPECT_EQ(summary(*changes), "s.md added 1 Ann Author\na.md modified 1 Ann Author\n") << since;
  }
  // The temporary folder is the parent of the repository, so looking upwards from it finds none.
  EXPECT_EQ(quarnel::test::why(changed_since(tmp.path(), "", 0, 10, kRules)),
            QueryError::NotInRepository);
}

TEST(ChangedSince, SkippedFoldersDepthAndPrefix) {
  TempDir tmp;
  GitRepo repo(tmp.path());
  repo.write("docs/keep.md", "0\n");
  const std::string base = repo.commit("baseline");
  const std::string nine = "docs/1/2/3/4/5/6/7/8/nine.md";  // 9 components below docs
  // Ten components below docs, one more than the deepest path that is still listed.
  const std::string ten = "docs/1/2/3/4/5/6/7/8/9/ten.md";
  for (const std::string& path :
       {std::string("docs/node_modules/x.md"), std::string("docs/build/x.md"),
        std::string("docs/.github/x.md"), std::string("docs/build.md"),
        std::string("docs-old/a.md"), std::string("docs/a/site/x.md"), nine, ten,
        std::string("build/inside.md"), std::string("build/node_modules/y.md")})
    repo.write(path, "new\n");
  repo.commit("add");

  // Paths come back relative to the folder asked about. docs-old/a.md must stay out although its
  // path begins with the same letters as docs, and build.md stays in because the folder rule does
  // not apply to file names.
  auto changes = changed_since(repo / "docs", base, 0, 100, kRules);
  ASSERT_TRUE(changes);
  EXPECT_EQ(summary(*changes),
            "1/2/3/4/5/6/7/8/nine.md added 1 Ann Author\nbuild.md added 1 Ann Author\n");
  // The skip rule applies below the folder asked about, not to that folder itself: build can be
  // listed by name, but node_modules inside it is still skipped.
  changes = changed_since(repo / "build", base, 0, 100, kRules);
  ASSERT_TRUE(changes);
  EXPECT_EQ(summary(*changes), "inside.md added 1 Ann Author\n");
  // Depth is counted from the folder asked about, so nine.md, nine components below docs, is ten
  // below the root and drops out here.
  changes = changed_since(repo.dir(), base, 0, 100, kRules);
  ASSERT_TRUE(changes);
  EXPECT_EQ(summary(*changes),
            "docs-old/a.md added 1 Ann Author\ndocs/build.md added 1 Ann Author\n");
}

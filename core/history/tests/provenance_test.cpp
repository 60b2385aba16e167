// Provenance: describe and tag, dirty flags, origin and the notes, against the git CLI.

#include <gtest/gtest.h>

#include "fixture.hpp"
#include "quarnel/history/git.hpp"
#include "quarnel/history/git_versions.hpp"
#include "quarnel/history/provenance.hpp"

namespace fs = std::filesystem;
using namespace quarnel;
using quarnel::test::GitRepo;
using quarnel::test::quote;
using quarnel::test::sh;
using quarnel::test::TempDir;

namespace {

// Every text of the record, to check that no secret leaks into any of them.
std::string all_text(const history::Provenance& p) {
  std::string s = p.root.string() + p.commit + p.short_id + p.describe + p.branch.value_or("") +
                  p.tag.value_or("") + p.remote.value_or("") + p.file_commit.value_or("");
  for (const auto& n : p.notes) s += n;
  return s;
}

struct Tagged : ::testing::Test {
  TempDir tmp;
  GitRepo repo{tmp.path()};
  void SetUp() override {
    repo.write("doc.md", "1\n");
    repo.commit("one");
  }
};

}  // namespace

TEST_F(Tagged, DescribeAndTagAgreeWithGit) {
  auto p = history::provenance(repo / "doc.md");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->commit, repo.line("rev-parse HEAD"));
  EXPECT_EQ(p->short_id, p->commit.substr(0, 10));
  EXPECT_EQ(p->describe, p->short_id);  // no tags: the short id, no note
  EXPECT_FALSE(p->tag);
  EXPECT_TRUE(p->notes.empty());
  EXPECT_EQ(p->branch, "main");
  EXPECT_EQ(p->root, repo.dir());

  repo.git("tag -a release-2 -m release");
  p = history::provenance(repo / "doc.md");
  EXPECT_EQ(p->describe, "release-2");
  EXPECT_EQ(p->describe, repo.line("describe --tags"));
  EXPECT_EQ(p->tag, repo.line("describe --tags --exact-match"));

  for (int i = 0; i < 3; ++i) {
    repo.write("doc.md", std::to_string(i));
    repo.commit("more");
  }
  p = history::provenance(repo / "doc.md");
  EXPECT_EQ(p->describe, repo.line("describe --tags"));
  EXPECT_TRUE(p->describe.starts_with("release-2-3-g"));
  EXPECT_FALSE(p->tag);
  EXPECT_EQ(p->file_commit, repo.line("rev-parse HEAD"));
  EXPECT_EQ(p->file_time, std::stoll(repo.line("log -1 --format=%ct")));

  repo.git("tag light");  // a lightweight tag serves too
  repo.git("config core.abbrev 12");
  p = history::provenance(repo / "doc.md");
  EXPECT_EQ(p->describe, "light");
  EXPECT_EQ(p->tag, "light");
  repo.write("doc.md", "x");
  repo.commit("after light");
  EXPECT_EQ(history::provenance(repo / "doc.md")->describe, repo.line("describe --tags"));

  repo.git("checkout -q --detach HEAD");
  p = history::provenance(repo / "doc.md");
  EXPECT_FALSE(p->branch);
  EXPECT_FALSE(p->commit.empty());
}

TEST(Provenance, NothingOutsideOrWithoutCommits) {
  TempDir tmp;
  GitRepo repo(tmp.path());
  repo.write("doc.md", "1\n");
  EXPECT_FALSE(history::provenance(repo / "doc.md"));  // unborn branch
  sh("touch " + quote((tmp.path() / "loose.md").string()));
  EXPECT_FALSE(history::provenance(tmp.path() / "loose.md"));
  EXPECT_FALSE(history::provenance(tmp.path() / "missing.md"));
}

TEST(Provenance, DirtyFlagsAgreeWithGitStatus) {
  struct Case {
    const char* name;
    void (*change)(GitRepo&);
    bool file_dirty;
  };
  const Case cases[] = {
      {"clean", [](GitRepo&) {}, false},
      {"touched", [](GitRepo& r) { sh("touch -d '2001-01-01' " + quote((r / "doc.md").string())); },
       false},
      {"staged other",
       [](GitRepo& r) {
         r.write("other.md", "staged\n");
         r.git("add other.md");
       },
       false},
      {"unstaged doc", [](GitRepo& r) { r.write("doc.md", "edited\n"); }, true},
      {"deleted other", [](GitRepo& r) { fs::remove(r / "other.md"); }, false},
      {"index-only removal", [](GitRepo& r) { r.git("rm -q --cached other.md"); }, false},
      {"committed gitlink",
       [](GitRepo& r) {
         r.git("update-index --add --cacheinfo 160000," + r.line("rev-parse HEAD") + ",vendored");
         r.commit("gitlink");
       },
       false},
      {"conflict",
       [](GitRepo& r) {
         r.git("checkout -q -b side");
         r.write("other.md", "side\n");
         r.commit("side");
         r.git("checkout -q main");
         r.write("other.md", "main\n");
         r.commit("main");
         r.git("merge side", true);
       },
       false},
  };
  for (const auto& c : cases) {
    TempDir tmp;
    GitRepo repo(tmp.path());
    repo.write("doc.md", "doc\n");
    repo.write("other.md", "other\n");
    repo.write("sub/deep.md", "deep\n");
    repo.commit("first");
    c.change(repo);
    const auto p = history::provenance(repo / "doc.md");
    ASSERT_TRUE(p) << c.name;
    const bool git_dirty = !repo.git("status --porcelain --untracked-files=no").empty();
    EXPECT_EQ(p->dirty, git_dirty) << c.name;
    const std::string name = c.name;
    EXPECT_EQ(p->dirty, name != "clean" && name != "touched" && name != "committed gitlink")
        << c.name;
    EXPECT_EQ(p->file_dirty, c.file_dirty) << c.name;
  }
}

TEST(Provenance, UntrackedDocumentInCleanRepository) {
  TempDir tmp;
  GitRepo repo(tmp.path());
  repo.write("doc.md", "doc\n");
  repo.commit("first");
  repo.write("new.md", "new\n");
  const auto p = history::provenance(repo / "new.md");
  ASSERT_TRUE(p);
  EXPECT_FALSE(p->dirty);
  EXPECT_TRUE(p->file_dirty);
  EXPECT_FALSE(p->file_commit);
}

TEST(Provenance, OriginHostAndPathWithoutSecrets) {
  TempDir tmp;
  GitRepo repo(tmp.path());
  repo.write("doc.md", "doc\n");
  repo.commit("first");
  const struct {
    std::string url;
    std::optional<std::string> remote;
  } cases[] = {
      {"git@github.com:owner/repo.git", "github.com/owner/repo"},
      {"https://user:s3cret-token@host.example:8443/owner/repo.git/", "host.example/owner/repo"},
      {"ssh://git@[2001:db8::1]:2222/team/doc.git", "[2001:db8::1]/team/doc"},
      {"git://example.org/a/b", "example.org/a/b"},
      {"/srv/git/repo.git", std::nullopt},
      {"file:///srv/git/repo.git", std::nullopt},
      {"../relative/repo", std::nullopt},
      {"ex:team/notes.git", "rewritten.example/team/notes"},
  };
  repo.git("config url.https://tok:en@rewritten.example/.insteadOf ex:");
  repo.git("remote add origin placeholder");
  for (const auto& c : cases) {
    repo.git("remote set-url origin " + quote(c.url));
    const auto p = history::provenance(repo / "doc.md");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->remote, c.remote) << c.url;
    for (const char* secret : {"s3cret", "user", "tok:en", "8443", "2222", "https", "ssh"})
      EXPECT_EQ(all_text(*p).find(secret), std::string::npos) << c.url;
  }
  repo.git("remote rename origin upstream");
  EXPECT_FALSE(history::provenance(repo / "doc.md")->remote);
}

TEST(Provenance, ShallowCloneNote) {
  TempDir tmp;
  GitRepo origin(tmp.path(), "origin");
  for (int i = 0; i < 3; ++i) {
    origin.write("doc.md", std::to_string(i));
    origin.commit("c");
  }
  sh("git clone -q --depth 1 " + quote("file://" + origin.dir().string()) + " " +
     quote((tmp.path() / "shallow").string()) + " 2>&1");
  const auto p = history::provenance(tmp.path() / "shallow" / "doc.md");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->describe, p->short_id);
  ASSERT_EQ(p->notes.size(), 1u);
  EXPECT_EQ(p->notes[0],
            "shallow clone without tags: {git.describe} is the commit hash (" + p->short_id + ")");
  EXPECT_EQ(p->file_commit, p->commit);  // the missing parent ends the walk
  EXPECT_EQ(history::file_history(tmp.path() / "shallow" / "doc.md", 5).value().size(), 1u);
}

TEST(Provenance, SplitIndexReadsAsUnreadable) {
  TempDir tmp;
  GitRepo repo(tmp.path());
  repo.write("doc.md", "doc\n");
  repo.commit("first");
  repo.git("update-index --split-index");
  repo.write("doc2.md", "two\n");
  repo.git("add doc2.md");
  ASSERT_TRUE(fs::exists(repo.dir() / ".git"));
  const auto p = history::provenance(repo / "doc.md");
  ASSERT_TRUE(p);
  EXPECT_TRUE(p->dirty);
  EXPECT_TRUE(p->file_dirty);
  EXPECT_FALSE(history::is_tracked(repo / "doc.md"));
  EXPECT_EQ(test::why(history::has_uncommitted(repo / "doc.md")), history::QueryError::GitFailed);
}

TEST(Provenance, HostileIndexPathsAreNeverJoinedOntoTheRoot) {
  TempDir tmp;
  GitRepo repo(tmp.path());
  repo.write("doc.md", "doc\n");
  repo.commit("first");
  const std::string blob = repo.line("hash-object -w doc.md");
  // Write an index by hand: the committed entry plus paths git itself refuses.
  const std::string script = R"(
import hashlib, struct, sys
entries = []
for line in sys.stdin.read().splitlines():
    mode, sha, path = line.split(' ', 2)
    entries.append((int(mode, 8), bytes.fromhex(sha), path.encode()))
entries.sort(key=lambda e: e[2])
out = b'DIRC' + struct.pack('>II', 2, len(entries))
for mode, sha, path in entries:
    e = struct.pack('>10I', 0, 0, 0, 0, 0, 0, mode, 0, 0, 4) + sha + struct.pack('>H', min(len(path), 0xfff)) + path
    e += b'\0' * (8 - len(e) % 8)
    out += e
out += hashlib.sha1(out).digest()
open(sys.argv[1], 'wb').write(out)
)";
  const auto write_index = [&](const std::vector<std::string>& paths) {
    std::string lines;
    for (const auto& path : paths) lines += "100644 " + blob + " " + path + "\n";
    sh("printf %s " + quote(lines) + " | python3 -c " + quote(script) + " " +
       quote((repo / ".git/index").string()));
  };
  repo.write("../outside.md", "doc\n");

  // The reader refuses "..", "." and ".git" components itself: the index is unreadable.
  write_index({"doc.md", "../outside.md"});
  auto p = history::provenance(repo / "doc.md");
  ASSERT_TRUE(p);
  EXPECT_TRUE(p->dirty && p->file_dirty);
  EXPECT_FALSE(history::is_tracked(repo / "../outside.md"));

  // Empty components and backslash-separated ones get through the reader and are passed
  // over: not in HEAD, yet not compared, so they make nothing dirty.
  write_index({"doc.md", "a//b.md", "x\\..\\..\\outside.md"});
  p = history::provenance(repo / "doc.md");
  ASSERT_TRUE(p);
  EXPECT_FALSE(p->dirty);
  EXPECT_FALSE(p->file_dirty);  // stat data differ, the content decides
  EXPECT_EQ(history::has_uncommitted(repo / "doc.md"), false);
}

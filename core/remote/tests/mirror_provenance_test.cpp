/*
 * Lays out small mirrors in a scratch folder, a qnstudio-remote.json beside a `tree` folder of
 * documents, and checks the provenance read for them. The first tests go through the disk: finding
 * the mirror around a document, choosing between nested ones, giving way to a git work tree and
 * refusing bad metadata. The later ones pass values straight to provenance_from, commit_time and
 * days_from_civil. The git cases need a POSIX shell and an installed git.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "quarnel/remote/mirror_provenance.hpp"
#include "quarnel/testing/scratch.hpp"

namespace fs = std::filesystem;
namespace remote = quarnel::remote;
using quarnel::testing::Scratch;

namespace {

// Forty digits in mixed case, so the tests can see that the commit is given back in lower case.
constexpr std::string_view kCommit = "0123456789ABCDEF0123456789abcdef01234567";

std::string metadata(std::string_view extra = "") {
  return std::string(
             "{\n  \"version\": 1,\n  \"project\": \"group/p\",\n  \"host\": \"gitlab.com\",\n"
             "  \"ref\": \"main\",\n  \"commit\": \"") +
         std::string(kCommit) + "\",\n  \"committed\": \"2024-02-29T12:00:00+02:00\"" +
         std::string(extra) + "\n}\n";
}

// git with a private configuration, so the fixtures do not depend on the machine's.
void git(const fs::path& in, const std::string& args) {
  // GIT_DIR and GIT_WORK_TREE are unset because either would point git at another place than the
  // folder entered here. That folder's name goes into single quotes and so must contain none. A
  // commit needs an identity, hence the name and email.
  const std::string command =
      "cd '" + in.string() +
      "' && env -u GIT_DIR -u GIT_WORK_TREE GIT_CONFIG_NOSYSTEM=1 GIT_CONFIG_GLOBAL=/dev/null "
      "git -c user.name=t -c user.email=t@example.org -c init.defaultBranch=main " +
      args + " >/dev/null 2>&1";
  // A failed ASSERT leaves only this helper, so the calling test goes on with the failure
  // recorded.
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

TEST(MirrorProvenance, ReadsTheMirrorAroundADocument) {
  Scratch s;
  s.write("m/qnstudio-remote.json", metadata());
  const fs::path doc = s.write("m/tree/docs/a.md", "# A\n");
  auto p = remote::mirror_provenance(doc);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->root, s.root() / "m/tree");
  EXPECT_EQ(p->commit, "0123456789abcdef0123456789abcdef01234567");
  EXPECT_EQ(p->short_id, "0123456789");
  EXPECT_EQ(p->branch, "main");
  EXPECT_EQ(p->remote, "gitlab.com/group/p");
  // 12:00 at +02:00 is 10:00 UTC, which is 36000 seconds after 1709164800, the start of that day.
  EXPECT_EQ(p->file_time, 1709200800);
  EXPECT_TRUE(p->describe.empty());
  EXPECT_FALSE(p->tag || p->file_commit || p->dirty || p->file_dirty);
  EXPECT_TRUE(p->notes.empty());

  // Reached through a link, the document is the same document.
  fs::create_directory_symlink(s.root() / "m/tree/docs", s.root() / "linked");
  // This path has no `tree` folder in it, so the mirror is found only if links are resolved before
  // the search upwards.
  auto q = remote::mirror_provenance(s.root() / "linked/a.md");
  ASSERT_TRUE(q);
  EXPECT_EQ(q->root, p->root);
  EXPECT_EQ(q->commit, p->commit);

  EXPECT_TRUE(remote::folder_provenance(s.root() / "m/tree"));
  EXPECT_FALSE(remote::folder_provenance(s.root() / "m"));
  EXPECT_FALSE(remote::mirror_provenance(s.root() / "m/tree/missing.md"));
}

TEST(MirrorProvenance, NestedMirrorsTheOuterWins) {
  Scratch s;
  s.write("outer/qnstudio-remote.json", metadata());
  // Version 2 is accepted too, and the seven-digit commit is shorter than the ten digits of a
  // short id, which is then the whole commit.
  s.write("outer/tree/inner/qnstudio-remote.json",
          "{\"version\": 2, \"commit\": \"abcdef0\", \"ref\": \"inner\"}");
  const fs::path doc = s.write("outer/tree/inner/tree/a.md", "x");
  auto p = remote::mirror_provenance(doc);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->branch, "main");
  EXPECT_EQ(p->root, s.root() / "outer/tree");
  // With the outer metadata unreadable the inner mirror answers.
  s.write("outer/qnstudio-remote.json", "{");
  auto inner = remote::mirror_provenance(doc);
  ASSERT_TRUE(inner);
  EXPECT_EQ(inner->branch, "inner");
  EXPECT_EQ(inner->short_id, "abcdef0");
}

TEST(MirrorProvenance, AGitWorkTreeIsNoMirror) {
  Scratch s;
  // The mirror folder is itself a work tree.
  s.write("repo/qnstudio-remote.json", metadata());
  const fs::path doc = s.write("repo/tree/a.md", "x");
  // `git init` alone, without a commit, is enough when the work tree starts at the mirror folder
  // or at its tree.
  git(s.root() / "repo", "init -q");
  EXPECT_FALSE(remote::mirror_provenance(doc));

  // The tree folder is a work tree.
  s.write("m2/qnstudio-remote.json", metadata());
  const fs::path doc2 = s.write("m2/tree/a.md", "x");
  git(s.root() / "m2/tree", "init -q");
  EXPECT_FALSE(remote::mirror_provenance(doc2));

  // A repository further up merely holds the mirror, until it commits the metadata.
  s.write("home/mirrors/m/qnstudio-remote.json", metadata());
  const fs::path doc3 = s.write("home/mirrors/m/tree/a.md", "x");
  git(s.root() / "home", "init -q");
  EXPECT_TRUE(remote::mirror_provenance(doc3));
  git(s.root() / "home", "add mirrors/m/qnstudio-remote.json");
  git(s.root() / "home", "commit -q -m metadata");
  EXPECT_FALSE(remote::mirror_provenance(doc3));
}

TEST(MirrorProvenance, MetadataIsReadStrictly) {
  Scratch s;
  const fs::path doc = s.write("m/tree/a.md", "x");
  // Overwrites the one metadata file and asks again, which relies on no result being remembered
  // between calls.
  const auto with = [&](const std::string& text) {
    s.write("m/qnstudio-remote.json", text);
    return remote::mirror_provenance(doc);
  };
  // These rows fix the limits: a version is a whole number from 1, a commit has 7 to 64 hex
  // digits, and both are required. The root must be an object with nothing but white space after
  // it. The 100000 open brackets must be refused without recursing until the stack runs out.
  const std::string refused[] = {
      "{\"version\": 0, \"commit\": \"abcdef0\"}",
      "{\"version\": 1, \"commit\": \"abcdef\"}",
      "{\"version\": 1, \"commit\": \"" + std::string(65, 'a') + "\"}",
      "{\"version\": 1, \"commit\": \"abcdefg\"}",
      "{\"version\": 1, \"commit\": \"abcdef0\", \"commit\": \"abcdef0\"}",
      "{\"version\": 1, \"commit\": \"abcdef0\"} x",
      "{\"version\": 1}",
      "{\"commit\": \"abcdef0\"}",
      "{\"version\": \"1\", \"commit\": \"abcdef0\"}",
      "{\"version\": 1.0, \"commit\": \"abcdef0\"}",
      "{\"version\": -1, \"commit\": \"abcdef0\"}",
      "{\"version\": 1, \"commit\": \"abcdef0\", \"ref\": 5}",
      "{\"version\": 1, \"commit\": null}",
      "[{\"version\": 1, \"commit\": \"abcdef0\"}]",
      std::string(100000, '['),
      "",
  };
  for (const std::string& text : refused) EXPECT_FALSE(with(text)) << text.substr(0, 80);

  // The version is 2^64 - 1, the largest unsigned 64-bit value, and is accepted below; here the
  // key `x`, given twice deep inside `other`, spoils the file.
  auto ok = with(" \n{\"version\": 18446744073709551615, \"commit\": \"" + std::string(64, 'F') +
                 "\", \"ref\": null, \"other\": {\"deep\": [1, {\"x\": 1, \"x\": 1}]}}\n\t");
  EXPECT_FALSE(ok) << "a repeated key anywhere refuses the file";
  ok = with("{\"version\": 18446744073709551615, \"commit\": \"" + std::string(64, 'F') +
            "\", \"ref\": null, \"other\": {\"deep\": [1, 2]}}");
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->commit, std::string(64, 'f'));
  EXPECT_EQ(ok->short_id, std::string(10, 'f'));
  EXPECT_FALSE(ok->branch || ok->remote || ok->file_time);

  // The size limit counts the whole file, white space included.
  std::string big = metadata();
  // The text ends in a brace and a newline, so this inserts just before the brace and the JSON
  // stays valid. Size alone decides: 262144 bytes pass and 262145 do not.
  big.insert(big.size() - 2, std::string(262144 - big.size(), ' '));
  ASSERT_EQ(big.size(), 262144u);
  EXPECT_TRUE(with(big));
  big.insert(big.size() - 2, " ");
  EXPECT_FALSE(with(big));
}

TEST(MirrorProvenance, BranchAndRemoteAreCleaned) {
  struct Case {
    std::string ref, host, project;
    std::optional<std::string> branch, remote;
  };
  // A ref of exactly 40 or 64 hex digits gives no branch, as it reads like a commit id; 41 digits
  // are a name. Control and text-direction characters drop out and outer blanks are trimmed. The
  // host loses user information and a numeric port, but `host:8a` and `fe80::1` stay whole. The
  // project loses outer slashes and a final `.git`. If host or project ends up empty, there is no
  // remote.
  const Case cases[] = {
      {"main", "gitlab.com", "g/p", "main", "gitlab.com/g/p"},
      {std::string(40, 'a'), "h", "p", std::nullopt, "h/p"},
      {std::string(64, 'B'), "h", "p", std::nullopt, "h/p"},
      {std::string(41, 'a'), "h", "p", std::string(41, 'a'), "h/p"},
      {"   ", "h", "p", std::nullopt, "h/p"},
      {" fe\u200Eat\u202Eure\u2066 \t", "h", "p", "feature", "h/p"},
      {"x\x01y\x7F", "h", "p", "xy", "h/p"},
      {"m\u0085n\u061C", "h", "p", "mn", "h/p"},
      {"main", "Git.Example.COM:8443/", "/group/sub/p.git/", "main", "Git.Example.COM/group/sub/p"},
      {"main", "user:secret@host.org:22", "p", "main", "host.org/p"},
      {"main", "fe80::1", "p", "main", "fe80::1/p"},
      {"main", "host:", "p", "main", "host/p"},
      {"main", "host:8a", "p", "main", "host:8a/p"},
      {"main", "@", "p", "main", std::nullopt},
      {"main", "h", ".git", "main", std::nullopt},
      {"main", "h", "///", "main", std::nullopt},
      {"main", "\u2028", "p", "main", std::nullopt},
  };
  for (const Case& c : cases) {
    remote::Metadata m;
    m.version = 1;
    m.commit = "abcdef0";
    m.ref = c.ref;
    m.host = c.host;
    m.project = c.project;
    auto p = remote::provenance_from(m, "/t");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->branch, c.branch) << c.ref;
    EXPECT_EQ(p->remote, c.remote) << c.host << " " << c.project;
  }
  remote::Metadata only_host{1, std::nullopt, "h", std::nullopt, "abcdef0", std::nullopt};
  EXPECT_EQ(remote::provenance_from(only_host, "/t")->remote, std::nullopt);
}

TEST(MirrorProvenance, CommitTimes) {
  // The offset is subtracted before the range check: 01:00 at +01:00 gives 0, while 00:00 at
  // +00:01 would be -60 and is refused. At the far end, 9999-12-31T23:59:59 passes with Z but is a
  // minute too late at -00:01. Second 60 is counted as 59, hence 1483228799. A fraction is dropped
  // but needs a digit after its point.
  const std::pair<std::string_view, std::optional<std::int64_t>> cases[] = {
      {"2024-02-29T12:00:00+02:00", 1709200800},
      {"2023-02-29T12:00:00Z", std::nullopt},
      {"2024-01-01 00:00:00.123z", 1704067200},
      {"2024-01-01t00:00:00Z", 1704067200},
      {"2024-01-01T00:00:00", std::nullopt},
      {"1969-12-31T23:59:59Z", std::nullopt},
      {"1970-01-01T00:00:00Z", 0},
      {"1970-01-01T00:00:00+00:01", std::nullopt},
      {"1970-01-01T01:00:00+01:00", 0},
      {"1969-12-31T23:00:00-01:00", 0},
      {"2016-12-31T23:59:60Z", 1483228799},
      {"2016-12-31T23:59:61Z", std::nullopt},
      {"9999-12-31T23:59:59Z", 253402300799},
      {"9999-12-31T23:59:59-00:01", std::nullopt},
      {"2000-02-29T00:00:00Z", 951782400},
      {"1900-02-29T00:00:00Z", std::nullopt},
      {"2024-04-31T00:00:00Z", std::nullopt},
      {"2024-13-01T00:00:00Z", std::nullopt},
      {"2024-00-01T00:00:00Z", std::nullopt},
      {"2024-01-00T00:00:00Z", std::nullopt},
      {"2024-01-01T24:00:00Z", std::nullopt},
      {"2024-01-01T00:60:00Z", std::nullopt},
      {"2024-01-01T00:00:00.Z", std::nullopt},
      {"2024-01-01T00:00:00ZZ", std::nullopt},
      {"2024-01-01T00:00:00+24:00", std::nullopt},
      {"2024-01-01T00:00:00+05:60", std::nullopt},
      {"2024-01-01T00:00:00+0500", std::nullopt},
      {"2024-01-01T00:00:00+05:00 ", std::nullopt},
      {"2024-01-01X00:00:00Z", std::nullopt},
      {"2024-1-01T00:00:00Z", std::nullopt},
      {"+024-01-01T00:00:00Z", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(remote::commit_time(text), want) << text;
  EXPECT_EQ(remote::days_from_civil(1970, 1, 1), 0);
  // The day before, 11016, times 86400 gives the 951782400 expected above for 2000-02-29.
  EXPECT_EQ(remote::days_from_civil(2000, 3, 1), 11017);
  EXPECT_EQ(remote::days_from_civil(1969, 12, 31), -1);
  EXPECT_EQ(remote::days_from_civil(0, 3, 1), -719468);
}

}  // namespace

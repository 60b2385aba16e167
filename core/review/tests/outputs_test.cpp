// Issue notes, the sidecar ignore rule and the problem-report bundle.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "quarnel/review/gitignore.hpp"
#include "quarnel/review/issues.hpp"
#include "quarnel/review/report.hpp"
#include "quarnel/testing/scratch.hpp"

namespace quarnel::review {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps CRLF and control bytes intact for exact comparison. A file that cannot be
// opened yields an empty string, so callers cannot tell a missing file from an empty one.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(IssueNotes, NoteText) {
  // The text is trimmed, then a full stop is added unless it already ends in a full stop, question
  // mark or exclamation mark. Blank input trims to nothing and still gets its stop, hence "Fix:
  // .".
  const struct {
    std::string_view in, out;
  } cases[] = {{"  broken link ", "Fix: broken link."},
               {"why?", "Fix: why?"},
               {"done.", "Fix: done."},
               {"stop!", "Fix: stop!"},
               {" \t", "Fix: ."}};
  for (const auto& c : cases) EXPECT_EQ(issues::issue_note(c.in), c.out);
}

TEST(IssueNotes, AddedOnceQuotedAndRelative) {
  testing::Scratch dir;
  const fs::path doc = dir.write("docs/guide/a.md", "x");
  const std::string folder = (dir / "docs/guide").string();
  const std::string text = "# Title\n\nSee the broken link here.\n\nAnother line\n";
  // Each entry gives message, line, column and length, with line and column counted from 1: column
  // 5 of "See the broken link here." with length 3 selects "the". Length 0 quotes the whole line,
  // and a line past the end gives an empty quote but keeps its number.
  const std::vector<issues::IssueAt> list = {
      {"linked file \"b.md\" not found (looked for " + folder + "/b.md)", 3, 5, 3},
      {"linked file \"b.md\" not found (looked for " + folder + "/b.md)", 3, 5,
       3},  // repeat in one list
      {"heading gap", 5, 1, 0},
      {"past the end", 40, 1, 2},
  };
  Review r;
  const auto ids = issues::add_issue_notes(r, text, doc, list, 1000);
  // Four issues give three ids because the repeat is dropped within a single call, not just
  // against notes already in the review.
  ASSERT_EQ(ids.size(), 3u);
  // The document's own folder is cut from the message, so the stored note holds "b.md" instead of
  // an absolute path.
  EXPECT_EQ(r.notes[0].note, "Fix: linked file \"b.md\" not found (looked for b.md).");
  EXPECT_EQ(r.notes[0].quote, "the");
  EXPECT_EQ(r.notes[0].action, Action::Fix);
  EXPECT_EQ(r.notes[1].quote, "Another line");
  EXPECT_EQ(r.notes[2].quote, "");
  EXPECT_EQ(r.notes[2].start_line, 40u);
  // A second check of the unchanged text adds nothing.
  EXPECT_TRUE(issues::add_issue_notes(r, text, doc, list, 1001).empty());
  // Lines above the problem: the old note follows its quote to the new line.
  const std::string moved = "# Title\n\nNew.\n\nSee the broken link here.\n\nAnother line\n";
  std::vector<issues::IssueAt> shifted = {list[0]};
  shifted[0].line = 5;
  EXPECT_TRUE(issues::add_issue_notes(r, moved, doc, shifted, 1002).empty());
  // Accepted notes no longer count.
  ASSERT_TRUE(r.accept(r.notes[0].id, 1003));
  EXPECT_EQ(issues::add_issue_notes(r, text, doc, std::span(list).first(1), 1004).size(), 1u);
}

// Gives each test a fresh, real git repository inside a scratch folder, so the ignore rule can be
// checked against git itself. Needs git on the PATH.
class Ignore : public ::testing::Test {
 protected:
  testing::Scratch dir;
  fs::path root;
  void SetUp() override {
    root = dir.dir("repo");
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs without a
    // repository.
    ASSERT_EQ(std::system(("git init -q " + root.string()).c_str()), 0);
  }
  bool git_ignores() {
    dir.write("repo/x.review.md", "");
    // With -v, git prints the source of the matching pattern before the path. Looking for
    // ".gitignore:" therefore shows that the match came from such a file and not, say, from
    // .git/info/exclude. The output goes beside the repository, not into it.
    const std::string cmd =
        "git -C " + root.string() + " check-ignore -v x.review.md > " + (dir / "out").string();
    const int rc = std::system(cmd.c_str());
    return rc == 0 && slurp(dir / "out").find(".gitignore:") != std::string::npos;
  }
};

TEST_F(Ignore, AppendedOnceAndGitAgrees) {
  const fs::path doc = dir.write("repo/a/b/c/d.md", "x");
  EXPECT_EQ(gitignore::repo_root(doc), root);
  EXPECT_EQ(gitignore::repo_root(dir / "elsewhere/d.md"), std::nullopt);
  EXPECT_FALSE(gitignore::ignores_review_files(root));
  ASSERT_TRUE(gitignore::ignore_review_files(root));
  EXPECT_EQ(slurp(root / ".gitignore"), gitignore::kBlock);
  EXPECT_TRUE(git_ignores());
  // The second call must succeed without appending the block again.
  ASSERT_TRUE(gitignore::ignore_review_files(root));
  EXPECT_EQ(slurp(root / ".gitignore"), gitignore::kBlock);
}

TEST_F(Ignore, ExistingFiles) {
  // A last line without a newline gets one first, otherwise the block would run on from "build/".
  // Surrounding blanks or a CRLF ending still count as the rule being present and leave the file
  // byte for byte as it was. A rule in other letter case, or the broader *.md, does not count, so
  // the block is added.
  const struct {
    std::string before, after;
  } cases[] = {
      {"build/", "build/\n" + std::string(gitignore::kBlock)},
      {"build/\n", "build/\n" + std::string(gitignore::kBlock)},
      {"  *.review.md  \n", "  *.review.md  \n"},
      {"/**/*.review.md\r\n", "/**/*.review.md\r\n"},
      {"*.REVIEW.MD\n*.md\n", "*.REVIEW.MD\n*.md\n" + std::string(gitignore::kBlock)},
  };
  for (const auto& c : cases) {
    dir.write("repo/.gitignore", c.before);
    ASSERT_TRUE(gitignore::ignore_review_files(root)) << c.before;
    EXPECT_EQ(slurp(root / ".gitignore"), c.after) << c.before;
  }
}

TEST_F(Ignore, LinksLargeFilesAndPipesAreNeverWritten) {
  const fs::path target = dir.write("elsewhere", "keep\n");
  // Writing through the link would change a file outside the repository, so the call must fail and
  // leave the target's text alone.
  fs::create_symlink(target, root / ".gitignore");
  EXPECT_FALSE(gitignore::ignores_review_files(root));
  const auto linked = gitignore::ignore_review_files(root);
  ASSERT_FALSE(linked);
  EXPECT_EQ(linked.error().message, gitignore::kLinkRefusal);
  EXPECT_EQ(slurp(target), "keep\n");
  // Removes the link itself, not its target, and frees the name for the next case.
  fs::remove(root / ".gitignore");

  // 256 * 1024 + 1 is 262145 bytes, one more than 256 KiB. The refusal must leave the size
  // unchanged.
  const std::string big(256 * 1024 + 1, '#');
  dir.write("repo/.gitignore", big);
  const auto large = gitignore::ignore_review_files(root);
  ASSERT_FALSE(large);
  EXPECT_NE(large.error().message.find("larger than"), std::string::npos);
  EXPECT_EQ(fs::file_size(root / ".gitignore"), big.size());
  fs::remove(root / ".gitignore");

  // Opening a FIFO normally blocks until the other end is opened, so a call that tried to read
  // this one would hang the test instead of failing it.
  ASSERT_EQ(::mkfifo((root / ".gitignore").c_str(), 0644), 0);
  EXPECT_FALSE(gitignore::ignore_review_files(root));
}

report::ReportInput sample() {
  report::ReportInput in;
  in.kind = "bug";
  in.message = "failed at /home/ann/docs/deep/x.md today";
  in.versions = {{"core", "1.0"}, {"app", "2.0"}};
  in.document = {{"Guide.ADOC", "Hello World 42\n"}};
  in.anonymize = true;
  in.settings = std::map<std::string, std::string>{{"theme", "dark"}};
  // Awkward names on purpose: parent folders, dots alone, both kinds of separator, a name that
  // collides once another is cleaned, and a control character.
  in.attachments = {{"../../x", "1"},
                    {"....", "2"},
                    {"a/b\\c d?.log", "3"},
                    {"c_d_.log", "4"},
                    {"\x01.txt", "5"}};
  in.created = -5;
  return in;
}

TEST(Report, FilesAndSafeNames) {
  const auto list = report::files(sample());
  std::vector<std::string> names;
  for (const auto& f : list) names.push_back(f.name);
  // Only the part after the last slash or backslash is kept, and unsuitable characters become
  // underscores: "a/b\c d?.log" turns into "c_d_.log". The next attachment already has that name,
  // so it gets "-2" before the extension. Dots alone fall back to "file". The document loses its
  // title but keeps its extension in lower case.
  EXPECT_EQ(names,
            (std::vector<std::string>{"error.txt", "document/document.adoc", "settings.json",
                                      "attachments/x", "attachments/file", "attachments/c_d_.log",
                                      "attachments/c_d_-2.log", "attachments/_.txt"}));
  EXPECT_EQ(list[0].bytes, "failed at ~/\u2026/x.md today\n");
  // Anonymizing keeps the shape of the text: capitals become X, small letters x and digits 0,
  // while spaces and line ends stay.
  EXPECT_EQ(list[1].bytes, "Xxxxx Xxxxx 00\n");
  EXPECT_EQ(list[2].bytes, "{\n  \"theme\": \"dark\"\n}");

  report::ReportInput only;
  only.message = "m";
  // A note of blanks adds no entry, so just the error text and the document remain. The name
  // ".asciidoc" counts as having no extension, so the document falls back to .md.
  only.note = "  ";
  only.document = {{".asciidoc", "x"}};
  only.anonymize = true;
  auto files = report::files(only);
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[1].name, "document/document.md");
  EXPECT_EQ(files[1].bytes, "x");
}

TEST(Report, HideHome) {
  // Folders between the home and the last name collapse into one ellipsis; a file directly in the
  // home has none to collapse. The home must end at a path boundary, so "/srv/meat" is untouched
  // by "/srv/me". Without a known home, /Users/ and /home/ followed by a name are still
  // recognised.
  const struct {
    std::optional<std::string> home;
    std::string_view in, out;
  } cases[] = {
      {"/srv/me", "open /srv/me/a/b/c.md now", "open ~/\u2026/c.md now"},
      {"/srv/me", "/srv/me/c.md and /srv/me/x/y.md", "~/c.md and ~/\u2026/y.md"},
      {"/srv/me", "/srv/meat stays", "/srv/meat stays"},
      {std::nullopt, "at /Users/bob/p/q.md:3", "at ~/\u2026/q.md:3"},
      {std::nullopt, "/Users/ x", "/Users/ x"},
      {std::nullopt, "/home/ann\n/home/bob/x", "~\n~/x"},
  };
  for (const auto& c : cases) EXPECT_EQ(report::hide_home_with(c.in, c.home), c.out) << c.in;
}

TEST(Report, HomeUnsetOrRoot) {
  const char* saved = std::getenv("HOME");
  // Copied because setenv and unsetenv may invalidate the pointer that getenv returned.
  const std::string keep = saved ? saved : "";
  ::setenv("HOME", "/", 1);
  // A home of "/" must not be used as a prefix, or it would match every absolute path. The general
  // /home/ pattern still applies.
  EXPECT_EQ(report::hide_home("/a/b and /home/ann/x/y"), "/a/b and ~/\u2026/y");
  ::unsetenv("HOME");
  EXPECT_EQ(report::message_as_sent("/Users/bob/z"), "~/z");
  ::setenv("HOME", "/srv/u", 1);
  EXPECT_EQ(report::hide_home("/srv/u/k"), "~/k");
  // HOME is shared by the whole process, so later tests need it back; if it was unset, it is unset
  // again rather than left empty.
  if (saved) {
    ::setenv("HOME", keep.c_str(), 1);
  } else {
    ::unsetenv("HOME");
  }
}

TEST(Report, BundleIsDeterministicAndValid) {
  const auto a = report::bundle(sample());
  const auto b = report::bundle(sample());
  ASSERT_TRUE(a && b);
  // Equal input must give equal bytes, so neither the archive nor the id may depend on the clock
  // or on chance.
  EXPECT_EQ(a->zip, b->zip);
  EXPECT_EQ(a->id, b->id);
  EXPECT_TRUE(a->id.starts_with("QNV-"));
  EXPECT_EQ(a->id.size(), 16u);
  auto other = sample();
  other.created = 6;
  // The creation time feeds the id: two reports that differ in nothing else get different ids.
  EXPECT_NE(report::bundle(other)->id, a->id);

  testing::Scratch dir;
  const fs::path zip = dir.write("r.zip", a->zip);
  EXPECT_EQ(std::system(("unzip -tq " + zip.string() + " > /dev/null").c_str()), 0);
  ASSERT_EQ(std::system(("cd " + dir.root().string() + " && unzip -q r.zip -d out").c_str()), 0);
  const auto manifest = nlohmann::ordered_json::parse(slurp(dir / "out/manifest.json"));
  std::vector<std::string> keys;
  for (const auto& [k, v] : manifest.items()) keys.push_back(k);
  // Parsing into ordered_json keeps the members as written; the plain json type would sort them
  // and hide a change of order.
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "kind", "created", "message", "anonymized",
                                            "versions", "files"}));
  EXPECT_EQ(manifest["created"], -5);
  EXPECT_EQ(manifest["anonymized"], true);
  EXPECT_EQ(manifest["files"].size(), a->files.size());
  EXPECT_EQ(slurp(dir / "out/attachments/c_d_-2.log"), "4");
  // Unpacked under out/attachments, the raw name "../../x" would have landed exactly here.
  EXPECT_FALSE(fs::exists(dir / "x"));
  // The first entry is the manifest.
  EXPECT_EQ(a->zip.substr(30, 13), "manifest.json");
}

}  // namespace
}  // namespace quarnel::review

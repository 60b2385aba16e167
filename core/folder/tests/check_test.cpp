// The document check: texts alone, documents in folders with links, and whole workspaces.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "quarnel/folder/check.hpp"
#include "quarnel/folder/workspace.hpp"
#include "quarnel/testing/scratch.hpp"
#include "quarnel/util/fsutil.hpp"

namespace quarnel::folder {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> codes(const std::vector<Diagnostic>& ds) {
  std::vector<std::string> out;
  for (const auto& d : ds) out.push_back(d.code);
  return out;
}

std::string repeat(std::string_view line, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += line;
  return s;
}

// Each expected diagnostic gives message, code, line, column, length and severity, with lines and
// columns counted from 1. In "see [x](#nowhere) and [y](#)" the bad link starts at column 5 and is
// 13 characters long, while the bare "#" is accepted. Without a path there is no folder to look
// in, so missing.md and missing.png are not reported.
TEST(Check, TextWithoutPath) {
  const struct {
    std::string text;
    std::vector<Diagnostic> want;
  } cases[] = {
      {"# A\n\n### C\n",
       {{"heading level jumps from 1 to 3 (\"C\"); screen-reader navigation expects no gaps",
         "heading-skip", 3, 1, 0, Severity::Warning}}},
      {"## A\n\n# B\n\n### C\n",
       {{"heading level jumps from 1 to 3 (\"C\"); screen-reader navigation expects no gaps",
         "heading-skip", 5, 1, 0, Severity::Warning}}},
      {"<script onclick=\"x()\">y</script>\n",
       {{"raw HTML is removed for safety and will not show or run: <script>, onclick handler",
         "removed-html", 1, 1, 1, Severity::Warning}}},
      {"x <span style=\"a\" title=\"javascript:alert(1)\">y</span>\n",
       {{"raw HTML is removed for safety and will not show or run: inline style, javascript: URL",
         "removed-html", 1, 3, 1, Severity::Warning}}},
      {"![](pic \"t\")\n",
       {{"image \"pic\" has no alt text; screen readers announce only \"image\"", "missing-alt", 1,
         1, 12, Severity::Warning}}},
      {"see [x](#nowhere) and [y](#)\n",
       {{"no heading or anchor #nowhere in this document", "broken-anchor", 1, 5, 13,
         Severity::Error}}},
      {"# My Part\n\n[a](#my-part) [b](missing.md) ![p](missing.png)\n", {}},
      {"```mermaid\ngraph TD\n```\n\n```mermaid\n  accTitle: x\ngraph TD\n```\n",
       {{"Mermaid diagram has no accTitle or accDescr; screen readers and exports get only \"Mermaid diagram\"",
         "missing-diagram-description", 1, 1, 3, Severity::Warning}}},
      {"```vegalite\n{\"mark\": \"bar\"}\n```\n\n```vega-lite\n{\"title\": \"T\"}\n```\n",
       {{"chart has no title or description; screen readers and exports get only \"Chart\"",
         "missing-diagram-description", 1, 1, 3, Severity::Warning}}},
      {"# A\n\n# A\n",
       {{"duplicate anchor id \"a\"; later links may land on the wrong heading", "duplicate-anchor",
         3, 1, 0, Severity::Warning}}},
      // No dialect, no shortcode look-ups.
      {"10:30:45 :material-nonexistent: :not-an-emoji:\n", {}},
      // Anchors only the written HTML holds: a footnote's, a raw element's; a text that is
      // not UTF-8 is looked up in its lossy decoding.
      {"[a](#fn-1) [b](#gone) x[^1]\n\n[^1]: n\n",
       {{"no heading or anchor #gone in this document", "broken-anchor", 1, 12, 10,
         Severity::Error}}},
      {"<a id=\"top\"></a>\n\n[a](#top) ![](#top) [c](#Top)\n",
       {{"image \"#top\" has no alt text; screen readers announce only \"image\"", "missing-alt", 3,
         11, 9, Severity::Warning},
        {"no heading or anchor #Top in this document", "broken-anchor", 3, 21, 9,
         Severity::Error}}},
      {"# \xff A\n\n[a](#-a) [b](#a)\n",
       {{"no heading or anchor #a in this document", "broken-anchor", 3, 10, 7, Severity::Error}}},
  };
  for (const auto& c : cases) {
    const auto got = check(c.text, std::nullopt);
    // For this case only the number of diagnostics, the code and the line are compared, not the
    // wording. The size is asserted first because got[0] is read next.
    if (c.want.size() == 1 && c.want[0].code == "duplicate-anchor") {
      ASSERT_EQ(got.size(), 1u) << c.text;
      EXPECT_EQ(got[0].code, "duplicate-anchor");
      EXPECT_EQ(got[0].line, 3u);
      continue;
    }
    EXPECT_EQ(got, c.want) << c.text;
  }
}

// The fragment is percent-decoded before it is compared, so #My%20Part finds the id "My Part". The
// message keeps the fragment as it was written in the link.
TEST(Check, PercentDecodedAnchorMatchesAnId) {
  const auto got =
      check("<a id=\"My Part\"></a>\n\n[x](#My%20Part) [y](#My%20Other)\n", std::nullopt);
  EXPECT_EQ(codes(got), (std::vector<std::string>{"broken-anchor"}));
  EXPECT_EQ(got[0].message, "no heading or anchor #My%20Other in this document");
}

// Each repeat adds one marker line. 2000 of them are still within the budget; with 2001 the whole
// document gets a single diagnostic at its start, not one for each line.
TEST(Check, DefinitionMarkerBudget) {
  EXPECT_TRUE(check(repeat("term\n: def\n\n", 2000), std::nullopt).empty());
  const auto got = check(repeat("term\n: def\n\n", 2001), std::nullopt);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0],
            (Diagnostic{
                "2001 lines start with `: ` or `~ `, more than 2000; definition lists are off for "
                "this document, so those lines show as text (split it to get them back)",
                "definition-lists-off", 1, 1, 0, Severity::Warning}));
}

// The line counts from the top of the file with the front matter included: "---" is 1, "tables:"
// is 2 and the bad value is on 3.
TEST(Check, FrontMatterTableKeys) {
  const auto got = check("---\ntables:\n  wide: maybe\n---\n\ntext\n", std::nullopt);
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got[0].code, "front-matter-tables");
  EXPECT_EQ(got[0].line, 3u);
}

// The emoji extension in mkdocs.yml is what turns the shortcode look-ups on; without a path the
// same :material-nonexistent: passes silently. The text under test is handed to check directly,
// and doc only says where it would live.
class SiteCheck : public ::testing::Test {
 protected:
  testing::Scratch dir;
  fs::path doc;
  void SetUp() override {
    dir.write("mkdocs.yml", "site_name: S\nmarkdown_extensions:\n  - pymdownx.emoji\n");
    doc = dir.write("docs/a.md", "x\n");
  }
};

// In "a :no-such-thing: b" the name starts at column 3. After "glued" the unknown material icon is
// still reported, at column 6, although :thumbs-up: glued to a word is left alone. Code spans and
// image texts are not looked up.
TEST_F(SiteCheck, Shortcodes) {
  const struct {
    std::string text;
    std::vector<std::string> messages;
    std::uint64_t column = 0;
  } cases[] = {
      {"10:30:45\n", {}},
      {":smile: :thumbsup:\n", {}},           // no hyphen: not looked up
      {"word:thumbs-up: here\n", {}},         // glued to a letter
      {"a :material-account: b :+1:\n", {}},  // a known icon; no hyphen
      {"a :no-such-thing: b\n",
       {":no-such-thing: is not a known icon or emoji name; it shows as text"},
       3},
      {"glued:material-nonexistent:x\n",
       {":material-nonexistent: is not a known icon name; it shows as text"},
       6},
      {"`:no-such-thing:` and ![:no-such-thing:](p.png)\n", {}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> got;
    std::uint64_t column = 0;
    for (const auto& d : check(c.text, doc)) {
      // p.png is never written, so the last row can bring up problems of other kinds; only those
      // about icons count here.
      if (d.code == "unknown-icon") {
        got.push_back(d.message);
        // Keeps the column of the last match, which is enough because no row expects more than one
        // message.
        column = d.column;
      }
    }
    EXPECT_EQ(got, c.messages) << c.text;
    if (!c.messages.empty()) {
      EXPECT_EQ(column, c.column) << c.text;
    }
  }
}

// All 1001 names are unknown, but the list ends at exactly kMaxShortcodeProblems entries, with no
// extra one to say that it was cut.
TEST_F(SiteCheck, ShortcodeProblemsStopAtTheBudget) {
  const auto got = check(repeat(":no-such-one: ", 1001) + "\n", doc);
  EXPECT_EQ(got.size(), kMaxShortcodeProblems);
}

// The repository made by git init marks where the project folder ends. outer/other.md exists but
// lies above it, so links can be tried against a real file on the far side of the boundary.
class LinkCheck : public ::testing::Test {
 protected:
  testing::Scratch dir;
  fs::path repo, doc;
  void SetUp() override {
    repo = dir.dir("outer/repo");
    // Needs git on the search path; if it fails, the assertion ends the set-up and the test body
    // does not run.
    ASSERT_EQ(std::system(("git init -q " + repo.string()).c_str()), 0);
    dir.write("outer/repo/guide/b.md", "# Setup\n\n## Run it\n");
    dir.write("outer/repo/guide/pic.png", "png");
    dir.write("outer/other.md", "# Other\n");
    doc = dir.write("outer/repo/guide/a.md", "x\n");
  }
  // Checks the text as if it were the content of guide/a.md, so relative targets start from guide.
  std::vector<Diagnostic> links(const std::string& text) { return check(text, doc); }
};

// The query in b.md?x=1#setup is dropped before the file is looked up. From guide, ../../ leads to
// outer, beyond the repository: the missing file and the existing one get the same message, so the
// answer doesn't tell whether something is there. Web and mail links are not checked at all.
TEST_F(LinkCheck, LocalTargets) {
  const struct {
    std::string text;
    std::vector<std::string> messages;
  } cases[] = {
      {"[x](b.md) [y](b.md#run-it) ![p](pic.png) [q](b.md?x=1#setup)\n", {}},
      {"[x](missing.md)\n",
       {"linked file \"missing.md\" not found (looked for " + (repo / "guide/missing.md").string() +
        ")"}},
      {"![alt](none.png)\n",
       {"image \"none.png\" not found (looked for " + (repo / "guide/none.png").string() + ")"}},
      {"[x](b.md#nope)\n", {"no heading or anchor #nope in b.md"}},
      {"[x](../../missing.md)\n",
       {"link \"../../missing.md\" points outside the project folder; not checked"}},
      {"[x](../../other.md#other)\n",
       {"link \"../../other.md\" points outside the project folder; not checked"}},
      {"[x](https://example.org/a.md#x) [m](mailto:a@b.c)\n", {}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> got;
    for (const auto& d : links(c.text)) got.push_back(d.message);
    EXPECT_EQ(got, c.messages) << c.text;
  }
}

TEST_F(LinkCheck, LinkLeavingThroughASymlinkAndAFifo) {
  // By its spelling up/other.md stays inside the repository; only following the link shows that it
  // ends in outer.
  fs::create_directory_symlink(dir / "outer", repo / "guide/up");
  // A plain open of a FIFO for reading waits for a writer, and none ever comes. The check has to
  // refuse it and report that it couldn't be read, or this test would hang.
  ASSERT_EQ(::mkfifo((repo / "guide/pipe.md").c_str(), 0644), 0);
  const auto got = links("[x](up/other.md) [f](pipe.md#a)\n");
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].code, "link-outside-folder");
  EXPECT_EQ(got[1].code, "broken-anchor");
  EXPECT_TRUE(got[1].message.starts_with("couldn't read pipe.md to find #a: ")) << got[1].message;
}

TEST_F(LinkCheck, ManyLinksToOneDocument) {
  // Each distinct target is rendered once per call, so this stays linear.
  std::string text;
  // Even numbers link to #gone, so half of the 100000 links are broken, the very first among them.
  // The count of 50000 also shows that broken anchors are not cut off at a budget.
  for (int i = 0; i < 100000; ++i) text += i % 2 ? "[a](b.md#setup)\n" : "[b](b.md#gone)\n";
  const auto got = links(text);
  EXPECT_EQ(got.size(), 50000u);
  EXPECT_EQ(got.front().code, "broken-anchor");
}

// The arguments are the document, the target as written and the path it resolves to. A relative
// target may climb out of the document's folder, as ../c.md does, but an absolute one must lie
// inside it: the same c.md is refused when it is written out in full.
TEST(ReadableTarget, RelativeOrInsideTheFolder) {
  testing::Scratch dir;
  const fs::path doc = dir.write("a/doc.md", "x");
  dir.write("a/b.md", "x");
  dir.write("c.md", "x");
  EXPECT_TRUE(readable_target(doc, "b.md", dir / "a/b.md"));
  EXPECT_TRUE(readable_target(doc, "../c.md", dir / "c.md"));
  EXPECT_TRUE(readable_target(doc, (dir / "a/b.md").string(), dir / "a/b.md"));
  EXPECT_FALSE(readable_target(doc, (dir / "c.md").string(), dir / "c.md"));
  EXPECT_FALSE(readable_target(doc, "file:b.md", dir / "a/missing.md"));
}

TEST(CheckFiles, SortedByRelAndQuietFilesLeftOut) {
  testing::Scratch dir;
  dir.write("b.md", "# A\n\n### C\n");
  dir.write("a.md", "fine\n");
  dir.write("c/d.md", "[x](#none)\n");
  auto ws = folder::Workspace::open(dir.root());
  ASSERT_TRUE(ws);
  const auto files = folder::check_files(ws->checkable());
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].rel, "b.md");
  EXPECT_EQ(files[1].rel, "c/d.md");
  EXPECT_EQ(files[1].issues[0].severity, Severity::Error);
  // A file that went away is skipped without a report.
  fs::remove(dir / "b.md");
  // ws was not updated, so checkable() still lists b.md; the file is only found to be gone when it
  // is read. That leaves the report for c/d.md.
  EXPECT_EQ(folder::check_files(ws->checkable()).size(), 1u);
}

// Several threads, each with its own cache, find what one pass with one cache finds. The
// documents link to each other's anchors, so every thread reads other documents too.
TEST(CheckFiles, SeveralThreadsFindWhatOneFinds) {
  testing::Scratch dir;
  // Document i lies in folder i % 4 and links to document i + 1. 96 is a multiple of 4, so the
  // wrap from d95 to s0/d0.md holds as well and every "next" link is good. The "gone" link fails
  // in two ways: d3 points to s0/d4.md, which exists but lacks the anchor, while d0 points to
  // s0/d1.md, which does not exist.
  for (int i = 0; i < 96; ++i) {
    const std::string next = std::to_string((i + 1) % 96);
    dir.write("s" + std::to_string(i % 4) + "/d" + std::to_string(i) + ".md",
              "# Doc " + std::to_string(i) + "\n\n#### Skip\n\n[next](../s" +
                  std::to_string((i + 1) % 4) + "/d" + next + ".md#doc-" + next +
                  ")\n[gone](../s0/d" + next + ".md#missing)\n[self](#nowhere)\n");
  }
  auto ws = folder::Workspace::open(dir.root());
  ASSERT_TRUE(ws);
  const auto files = ws->checkable();
  ASSERT_EQ(files.size(), 96u);
  const auto threaded = folder::check_files(files);
  // Shared by all the calls in the loop, as the one cache the threaded result is measured against.
  LinkRoots roots;
  std::vector<std::pair<std::string, std::vector<Diagnostic>>> alone;
  for (const auto& f : files) {
    auto found = check_with_roots(
        *util::fsutil::read_limited_to_string(f.path, util::fsutil::kDocumentLimit), f.path, roots);
    // check_files leaves out documents without problems, so the list to compare with must do the
    // same.
    if (!found.empty()) alone.emplace_back(f.rel, std::move(found));
  }
  // Puts the list in the byte order of the relative paths, where "s0/d12.md" comes before
  // "s0/d4.md", to match the order in which check_files returns its files.
  std::sort(alone.begin(), alone.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  // Two empty lists would be equal too, so this makes sure that there is something to compare.
  ASSERT_FALSE(alone.empty());
  ASSERT_EQ(threaded.size(), alone.size());
  for (std::size_t i = 0; i < alone.size(); ++i) {
    EXPECT_EQ(threaded[i].rel, alone[i].first);
    EXPECT_EQ(threaded[i].issues, alone[i].second) << alone[i].first;
  }
}

}  // namespace
}  // namespace quarnel::folder

/*
 * Checks how headings become anchors and an outline, and how a section is cut out by its anchor.
 * Text is first turned into a slug in one of two styles, then made unique by an `Anchors` object
 * that remembers what it has handed out, so the order of calls decides who gets a suffix. Other
 * tests run the same path from parsed Markdown, including the CommonMark suite, and compare site
 * slugs with Python-Markdown when it is installed. Heading results point into the parse tree, so
 * the arena has to live as long as they are used.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

#include "quarnel/markdown/parser.hpp"
#include "quarnel/markdown/tree_text.hpp"
#include "quarnel/structure/attrs.hpp"
#include "quarnel/structure/outline.hpp"

namespace quarnel::structure::outline {
namespace {

TEST(OutlineTest, Slugs) {
  struct Case {
    const char* text;
    SlugStyle style;
    const char* anchor;
  };
  const Case cases[] = {
      {"Hello, World!", SlugStyle::Default, "hello-world"},
      {"Cats & Dogs", SlugStyle::Default, "cats--dogs"},
      {"\u00dcn\u00efcode \u00dcber", SlugStyle::Default, "\u00fcn\u00efcode-\u00fcber"},
      {"snake_case", SlugStyle::Default, "snake_case"},
      {"Z_a-9 [B]\x01\x7f~", SlugStyle::Default, "z_a-9-b"},
      {"!!!", SlugStyle::Default, "section"},
      {"", SlugStyle::Default, "section"},
      {"a\tb\u00a0c", SlugStyle::Default, "abc"},
      {"\u0130stanbul \u03a3\u039f\u03a3", SlugStyle::Default, "i\u0307stanbul-\u03c3\u03bf\u03c2"},
      {"Hello,  World!", SlugStyle::Site, "hello-world"},
      {" -- Intro -- ", SlugStyle::Site, "-intro-"},
      {"A - B", SlugStyle::Site, "a-b"},
      {"\u3000Caf\u00e9\u2003au\tlait\u3000", SlugStyle::Site, "caf\u00e9-au-lait"},
      {"e\u0301t\u00e9 \u203f x", SlugStyle::Site, "e\u0301t\u00e9-\u203f-x"},
      {"!!!", SlugStyle::Site, "section"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // A new object for each case keeps ids from earlier cases out; otherwise the second default
    // `section` would get a suffix.
    Anchors a(c.style);
    EXPECT_EQ(a.assign(c.text).first, c.anchor);
  }
}

// The one-pass ASCII site slug against the Unicode path, which a leading inverted question
// mark (punctuation, dropped) forces: every short text over the characters that matter.
TEST(OutlineTest, AsciiSiteSlugsMatchTheUnicodePath) {
  constexpr std::string_view kChars = "aZ_9- \t\v!\x01";
  std::vector<std::string> texts = {"", " -- Intro -- ", "\f-\r", "A -\t- B!", "--", "  "};
  for (std::size_t length = 1; length <= 4; ++length) {
    // The positions work as a counter with one digit per character. With 10 characters, lengths 1
    // to 4 give 10 + 100 + 1000 + 10000 = 11110 texts.
    std::vector<std::size_t> at(length, 0);
    for (;;) {
      std::string t;
      for (std::size_t i : at) t += kChars[i];
      texts.push_back(std::move(t));
      // Carries to the next digit when one wraps: at length 2, {9, 0} becomes {0, 1}. When `k`
      // reaches `length`, all digits have wrapped and this length is done.
      std::size_t k = 0;
      while (k < length && ++at[k] == kChars.size()) at[k++] = 0;
      if (k == length) break;
    }
  }
  for (const std::string& t : texts)
    ASSERT_EQ(site_slug(t), site_slug("\u00bf" + t)) << '"' << t << '"';
}

TEST(OutlineTest, UniqueIds) {
  using P = std::pair<std::string, bool>;
  Anchors d;
  EXPECT_EQ(d.assign("Intro"), P("intro", false));
  EXPECT_EQ(d.assign("Intro"), P("intro-1", true));
  // The slug `intro-1` was already given to the second `Intro`, so it takes a suffix of its own.
  EXPECT_EQ(d.assign("Intro 1"), P("intro-1-1", true));
  // An explicit id shares the counter of generated ones: `intro-1` is used, so 2 comes next.
  EXPECT_EQ(d.assign_id("intro"), P("intro-2", true));
  Anchors s(SlugStyle::Site);
  s.assign("Intro");
  EXPECT_EQ(s.assign("Intro").first, "intro_1");

  // Ten thousand equal headings stay cheap and unique.
  Anchors many;
  std::unordered_set<std::string> seen;
  for (int i = 0; i < 10000; ++i) ASSERT_TRUE(seen.insert(many.assign("Same").first).second);
  // The first heading has no suffix, so the ten thousandth ends in 9999.
  EXPECT_TRUE(seen.contains("same-9999"));

  // Numbers an author took meanwhile are stepped over, by the counter too.
  Anchors taken;
  EXPECT_EQ(taken.assign("Name"), P("name", false));
  EXPECT_EQ(taken.assign("Name"), P("name-1", true));
  EXPECT_EQ(taken.assign_id("name-2"), P("name-2", false));
  EXPECT_EQ(taken.assign_id("name-4"), P("name-4", false));
  // The counter stands at 2, finds `name-2` taken and settles on 3; the next call skips 4 the same
  // way.
  EXPECT_EQ(taken.assign("Name"), P("name-3", true));
  EXPECT_EQ(taken.assign("Name"), P("name-5", true));
  EXPECT_EQ(taken.assign_id("name-4"), P("name-4-1", true));
  EXPECT_EQ(taken.assign_id("name-4"), P("name-4-2", true));
  // The slug `name-4` continues the count begun by the two explicit `name-4` ids.
  EXPECT_EQ(taken.assign("Name 4"), P("name-4-3", true));
}

TEST(OutlineTest, TenThousandEqualHeadings) {
  std::string doc;
  for (int i = 0; i < 10000; ++i) doc += "## Same text\n";
  for (SlugStyle style : {SlugStyle::Default, SlugStyle::Site}) {
    markdown::Arena arena;
    markdown::Node* root = markdown::parse(arena, doc, markdown::Options{});
    auto hs = headings(root, style);
    ASSERT_EQ(hs.size(), 10000u);
    std::unordered_set<std::string> ids;
    for (const HeadingInfo& h : hs) EXPECT_TRUE(ids.insert(h.id).second);
    EXPECT_EQ(hs.back().id, style == SlugStyle::Site ? "same-text_9999" : "same-text-9999");
    EXPECT_EQ(hs.back().line, 10000u);
  }
}

TEST(OutlineTest, Tree) {
  std::vector<OutlineEntry> entries;
  for (std::uint8_t level : {1, 2, 2, 3, 1, 3}) entries.push_back(OutlineEntry{level, "", "", 0});
  OutlineTree t = outline_tree(entries);
  EXPECT_EQ(t.roots, (std::vector<std::uint32_t>{0, 4}));
  // Children are listed by entry index. Entry 5 has level 3 but hangs directly under entry 4 of
  // level 1, since a skipped level adds no node.
  EXPECT_EQ(t.children, (std::vector<std::vector<std::uint32_t>>{{1, 2}, {}, {3}, {}, {5}, {}}));
  std::vector<OutlineEntry> starts_deep{{3, "", "", 0}, {1, "", "", 0}, {2, "", "", 0}};
  // A deep first heading has no parent and becomes a root; the level 1 heading after it is a
  // second root.
  EXPECT_EQ(outline_tree(starts_deep).roots, (std::vector<std::uint32_t>{0, 1}));
}

// The caller owns the arena because the returned headings refer to nodes in it. Attribute lists
// have to be placed before `headings` runs, or `{#top}` would not be the heading's id. Problems
// found on the way are dropped.
std::vector<HeadingInfo> parsed(markdown::Arena& arena, std::string_view text, SlugStyle style,
                                bool attr_list = false) {
  markdown::Options o;
  o.tables = true;
  markdown::Node* root = markdown::parse(arena, text, o);
  if (attr_list) {
    std::vector<dialect::Problem> problems;
    attrs::place_lists(arena, root, text, problems);
  }
  return headings(root, style);
}

TEST(OutlineTest, Headings) {
  markdown::Arena arena;
  auto hs = parsed(
      arena, "# Intro  *x*\n\nSetext\n  text\n======\n\n## Intro x {#top}\n\n### `c` ![i](u)\n",
      SlugStyle::Default, true);
  ASSERT_EQ(hs.size(), 4u);
  EXPECT_EQ(hs[0].text, "Intro x");
  // The shown text has its spaces collapsed, but the slug comes from the uncollapsed text, so both
  // spaces become hyphens.
  EXPECT_EQ(hs[0].id, "intro--x");
  EXPECT_EQ(hs[1].text, "Setext text");
  EXPECT_EQ(hs[1].level, 1);
  EXPECT_EQ(hs[1].line, 3u);
  EXPECT_EQ(hs[2].id, "top");
  EXPECT_EQ(hs[2].text, "Intro x");
  // The image adds nothing to the slug, while the space before it still becomes a hyphen.
  EXPECT_EQ(hs[3].id, "c-");
  // An author's id already taken gets the suffix and is marked duplicate.
  auto dup = parsed(arena, "# Top\n\n## Other {#top}\n", SlugStyle::Site, true);
  EXPECT_EQ(dup[1].id, "top_1");
  EXPECT_TRUE(dup[1].duplicate);
}

// A file that cannot be opened yields an empty string, which the JSON parser then rejects with an
// exception.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Every example of the CommonMark suite as a document, and the suite's own text as one.
TEST(OutlineTest, SuiteAnchorsAreUnique) {
  const std::string dir = QUARNEL_SOURCE_DIR "/core/markdown/tests/data/";
  auto examples = nlohmann::json::parse(read_file(dir + "commonmark-0.31.2.json"));
  std::vector<std::string> documents;
  for (const auto& e : examples) documents.push_back(e["markdown"].get<std::string>());
  documents.push_back(read_file(dir + "commonmark-spec-0.31.2.txt"));
  // Guards against passing on a suite that loaded only in part.
  ASSERT_GT(documents.size(), 600u);
  // Both counts run over the two styles, so a document with headings is counted twice.
  std::size_t with_headings = 0, total = 0;
  for (SlugStyle style : {SlugStyle::Default, SlugStyle::Site}) {
    for (const std::string& doc : documents) {
      markdown::Arena arena;
      auto hs = parsed(arena, doc, style);
      std::unordered_set<std::string> ids;
      for (const HeadingInfo& h : hs) {
        EXPECT_FALSE(h.id.empty());
        EXPECT_TRUE(ids.insert(h.id).second) << h.id;
      }
      with_headings += !hs.empty();
      total += hs.size();
    }
  }
  EXPECT_GT(with_headings, 60u);
  EXPECT_GT(total, 150u);
}

// Site-style slugs agree with the site generator's own on every one-line heading of the
// suite without combining marks (which the generator drops and we keep).
TEST(OutlineTest, SiteSlugsAgreeWithPythonMarkdown) {
  if (std::system("/usr/bin/python3 -c 'import markdown.extensions.toc' 2>/dev/null") != 0) {
    GTEST_SKIP() << "python3-markdown is not installed";
  }
  const std::string dir = QUARNEL_SOURCE_DIR "/core/markdown/tests/data/";
  const std::string list = QUARNEL_BINARY_DIR "/site_slugs.tsv";
  std::ofstream out(list, std::ios::binary);
  std::size_t count = 0;
  std::vector<std::string> documents{read_file(dir + "commonmark-spec-0.31.2.txt")};
  for (const auto& e : nlohmann::json::parse(read_file(dir + "commonmark-0.31.2.json"))) {
    documents.push_back(e["markdown"].get<std::string>());
  }
  for (const std::string& doc : documents) {
    markdown::Arena arena;
    for (const HeadingInfo& h : parsed(arena, doc, SlugStyle::Site)) {
      std::string t = markdown::heading_text(h.node);
      // A tab or line break would split the record in the list, and a duplicate's id carries a
      // suffix that is not part of its slug.
      if (t.find_first_of("\t\n\r") != std::string::npos || h.duplicate) continue;
      bool marks = false;
      // In UTF-8 these two values occur only as lead bytes, so testing single bytes is enough:
      // U+0301 is CC 81. The loop variable is unsigned because a signed char would never equal
      // 0xCC.
      for (unsigned char c : t) marks |= c == 0xCC || c == 0xCD;  // U+0300-U+036F
      if (marks) continue;
      out << t << '\t' << h.id << '\n';
      ++count;
    }
  }
  // The script reads the list by path, so buffered output must be written out before it starts.
  out.close();
  EXPECT_GT(count, 80u);
  const std::string command =
      "/usr/bin/python3 " QUARNEL_SOURCE_DIR "/core/structure/tests/site_slugs_peer.py " + list;
  EXPECT_EQ(std::system(command.c_str()), 0);
}

TEST(SectionTest, Cut) {
  const std::vector<std::string_view> lines = {"# Intro", "text",   "",    "## Deeper", "more",
                                               "",        "# Next", "end", "",          ""};
  const std::vector<OutlineEntry> outline = {
      {1, "Intro", "intro", 1}, {2, "Deeper", "deeper", 4}, {1, "Next", "next", 7}};
  auto s = section::cut(outline, lines, "  ##intro ");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->markdown, "# Intro\ntext\n\n## Deeper\nmore\n");
  EXPECT_EQ(s->start_line, 1u);
  EXPECT_EQ(s->end_line, 5u);
  // Names match in any letter case, and a heading of a higher level ends the section too.
  EXPECT_EQ(section::cut(outline, lines, "DEEPER")->markdown, "## Deeper\nmore\n");
  auto last = section::cut(outline, lines, "next");
  EXPECT_EQ(last->markdown, "# Next\nend\n");
  EXPECT_EQ(last->end_line, 8u);
  EXPECT_FALSE(section::cut(outline, lines, "missing"));
}

}  // namespace
}  // namespace quarnel::structure::outline

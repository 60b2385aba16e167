#include "quarnel/render/render.hpp"
#include "quarnel/render/blocks.hpp"
#include "quarnel/render/parse.hpp"
#include "quarnel/render/section.hpp"
#include "quarnel/html/sanitize.hpp"
#include "quarnel/site/render_document.hpp"
#include "../src/internal.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>

#include <unicode/uchar.h>
#include <unicode/utf8.h>
#include <unistd.h>

namespace quarnel::render {
namespace {

bool has(const std::string& html, std::string_view part) {
  return html.find(part) != std::string::npos;
}

// The sanitiser and the finishing pass close every render, after the writer.
TEST(Render, StepsRunInTheirOrder) {
  const auto names = step_names();
  auto at = [&](std::string_view name) {
    return static_cast<std::size_t>(std::find(names.begin(), names.end(), name) - names.begin());
  };
  ASSERT_FALSE(names.empty());
  EXPECT_EQ(names.front(), "parse");
  EXPECT_EQ(names.back(), "finish");
  EXPECT_LT(at("raw HTML guards"), at("write"));
  EXPECT_LT(at("headings"), at("raw HTML ids"));
  EXPECT_LT(at("write"), at("sanitise"));
  EXPECT_LT(at("sanitise"), at("finish"));
  // The block records take the memory of the tree, dropped by then.
  EXPECT_LT(at("sanitise"), at("blocks"));
  EXPECT_LT(at("blocks"), names.size());
}

TEST(Render, EmptyTexts) {
  for (std::string_view text : {std::string_view(""), std::string_view("\r\n")}) {
    RenderResult r = render(text);
    EXPECT_EQ(r.html, "");
    EXPECT_TRUE(r.outline.empty() && r.blocks.empty() && r.references.empty() &&
                r.warnings.empty());
    EXPECT_EQ(r.words, 0u);
    EXPECT_EQ(r.tables, structure::tables::TableOptions{});
    EXPECT_FALSE(r.lang.has_value());
  }
}

TEST(Render, Words) {
  struct Case {
    std::string_view text;
    std::uint64_t words;
  } cases[] = {
      {"Hello, world\n", 2}, {"```\nHello, world\n```\n", 0},          {"a `two words` b\n", 4},
      {"wo*rd*\n", 2},       {"<div>\nraw words\n</div>\n\none\n", 1}, {"a\u00a0b\u2003c\n", 3},
  };
  for (const Case& c : cases) EXPECT_EQ(render(c.text).words, c.words) << c.text;
}

// Whatever built a shared sanitiser configuration first (an export reading its URL
// schemes), a render still knows its key names, icons and tab exporter.
TEST(Render, VocabulariesDoNotDependOnTheSharedConfigurations) {
  (void)html::SANITIZER.get();
  (void)html::MATERIAL_SANITIZER.get();
  structure::dialect::Dialect d;
  d.keys = d.icons = d.tabbed = true;
  const std::string text = "Press ++ctrl+alt++ :material-home:\n\n=== \"A\"\n\n    a\n";
  const std::string preview = render_with(text, util::format::Format::Markdown, d).html;
  EXPECT_TRUE(has(preview, "<kbd class=\"key-control\">Ctrl</kbd>")) << preview;
  EXPECT_TRUE(has(preview, "<svg class=\"qnv-icon\"")) << preview;
  const std::string page = render_styled(text, util::format::Format::Markdown, d, Style::Html).html;
  EXPECT_TRUE(has(page, "type=\"radio\"")) << page;
}

// Between two letters every ASCII character splits a word exactly when Unicode calls it
// White_Space.
TEST(Render, WordsSplitAtAsciiWhiteSpaceOnly) {
  for (int c = 0; c < 0x80; ++c) {
    const std::string text = std::string("a") + static_cast<char>(c) + "b\n";
    EXPECT_EQ(render(text).words, u_isUWhiteSpace(c) ? 2u : 1u) << c;
  }
}

// Long lines are counted many bytes at a time: words and spaces (ASCII or not) that
// straddle any byte boundary count as a byte at a time would count them.
TEST(Render, WordsOfLongLinesAtEveryOffset) {
  const std::string_view pieces[] = {"ab", " ", "\t", "\u00e9t\u00e9", "\u00a0", "\u2003", "xyz"};
  std::mt19937 random(7);
  for (std::size_t lead = 0; lead < 40; ++lead) {
    std::string line = "q" + std::string(lead, 'a');
    for (int i = 0; i < 30; ++i) line += pieces[random() % std::size(pieces)];
    line += "z";
    std::uint64_t expected = 0;
    bool in_word = false;
    const auto size = static_cast<std::int32_t>(line.size());
    for (std::int32_t at = 0; at < size;) {
      UChar32 c = 0;
      U8_NEXT(line.data(), at, size, c);
      const bool space = u_isUWhiteSpace(c);
      expected += !space && !in_word;
      in_word = !space;
    }
    EXPECT_EQ(render(line + "\n").words, expected) << line;
  }
}

// Texts of every length up to a few dozen bytes, as the short texts of a tree are: the
// bytes past the last sixteen counted at once are counted with the ones before them, and
// a text of fewer than sixteen is counted whole. Spaces and words, ASCII or not, at its
// start, across each boundary and at its end count as a byte at a time would count them.
TEST(Render, WordsOfTextsOfEveryLength) {
  const std::string_view pieces[] = {"a", " ", "\n", "\u00e9", "\u00a0", "\u3000", "b\u2003"};
  std::mt19937 random(9);
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    const std::size_t length = static_cast<std::size_t>(round % 48);
    while (text.size() < length) text += pieces[random() % std::size(pieces)];
    std::uint64_t expected = 0;
    bool in_word = false;
    const auto size = static_cast<std::int32_t>(text.size());
    for (std::int32_t at = 0; at < size;) {
      UChar32 c = 0;
      U8_NEXT(text.data(), at, size, c);
      const bool space = u_isUWhiteSpace(c);
      expected += !space && !in_word;
      in_word = !space;
    }
    EXPECT_EQ(detail::count_words(text), expected) << text;
  }
}

// Block hashes are taken several at a time, in batches: blocks of every length, long and
// short side by side, past a batch's end and up to a last line without its LF, hash as
// their lines do.
TEST(Render, BlockHashesOfManyBlocksOfEveryLength) {
  std::mt19937 random(11);
  for (const bool final_lf : {true, false}) {
    std::string text;
    for (int b = 0; b < 700; ++b) {
      const std::size_t lines = random() % 5 + 1;
      for (std::size_t l = 0; l < lines; ++l)
        text +=
            std::string(random() % (b % 7 == 0 ? 300 : 12) + 1, static_cast<char>('a' + l)) + "\n";
      text += b % 3 == 0 ? "\n\n" : "\n";
    }
    text += "last";
    if (final_lf) text += "\n";
    const RenderResult r = render(text);
    const std::vector<std::string_view> all = parse::source_lines(text);
    ASSERT_GT(r.blocks.size(), 700u);
    for (const Block& b : r.blocks) {
      const std::span<const std::string_view> lines(all.data() + b.start_line - 1,
                                                    b.end_line - b.start_line + 1);
      EXPECT_EQ(b.hash, hash_lines(lines)) << b.start_line;
    }
  }
}

TEST(Render, Blocks) {
  RenderResult lf = render("# A\n\npara\ngraph\n\n- x\n- y\n\nend\n");
  RenderResult crlf = render("# A\r\n\r\npara\r\ngraph\r\n\r\n- x\r\n- y\r\n\r\nend\r\n");
  ASSERT_EQ(lf.blocks.size(), 4u);
  EXPECT_EQ(lf.blocks, crlf.blocks);
  EXPECT_EQ(lf.blocks[1].start_line, 3u);
  EXPECT_EQ(lf.blocks[1].end_line, 4u);
  EXPECT_EQ(lf.blocks[2].start_line, 6u);
  EXPECT_EQ(lf.blocks[2].end_line, 7u);
  const std::string_view paragraph[] = {"para", "graph"};
  EXPECT_EQ(lf.blocks[1].hash, hash_lines(paragraph));
  // A lone CR ends a line too, and the last line needs no ending.
  for (std::string_view text :
       {"# A\r\rpara\rgraph\r\r- x\r- y\r\rend", "# A\n\r\npara\rgraph\n\r- x\r\n- y\n\nend"})
    EXPECT_EQ(render(text).blocks, lf.blocks) << text;
  // Front matter is no block.
  EXPECT_EQ(render("---\ntitle: x\n---\nbody\n").blocks.size(), 1u);
}

// An AsciiDoc footnote's block stands after the others, on its reference's lines, behind
// the lines the blocks before it reached: found near them, a few or many (more than the
// text's length to walk from the places passed), with or without a last LF, its hash is
// still that of its lines.
TEST(Render, BlocksBehindTheOthersHashAsTheirLines) {
  struct Case {
    int paragraphs, lines, every;
    bool final_lf;
  } cases[] = {{3, 400, 97, true}, {2, 3000, 2, true}, {4, 300, 61, false}, {1, 5, 1, false}};
  for (const Case& c : cases) {
    std::string text;
    for (int p = 0; p < c.paragraphs; ++p) {
      for (int l = 0; l < c.lines; ++l) {
        text += "line " + std::to_string(l) + std::string(static_cast<std::size_t>(l % 37), 'x');
        if (l % c.every == 0) text += " footnote:[note " + std::to_string(l) + "]";
        text += "\n";
      }
      text += p % 2 ? "\n\n" : "\n";
    }
    text += "last";
    if (c.final_lf) text += "\n";
    const RenderResult r = render_with(text, util::format::Format::AsciiDoc, {});
    const std::vector<std::string_view> all = parse::source_lines(text);
    std::size_t behind = 0;
    std::uint64_t reached = 0;
    for (const Block& b : r.blocks) {
      behind += b.start_line < reached;
      reached = std::max(reached, b.end_line);
      ASSERT_LE(b.end_line, all.size());
      const std::span<const std::string_view> lines(all.data() + b.start_line - 1,
                                                    b.end_line - b.start_line + 1);
      EXPECT_EQ(b.hash, hash_lines(lines)) << c.lines << " " << b.start_line;
    }
    EXPECT_EQ(behind, static_cast<std::size_t>(c.paragraphs * ((c.lines - 1) / c.every + 1)))
        << c.lines;
  }
}

TEST(Render, References) {
  using structure::references::ReferenceKind;
  RenderResult r = render(
      "[a](notes.md) [b](https://x.org) [c](#here) [d](//host/x)\n\n"
      "![i](img/a.png)\n\n"
      "```vegalite\n{\"data\": {\"url\": \"data/cars.csv\"}}\n```\n\n"
      "```vega-lite\n{\"data\": {\"url\": \"https://x.org/a.csv\"}}\n```\n\n"
      "```vegalite\n{not json\n```\n\n"
      // The chart is named by the info's first word alone.
      "```vega-lite title=\"x\"\n{\"data\": {\"url\": \"b.csv\"}}\n```\n\n"
      "```vegalites\n{\"data\": {\"url\": \"c.csv\"}}\n```\n");
  std::vector<structure::references::Reference> want = {
      {ReferenceKind::Link, "notes.md", 1},
      {ReferenceKind::Image, "img/a.png", 3},
      {ReferenceKind::Data, "data/cars.csv", 5},
      {ReferenceKind::Data, "b.csv", 17},
  };
  EXPECT_EQ(r.references, want);
  // Deep JSON is no JSON: no crash, no reference.
  std::string deep = "```vegalite\n" + std::string(100'000, '[') + "\n```\n";
  EXPECT_TRUE(render(deep).references.empty());
}

TEST(Render, RawImagesSortFirst) {
  using structure::references::ReferenceKind;
  RenderResult r = render("a\n\nb\n\n<img src=\"raw.png\">\n\nc\n\n![m](md.png)\n");
  std::vector<structure::references::Reference> want = {{ReferenceKind::Image, "raw.png", 5},
                                                        {ReferenceKind::Image, "md.png", 9}};
  // Written after on line 9, found first: a raw image sorts the list by line.
  RenderResult s = render("![m](md.png)\n\nb\n\n<img src=\"raw.png\">\n");
  EXPECT_EQ(r.references, want);
  EXPECT_EQ(s.references.front().target, "md.png");
}

TEST(Render, RawFormInputsAreText) {
  RenderResult r = render("<INPUT type=\"checkbox\">\n\n- [x] done\n");
  EXPECT_TRUE(has(r.html, "&lt;INPUT type=\"checkbox\"&gt;") ||
              has(r.html, "&lt;INPUT type=&quot;checkbox&quot;&gt;"))
      << r.html;
  EXPECT_TRUE(has(r.html, "<input type=\"checkbox\" checked=\"\" disabled=\"\"")) << r.html;
}

TEST(Render, UnclosedRawTextElementsLeaveThePageVisible) {
  for (std::string_view tag :
       {"iframe src=\"x\"", "script", "style", "textarea", "xmp", "plaintext", "title"}) {
    std::string text = "<" + std::string(tag) + ">\n\nAfter it.\n\nMore *text*.\n";
    RenderResult r = render(text);
    // An HTML block of the script kind runs to its closing tag: the rest stays text.
    EXPECT_TRUE(has(r.html, "More <em>text</em>.") || has(r.html, "More *text*."))
        << tag << ": " << r.html;
    EXPECT_TRUE(has(r.html, "&lt;" + std::string(tag).substr(0, std::string(tag).find(' '))))
        << r.html;
  }
  // Closed in a later raw node: left alone (and then removed by the sanitiser).
  RenderResult closed = render("<iframe src=\"x\">\n\ntext\n\n</iframe>\n\nafter\n");
  EXPECT_FALSE(has(closed.html, "&lt;iframe")) << closed.html;
  EXPECT_TRUE(has(closed.html, "after")) << closed.html;
}

TEST(Render, RawHtmlBudget) {
  std::string text;
  for (int i = 0; i < 10'000; ++i) text += "<b>";
  text += "\n\nplain\n\n<i>late</i>\n";
  RenderResult r = render(text);
  EXPECT_TRUE(has(r.html, "&lt;i&gt;late")) << r.html.substr(r.html.size() - 200);
  EXPECT_TRUE(has(r.html, "plain"));

  auto divs = [](int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "<div>\n";
    return s;
  };
  // 512 open elements pass; the node that opens the 513th is shown as text.
  EXPECT_FALSE(has(render(divs(512)).html, "&lt;div&gt;"));
  EXPECT_TRUE(has(render(divs(513)).html, "&lt;div&gt;"));
}

TEST(Render, RawIdsThatRepeatAnchors) {
  RenderResult r = render("<p id=\"fn-1\">x</p>\n\n<span id=\"x\">y</span>\n");
  ASSERT_EQ(r.warnings.size(), 1u);
  EXPECT_EQ(r.warnings[0].message,
            "raw HTML id \"fn-1\" repeats a heading or footnote anchor; it was removed");
  EXPECT_EQ(r.warnings[0].line, 1u);
  EXPECT_FALSE(has(r.html, "fn-1"));

  // A heading's anchor, the one a repeated heading was given too; other ids stay.
  RenderResult h =
      render("# Intro\n\n# Intro\n\n<p id=\"intro-1\">x</p>\n<p id=\"intro-2\">y</p>\n");
  ASSERT_EQ(h.warnings.size(), 2u);
  EXPECT_EQ(
      h.warnings[1],
      (Warning{"raw HTML id \"intro-1\" repeats a heading or footnote anchor; it was removed", 5}));
}

// The sanitiser is part of every render: no build of the road shows these as written.
TEST(Render, RawHtmlIsAlwaysCleaned) {
  const std::string_view cases[] = {"<script>alert(1)</script>\n", "<img src=x onerror=alert(1)>\n",
                                    "a <b onclick=\"x()\">b</b>\n", "[l](javascript:alert(1))\n"};
  for (std::string_view c : cases) {
    const std::string html = render(c).html;
    EXPECT_FALSE(has(html, "<script") || has(html, "onerror=") || has(html, "onclick=") ||
                 has(html, "href=\"javascript:"))
        << c << " -> " << html;
  }
}

TEST(Render, HeadingAnchorsAndWarnings) {
  RenderResult r = render("# Intro\n\n# Intro\n");
  ASSERT_EQ(r.outline.size(), 2u);
  EXPECT_EQ(r.outline[0], (structure::outline::OutlineEntry{1, "Intro", "intro", 1}));
  const std::string second = r.outline[1].id;
  EXPECT_NE(second, "intro");
  ASSERT_EQ(r.warnings.size(), 1u);
  EXPECT_EQ(r.warnings[0],
            (Warning{"heading \"Intro\" repeats an earlier heading; its anchor is #" + second, 3}));
  EXPECT_TRUE(has(r.html, "<h1 id=\"intro\"")) << r.html;

  structure::dialect::Dialect attr;
  attr.attr_list = true;
  RenderResult s =
      render_with("# Intro\n\n## Other {: #intro }\n", util::format::Format::Markdown, attr);
  ASSERT_EQ(s.warnings.size(), 1u);
  EXPECT_EQ(s.warnings[0].message,
            "heading \"Other\" sets the id \"intro\", which the heading on line 1 "
            "already has; its anchor is #" +
                s.outline[1].id);
}

// The outline holds the headings the structure's walk of the tree meets: not those inside a
// table cell or other inline content, however deep they stand.
TEST(Render, OutlineIsTheTreesHeadings) {
  structure::dialect::Dialect site;
  site.site = site.attr_list = site.md_in_html = true;
  struct Case {
    std::string_view text;
    util::format::Format format;
  };
  const Case cases[] = {
      {"# A\n\n> ## B\n>\n> - ### C\n>\n>   > #### D\n\n| # x |\n|---|\n| y |\n\n<div "
       "markdown=\"1\">\n\n## E\n\n</div>\n\nTerm\n: # F\n\n### `c` ![i](u) *x*[^1] {: .k #g }\n\n[^1]: n\n",
       util::format::Format::Markdown},
      {"= T\n\n== One\n\n|===\na|\n[discrete]\n=== In a cell\n\n* [discrete]\n=== Deeper\n|===\n\n"
       "****\n[discrete]\n== Aside\n****\n\n* item\n+\n[discrete]\n=== In an item\n\n== Two\n",
       util::format::Format::AsciiDoc},
  };
  for (const Case& c : cases) {
    for (const structure::dialect::Dialect& chosen : {site, structure::dialect::Dialect{}}) {
      markdown::Arena arena;
      markdown::Node* root = parse::parse_as(arena, c.text, c.format, chosen);
      const auto want =
          structure::outline::headings(root, chosen.site ? structure::outline::SlugStyle::Site
                                                         : structure::outline::SlugStyle::Default);
      const RenderResult r = render_styled(c.text, c.format, chosen, Style::Preview);
      ASSERT_EQ(r.outline.size(), want.size()) << c.text;
      for (std::size_t i = 0; i < want.size(); ++i)
        EXPECT_EQ(r.outline[i], (structure::outline::OutlineEntry{want[i].level, want[i].text,
                                                                  want[i].id, want[i].line}))
            << c.text;
    }
  }
  // A tree no parse makes: headings below a table cell, a paragraph and an inline, and one
  // in a quote after them.
  using markdown::NodeKind;
  markdown::Arena arena;
  markdown::Node* root = arena.make(NodeKind::Document);
  auto add = [&](markdown::Node* parent, NodeKind kind, std::string_view text = {}) {
    markdown::Node* n = arena.make(kind, {static_cast<std::uint32_t>(text.size()) + 1, 1, 1, 1});
    if (kind == NodeKind::Heading) {
      n->heading.level = 2;
      markdown::Node* t = arena.make(NodeKind::Text);
      t->literal = text;
      markdown::append_child(n, t);
    }
    markdown::append_child(parent, n);
    return n;
  };
  add(add(add(add(root, NodeKind::Table), NodeKind::TableRow), NodeKind::TableCell),
      NodeKind::Heading, "cell");
  add(add(root, NodeKind::Paragraph), NodeKind::Heading, "paragraph");
  add(add(add(root, NodeKind::BlockQuote), NodeKind::Emphasis), NodeKind::Heading, "inline");
  add(add(root, NodeKind::BlockQuote), NodeKind::Heading, "quoted");
  TreeRender tree(arena, root, "", util::format::Format::Markdown, structure::dialect::Dialect{},
                  Style::Preview);
  ASSERT_EQ(tree.outline().size(), 1u);
  EXPECT_EQ(tree.outline()[0].text, "quoted");
  EXPECT_EQ(structure::outline::headings(root, structure::outline::SlugStyle::Default).size(), 1u);
}

TEST(Render, AttributeListIds) {
  structure::dialect::Dialect attr;
  attr.attr_list = true;
  RenderResult r =
      render_with("<a id=\"x\">raw</a>\n\npara\n{: #x }\n\nother\n{: #y }\n\nlast\n{: #y }\n",
                  util::format::Format::Markdown, attr);
  std::vector<std::string> messages;
  for (const Warning& w : r.warnings) messages.push_back(w.message);
  EXPECT_EQ(
      messages,
      (std::vector<std::string>{
          "attribute list id \"x\" is already a raw HTML element's id; the id was removed",
          "attribute list id \"y\" is already the id of an attribute list on line 7; the id was removed"}));
  EXPECT_TRUE(has(r.html, "id=\"y\"")) << r.html;

  RenderResult h = render_with("# Title\n\n# Title\n\npara\n{: #title-1 }\n",
                               util::format::Format::Markdown, attr);
  ASSERT_EQ(h.warnings.size(), 2u);
  EXPECT_EQ(h.warnings[1], (Warning{"attribute list id \"title-1\" is already the anchor of the "
                                    "heading on line 3; the id was removed",
                                    6}));
}

TEST(Render, FrontMatterTableAndLanguage) {
  RenderResult r = render("---\ntitle: A & B\ntables:\n  wide: true\n---\nbody\n");
  EXPECT_TRUE(
      r.html.starts_with("<dl class=\"qnv-front-matter\" data-sourcepos=\"1:1-5:3\">\n"
                         "<dt dir=\"auto\">title</dt><dd dir=\"auto\">A &amp; B</dd>\n</dl>") ||
      r.html.starts_with(
          "<dl class=\"qnv-front-matter\" data-sourcepos=\"1:1-5:3\">\n<dt>title</dt><dd>A &amp; B</dd>"))
      << r.html;
  EXPECT_EQ(r.tables.wide, true);
  EXPECT_FALSE(has(render("---\ntables:\n  wide: true\n---\nbody\n").html, "qnv-front-matter"));

  struct Case {
    std::string_view front;
    std::optional<std::string> lang;
  } cases[] = {{"lang: en-GB", "en-GB"},  {"lang: english", std::nullopt},
               {"lang: e", std::nullopt}, {"lang: en_GB", std::nullopt},
               {"language: de", "de"},    {"lang: \"\"", std::nullopt}};
  for (const Case& c : cases)
    EXPECT_EQ(render("---\n" + std::string(c.front) + "\n---\nx\n").lang, c.lang) << c.front;
  // A front matter still being typed renders nothing.
  EXPECT_EQ(render("---\ntitle: A\nauthor: B\n").html, "");
  EXPECT_TRUE(has(render("---\nprose without a colon\n").html, "prose"));
}

TEST(Render, AsciiDocHasNoFrontMatterResults) {
  RenderResult r = render_with("---\nlang: en\ntables:\n  wide: true\n---\n",
                               util::format::Format::AsciiDoc, {});
  EXPECT_FALSE(r.lang.has_value());
  EXPECT_EQ(r.tables, structure::tables::TableOptions{});
}

TEST(Render, BadInputIsBounded) {
  std::string nested;
  for (int i = 0; i < 10'000; ++i) nested += "- ";
  nested += "deep\n";
  struct Case {
    const char* what;
    std::string text;
  } cases[] = {
      {"NUL", std::string("a\0b\n\n```\n\0\n```\n", 14)},
      {"invalid UTF-8", "caf\xC3\n\xFF\xFE text \xE2\x82\n"},
      {"10,000 nested lists", nested},
      {"lone CRs", std::string(100'000, '\r')},
  };
  for (const Case& c : cases) {
    RenderResult r = render(c.text);
    EXPECT_EQ(r.html.find('\0'), std::string::npos) << c.what;
  }
  EXPECT_TRUE(has(render("caf\xC3\n").html, "caf\xEF\xBF\xBD"));
  EXPECT_TRUE(has(render(nested).html, "deep"));
}

// Random documents of every syntax the road knows, with every extension on: the render
// always returns, with no marker left in the HTML.
TEST(Render, RandomDocumentsWithEveryExtension) {
  static const std::string_view pieces[] = {"<div>",
                                            "</div>",
                                            "<script>",
                                            "<iframe src=x>",
                                            "```",
                                            "```python title=\"a\"\n",
                                            "> ",
                                            "- ",
                                            "1. ",
                                            "[^1]",
                                            "[^1]: x\n",
                                            "| a |\n|---|\n| yes |\n",
                                            "*",
                                            "`",
                                            "$",
                                            std::string_view("\0", 1),
                                            "\xff",
                                            "\r",
                                            ": ",
                                            "Term\n: d\n",
                                            "> [!NOTE]\n",
                                            "<INPUT>",
                                            "<img src=\"a.png\" id=\"fn-1\">",
                                            "{: #x .center }",
                                            "{: .annotate }",
                                            "++ctrl+alt++",
                                            ":smile:",
                                            ":material-home:",
                                            "# (1)\n",
                                            "# h {: #h }\n",
                                            "\n",
                                            "\n\n",
                                            "word ",
                                            "[l](x.md){: #l }",
                                            "![i](y.png){: width=10 }",
                                            "---\ntitle: x\n"};
  structure::dialect::Dialect all;
  all.attr_list = all.keys = all.emoji = all.icons = all.superfences = all.highlight = all.site =
      true;
  std::mt19937 rng(11);
  for (int round = 0; round < 300; ++round) {
    std::string doc;
    for (std::size_t n = rng() % 60; n > 0; --n) doc += pieces[rng() % std::size(pieces)];
    RenderResult r = render_with(doc, util::format::Format::Markdown, all);
    ASSERT_EQ(r.html.find('\0'), std::string::npos) << doc;
  }
}

TEST(Render, DocumentFormatFromItsName) {
  EXPECT_TRUE(has(site::render_document("*a*\n", "x.md").html, "<em>a</em>"));
  EXPECT_FALSE(has(site::render_document("*a*\n", "x.adoc").html, "<em>"));
}

TEST(Render, DocumentInsideASiteReadsTheSiteDialect) {
  namespace fs = std::filesystem;
  const fs::path root =
      fs::temp_directory_path() / ("qn-render-site-" + std::to_string(::getpid()));
  fs::create_directories(root / "docs");
  std::ofstream(root / "mkdocs.yml") << "markdown_extensions:\n  - attr_list\n";
  const std::string text = "# Setup {: #install }\n";
  EXPECT_TRUE(has(site::render_document(text, root / "docs" / "guide.md").html, "id=\"install\""));
  // Outside any site the attribute list stays text.
  EXPECT_TRUE(has(site::render_document(text, root / "guide.md").html, "{: #install }"));
  std::error_code ec;
  fs::remove_all(root, ec);
}

// A render of the caller's tree gives render_styled's outline, warnings and HTML, whether
// the HTML is asked for or not, for both formats and with every dialect switch on.
// A page's nesting is capped in the walk after the parse, not in the parse, when no step
// of the parse reads the tree after the cap: the render is that of a capped tree all the
// same, its references and words too.
constexpr std::string_view kDeepQuotes =
    "> > > > > > > > > > > > > > > > > > > > [a](a.md) *w* <b id=\"x\">r</b>\n\nafter [b](b.md)\n";
constexpr std::string_view kDeepInlines =
    "*a [b *c [d *e [f *g [h *i [j *k [l *m [n *o [p *q [r *s [t *u [v *w [x *y [z "
    "*a [b *c [d *e [f *g [h *i [j *k [l "
    "x](l.md)* k](k.md)* j](j.md)* i](i.md)* h](h.md)* g](g.md)* f](f.md)* e](e.md)* d](d.md)* "
    "c(c.md)* b](b.md)* a](a.md)* z](z.md)* y](y.md)* x](x.md)* w](w.md)* v](v.md)* u](u.md)* "
    "t](t.md)* s](s.md)* r](r.md)* q](q.md)* p](p.md)* o](o.md)* n](n.md)* m](m.md)* l](l.md)* "
    "k](k.md)* j](j.md)* i](i.md)* h](h.md)* g](g.md)* f](f.md)* e](e.md)* d](d.md)* c](c.md)* "
    "b](b.md)* a](a.md)*\n";
constexpr std::string_view kQuotesAtTheCap = "> > > > > > > > > > > > > > > > [a](a.md) words\n";

// AsciiDoc past the same caps: twenty quote blocks inside each other (sixteen are kept).
std::string deep_asciidoc() {
  std::string text;
  for (std::size_t k = 0; k < 20; ++k) text.append(4 + k, '_').push_back('\n');
  text +=
      "in [[x]]*a _b *c _d *e _f *g _h *i _j *k _l *m _n *o _p *q _r *s _t *u _v* "
      "*w* _x_ link:y.html[y]\n";
  for (std::size_t k = 20; k-- > 0;) text.append(4 + k, '_').push_back('\n');
  return text + "\nafter\n";
}

TEST(Render, NestingCappedAfterTheParseIsTheCappedTree) {
  structure::dialect::Dialect capped_in_parse;
  capped_in_parse.highlight = true;  // its code annotations read the capped tree
  for (std::string_view text : {kDeepQuotes, kDeepInlines, kQuotesAtTheCap}) {
    const RenderResult after = render(text);
    const RenderResult in_parse =
        render_with(text, util::format::Format::Markdown, capped_in_parse);
    EXPECT_EQ(after.html, in_parse.html) << text;
    EXPECT_EQ(after.references, in_parse.references) << text;
    EXPECT_EQ(after.words, in_parse.words) << text;
    EXPECT_EQ(after.blocks, in_parse.blocks) << text;
    EXPECT_EQ(after.warnings, in_parse.warnings) << text;
  }
  // The caps did unwrap something.
  const std::string deep = render(kDeepQuotes).html;
  EXPECT_EQ(std::count(deep.begin(), deep.end(), '<'), 2 * 16 + 2 * 6);
}

TEST(Render, TreeRenderIsTheRender) {
  const std::string deep = deep_asciidoc();
  structure::dialect::Dialect all;
  all.tabbed = all.details = all.emoji = all.icons = all.attr_list = all.md_in_html = all.keys =
      all.superfences = all.highlight = all.site = true;
  struct Case {
    std::string_view text;
    util::format::Format format;
  };
  const Case cases[] = {
      {"", util::format::Format::Markdown},
      {"# A\n\n# A\n\n## b {: #A }\n\n[x](#a-1)\n", util::format::Format::Markdown},
      {"<p id=\"a\">raw</p>\n\n# a\n\n<img src=\"x.png\" id=\"fn-1\">\n\ntext[^1]\n\n[^1]: note\n",
       util::format::Format::Markdown},
      {"---\ntitle: T\nlang: de\ntables:\n  zebra: true\n---\n# T\n\n| a |\n|---|\n| b |\n",
       util::format::Format::Markdown},
      {"para {: #p }\n\nnext\n{: #p }\n\n=== \"One\"\n    a\n\n=== \"Two\"\n    b\n",
       util::format::Format::Markdown},
      {"!!! note \"T\"\n    body\n\n<div markdown=\"1\">\n*x* <INPUT>\n</div>\n\n<script>",
       util::format::Format::Markdown},
      {"= Title\n\n== One\n\nsee <<one>>footnote:[n]\n\n[[one]]\n== One\n\n|===\n|a|b\n|===\n",
       util::format::Format::AsciiDoc},
      // Past the nesting caps, and just within them.
      {kDeepQuotes, util::format::Format::Markdown},
      {kDeepInlines, util::format::Format::Markdown},
      {kQuotesAtTheCap, util::format::Format::Markdown},
      {deep, util::format::Format::AsciiDoc},
  };
  for (const Case& c : cases) {
    for (const structure::dialect::Dialect& chosen : {all, structure::dialect::Dialect{}}) {
      const RenderResult whole = render_styled(c.text, c.format, chosen, Style::Preview);
      for (bool html : {true, false}) {
        markdown::Arena arena;
        markdown::Node* root = parse::parse_as(arena, c.text, c.format, chosen);
        TreeRender tree(arena, root, c.text, c.format, chosen, Style::Preview);
        if (html) {
          EXPECT_EQ(tree.html(), whole.html) << c.text;
        }
        EXPECT_EQ(tree.outline(), whole.outline) << c.text;
        EXPECT_EQ(tree.warnings(), whole.warnings) << c.text;
        if (!html) {
          EXPECT_EQ(tree.html(), whole.html) << c.text;
        }
      }
    }
  }
}

}  // namespace
}  // namespace quarnel::render

namespace quarnel::render {
namespace {

TEST(Section, CutThroughTheRendersOutline) {
  const std::string text = "# Intro\n\nSome text.\n\n## Deeper\n\nMore.\n\n\n# Next Part\n\nEnd.\n";
  const structure::dialect::Dialect plain{};
  struct Case {
    std::string_view anchor;
    std::optional<std::string_view> markdown;
  };
  const Case cases[] = {
      {"##intro", "# Intro\n\nSome text.\n\n## Deeper\n\nMore.\n"},
      {"NEXT PART", "# Next Part\n\nEnd.\n"},
      {"deeper", "## Deeper\n\nMore.\n"},
      {"missing", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto got = section_with(text, c.anchor, plain);
    ASSERT_EQ(got.has_value(), c.markdown.has_value()) << c.anchor;
    if (got) {
      EXPECT_EQ(got->markdown, *c.markdown) << c.anchor;
    }
  }
}

}  // namespace
}  // namespace quarnel::render

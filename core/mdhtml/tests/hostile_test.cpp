// Hostile documents through the whole road: deep nesting, a megabyte of openers never
// closed, a megabyte of markers swallowed by one raw block. Bounded time, no crash, the
// problems each deserves.
#include <gtest/gtest.h>

#if __has_include("quarnel/render/render.hpp")

#include <algorithm>
#include <cstdint>
#include <optional>

#include "quarnel/mdhtml/mdhtml.hpp"
#include "quarnel/render/parse.hpp"
#include "quarnel/render/render.hpp"

namespace quarnel::mdhtml {
namespace {

structure::dialect::Dialect site() {
  structure::dialect::Dialect d;
  d.md_in_html = d.details = d.tabbed = d.attr_list = true;
  return d;
}

std::size_t problems_of(std::string_view text) {
  markdown::Arena arena;
  std::vector<structure::dialect::Problem> problems;
  render::parse::parse_reporting(arena, text, site(), problems);
  return problems.size();
}

std::string page(std::string_view text) {
  return render::render_with(text, util::format::Format::Markdown, site()).html;
}

// The nesting goes far past the depth limit. An opener beyond it that has its closer stays as raw
// text without being reported, hence no problems.
TEST(Hostile, TenThousandNestedRegions) {
  std::string deep;
  for (int i = 0; i < 10'000; ++i) deep += "<div markdown>\n";
  deep += "x\n";
  for (int i = 0; i < 10'000; ++i) deep += "</div>\n";
  EXPECT_EQ(problems_of(deep), 0u);
  std::string html = page(deep);
  EXPECT_NE(html.find("x"), std::string::npos);
  // Nested boxes and regions alternating: sixteen levels, then raw text.
  std::string boxes;
  for (int i = 0; i < 40; ++i) {
    // Line i is indented by i levels of four spaces: 0 for the first box, 4 for the opener after
    // it, 156 for the last opener.
    std::string indent(4 * static_cast<std::size_t>(i), ' ');
    boxes += indent + (i % 2 ? "<div markdown>\n" : "!!! note\n");
  }
  EXPECT_FALSE(page(boxes).empty());
}

TEST(Hostile, AMegabyteOfUnclosedOpeners) {
  std::string open;
  while (open.size() < 1'000'000) open += "<section markdown class=\"grid\">\n";
  // The repeated line has 32 bytes, newline included, so the quotient is the number of openers,
  // 31,250, and one problem is expected for each.
  EXPECT_EQ(problems_of(open), open.size() / 32);
  std::string pairs;
  while (pairs.size() < 1'000'000) pairs += "<div markdown>\n- a\n  </div>\n";
  // One unit has 28 bytes and one problem. Its closer is accepted by the line pass, which allows
  // up to three spaces of indentation, but the two spaces also place it in the list item, away
  // from its opener.
  EXPECT_EQ(problems_of(pairs), pairs.size() / 28);
}

TEST(Hostile, AMegabyteOfSwallowedMarkers) {
  // The plain div starts a raw block that runs on to the first blank line, so the openers added
  // below are swallowed by that single block.
  std::string swallowed = "<div>\n";
  while (swallowed.size() < 1'000'000) swallowed += "<div markdown>\n[a] [^b] [[[c]]]\n</div>\n";
  swallowed += "\n[a]: /u\n\n[^b]: note\n";
  EXPECT_EQ(problems_of(swallowed), 0u);
  // One fence line per unit opens a fence in one unit and closes it in the next, so the line pass
  // reads the units in turn as HTML and as code.
  std::string mixed;
  while (mixed.size() < 1'000'000)
    mixed += "<div>\n<div markdown>\n!!! note\n    <div markdown>\n- [a]\n</div>\n</div>\n```\n";
  EXPECT_FALSE(page(mixed).empty());
}

// Random documents of the pieces this feature reacts to: never a crash, never a line
// more or less, every problem on a line of the document.
TEST(Hostile, RandomDocumentsKeepTheirLines) {
  // Pieces are joined without a space, so indentation or a quote sign can land in front of a tag.
  // Literal markers are among them, as text that the source holds before the pass has written its
  // own.
  static constexpr std::string_view kPieces[] = {"<div markdown>",
                                                 "<section markdown=\"1\">",
                                                 "<div class=\"grid cards\" markdown>",
                                                 "</div>",
                                                 "</section>",
                                                 "</div >",
                                                 "<div>",
                                                 "<pre>",
                                                 "</pre>",
                                                 "<!--",
                                                 "-->",
                                                 "<!--qnv-md-->",
                                                 "<!--qnv-md-end-->",
                                                 "```",
                                                 "~~~",
                                                 "!!! note",
                                                 "??? tip",
                                                 "    ",
                                                 "- ",
                                                 "> ",
                                                 "1. ",
                                                 "=== \"T\"",
                                                 "[a]",
                                                 "[a]: /u",
                                                 "[^n]",
                                                 "[^n]: note",
                                                 "text *em*",
                                                 "",
                                                 "\t",
                                                 "<div markdown>x</div>",
                                                 "</div><div>"};
  // A fixed seed makes the same 20,000 documents on each run. The generator is a xorshift, whose
  // state must not be zero, as it would stay zero.
  std::uint64_t seed = 88172645463325252ull;
  auto next = [&] {
    seed ^= seed << 13;
    seed ^= seed >> 7;
    seed ^= seed << 17;
    return seed;
  };
  for (int doc = 0; doc < 20000; ++doc) {
    std::string text;
    // 1 to 24 lines of one to three pieces. No piece holds a newline, so lines is the exact count,
    // which the upper bound on p.line below relies on.
    std::size_t lines = 1 + next() % 24;
    for (std::size_t l = 0; l < lines; ++l) {
      for (std::size_t k = 1 + next() % 3; k > 0; --k) text += kPieces[next() % std::size(kPieces)];
      text += next() % 5 == 0 ? "\r\n" : "\n";
    }
    Found found;
    std::optional<std::string> rewritten = rewrite_text(text, found);
    if (rewritten) {
      auto count = [](std::string_view t) { return std::count(t.begin(), t.end(), '\n'); };
      // Problems are placed by line number, so a marker must take the place of exactly one line.
      ASSERT_EQ(count(*rewritten), count(text)) << text;
    }
    markdown::Arena arena;
    std::vector<structure::dialect::Problem> problems;
    render::parse::parse_reporting(arena, text, site(), problems);
    for (const structure::dialect::Problem& p : problems) {
      ASSERT_GE(p.line, 1u) << text;
      ASSERT_LE(p.line, lines) << text;
      ASSERT_GE(p.column, 1u) << text;
    }
  }
}

}  // namespace
}  // namespace quarnel::mdhtml

#else

TEST(Hostile, NeedsTheRender) { GTEST_SKIP() << "the render is not part of this build"; }

#endif

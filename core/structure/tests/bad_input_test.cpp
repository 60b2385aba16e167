// Random texts built from the characters the passes react to: nothing crashes, every
// problem points into the text, and the passes stay bounded.
#include <gtest/gtest.h>

#include <random>

#include "quarnel/markdown/parser.hpp"
#include "quarnel/structure/attrs.hpp"
#include "quarnel/structure/frontmatter.hpp"
#include "quarnel/structure/outline.hpp"

namespace quarnel {
namespace {

std::string random_text(std::mt19937& rng, std::size_t max) {
  static constexpr std::string_view kPieces[] = {
      "{",        "}",       ":", " ",       ".",     "#",         "\\",         "*",
      "[a](u)",   "![i](s)", "|", "---",     "\n",    "\r\n",      "# ",         "`c`",
      "&#123;",   "id=",     "'", "\"",      "-",     "tables:",   "  wide: on", "\t",
      "\xC3\xA9", "\xFF",    "x", ".center", "~~s~~", "{: #top }", "\0"};
  // Both bounds are inclusive, hence the - 1.
  std::uniform_int_distribution<std::size_t> piece(0, std::size(kPieces) - 1);
  // Counts pieces, not bytes, and may be 0, so empty texts occur as well.
  std::uniform_int_distribution<std::size_t> length(0, max);
  std::string out;
  for (std::size_t n = length(rng); n > 0; --n) {
    std::string_view p = kPieces[piece(rng)];
    // The piece "\0" becomes an empty view, since its length is read up to the first zero; it is
    // turned into one real zero byte here.
    out += p.empty() ? std::string_view("\0", 1) : p;
  }
  return out;
}

TEST(BadInputTest, RandomTextsThroughEveryPass) {
  // The fixed seed repeats the same texts on each run with the same standard library, so a failure
  // can be reproduced.
  std::mt19937 rng(20261215);
  markdown::Options options;
  options.tables = true;
  options.strikethrough = true;
  for (int i = 0; i < 3000; ++i) {
    std::string text = random_text(rng, 60);
    // Every second text opens with a front matter fence, which random pieces would seldom put at
    // the start.
    if (i % 2 == 0) text = "---\n" + text;
    SCOPED_TRACE(text);
    markdown::Arena arena;
    markdown::Node* root = markdown::parse(arena, text, options);
    std::vector<structure::dialect::Problem> problems;
    // Runs before headings(), so ids from attribute lists are tested along with slugs.
    structure::attrs::place_lists(arena, root, text, problems);
    for (const structure::dialect::Problem& p : problems) {
      EXPECT_GE(p.line, 1u);
      EXPECT_GE(p.column, 1u);
    }
    // Every third text uses the site style; as the fence alternates by two, both styles meet both
    // kinds of text.
    auto hs = structure::outline::headings(
        root, i % 3 ? structure::outline::SlugStyle::Default : structure::outline::SlugStyle::Site);
    for (const auto& h : hs) EXPECT_FALSE(h.id.empty());
    structure::frontmatter::hold_unclosed(text);
    if (auto block = structure::frontmatter::block(text)) structure::frontmatter::parse(*block);
    structure::tables::front_matter(text);
  }
}

}  // namespace
}  // namespace quarnel

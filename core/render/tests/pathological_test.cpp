// Inputs that make a careless road slow, through the whole render.

#include <gtest/gtest.h>
#include <string>

#include "quarnel/render/render.hpp"

namespace quarnel::render {
namespace {

bool has(const std::string& html, std::string_view part) {
  return html.find(part) != std::string::npos;
}

// Shapes whose work once grew with the square of their size, through the whole road: a
// quadratic walk runs past the test's time-out (the benchmark prints the n to 2n ratios).
TEST(Render, PathologicalShapesStayLinear) {
  auto repeat = [](std::string_view s, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += s;
    return out;
  };
  struct Case {
    const char* what;
    std::string text;
    std::string_view expect;
  } cases[] = {
      {"emphasis nested over lines", repeat("*a\n", 160000) + repeat("a*\n", 160000), "<em>"},
      // No LF ahead of any line, and no line to reach by counting LFs.
      {"paragraphs ending in CR", repeat("para\r\r", 1600000),
       "<p data-sourcepos=\"3199999:1-3199999:4\""},
      {"yes/no cells in many columns",
       repeat("|h", 32000) + "|\n" + repeat("|:-", 31999) + "|-:|\n" +
           repeat(repeat("|yes", 32000) + "|\n", 10),
       "<td data-sourcepos=\"12:127998-12:128000\" align=\"right\" data-qnv-value=\"yes\""},
  };
  for (const Case& c : cases) {
    RenderResult r = render(c.text);
    EXPECT_TRUE(has(r.html, c.expect)) << c.what;
  }
}

// Ids checked against the outline, each of a long document's: attribute-list ids that repeat
// a heading's anchor, then headings that ask for the last heading's id.
TEST(Render, IdsCheckedAgainstManyHeadingsStayLinear) {
  constexpr int kHeadings = 100000;
  std::string text;
  for (int i = 0; i < kHeadings; ++i) {
    const std::string id = "h" + std::to_string(i);
    text += "# " + id + "\n\np\n{: #" + id + " }\n\n";
  }
  const std::string last = "h" + std::to_string(kHeadings - 1);
  for (int i = 0; i < kHeadings; ++i) text += "# x {: #" + last + " }\n";
  structure::dialect::Dialect attr;
  attr.attr_list = true;
  RenderResult r = render_with(text, util::format::Format::Markdown, attr);
  ASSERT_EQ(r.warnings.size(), 2u * kHeadings);
  EXPECT_TRUE(r.warnings[0].message.starts_with("heading \"x\" sets the id \"" + last +
                                                "\", which the heading on line " +
                                                std::to_string(5 * kHeadings - 4) + " "));
  EXPECT_EQ(r.warnings.back().message,
            "attribute list id \"" + last + "\" is already the anchor of the heading on line " +
                std::to_string(5 * kHeadings - 4) + "; the id was removed");
}

}  // namespace
}  // namespace quarnel::render

namespace quarnel::render {
namespace {

std::string repeated(std::string_view s, std::size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

std::size_t occurrences(std::string_view s, std::string_view part) {
  std::size_t n = 0;
  for (std::size_t at = s.find(part); at != std::string_view::npos; at = s.find(part, at + 1)) ++n;
  return n;
}

// Shapes whose work or output once grew without bound: they finish (the test's timeout)
// and what they make stays in proportion to what they are.
TEST(Render, ShapesBoundedByTheirSize) {
  struct Case {
    const char* what;
    std::string text;
    std::string_view expect;
    std::size_t max_rows;  // table rows written; 0 for no table
  } cases[] = {
      {"'- ' markers on one line", repeated("- ", 50000) + "x\n", "x</li>", 0},
      {"'1. ' markers on one line", repeated("1. ", 50000) + "x\n", "x</li>", 0},
      {"a wide header over one-cell rows",
       repeated("|h", 5000) + "|\n" + repeated("|-", 5000) + "|\n" + repeated("|a|\n", 2000),
       "|a|\n|a|", 20},
  };
  for (const Case& c : cases) {
    RenderResult r = render(c.text);
    EXPECT_LT(r.html.size(), 200 * c.text.size()) << c.what;
    EXPECT_TRUE(has(r.html, c.expect)) << c.what;
    if (c.max_rows) {
      const std::size_t rows = occurrences(r.html, "<tr");
      EXPECT_GT(rows, 2u) << c.what;
      EXPECT_LE(rows, c.max_rows) << c.what;
    }
  }
}

// Tables that fit keep every row, the cells their rows leave out included.
TEST(Render, TablesWithinTheCellBudgetKeepTheirRows) {
  const std::string text =
      repeated("|h", 300) + "|\n" + repeated("|-", 300) + "|\n" + repeated("|a|\n", 200);
  RenderResult r = render(text);
  EXPECT_EQ(occurrences(r.html, "<tr"), 201u);
  EXPECT_EQ(occurrences(r.html, "<td"), 200u * 300u);
}

}  // namespace
}  // namespace quarnel::render

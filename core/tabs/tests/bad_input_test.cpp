// Hostile documents through the whole road: bounded time, the problems, no crash.

#include <gtest/gtest.h>

#include "quarnel/markdown/node.hpp"
#include "quarnel/render/parse.hpp"
#include "quarnel/render/render.hpp"

namespace quarnel::tabs {
namespace {

structure::dialect::Dialect tabbed() {
  structure::dialect::Dialect d;
  d.tabbed = true;
  return d;
}

std::vector<structure::dialect::Problem> problems(std::string_view text) {
  markdown::Arena arena;
  std::vector<structure::dialect::Problem> out;
  render::parse::parse_reporting(arena, text, tabbed(), out);
  return out;
}

std::size_t count(std::string_view s, std::string_view part) {
  std::size_t n = 0;
  for (std::size_t at = s.find(part); at != std::string_view::npos; at = s.find(part, at + 1)) ++n;
  return n;
}

// `=== "Tab"` and its newline are 10 bytes, so the division gives the exact number of headers.
// They follow one another directly and form a single group of tabs without content, hence one
// problem per line.
TEST(TabRoad, AHeaderOnEveryLineOfAMegabyte) {
  std::string text;
  while (text.size() < (1u << 20)) text += "=== \"Tab\"\n";
  const std::size_t lines = text.size() / 10;
  std::vector<structure::dialect::Problem> found = problems(text);
  std::string out =
      render::render_styled(text, util::format::Format::Markdown, tabbed(), render::Style::Preview)
          .html;
  EXPECT_EQ(found.size(), lines) << "every tab is empty";
  // The closing quote in the pattern keeps `qnv-tabs` out of the count.
  EXPECT_EQ(count(out, "<div class=\"qnv-tab\""), lines);

  std::string malformed;
  while (malformed.size() < (1u << 20)) malformed += "===+\n";
  // `===+` has a modifier but no title, so each 5-byte line is a near miss.
  EXPECT_EQ(problems(malformed).size(), malformed.size() / 5);
}

TEST(TabRoad, ManyGroupsWithUnclosedFences) {
  std::string text;
  while (text.size() < (1u << 20)) text += "=== \"A\"\n    ```\n===! \"B\"\n    <div>\n\n";
  std::vector<structure::dialect::Problem> found = problems(text);
  EXPECT_FALSE(found.empty());
}

TEST(TabRoad, ManyGroupsBetweenTypedMarkers) {
  std::string text;
  while (text.size() < (1u << 20)) text += "=== \"A\"\n<!--qnv-tab-->\n";
  std::string out =
      render::render_styled(text, util::format::Format::Markdown, tabbed(), render::Style::Preview)
          .html;
  // One repeat is 8 bytes of header plus 15 of typed marker. The typed line is neither blank nor a
  // header, so it ends the group, and each repeat gives a group of its own.
  EXPECT_EQ(count(out, "<div class=\"qnv-tabs\""), text.size() / 23);
}

}  // namespace
}  // namespace quarnel::tabs

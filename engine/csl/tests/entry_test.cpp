/*
 * Checks the CSL JSON reader: how names, dates, numbers and marked-up text land in an entry, how
 * markup splits into segments, and which message a bad input gives. Reading and markup parsing are
 * called directly, with no style involved. Failures come back as an error value whose message is
 * compared in full.
 */
#include <gtest/gtest.h>

#include "morvane/csl/entry.hpp"

namespace morvane::csl {
namespace {

// One entry carries every form at once: a numeric id, particles written inside the family or given
// name, a date range, a date string, a literal date and a season.
TEST(CslJson, ReadsVariablesOfEveryKind) {
  auto e = read_csl_json(
      R"([{"id": 7, "type": "book", "title": "A <i>b</i> <span class=\"nocase\">iPod</span>",
    "author": [{"family": "van Gogh", "given": "Vincent"}, {"family": "Fontaine", "given": "Jean de la"},
               {"literal": "ACME Corp."}, {"family": "King", "given": "Martin Luther", "suffix": "Jr.",
               "comma-suffix": true}],
    "issued": {"date-parts": [[2001, 5, 3], [2002, 1]], "circa": true},
    "accessed": "2020-02-29", "submitted": {"literal": "forthcoming"},
    "original-date": {"date-parts": [[1999]], "season": 3}, "edition": 2,
    "volume": "123456789012345678901234567890"}])");
  ASSERT_TRUE(e.has_value()) << e.error().message;
  ASSERT_EQ(e->size(), 1u);
  const Entry& x = e->front();
  EXPECT_EQ(x.id, "7");
  EXPECT_EQ(x.type, "book");
  const auto& names = *x.name_list("author");
  // The size is asserted first because the lines below index into the list; a failed assertion
  // ends the test before they run.
  ASSERT_EQ(names.size(), 4u);
  // Particles are split off by position: lower-case words leading the family name become
  // non-dropping, and those trailing the given name become dropping.
  EXPECT_EQ(names[0].non_dropping_particle, "van");
  EXPECT_EQ(names[0].family, "Gogh");
  EXPECT_EQ(names[1].dropping_particle, "de la");
  EXPECT_EQ(names[1].given, "Jean");
  EXPECT_EQ(names[2].literal, "ACME Corp.");
  EXPECT_TRUE(names[3].comma_suffix);
  const Date& issued = *x.date("issued");
  ASSERT_EQ(issued.parts.size(), 2u);
  EXPECT_EQ(issued.parts[0].day, 3);
  EXPECT_EQ(issued.parts[1].year, 2002);
  EXPECT_TRUE(issued.circa);
  EXPECT_EQ(x.date("accessed")->parts[0].day, 29);
  EXPECT_EQ(x.date("submitted")->literal, "forthcoming");
  EXPECT_EQ(x.date("original-date")->season, 3);
  EXPECT_EQ(x.field("edition")->plain(), "2");
  // A number beyond 64 bits stays text.
  EXPECT_EQ(x.field("volume")->plain(), "123456789012345678901234567890");
  const RichText& title = *x.field("title");
  // The segments are "A ", the italic "b", a single space and the nocase "iPod", so the space
  // between two tags counts as its own segment.
  ASSERT_EQ(title.segments.size(), 4u);
  EXPECT_EQ(title.segments[1].formatting.font_style, FontStyle::Italic);
  EXPECT_TRUE(title.segments[3].nocase);
  EXPECT_EQ(title.plain(), "A b iPod");
}

TEST(CslJson, RichTextMarkup) {
  struct Case {
    std::string_view text;
    std::size_t segments;
    std::string_view plain;
  };
  // Nested tags add up instead of nesting segments: "bold " and "both" make two. Unknown tags and
  // a bare "<" stay as text, so that row remains one segment.
  const Case cases[] = {
      {"plain", 1, "plain"},
      {"H<sub>2</sub>O", 3, "H2O"},
      {"x<sup>2</sup>", 2, "x2"},
      {"<b>bold <i>both</i></b>", 2, "bold both"},
      {"<span style=\"font-variant:small-caps;\">sc</span>", 1, "sc"},
      {"a < b and <unknown> tag", 1, "a < b and <unknown> tag"},
      {"area <math>\\pi r^2</math>", 2, "area \\pi r^2"},
  };
  for (const auto& c : cases) {
    RichText r = parse_rich_text(c.text);
    EXPECT_EQ(r.segments.size(), c.segments) << c.text;
    EXPECT_EQ(r.plain(), c.plain) << c.text;
  }
  EXPECT_TRUE(parse_rich_text("<math>x</math>").segments.front().math);
}

TEST(CslJson, ErrorsArePlaced) {
  struct Case {
    std::string_view text;
    std::string_view message;
  };
  // Syntax errors give line and column, both counted from 1, while well-formed JSON of the wrong
  // shape gives the entry's number. For `tru` the column is where the word starts, not where it
  // breaks off.
  const Case cases[] = {
      {"[{\"id\": \"a\",}]", "line 1, column 13: expected a key"},
      {"[\n {\"id\": tru}]", "line 2, column 9: unexpected character"},
      {"[{\"title\": \"x\"}]", "entry 1: no `id`"},
      {"[1]", "entry 1: not an object"},
      {"\"x\"", "expected an array of entries"},
      {"[{\"id\": \"a\"}] x", "line 1, column 15: text after the value"},
      {"[\"\xff\"]", "line 1, column 3: invalid UTF-8"},
  };
  for (const auto& c : cases) {
    auto r = read_csl_json(c.text);
    ASSERT_FALSE(r.has_value()) << c.text;
    EXPECT_EQ(r.error().message, c.message) << c.text;
  }
  // Deep nesting is refused, not followed.
  std::string deep(100000, '[');
  // The brackets are never closed, so an error is due in any case; what matters is that the call
  // returns instead of exhausting the stack.
  EXPECT_FALSE(read_csl_json(deep).has_value());
}

}  // namespace
}  // namespace morvane::csl

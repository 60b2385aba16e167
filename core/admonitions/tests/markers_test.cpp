/*
 * Checks that flags survive the trip through an alert's pairs, that they land on the right alerts
 * after a real rewrite and parse, and that the open mark is turned into its final attribute or
 * dropped. The parse test runs the steps in their required order: rewrite, parse, mark, read.
 */
#include <gtest/gtest.h>

#include <vector>

#include "quarnel/admonitions/admonitions.hpp"
#include "quarnel/markdown/parser.hpp"

namespace quarnel::admonitions {
namespace {

using markdown::NodeKind;

markdown::Node* alert(markdown::Arena& arena) { return arena.make(NodeKind::Alert); }

TEST(Flags, ReadBackFromTheAlert) {
  markdown::Arena arena;
  for (State s : {State::Closed, State::Open, State::NotCollapsible})
    for (bool annotate : {false, true}) {
      const Flags f{annotate, s};
      markdown::Node* a = alert(arena);
      set_flags(arena, a, f);
      // Gives each combination its own number from 0 to 5: Open with annotate is 1 * 2 + 1 = 3.
      SCOPED_TRACE(static_cast<int>(s) * 2 + annotate);
      // Flags that say nothing leave a plain box.
      if (!annotate && s == State::NotCollapsible)
        EXPECT_EQ(flags(a), std::nullopt);
      else
        EXPECT_EQ(flags(a), f);
    }
}

TEST(Flags, OnlyAlertsCarryThem) {
  markdown::Arena arena;
  EXPECT_FALSE(flags(nullptr));
  EXPECT_FALSE(flags(alert(arena)));
  // The pair alone is not enough: a paragraph holding it still reads as having no flags.
  markdown::Node* text = arena.make(NodeKind::Paragraph);
  markdown::set_pair(arena, text, "collapsible", "open");
  EXPECT_FALSE(flags(text));
  // Pairs other passes set stay beside the flags.
  markdown::Node* a = alert(arena);
  markdown::set_pair(arena, a, "other", "x");
  set_flags(arena, a, Flags{true, State::Open});
  EXPECT_EQ(flags(a), (Flags{true, State::Open}));
  EXPECT_EQ(markdown::pair_of(a, "other"), "x");
}

TEST(MarkAlerts, PutsFlagsOnTheAlertsOfTheirHeaderLines) {
  std::string_view text = "??? tip\n    a\n\n!!! note\n    b\n\n???+ warning annotate\n    c\n";
  std::vector<std::string_view> lines;
  for (std::string_view rest = text; !rest.empty();) {
    // Relies on the text ending in a line feed: without one, npos + 1 wraps to 0, nothing is
    // removed and the loop does not end.
    std::size_t n = rest.find('\n') + 1;
    lines.push_back(rest.substr(0, n));
    rest.remove_prefix(n);
  }
  FlagsMap map;
  // A first line of 1 makes the map's keys agree with the start lines the parser gives its nodes.
  std::string rewritten = rewrite_lines(lines, 0, 1, true, true, map);
  markdown::Arena arena;
  markdown::Options o;
  o.alerts = true;
  markdown::Node* root = markdown::parse(arena, rewritten, o);
  EXPECT_EQ(mark_alerts(arena, root, map), 2u);

  std::vector<std::optional<Flags>> seen;
  for (markdown::Node* n = root; n; n = markdown::next_preorder(root, n))
    if (n->kind == NodeKind::Alert) seen.push_back(flags(n));
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0], (Flags{false, State::Closed}));
  EXPECT_FALSE(seen[1]);
  EXPECT_EQ(seen[2], (Flags{true, State::Open}));
}

TEST(Finish, TurnsTheOpenMarkIntoTheOpenAttribute) {
  struct Case {
    std::string_view in;
    bool epub;
    std::string_view out;
  };
  // Covers the mark after other attributes, the mark as the whole text, and texts without it,
  // which come back unchanged.
  const Case cases[] = {
      {" class=\"x\" data-open=\"\"", false, " class=\"x\" open=\"\""},
      {" class=\"x\" data-open=\"\"", true, " class=\"x\""},
      {" data-open=\"\"", false, " open=\"\""},
      {"data-open=\"\"", false, "data-open=\"\""},  // 12 bytes: not the mark
      {" class=\"x\"", false, " class=\"x\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(finish(c.in, c.epub), c.out);
  }
}

}  // namespace
}  // namespace quarnel::admonitions

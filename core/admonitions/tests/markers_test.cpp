#include <gtest/gtest.h>

#include <vector>

#include "quarnel/admonitions/admonitions.hpp"
#include "quarnel/markdown/parser.hpp"

namespace quarnel::admonitions {
namespace {

using markdown::NodeKind;

markdown::Node* raw(markdown::Arena& arena, std::string_view text) {
  markdown::Node* n = arena.make(NodeKind::Raw);
  n->literal = arena.intern(text);
  return n;
}

TEST(Flags, ReadsMarkerTexts) {
  using namespace std::string_view_literals;
  struct Case {
    std::string_view text;
    std::optional<Flags> want;
  };
  const Case cases[] = {
      {"\0alert: annotate"sv, Flags{true, State::NotCollapsible}},
      {"\0alert:"sv, Flags{false, State::NotCollapsible}},
      {"\0alert:closed"sv, Flags{false, State::Closed}},
      {"\0alert:open annotate"sv, Flags{true, State::Open}},
      {"\0alert:opened"sv, Flags{false, State::NotCollapsible}},
      {"\0alert"sv, std::nullopt},
      {"alert:open"sv, std::nullopt},
      {"\0attrs:open"sv, std::nullopt},
  };
  markdown::Arena arena;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(1));
    EXPECT_EQ(flags(raw(arena, c.text)), c.want);
  }
  EXPECT_FALSE(flags(nullptr));
  markdown::Node* text = arena.make(NodeKind::Text);
  text->literal = arena.intern("\0alert:open"sv);
  EXPECT_FALSE(flags(text));
}

TEST(Flags, MarkerTextReadsBack) {
  markdown::Arena arena;
  for (State s : {State::Closed, State::Open, State::NotCollapsible})
    for (bool annotate : {false, true}) {
      Flags f{annotate, s};
      EXPECT_EQ(flags(raw(arena, marker_text(f))), f);
    }
}

TEST(AppendMarkers, PutsFlagsOnTheAlertsOfTheirHeaderLines) {
  std::string_view text = "??? tip\n    a\n\n!!! note\n    b\n\n???+ warning annotate\n    c\n";
  std::vector<std::string_view> lines;
  for (std::string_view rest = text; !rest.empty();) {
    std::size_t n = rest.find('\n') + 1;
    lines.push_back(rest.substr(0, n));
    rest.remove_prefix(n);
  }
  FlagsMap map;
  std::string rewritten = rewrite_lines(lines, 0, 1, true, true, map);
  markdown::Arena arena;
  markdown::Options o;
  o.alerts = true;
  markdown::Node* root = markdown::parse(arena, rewritten, o);
  EXPECT_EQ(append_markers(arena, root, map), 2u);

  std::vector<std::optional<Flags>> seen;
  for (markdown::Node* n = root; n; n = markdown::next_preorder(root, n))
    if (n->kind == NodeKind::Alert) seen.push_back(flags(n->last));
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

// Text operations over the parse tree.

#include <gtest/gtest.h>

#include "quarnel/markdown/parser.hpp"
#include "quarnel/markdown/tree_text.hpp"

namespace md = quarnel::markdown;
using md::NodeKind;

namespace {

TEST(PlainText, JoinsTextAndCodeWithoutBreaks) {
  md::Arena arena;
  md::Node* doc = md::parse(arena, "one *two*\n`three` <b>x</b>\n", {});
  // The break between the lines adds nothing, so two and three run together. The raw tags are left
  // out while the text between them is kept.
  EXPECT_EQ(quarnel::markdown::plain_text(doc->first), "one twothree x");
}

TEST(HeadingText, BreaksAreSpacesImagesAndNotesAddNothing) {
  md::Arena arena;
  md::Options o;
  o.footnotes = true;
  md::Node* doc = md::parse(arena, "Hello\nworld ![logo](l.png)[^1] `x`\n===\n\n[^1]: n\n", o);
  md::Node* h = doc->first;
  ASSERT_EQ(h->kind, NodeKind::Heading);
  // The two spaces before x are the one in front of the image and the one behind the note; neither
  // the image nor the note adds anything between them.
  EXPECT_EQ(quarnel::markdown::heading_text(h), "Hello world  x");
  // plain_text differs on both points: the break is dropped, and the image's text is kept.
  EXPECT_EQ(quarnel::markdown::plain_text(h), "Helloworld logo x");
  std::string acc = "pre:";
  quarnel::markdown::heading_text_walk(h, acc);
  // The walk appends to the string it is given and does not clear it.
  EXPECT_EQ(acc, "pre:Hello world  x");
}

// The text gets a parent because a split links new siblings next to it. The literal is a view, so
// the caller's bytes must outlive the node.
md::Node* text_node(md::Arena& arena, std::string_view lit, md::SourcePos pos) {
  md::Node* parent = arena.make(NodeKind::Paragraph);
  md::Node* t = arena.make(NodeKind::Text, pos);
  t->literal = lit;
  md::append_child(parent, t);
  return t;
}

// a and b are byte offsets into the text being split, with b one past the last byte.
quarnel::markdown::Piece piece(NodeKind kind, std::string_view lit, std::size_t a, std::size_t b) {
  quarnel::markdown::Piece p;
  p.value.kind = kind;
  p.value.literal = lit;
  p.start = a;
  p.end = b;
  return p;
}

TEST(SplitText, LiteralTextGivesEachPieceItsColumns) {
  md::Arena arena;
  // Nine bytes over columns 5 to 13, also nine, so an offset maps to a column by adding 5: the
  // piece from 2 to 7 gets columns 7 to 11.
  md::Node* t = text_node(arena, "abcdefghi", {3, 5, 3, 13});
  md::Node* parent = t->parent;
  quarnel::markdown::Piece pieces[] = {piece(NodeKind::Text, "ab", 0, 2),
                                       piece(NodeKind::Code, "cdefg", 2, 7),
                                       piece(NodeKind::Text, "hi", 7, 9)};
  quarnel::markdown::split_text(arena, t, pieces);
  md::Node* a = parent->first;
  // The first piece reuses the node that was split, so a pointer to it stays in the tree.
  ASSERT_EQ(a, t);
  ASSERT_NE(a->next, nullptr);
  ASSERT_NE(a->next->next, nullptr);
  EXPECT_EQ(a->pos, (md::SourcePos{3, 5, 3, 6}));
  EXPECT_EQ(a->next->kind, NodeKind::Code);
  EXPECT_EQ(a->next->pos, (md::SourcePos{3, 7, 3, 11}));
  EXPECT_EQ(a->next->next->pos, (md::SourcePos{3, 12, 3, 13}));
  EXPECT_EQ(a->next->next->literal, "hi");
  // The parent's last link has to follow the split, or a later append would cut off the new
  // pieces.
  EXPECT_EQ(parent->last, a->next->next);
}

TEST(SplitText, TextFromEscapesKeepsTheWholePosition) {
  md::Arena arena;
  // Nine bytes over twelve columns: the lengths differ, so offsets say nothing about columns and
  // each piece keeps the whole span.
  md::Node* t = text_node(arena, "abcdefghi", {3, 5, 3, 16});
  quarnel::markdown::Piece pieces[] = {piece(NodeKind::Text, "ab", 0, 2),
                                       piece(NodeKind::Text, "cd", 2, 9)};
  quarnel::markdown::split_text(arena, t, pieces);
  EXPECT_EQ(t->pos, (md::SourcePos{3, 5, 3, 16}));
  EXPECT_EQ(t->next->pos, (md::SourcePos{3, 5, 3, 16}));
  // An empty list of pieces leaves the node as it was.
  quarnel::markdown::split_text(arena, t, {});
  EXPECT_EQ(t->literal, "ab");
}

TEST(WrittenAt, BackslashesDecide) {
  struct Case {
    std::string_view line;
    md::SourcePos pos;
    std::string_view text;
    std::size_t a, b;
    bool want;
  };
  // a and b bound the character within text, and pos says where text stands in the lines. An even
  // number of backslashes before it leaves it free, since they escape each other. When text and
  // source differ in length, any free occurrence in the span is enough, even if a points at the
  // escaped one.
  const Case cases[] = {
      {"x \\*y*", {1, 1, 1, 6}, "x \\*y*", 3, 4, false},   // one backslash before
      {"x \\\\*y", {1, 1, 1, 6}, "x \\\\*y", 4, 5, true},  // two backslashes
      {"*a", {1, 1, 1, 2}, "*a", 0, 1, true},              // column 1
      {"a *b* c", {1, 3, 1, 7}, "*b* c", 0, 1, true},      // fast path mid-line
      {"a \\* * c", {1, 1, 1, 8}, "a * * c", 2, 3, true},  // not literal: search finds the free one
      {"a \\* c", {1, 1, 1, 6}, "a * c", 2, 3, false},     // only an escaped one
      {"abc", {2, 1, 2, 3}, "abc", 0, 1, false},           // line missing
  };
  for (const auto& c : cases) {
    std::string_view lines[] = {c.line};
    EXPECT_EQ(quarnel::markdown::written_at(lines, c.pos, c.text, c.a, c.b), c.want) << c.line;
  }
}

}  // namespace

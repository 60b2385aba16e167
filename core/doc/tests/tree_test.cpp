// The shared queries of the tree: visible inlines, grid items, raw HTML as text, notes
// shown with numbers, footnote citations.

#include <gtest/gtest.h>

#include "quarnel/doc/tree.hpp"

namespace quarnel::doc {
namespace {

Inline text(std::string s) { return Inline{inl::Text{std::move(s)}, {}}; }
Inline html(std::string s) { return Inline{inl::Html{std::move(s)}, {}}; }
Block para(std::string s) { return Block{block::Paragraph{{text(std::move(s))}}, {}, {}}; }

// The texts of the inlines `visible` keeps, joined by "|".
std::string kept(const Inlines& inlines) {
  std::string out;
  for (const Inline& in : visible(inlines)) {
    if (!out.empty()) out += '|';
    // An inline that is not text adds nothing but may still add a separator, so leaked HTML would
    // show up in most cases as a stray "|".
    if (auto* t = std::get_if<inl::Text>(&in.kind)) out += t->text;
  }
  return out;
}

TEST(VisibleTest, HidesContentOfScriptLikeElementsAndNeverKeepsHtml) {
  struct Case {
    const char* what;
    Inlines inlines;
    const char* expected;
  };
  // The script case runs a, open, b, close, c: b falls between the tags and is dropped, leaving
  // "a|c". The expected strings never contain a tag, as HTML inlines are dropped even when they
  // hide nothing.
  const Case cases[] = {
      {"script pair",
       {text("a"), html("<script>"), text("b"), html("</script>"), text("c")},
       "a|c"},
      {"self-closing break", {html("<br/>"), text("a")}, "a"},
      {"self-closing style", {html("<style/>"), text("a")}, "a"},
      {"capital style until lower-case close",
       {html("<STYLE>"), text("x"), html("</style>"), text("a")},
       "a"},
      {"stray closing title", {text("a"), html("</title>"), text("b")}, "a|b"},
      {"unclosed script",
       {text("a"), html("<script src=x>"), text("b"), html("<b>"), text("c")},
       "a"},
      {"longer name hides nothing", {html("<scripts>"), text("a")}, "a"},
      {"other close does not end hiding",
       {html("<iframe>"), html("</div>"), text("x"), html("</iframe>"), text("a")},
       "a"},
      {"plain tags dropped", {html("<b>"), text("a"), html("</b>")}, "a"},
      {"not a tag", {html("<"), text("a")}, "a"},
  };
  for (const Case& c : cases) EXPECT_EQ(kept(c.inlines), c.expected) << c.what;
}

TEST(VisibleTest, ReturnsTheSameObjects) {
  Inlines in{text("a"), html("<b>"), text("b")};
  auto v = visible(in);
  ASSERT_EQ(v.size(), 2u);
  // Addresses are compared, not values, because visible promises references into its argument. The
  // second result is in[2], since the tag at in[1] is dropped.
  EXPECT_EQ(&v[0].get(), &in[0]);
  EXPECT_EQ(&v[1].get(), &in[2]);
}

TEST(GridItemsTest, ItemsPerLayout) {
  Item item{{para("i")}, {}, Task::None};
  Block list{block::List{{item, item, item}, 1, false, true}, {}, {}};
  Blocks blocks{list, para("p")};
  // Cards opens the list into its three items and adds the paragraph, which makes 4. Grid counts
  // the list as one block, which makes 2, and Plain puts both blocks into one item.
  EXPECT_EQ(grid_items(Layout::Cards, blocks).size(), 4u);
  EXPECT_EQ(grid_items(Layout::Grid, blocks).size(), 2u);
  ASSERT_EQ(grid_items(Layout::Plain, blocks).size(), 1u);
  EXPECT_EQ(grid_items(Layout::Plain, blocks)[0].size(), 2u);

  // With no blocks, Plain still yields its one item, while Grid and Cards yield no items at all.
  EXPECT_EQ(grid_items(Layout::Plain, {}).size(), 1u);
  EXPECT_TRUE(grid_items(Layout::Plain, {})[0].empty());
  EXPECT_TRUE(grid_items(Layout::Grid, {}).empty());
  EXPECT_TRUE(grid_items(Layout::Cards, {}).empty());
}

TEST(GridItemsTest, RawHtmlArrivesAsText) {
  Block raw{block::Html{"<div><p>Card &amp; text</p></div>"}, {}, {5, 1, 5, 30}};
  auto items = grid_items(Layout::Grid, {raw});
  ASSERT_EQ(items.size(), 1u);
  ASSERT_EQ(items[0].size(), 1u);
  // The position is that of the extracted text, not of the HTML: "Card & text" has 11 bytes, so
  // the end column is 11 instead of the 30 of the source block.
  EXPECT_EQ(items[0][0], (Block{block::Paragraph{{Inline{inl::Text{"Card & text"}, {5, 1, 5, 11}}}},
                                {},
                                {5, 1, 5, 11}}));
}

TEST(RawAsTextTest, OneParagraphPerNonBlankLine) {
  Block raw{block::Html{"<p>one &amp; two</p>\n\n<p>  three &lt;b&gt; </p>"}, {}, {10, 1, 12, 20}};
  Blocks out = raw_as_text(raw);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].pos, (Pos{10, 1, 10, 9}));
  EXPECT_EQ(std::get<inl::Text>(std::get<block::Paragraph>(out[0].kind).inlines[0].kind).text,
            "one & two");
  EXPECT_EQ(out[1].pos, (Pos{12, 1, 12, 9}));
  EXPECT_EQ(std::get<inl::Text>(std::get<block::Paragraph>(out[1].kind).inlines[0].kind).text,
            "three <b>");
}

TEST(RawAsTextTest, EntitiesDecodeInOrderAndScriptsSaySomethingOrNothing) {
  // Text that spells the characters of "&lt;" stays "&lt;": "&amp;" is decoded last.
  auto first_text = [](const Blocks& b) {
    // at throws on an empty result, so a missing paragraph fails the test instead of reading out
    // of bounds.
    return std::get<inl::Text>(std::get<block::Paragraph>(b.at(0).kind).inlines.at(0).kind).text;
  };
  EXPECT_EQ(first_text(raw_as_text(Block{block::Html{"<p>&amp;lt;</p>"}, {}, {1, 1, 1, 1}})),
            "&lt;");
  EXPECT_EQ(first_text(raw_as_text(Block{block::Html{"<p>a&nbsp;b</p>"}, {}, {1, 1, 1, 1}})),
            "a\u00A0b");
  // Script content is no text and an empty block has no lines, so both give no paragraphs. A block
  // that is not HTML comes back as it was, alone in the list.
  EXPECT_TRUE(
      raw_as_text(Block{block::Html{"<script>alert(1)</script>"}, {}, {1, 1, 1, 1}}).empty());
  EXPECT_TRUE(raw_as_text(Block{block::Html{""}, {}, {1, 1, 1, 1}}).empty());
  EXPECT_EQ(raw_as_text(para("x")), Blocks{para("x")});
}

// The 100000 open tags are never closed. The text at the bottom must still arrive, as a single
// paragraph.
TEST(RawAsTextTest, DeepRawHtmlIsBounded) {
  std::string deep;
  for (int i = 0; i < 100000; ++i) deep += "<div>";
  deep += "inside";
  Blocks out = raw_as_text(Block{block::Html{deep}, {}, {1, 1, 1, 1}});
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(std::get<inl::Text>(std::get<block::Paragraph>(out[0].kind).inlines[0].kind).text,
            "inside");
}

TEST(NotesShownTest, MarkersUpToTheNoteCountBecomeNumbers) {
  Block code{block::Code{"py", "py", "a = 1  # (1)\nb = 2  # (2)\nc = 3  # (3)\n", {}, {}, true},
             {},
             {1, 1, 5, 3}};
  Item note{{para("n")}, {}, Task::None};
  // Two notes for three markers: (1) and (2) are in range, while (3) has no note and must stay as
  // written.
  Notes notes{Box<Block>(code), {note, note}, {}, true};
  Block shown = notes.shown();
  EXPECT_EQ(std::get<Box<block::Code>>(shown.kind)->code,
            "a = 1  # (1)\nb = 2  # (2)\nc = 3  # (3)\n");
  // The markers are "(n)" already; a bang marker shows the difference.
  std::get<Box<block::Code>>(code.kind)->code = "x  // (1)!\ny  # (2)\nz  # (3)\n";
  Notes bang{Box<Block>(code), {note, note}, {}, true};
  // The bang form loses its comment sign and the "!", so "x  // (1)!" becomes "x  (1)". Without a
  // bang the "# " stays in front of the number, and (3) is again beyond the two notes.
  EXPECT_EQ(std::get<Box<block::Code>>(bang.shown().kind)->code, "x  (1)\ny  # (2)\nz  # (3)\n");
  EXPECT_EQ(notes.shown().pos, code.pos);

  // Notes can also belong to a block that is not code; then shown returns an equal block with
  // nothing replaced.
  Notes text_notes{Box<Block>(para("marked")), {note}, {}, true};
  EXPECT_EQ(text_notes.shown(), para("marked"));
}

TEST(NoteCitationsTest, FirstRepeatAndRefusal) {
  using Cite = NoteCitations::Cite;
  NoteCitations c;
  EXPECT_EQ(c.cite("a"), Cite::First);
  c.enter("a");
  // Label a is open and also cited by now, so this pins that the open check wins over the repeat
  // check.
  EXPECT_EQ(c.cite("a"), Cite::Refused) << "open at depth 1";
  EXPECT_EQ(c.cite("b"), Cite::First);
  c.enter("b");
  c.leave();
  // b has been left but a is still open, so the repeat counts as nested. Once a is left as well,
  // nothing is open and both labels are plain repeats.
  EXPECT_EQ(c.cite("b"), Cite::RepeatNested);
  c.leave();
  EXPECT_EQ(c.cite("a"), Cite::Repeat);
  EXPECT_EQ(c.cite("b"), Cite::Repeat);

  NoteCitations deep;
  // Nothing is left inside the loop, so 32 labels are open at its end. n32 is a new label and is
  // refused for depth alone.
  for (int i = 0; i < 32; ++i) {
    ASSERT_EQ(deep.cite("n" + std::to_string(i)), Cite::First) << i;
    deep.enter("n" + std::to_string(i));
  }
  EXPECT_EQ(deep.cite("n32"), Cite::Refused) << "the 33rd nested footnote";
}

}  // namespace
}  // namespace quarnel::doc

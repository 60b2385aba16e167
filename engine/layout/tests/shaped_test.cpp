// What line breaking asks of shaped runs, where the developer command does not reach:
// safe-to-break search, reshaping with shared glyphs, hyphens, measuring; and the
// first-line indent of a paragraph in a list, whose chain only list layout makes.
#include "par_probe.hpp"
#include "morvane/library/generated/list.hpp"

namespace morvane::layout::par::testing {

using library::Abs;
using shaping::ShapedText;

namespace {

// The result refers into `p` and lives no longer than it. A paragraph without shaped text throws,
// which ends the test there instead of handing back a null to dereference.
const ShapedText& first_text(const PreparedPar& p) {
  for (const auto& e : p.prep.items)
    if (const auto* t = std::get_if<ShapedText>(&e.item.v)) return *t;
  throw std::logic_error("no text");
}

}  // namespace

// Positions passed in are text offsets that count from the run's base, while the answer is an
// index into its glyphs. The start maps to 0 and the end to the glyph count.
TEST(SafeToBreak, BothEndsAnswerWithoutSearchingAlsoWhenEmpty) {
  with_paragraph("#set text(font: \"Filler\")\nabc\n", [](auto&, const PreparedPar& p, auto&) {
    const ShapedText& t = first_text(p);
    EXPECT_EQ(t.find_safe_to_break(t.base), 0u);
    EXPECT_EQ(t.find_safe_to_break(t.base + t.text.size()), t.glyphs.size());
    ShapedText empty = t;
    // Glyphs and text are emptied together while the base stays, so the base is now both start and
    // end of the run. One past it lies outside, and there is no answer.
    empty.glyphs = t.glyphs.view(0, 0);
    empty.text = t.text.substr(0, 0);
    EXPECT_EQ(empty.find_safe_to_break(empty.base), 0u);
    EXPECT_EQ(empty.find_safe_to_break(empty.base + 1), std::nullopt);
  });
}

// The letters sit at offsets a 0, f 1, i 2, b 3, and the font joins f and i into one glyph. Offset
// 2 falls inside that glyph, so no glyph index matches it.
TEST(SafeToBreak, InsideALigatureThereIsNoneAndReshapeShapesAnew) {
  with_paragraph("#set text(font: \"Filler\")\nafib\n",
                 [](library::Engine& engine, const PreparedPar& p, auto&) {
                   const ShapedText& t = first_text(p);
                   ASSERT_EQ(t.glyphs.size(), 3u);  // a, fi, b
                   EXPECT_EQ(t.find_safe_to_break(t.base + 2), std::nullopt);
                   // The piece covers "ib". Its first letter has no glyph of its own in the run,
                   // so a view of the old glyphs cannot serve and the text is shaped again into a
                   // separate buffer.
                   const ShapedText piece = t.reshape(engine, t.base + 2, t.base + 4);
                   EXPECT_FALSE(piece.glyphs.shares_with(t.glyphs));
                   ASSERT_EQ(piece.glyphs.size(), 2u);  // i, b
                   EXPECT_EQ(piece.glyphs.kept()[0].c, U'i');
                 });
}

TEST(SafeToBreak, BeforeAGlyphlessLineFeed) {
  with_paragraph("#set text(font: \"Filler\")\nab \\ c\n", [](auto&, const PreparedPar& p, auto&) {
    const ShapedText& t = first_text(p);
    const std::size_t lf = t.base + t.text.find('\n');
    ASSERT_NE(t.text.find('\n'), std::string_view::npos);
    const auto at = t.find_safe_to_break(lf);
    ASSERT_TRUE(at.has_value());
    // The glyph before the returned index ends exactly where the line feed starts, so a cut there
    // leaves the line feed on the right although it has no glyph to mark its place.
    EXPECT_EQ(t.glyphs.kept()[*at - 1].end, lf);
  });
}

TEST(Reshape, SafeCutsShareGlyphsAndARightToLeftEndPieceIsTheLeftPart) {
  // U+202E overrides the direction to right-to-left until U+202C ends it, which gives a reversed
  // run of Latin letters that the test font can draw.
  with_paragraph("#set text(font: \"Filler\")\nabc \u202Eabc\u202C\n",
                 [](library::Engine& engine, const PreparedPar& p, auto&) {
                   const ShapedText& ltr = first_text(p);
                   // The counter is read before the cut and compared after it: an unchanged value
                   // shows that the piece is a view of the run's glyphs and not an equal copy.
                   const std::size_t copies = shaping::glyph_copies();
                   const ShapedText head = ltr.reshape(engine, ltr.base, ltr.base + 2);
                   EXPECT_TRUE(head.glyphs.shares_with(ltr.glyphs));
                   EXPECT_EQ(head.glyphs.size(), 2u);
                   EXPECT_EQ(shaping::glyph_copies(), copies);
                   const ShapedText* rtl = nullptr;
                   // Runs without glyphs are passed over, since the test needs letters to cut. If
                   // several match, the last one wins.
                   for (const auto& e : p.prep.items)
                     if (const auto* t = std::get_if<ShapedText>(&e.item.v);
                         t && t->dir.kind == library::Dir::Kind::Rtl && !t->glyphs.empty())
                       rtl = t;
                   ASSERT_NE(rtl, nullptr);
                   // The run's last character c is drawn leftmost; the piece from the b on is
                   // the visually left part.
                   const std::size_t b = rtl->base + rtl->text.find('b');
                   // Glyphs are kept in visual order, here c, b, a. The text from b to the end is
                   // "bc", which is the first two glyphs, so the piece must begin at the very same
                   // glyph object as the run.
                   const ShapedText end = rtl->reshape(engine, b, rtl->base + rtl->text.size());
                   EXPECT_TRUE(end.glyphs.shares_with(rtl->glyphs));
                   ASSERT_EQ(end.glyphs.size(), 2u);
                   EXPECT_EQ(end.glyphs.kept()[0].c, U'c');
                   EXPECT_EQ(end.glyphs.kept()[1].c, U'b');
                   EXPECT_EQ(&end.glyphs.kept()[0], &rtl->glyphs.kept()[0]);
                 });
}

// The font has no hyphen of its own. With fallback off that yields no value, which the caller has
// to handle; with it on, another font supplies one. Glyph id 0 is the missing-glyph box, so a
// nonzero id shows that a real hyphen was found.
TEST(Hyphen, AbsentWithoutFallbackSuppliedWithIt) {
  with_paragraph("#set text(font: \"Gappy\")\nax\n",
                 [](library::Engine& engine, const PreparedPar& p, auto&) {
                   const ShapedText& t = first_text(p);
                   EXPECT_FALSE(ShapedText::hyphen(engine, false, t, 1, false).has_value());
                   const auto h = ShapedText::hyphen(engine, true, t, 1, false);
                   ASSERT_TRUE(h.has_value());
                   EXPECT_NE(h->glyphs.kept()[0].glyph_id, 0);
                   EXPECT_EQ(h->text, "-");
                 });
}

// U+00AD takes two bytes in UTF-8, so the glyph's text range is 2 long where a plain "-" needs 1.
// The glyph drawn is nevertheless the same as for the hard hyphen.
TEST(Hyphen, ASoftHyphenHasRangeTwoAndDrawsTheHyphen) {
  with_paragraph("#set text(font: \"Filler\")\nab\n",
                 [](library::Engine& engine, const PreparedPar& p, auto&) {
                   const ShapedText& t = first_text(p);
                   const auto soft = ShapedText::hyphen(engine, false, t, 1, true);
                   const auto hard = ShapedText::hyphen(engine, false, t, 1, false);
                   ASSERT_TRUE(soft && hard);
                   const auto& g = soft->glyphs.kept()[0];
                   EXPECT_EQ(g.c, 0xADu);
                   EXPECT_EQ(g.end - g.start, 2u);
                   EXPECT_EQ(soft->text, "\u00AD");
                   EXPECT_EQ(g.glyph_id, hard->glyphs.kept()[0].glyph_id);
                   EXPECT_FALSE(g.is_justifiable);
                 });
}

TEST(Measure, EmptyRunFallsBackToTheFirstFamilysMetrics) {
  with_paragraph("#set text(font: \"Filler\", top-edge: \"ascender\", bottom-edge: \"descender\")\nab\n",
                 [](library::Engine& engine, const PreparedPar& p, auto&) {
                   const ShapedText& t = first_text(p);
                   const auto [top, bottom] = t.measure(engine);
                   EXPECT_NEAR(top.to_pt(), 8.8, 1e-6);  // ascender 0.8 at 11pt
                   // The descender is 0.2 of the size: 0.2 × 11pt = 2.2pt.
                   EXPECT_NEAR(bottom.to_pt(), 2.2, 1e-6);
                   ShapedText empty = t;
                   // No glyphs at all: the metrics must then come from the font family in the
                   // styles, with the same result as for the run with letters.
                   empty.glyphs = shaping::Glyphs();
                   const auto [etop, ebottom] = empty.measure(engine);
                   EXPECT_EQ(etop, top);
                   EXPECT_EQ(ebottom, bottom);
                   ShapedText none_kept = t;
                   // This run still has its glyph buffer but keeps none of it. That is a different
                   // case from a run without glyphs, and its top edge is zero with no fallback to
                   // the font.
                   none_kept.glyphs.keep(0, 0);
                   EXPECT_EQ(none_kept.measure(engine).first, Abs::zero());
                 });
}

// The adjustability cases by value: the formula does not need a font.
TEST(Adjustability, SpacesTrackingAndCjkPunctuation) {
  using library::JustificationLimits;
  using library::Limits;
  // The source gives three glyphs in this order: the ideographic full stop U+3002, a space and the
  // closing quote U+201D. The cases below work on copies of them, so each can change a character
  // or an advance freely.
  with_paragraph("#set text(font: \"Kanji Punct\")\n\u3002 \u201D\n",
                 [](auto&, const PreparedPar& p, auto&) {
    const ShapedText& t = first_text(p);
    const auto gs = t.glyphs.kept();
    ASSERT_GE(gs.size(), 3u);
    const Abs size = Abs::pt(11);
    const JustificationLimits unset{};
    shaping::ShapedGlyph space = gs[1];
    auto a = shaping::base_adjustability(space, shaping::CjkPunctStyle::Default, unset, true, size);
    // Without limits set, a space may stretch by half its advance and shrink by a third of it.
    EXPECT_NEAR(a.stretch_right.get(), 0.5 * space.x_advance.get(), 1e-9);
    EXPECT_NEAR(a.shrink_right.get(), space.x_advance.get() / 3, 1e-9);
    JustificationLimits rigid;
    // Minimum and maximum are both 100 % of the normal space, which leaves no room in either
    // direction.
    const library::Rel full{library::Ratio{1.0}, {}};
    rigid.spacing = Limits<library::Rel>{full, full};
    a = shaping::base_adjustability(space, shaping::CjkPunctStyle::Default, rigid, true, size);
    EXPECT_EQ(a.stretch_right.get(), 0);
    EXPECT_EQ(a.shrink_right.get(), 0);
    // Tracking limits are in em and come on top of the spacing limits: 0 + 0.02 to stretch and 0 +
    // 0.01 to shrink.
    rigid.tracking = Limits<library::Length>{library::Length{0, -0.01}, library::Length{0, 0.02}};
    a = shaping::base_adjustability(space, shaping::CjkPunctStyle::Default, rigid, true, size);
    EXPECT_NEAR(a.stretch_right.get(), 0.02, 1e-9);
    EXPECT_NEAR(a.shrink_right.get(), 0.01, 1e-9);
    shaping::ShapedGlyph x = gs[0];
    // Replacing the character is enough to make the full stop an ordinary letter, though it keeps
    // its wide advance. Spacing limits do not touch it, but tracking does.
    x.c = U'x';
    a = shaping::base_adjustability(x, shaping::CjkPunctStyle::Default, rigid, true, size);
    EXPECT_NEAR(a.stretch_right.get(), 0.02, 1e-9);
    EXPECT_NEAR(a.shrink_right.get(), 0.01, 1e-9);
    // The same glyph and limits with the flag off: the tracking room is gone.
    a = shaping::base_adjustability(x, shaping::CjkPunctStyle::Default, rigid, false, size);
    EXPECT_EQ(a.stretch_right.get(), 0);

    // U+201D one em wide is left-aligned punctuation; in a proportional font an ordinary glyph.
    shaping::ShapedGlyph quote = gs[2];
    ASSERT_EQ(quote.c, 0x201Du);
    a = shaping::base_adjustability(quote, shaping::CjkPunctStyle::Default, unset, true, size);
    EXPECT_NEAR(a.shrink_right.get(), 0.5, 1e-9);
    // At 0.3 em the quote no longer counts as full-width, so it loses the half em of blank it
    // could give up. The stored adjustability is cleared so that no value from shaping carries
    // over.
    quote.x_advance = Em(0.3);
    quote.adjustability = {};
    a = shaping::base_adjustability(quote, shaping::CjkPunctStyle::Default, unset, true, size);
    EXPECT_EQ(a.shrink_right.get(), 0);

    // U+3002 in the three styles.
    shaping::ShapedGlyph stop = gs[0];
    ASSERT_EQ(stop.c, 0x3002u);
    stop.adjustability = {};
    // In this style the stop sits in the middle of its em, so the half em it can lose is split
    // into 0.25 on each side. The other two styles take all 0.5 from the right.
    a = shaping::base_adjustability(stop, shaping::CjkPunctStyle::TaiwanHongKong, unset, true, size);
    EXPECT_NEAR(a.shrink_left.get(), 0.25, 1e-9);
    EXPECT_NEAR(a.shrink_right.get(), 0.25, 1e-9);
    for (const auto style : {shaping::CjkPunctStyle::Default, shaping::CjkPunctStyle::Japanese}) {
      a = shaping::base_adjustability(stop, style, unset, true, size);
      EXPECT_EQ(a.shrink_left.get(), 0);
      EXPECT_NEAR(a.shrink_right.get(), 0.5, 1e-9);
    }
  });
}

// The document merely supplies children and styles; the settings under test are built by hand. The
// indent is 1 em with its flag set, so that outside a list even a first paragraph is indented, and
// the list is then the one thing that can remove it.
TEST(Config, AFirstParagraphInAListIsNotIndented) {
  with_paragraph("x\n", [](auto&, const PreparedPar& p, const StyleChain& styles) {
    ParSettings s;
    s.first_line_indent = library::FirstLineIndent{library::Length{0, 1}, true};
    // A list depth of 1 in the style chain is what marks the paragraph as inside a list.
    const library::Styles in_list(library::Style(library::Property{
        library::ListElem::elem(), library::ListElem::k_depth,
        library::Block::of<library::Depth>(library::Depth{1})}));
    const StyleChain list_chain = styles.chain(in_list);
    EXPECT_TRUE(configure(s, p.children, styles, ParSituation::First).first_line_indent > Abs::zero());
    EXPECT_EQ(configure(s, p.children, list_chain, ParSituation::First).first_line_indent,
              Abs::zero());
    // The list suppresses the indent of a first paragraph alone: one that follows another in the
    // same item keeps it.
    EXPECT_TRUE(configure(s, p.children, list_chain, ParSituation::Consecutive).first_line_indent >
                Abs::zero());
    // Without a situation there is no indent, whatever the settings ask for.
    EXPECT_EQ(configure(s, p.children, styles, std::nullopt).first_line_indent, Abs::zero());
  });
}

}  // namespace morvane::layout::par::testing

/*
 * Checks the width and bounding box of a shaped run of glyphs. Small builders set glyphs of one
 * crafted font at 10 pt, so that 1000 font units equal 10 pt and expected values can be worked out
 * by hand. The last test counts traced outlines to show that equal items share one box
 * computation.
 */
#include "morvane/library/text/item.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "test_fonts.hpp"

namespace morvane::library::text {
namespace {

// plain.ttf: 1000 units per em; glyph 1 is an empty space, glyph 2 a box from
// (50, -200) to (450, 700).
FontInstance plain() {
  static const auto font =
      Font::make(Bytes::from(testing::read_file(testing::crafted("plain.ttf"))), 0);
  return font->instantiate({}, {}, Abs::pt(10));
}

Glyph glyph(std::uint16_t id, double advance, double y_offset = 0, double x_offset = 0) {
  Glyph g;
  g.id = id;
  g.x_advance = Em(advance);
  g.x_offset = Em(x_offset);
  g.y_offset = Em(y_offset);
  return g;
}

TextItem item(std::vector<Glyph> glyphs) {
  return TextItem{plain(), Abs::pt(10), Paint::solid(Color()), "A", std::move(glyphs)};
}

bool near(Abs a, double pt) { return std::abs(a.to_pt() - pt) < 1e-9; }

TEST(TextItem, Width) {
  EXPECT_TRUE(item({}).width().is_zero());
  // Only advances add up: 0.5 + 0.25 + 0.25 em is 10 pt, and the 9 em offset has no effect.
  EXPECT_TRUE(near(item({glyph(2, 0.5, 0.3, 9), glyph(1, 0.25), glyph(2, 0.25)}).width(), 10));
}

TEST(TextItem, BoxOfOutlines) {
  struct Case {
    std::vector<Glyph> glyphs;
    double x0, y0, x1, y1;
  };
  // The y axis points down here, so the box's -200 to 700 units become 2 to -7, and a y offset of
  // 0.1 em lifts both by 1. In the last case the pen stands at 3.5 em, so the right edge is 35 +
  // 4.5 = 39.5.
  const Case cases[] = {
      {{glyph(2, 0.5)}, 0.5, 2, 4.5, -7},
      {{glyph(2, 0.5, 0.1)}, 0.5, 1, 4.5, -8},
      {{glyph(2, 0.5), glyph(1, 3), glyph(2, 0.5)},
       0.5,
       2,
       39.5,
       -7},  // the space only moves the pen
  };
  for (const auto& c : cases) {
    const TextBox b = item(c.glyphs).bbox();
    EXPECT_TRUE(near(b.x0, c.x0) && near(b.y0, c.y0) && near(b.x1, c.x1) && near(b.y1, c.y1))
        << b.x0.to_pt() << " " << b.y0.to_pt() << " " << b.x1.to_pt() << " " << b.y1.to_pt();
  }
  // Without an outline the box keeps inverted infinite bounds, not zeros.
  const TextBox empty = item({glyph(1, 0.25)}).bbox();
  EXPECT_EQ(empty.x0.to_raw(), HUGE_VAL);
  EXPECT_EQ(empty.y0.to_raw(), -HUGE_VAL);
  EXPECT_EQ(empty.x1.to_raw(), -HUGE_VAL);
  EXPECT_EQ(empty.y1.to_raw(), HUGE_VAL);
}

TEST(TextItem, BoxOfEqualItemsWalksOutlinesOnce) {
  const auto make = [] { return item({glyph(2, 0.5, 0.25), glyph(2, 0.75)}); };
  // The counter is shared by all instances, so only its growth is compared.
  const std::size_t before = FontInstance::outlines_traced();
  const TextBox a = make().bbox();
  const TextBox b = make().bbox();
  EXPECT_EQ(a, b);
  EXPECT_EQ(FontInstance::outlines_traced() - before, 2u);  // two glyphs, one walk
}

}  // namespace
}  // namespace morvane::library::text

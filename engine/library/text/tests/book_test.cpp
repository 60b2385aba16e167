/*
 * Checks how far a face is from a requested variant, and how a book of faces uses that distance to
 * select within a family or to find a fallback for a text. The tests build small face records by
 * hand, with no font files. A book's answers are indexes in push order, so the order of the push
 * calls is part of each expectation.
 */
#include "morvane/library/text/book.hpp"

#include <gtest/gtest.h>

namespace morvane::library::text {
namespace {

// Coverage defaults to the single character x, which is what the fallback tests look for. The
// variable flag follows from the axes, so a caller passes axes alone.
FontInfo face(std::string family, FontStyle style, std::uint16_t weight,
              std::uint16_t stretch = 1000, std::vector<FontAxis> axes = {}, std::uint8_t flags = 0,
              std::vector<std::uint32_t> cps = {'x'}) {
  FontInfo i;
  i.family = std::move(family);
  i.variant = {style, FontWeight{weight}, FontStretch{stretch}};
  i.axes = std::move(axes);
  i.flags.bits = flags | (i.axes.empty() ? 0 : FaceFlags::kVariable);
  i.coverage = Coverage::from_vec(std::move(cps));
  return i;
}

// The tag must have at least four characters, as exactly four are copied. The default value is the
// low end.
FontAxis axis(const char* tag, float lo, float hi) {
  FontAxis a;
  std::copy_n(tag, 4, a.tag.begin());
  a.min = lo;
  a.max = hi;
  a.def = lo;
  return a;
}

constexpr auto N = FontStyle::Normal, I = FontStyle::Italic, O = FontStyle::Oblique;

TEST(Distance, StyleTableAndAxes) {
  struct Case {
    FontStyle face, req;
    std::vector<FontAxis> axes;
    std::uint8_t style;
  };
  // Columns are the face's style, the requested style, the axes and the expected score. An axis
  // can only help: ital serves an italic request fully (0) and an oblique one nearly (1), but it
  // doesn't bring an italic face closer to a normal request (still 2).
  const Case cases[] = {
      {N, N, {}, 0},
      {I, N, {}, 2},
      {O, N, {}, 2},
      {N, I, {}, 2},
      {I, I, {}, 0},
      {O, I, {}, 1},
      {N, O, {}, 2},
      {I, O, {}, 1},
      {O, O, {}, 0},
      {N, I, {axis("ital", 0, 1)}, 0},
      {N, O, {axis("ital", 0, 1)}, 1},
      {O, O, {axis("ital", 0, 1)}, 0},
      {I, N, {axis("ital", 0, 1)}, 2},
      {N, O, {axis("slnt", -10, 0)}, 0},
      {N, I, {axis("slnt", -10, 0)}, 1},
      {O, I, {axis("slnt", -10, 0)}, 1},
      {N, I, {axis("ital", 0, 1), axis("slnt", -10, 0)}, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(
        distance(face("f", c.face, 400, 1000, c.axes), {c.req, FontWeight{400}, FontStretch{1000}})
            .style,
        c.style)
        << int(c.face) << int(c.req) << c.axes.size();
  }
}

TEST(Distance, StretchAndWeightAgainstAxes) {
  // The weight works out to 900. Against wght 300 to 700 that is 200 too heavy; stretch 500 is 50
  // percent, 25 points below the wdth minimum of 75, hence 0.25.
  const FaceVariant req{N, FontWeight{950 > 900 ? 900 : 950}, FontStretch{500}};
  const auto d =
      distance(face("f", N, 400, 1000, {axis("wght", 300, 700), axis("wdth", 75, 100)}), req);
  EXPECT_EQ(d.weight, 200);
  EXPECT_DOUBLE_EQ(d.stretch, 0.25);
  const auto inside =
      distance(face("f", N, 400, 1000, {axis("wght", 100, 900), axis("wdth", 25, 200)}), req);
  EXPECT_EQ(inside.weight, 0);  // 900 is the axis maximum: requested - max = 0
  EXPECT_DOUBLE_EQ(inside.stretch, 0);
  // Without axes the face's own values count: 700 - 400 = 300 and 1.25 - 1.0 = 0.25.
  const auto plain = distance(face("f", N, 700, 1250), {N, FontWeight{400}, FontStretch{1000}});
  EXPECT_EQ(plain.weight, 300);
  EXPECT_DOUBLE_EQ(plain.stretch, 0.25);
}

TEST(FontBook, SelectTies) {
  FontBook book;
  book.push(face("Fam", N, 700));
  book.push(face("Fam", N, 400, 1000, {axis("wght", 100, 900)}));
  book.push(face("Other", I, 400));
  book.push(face("Other", O, 400, 875));
  book.push(face("Other", O, 500));
  // Both faces are at distance 0, one by its own weight and one because 700 lies within its axis,
  // so only the tie rule separates them.
  EXPECT_EQ(book.select("fam", {N, FontWeight{700}, FontStretch{1000}}),
            1u);  // the variable face wins the tie
  EXPECT_EQ(book.select("Fam", {N, FontWeight{700}, FontStretch{1000}}),
            std::nullopt);  // keys are lower-cased
  // Italic and oblique are equally far from normal. Face 3 loses on stretch (875), then face 2
  // beats face 4 on weight, 400 against 500.
  EXPECT_EQ(book.select("other", {N, FontWeight{400}, FontStretch{1000}}),
            2u);  // stretch, then weight
  EXPECT_EQ(book.select("other", {N, FontWeight{500}, FontStretch{1000}}), 4u);
  EXPECT_EQ(book.select("none", {}), std::nullopt);
  EXPECT_EQ(book.families().at("other"), (std::vector<std::size_t>{2, 3, 4}));
}

TEST(FontBook, FamilyKeysUseFullLowerCasing) {
  FontBook book;
  book.push(face("\xC3\x84RGER \xC4\xB0", N, 400));  // ÄRGER İ: İ lower-cases to two code points
  EXPECT_EQ(book.families().begin()->first, "\xC3\xA4rger i\xCC\x87");
}

TEST(FontBook, FallbackSkipsSpacesAndIgnorables) {
  FontBook book;
  // This face covers the space and U+200B, so it would win if the leading characters decided the
  // choice.
  book.push(face("Spaces", N, 400, 1000, {}, 0, {' ', 0x200B}));
  book.push(face("Ex", N, 400, 1000, {}, 0, {'x'}));
  EXPECT_EQ(book.select_fallback(nullptr, {}, "  \u200Bx"), 1u);
  // Nothing but spaces gives no face, even though face 0 covers them.
  EXPECT_EQ(book.select_fallback(nullptr, {}, "   "), std::nullopt);
  EXPECT_EQ(book.select_fallback(nullptr, {}, ""), std::nullopt);
  EXPECT_EQ(book.select_fallback(nullptr, {}, "y"), std::nullopt);
}

TEST(FontBook, FallbackPrefersTheLikeFace) {
  FontBook book;
  book.push(face("Proportional", N, 400));  // closer weight
  book.push(face("Mono Serif Two", N, 700, 1000, {}, FaceFlags::kMonospace | FaceFlags::kSerif));
  book.push(face("Mono Serif", N, 800, 1000, {},
                 FaceFlags::kMonospace | FaceFlags::kSerif));  // shorter name
  book.push(face("Typewriter Serif", N, 400, 1000, {}, FaceFlags::kMonospace | FaceFlags::kSerif));
  const FontInfo like =
      face("Mono Serif Book", N, 400, 1000, {}, FaceFlags::kMonospace | FaceFlags::kSerif);
  // Face 2 wins although its weight, 800, is the furthest from 400, so likeness in flags and name
  // ranks above the variant.
  EXPECT_EQ(book.select_fallback(&like, {N, FontWeight{400}, FontStretch{1000}}, "x"), 2u);
  // With no face to resemble, the variant decides: faces 0 and 3 both have weight 400, and the
  // answer is 0.
  EXPECT_EQ(book.select_fallback(nullptr, {N, FontWeight{400}, FontStretch{1000}}, "x"), 0u);
}

}  // namespace
}  // namespace morvane::library::text

/*
 * Table-driven checks of the SVG value parsers: numbers, colours, transforms and path data.
 * Numbers are read from the front of a view that the call advances; the other parsers take a whole
 * string. Bad input gives an empty optional, except in path data, which keeps the segments read
 * before the error.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "../src/values.hpp"

namespace morvane::svg::detail {
namespace {

TEST(SvgValues, Numbers) {
  struct Case {
    std::string_view text;
    std::optional<double> value;
    // What the view holds afterwards: a failed read leaves it whole.
    std::string_view rest;
  };
  // An "e" without digits after it stays unread, as in "1em"; overflow fails, while underflow
  // gives 0.
  const Case cases[] = {
      {"12", 12, ""},
      {"-1.5e2x", -150, "x"},
      {"1em", 1, "em"},
      {".5.5", 0.5, ".5"},
      {"+3", 3, ""},
      {"1e308", 1e308, ""},
      {"1e309", std::nullopt, "1e309"},
      {"nan", std::nullopt, "nan"},
      {"inf", std::nullopt, "inf"},
      {"1e-400", 0, ""},
  };
  for (const auto& c : cases) {
    std::string_view s = c.text;
    EXPECT_EQ(read_number(s), c.value) << c.text;
    EXPECT_EQ(s, c.rest) << c.text;
  }
}

TEST(SvgValues, Colors) {
  struct Case {
    std::string_view text;
    std::optional<Color> color;
  };
  // 10% of 255 is 25.5, rounded to 26; 300 is clamped to 255.
  const Case cases[] = {
      {"red", Color{255, 0, 0}},
      {"#abc", Color{0xaa, 0xbb, 0xcc}},
      {"#102030", Color{16, 32, 48}},
      {"rgb(10%, 20, 300)", Color{26, 20, 255}},
      {"RGBA(1 2 3 / 0.5)", Color{1, 2, 3}},
      {"hsl(120, 100%, 50%)", Color{0, 255, 0}},
      {"rebeccapurple", Color{0x66, 0x33, 0x99}},
      {"nosuch", std::nullopt},
      {"#12", std::nullopt},
  };
  for (const auto& c : cases) {
    auto got = parse_color(c.text);
    EXPECT_EQ(got.has_value(), c.color.has_value()) << c.text;
    if (got && c.color) {
      // Compares the colour alone, so the 0.5 alpha goes unchecked.
      EXPECT_EQ(got->color, *c.color) << c.text;
    }
  }
}

TEST(SvgValues, Transforms) {
  auto t = parse_transform("translate(10 20) scale(2)");
  ASSERT_TRUE(t);
  // The rightmost transform applies first: (1,1) scales to (2,2), then moves to (12,22).
  EXPECT_EQ(t->apply({1, 1}), (Point{12, 22}));
  auto r = parse_transform("rotate(90, 5, 5)");
  ASSERT_TRUE(r);
  const Point p = r->apply({10, 5});
  EXPECT_NEAR(p.x, 5, 1e-9);
  EXPECT_NEAR(p.y, 10, 1e-9);
  // Each factor is finite, but their product overflows a double.
  EXPECT_FALSE(parse_transform("scale(1e308) scale(1e308)"));
  EXPECT_FALSE(parse_transform("translate(1"));
}

TEST(SvgValues, PathBoxes) {
  struct Case {
    std::string_view d;
    Rect box;
  };
  // Boxes are tight around the curve, not its control points: the cubic peaks at 0.75 * 10 = 7.5.
  const Case cases[] = {
      {"M0 0 L10 10", {0, 0, 10, 10, true}},
      {"M0 0 h10 v5 H0 z", {0, 0, 10, 5, true}},
      {"M0 0 C0 10 10 10 10 0", {0, 0, 10, 7.5, true}},
      {"M0 0 Q5 10 10 0", {0, 0, 10, 5, true}},
      {"M0 0 A5 5 0 0 1 10 0", {0, -5, 10, 0, true}},
      {"M0 0 A5 5 0 1 0 10 0", {0, 0, 10, 5, true}},
      {"M 0 0 L 4 4 L bad 9 9", {0, 0, 4, 4, true}},
      {"M0 0 z l 3 3", {0, 0, 3, 3, true}},
  };
  for (const auto& c : cases) {
    const Rect r = parse_path(c.d).bounds();
    EXPECT_NEAR(r.x0, c.box.x0, 1e-3) << c.d;
    EXPECT_NEAR(r.y0, c.box.y0, 1e-3) << c.d;
    EXPECT_NEAR(r.x1, c.box.x1, 1e-3) << c.d;
    EXPECT_NEAR(r.y1, c.box.y1, 1e-3) << c.d;
  }
  EXPECT_TRUE(parse_path("M 1 1").empty());
  // Path data must open with a move.
  EXPECT_TRUE(parse_path("L 1 1").empty());
}

}  // namespace
}  // namespace morvane::svg::detail

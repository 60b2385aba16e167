// Strokes in C++: folding, the folded chain read, resolution against a text size and
// completion with the default stroke.

#include <gtest/gtest.h>

#include <vector>

#include "morvane/library/layout/fold.hpp"
#include "morvane/library/visualize/color.hpp"
#include "morvane/library/visualize/stroke.hpp"

namespace morvane::library {
namespace {

using SOS = Smart<std::optional<Stroke>>;

Paint red() { return Paint::solid(make_color(ProcessColor::of(ColorVariant::Rgb, 1, 0, 0, 1))); }

Stroke thick(double pt) {
  Stroke s;
  s.thickness = Smart<Length>::custom(length_pt(pt));
  return s;
}
Stroke painted(Paint p) {
  Stroke s;
  s.paint = Smart<Paint>::custom(std::move(p));
  return s;
}
Stroke dashed(WrittenDash d) {
  Stroke s;
  s.dash = Smart<std::optional<WrittenDash>>::custom(std::move(d));
  return s;
}
SOS some(Stroke s) { return SOS::custom(std::move(s)); }
const SOS kAuto = SOS();
const SOS kNone = SOS::custom(std::nullopt);

TEST(Stroke, FoldTakesOpenPartsFromOutside) {
  Stroke outer = fold_stroke(painted(red()), thick(5));
  const Stroke got = fold(thick(2), outer);
  EXPECT_EQ(got.thickness.custom_value(), length_pt(2));
  EXPECT_EQ(got.paint.custom_value(), red());
  // An inner none dash hides the outer pattern; only auto inherits it.
  Stroke solid;
  solid.dash = Smart<std::optional<WrittenDash>>::custom(std::nullopt);
  const Stroke kept = fold(solid, dashed(dash_preset(4)));
  ASSERT_TRUE(kept.dash.is_custom());
  EXPECT_FALSE(kept.dash.custom_value().has_value());
  EXPECT_EQ(fold(Stroke{}, dashed(dash_preset(4))).dash, dashed(dash_preset(4)).dash);
}

// The chain read: values innermost first, each folded under the running result, then
// onto the default.
TEST(Stroke, FoldedChainReadsOfSmartOptionalStrokes) {
  struct Case {
    const char* name;
    std::vector<SOS> innermost_first;
    SOS want;
  };
  const Case cases[] = {
      {"nothing set gives the default", {}, kAuto},
      {"an innermost auto decides", {kAuto, some(thick(2))}, kAuto},
      {"an innermost none decides", {kNone, some(thick(2))}, kNone},
      {"auto between two strokes is passed over",
       {some(thick(2)), kAuto, some(painted(red()))},
       some(fold_stroke(thick(2), painted(red())))},
      {"a stroke over none stays as it is", {some(thick(2)), kNone}, some(thick(2))},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fold_chain<SOS>(c.innermost_first, kAuto), c.want) << c.name;
  }
}

TEST(Stroke, PerSideStrokesFoldSideBySide) {
  using Side = std::optional<std::optional<Stroke>>;
  using S = Smart<Sides<Side>>;
  const Side unset;
  const Side none = std::optional<Stroke>();
  const auto side = [](Stroke s) { return Side(std::optional<Stroke>(std::move(s))); };
  const S outer = S::custom(Sides<Side>{unset, side(thick(2)), unset, unset});
  const S inner = S::custom(Sides<Side>{side(painted(red())), unset, unset, unset});
  const Sides<Side> got = fold(inner, outer).custom_value();
  EXPECT_EQ(got.left, side(painted(red())));
  EXPECT_EQ(got.top, side(thick(2)));
  EXPECT_EQ(got.right, unset);
  // An inner auto replaces outer sides; a none side stays none.
  EXPECT_TRUE(fold(S(), outer).is_auto());
  const S all_red = S::custom(Sides<Side>::splat(side(painted(red()))));
  const Sides<Side> left_none =
      fold(S::custom(Sides<Side>{none, unset, unset, unset}), all_red).custom_value();
  EXPECT_EQ(left_none.left, none);
  EXPECT_EQ(left_none.top, side(painted(red())));
  // A side stroke folds part by part onto the outer side's stroke.
  const Sides<Side> blue_over_thick =
      fold(S::custom(Sides<Side>{side(painted(red())), unset, unset, unset}),
           S::custom(Sides<Side>::splat(side(thick(3)))))
          .custom_value();
  EXPECT_EQ(blue_over_thick.left, side(fold_stroke(painted(red()), thick(3))));
}

TEST(Stroke, ResolutionAndCompletion) {
  int asked = 0;
  const auto ten_pt = [&] {
    ++asked;
    return Abs::pt(10);
  };
  Stroke em;
  em.thickness = Smart<Length>::custom(length_em(1));
  em.dash = Smart<std::optional<WrittenDash>>::custom(
      WrittenDash{{DashLength<Length>::of(length_em(1)), DashLength<Length>::dot()}, length_em(0)});
  const ResolvedStroke r = resolve(em, ten_pt);
  EXPECT_EQ(r.thickness.custom_value(), Abs::pt(10));
  EXPECT_EQ(r.dash.custom_value()->array[0].length, Abs::pt(10));
  EXPECT_TRUE(r.dash.custom_value()->array[1].line_width);
  // Absolute lengths never ask for the text size.
  asked = 0;
  (void)resolve(thick(2), ten_pt);
  EXPECT_EQ(asked, 0);
  // An infinite text size makes the em part zero, not infinite.
  const ResolvedStroke inf = resolve(em, [] { return Abs::inf(); });
  EXPECT_EQ(inf.thickness.custom_value(), Abs::zero());

  // Completion: open parts from the default; "dot" is the final thickness.
  const FixedStroke plain = unwrap_or_default(resolve(Stroke{}, ten_pt));
  EXPECT_EQ(plain, default_fixed_stroke());
  EXPECT_EQ(plain.thickness, Abs::pt(1));
  EXPECT_EQ(plain.miter_limit, utils::Scalar(4));
  const FixedStroke dotted = unwrap_or_default(resolve(dashed(dash_preset(1)), ten_pt));
  EXPECT_EQ(dotted.dash->array, (std::vector<Abs>{Abs::pt(1), Abs::pt(2)}));
  Stroke thick_dotted = fold_stroke(thick(3), dashed(dash_preset(1)));
  EXPECT_EQ(unwrap_or_default(resolve(thick_dotted, ten_pt)).dash->array,
            (std::vector<Abs>{Abs::pt(3), Abs::pt(2)}));
  // Back to lengths: absolute parts, zero em parts, dots kept.
  EXPECT_EQ(unresolve(resolve(thick_dotted, ten_pt)), thick_dotted);
}

TEST(Stroke, EqualStrokesHashAlike) {
  const auto hash = [](const Stroke& s) { return utils::hash128(s); };
  EXPECT_EQ(hash(thick(2)), hash(thick(2)));
  EXPECT_NE(hash(thick(2)), hash(painted(red())));
  EXPECT_NE(hash(Stroke{}), hash(fold_stroke(thick(1), painted(red()))));
  Stroke negative_zero;
  negative_zero.thickness = Smart<Length>::custom(Length{-0.0, 0});
  Stroke zero;
  zero.thickness = Smart<Length>::custom(Length{0.0, 0});
  EXPECT_EQ(negative_zero, zero);
  EXPECT_EQ(hash(negative_zero), hash(zero));
}

}  // namespace
}  // namespace morvane::library

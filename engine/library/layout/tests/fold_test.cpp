// Folding per-side values and alignments from the innermost setting outward.

#include "morvane/library/layout/fold.hpp"

#include <gtest/gtest.h>

#include <string>

#include "morvane/library/layout/align.hpp"

namespace morvane::library {
namespace {

// A stroke of two parts, each given or not, folding part by part.
struct TestStroke {
  std::optional<std::string> paint;
  std::optional<double> thickness;
  friend bool operator==(const TestStroke&, const TestStroke&) = default;
};
TestStroke fold_stroke(const TestStroke& inner, const TestStroke& outer) {
  // The parts are chosen independently, so an inner stroke with only a thickness of 2 over an
  // outer one with only the paint "blue" gives both.
  return {inner.paint ? inner.paint : outer.paint,
          inner.thickness ? inner.thickness : outer.thickness};
}

using StrokeSides = Sides<StrokeSide<TestStroke>>;
// Two optional levels keep two cases apart: an empty outer level is a side nobody set, while a
// filled outer level around an empty inner one is an explicit "no stroke".
const StrokeSide<TestStroke> kUnset = std::nullopt;
const StrokeSide<TestStroke> kNone = std::optional<TestStroke>();
StrokeSide<TestStroke> stroke(std::optional<std::string> paint, std::optional<double> thickness) {
  return std::optional<TestStroke>(TestStroke{std::move(paint), thickness});
}

TEST(Fold, StrokeSides) {
  const StrokeSides outer = StrokeSides::splat(stroke("red", 1));
  // Sides are listed as left, top, right, bottom.
  const StrokeSides none_left{kNone, kUnset, kUnset, kUnset};
  // The explicit none on the left beats the outer red stroke, and the three unset sides inherit
  // it.
  EXPECT_EQ(fold(none_left, outer),
            (StrokeSides{kNone, stroke("red", 1), stroke("red", 1), stroke("red", 1)}));
  EXPECT_EQ(fold(StrokeSides{}, outer), outer);
  const StrokeSides thin = StrokeSides::splat(stroke(std::nullopt, 2));
  EXPECT_EQ(fold(thin, StrokeSides::splat(stroke("blue", std::nullopt))),
            StrokeSides::splat(stroke("blue", 2)));
  // An explicit none outside does not swallow an inner stroke.
  EXPECT_EQ(fold(thin, StrokeSides::splat(kNone)), thin);
}

TEST(Fold, SmartStaysAutoInside) {
  const auto outer = Smart<StrokeSides>::custom(StrokeSides::splat(stroke("red", 1)));
  // An inner auto is a choice of its own and does not let the outer custom value through.
  EXPECT_TRUE(fold(Smart<StrokeSides>(), outer).is_auto());
  const auto inner = Smart<StrokeSides>::custom(StrokeSides{kNone, kUnset, kUnset, kUnset});
  // An outer auto has nothing to contribute, so the inner sides come back as they were, unset ones
  // included.
  EXPECT_EQ(fold(inner, Smart<StrokeSides>()), inner);
  EXPECT_EQ(fold(inner, outer).custom_value().left, kNone);
  EXPECT_EQ(fold(inner, outer).custom_value().top, stroke("red", 1));
}

TEST(Fold, SharedStrokesMoveOutOfUnsharedRecords) {
  using Shared = Sides<SharedStrokeSide<TestStroke>>;
  auto rec = [](std::optional<std::string> p,
                std::optional<double> t) -> SharedStrokeSide<TestStroke> {
    // The same two levels as above, with a null pointer in place of the empty inner optional to
    // mean an explicit none.
    return std::optional<std::shared_ptr<const TestStroke>>(
        std::make_shared<const TestStroke>(TestStroke{p, t}));
  };
  const auto kept = rec("green", std::nullopt);
  Shared inner{rec(std::nullopt, 3), std::nullopt,
               std::optional<std::shared_ptr<const TestStroke>>(), std::nullopt};
  // Several sides and `kept` itself point to one record, so folding must not move the paint out of
  // it even though the sides are passed as rvalues.
  Shared outer{kept, kept, kept, std::nullopt};
  const Shared r = fold(std::move(inner), std::move(outer));
  ASSERT_TRUE(r.left && *r.left);
  // The thickness comes from the inner record and the paint from the shared outer one.
  EXPECT_EQ(**(*r.left), (TestStroke{"green", 3}));
  EXPECT_EQ(*r.top, *kept);  // unset inside: the outer record itself
  EXPECT_TRUE(r.right && !*r.right);
  // A side unset in both inputs stays unset and does not turn into a none.
  EXPECT_FALSE(r.bottom);
  EXPECT_EQ((**kept)->paint, "green");  // the shared outer record is copied, not changed
}

TEST(Fold, RelativeSidesThroughAChain) {
  using RelSides = Sides<std::optional<Rel>>;
  // Four different lengths make it visible which entry each side of the result came from.
  const Rel a{Ratio{0}, Length{127, 0}}, b{Ratio{0}, Length{254, 0}}, c{Ratio{0}, Length{381, 0}},
      d{Ratio{0}, Length{508, 0}};
  // Innermost first: the left side takes a and ignores the b behind it, the top takes b from the
  // second entry, the right takes c from the third, and the bottom falls back to d.
  const RelSides entries[] = {{a, std::nullopt, std::nullopt, std::nullopt},
                              {b, b, std::nullopt, std::nullopt},
                              {std::nullopt, std::nullopt, c, std::nullopt}};
  const RelSides r = fold_chain<RelSides>(entries, RelSides::splat(d));
  EXPECT_EQ(r, (RelSides{a, b, c, d}));
  // An empty chain returns the starting value unchanged.
  EXPECT_EQ(fold_chain<RelSides>({}, RelSides::splat(d)), RelSides::splat(d));
  using RelCorners = Corners<std::optional<Rel>>;
  EXPECT_EQ(fold(RelCorners{a, std::nullopt, std::nullopt, std::nullopt}, RelCorners::splat(d)),
            (RelCorners{a, d, d, d}));
}

TEST(Fold, AlignmentsThroughAChain) {
  const Alignment start_top = Alignment::both(HAlignment::Start, VAlignment::Top);
  EXPECT_EQ(fold_chain<Alignment>({}, start_top).repr(), "start + top");
  const Alignment set_rules[] = {kBottom, kCenter};
  // `bottom` and `center` settle one axis each, so nothing of start + top remains.
  EXPECT_EQ(fold_chain<Alignment>(set_rules, start_top).repr(), "center + bottom");
  const Alignment inside[] = {kLeft, Alignment::both(HAlignment::Right, VAlignment::Horizon)};
  EXPECT_EQ(fold_chain<Alignment>(inside, start_top).repr(), "left + horizon");
}

TEST(Fold, ResolvingStrokeSidesKeepsUnsetAndNone) {
  const StrokeSides sides{kUnset, kNone, stroke("red", 1), stroke(std::nullopt, 2)};
  const auto resolved =
      resolve_sides(sides, [](const TestStroke& s) { return s.thickness.value_or(1) * 10; });
  EXPECT_FALSE(resolved.left);
  EXPECT_TRUE(resolved.top && !*resolved.top);
  EXPECT_EQ(**resolved.right, 10);
  EXPECT_EQ(**resolved.bottom, 20);
}

}  // namespace
}  // namespace morvane::library

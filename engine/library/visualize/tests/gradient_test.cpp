// Gradients natively: the stop cache, aspect correction, copy on write, equality and
// hashing by contents, and the extra stops for renderers that mix in RGB.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "morvane/library/visualize/gradient.hpp"
#include "morvane/library/visualize/mix.hpp"
#include "morvane/library/visualize/paint.hpp"
#include "morvane/library/visualize/tiling.hpp"
#include "morvane/utils/hash.hpp"

namespace morvane::library {
namespace {

// Tests gradients and tilings through their public functions, usually comparing results to the
// bit. `two` and `four_stops` supply raw stops, and `linear` passes them through `process_stops`
// to build a gradient in a chosen mixing space. The walks of `IntermediateStops` are then checked
// against `gradient_sample`, and the samples against `color_mix`, so each layer rests on the one
// below. Tests of caching read counters kept by the library before and after their calls, and so
// look at differences, not totals.
constexpr double kDeg = std::numbers::pi / 180;

Color srgb(float r, float g, float b) {
  return make_color(ProcessColor::of(ColorVariant::Rgb, r, g, b, 1));
}

// Offsets go to both stops or to neither. Without `second` their placement is left to
// `process_stops`; with it the first stop is pinned at 0.
std::vector<Spanned<GradientStop>> two(Color a, Color b, std::optional<double> second = {}) {
  std::optional<Ratio> o1, o2;
  if (second) {
    o1 = Ratio{0};
    o2 = Ratio{*second};
  }
  return {{GradientStop{a, o1}, Span::detached()}, {GradientStop{b, o2}, Span::detached()}};
}

// A colour's space and the bits of its components: equal only where a colour is the same
// to the bit.
std::array<std::uint32_t, 5> bits(const Color& c) {
  // Comparing bits is stricter than ==: it separates 0 from -0, and it lets a NaN match the same
  // NaN. The space comes first so equal components in different spaces still differ.
  std::array<std::uint32_t, 5> out{c.space};
  for (int k = 0; k < 4; ++k) out[k + 1] = std::bit_cast<std::uint32_t>(c.components[k]);
  return out;
}

// The space is given explicitly rather than as auto, so a test decides where mixing happens. Each
// call builds a record of its own, which the equality test relies on.
Gradient linear(const std::vector<Spanned<GradientStop>>& stops, ProcessColorSpace space) {
  auto p = process_stops(stops, {Smart<ColorSpace>::custom(ColorSpace{space, nullptr}), Span()});
  EXPECT_TRUE(p.has_value());
  return make_gradient(LinearGradient{p->stops, Angle{0}, p->space, Smart<RelativeTo>(), true});
}

TEST(Gradient, EqualStopsAreProcessedOnce) {
  const auto stops = two(srgb(0.1f, 0.2f, 0.3f), srgb(0.9f, 0.8f, 0.7f));
  const Spanned<Smart<ColorSpace>> space{Smart<ColorSpace>(), Span()};
  // Earlier tests may already have raised this count, so it serves as a base. Two calls with equal
  // arguments may add 1.
  const auto before = process_stops_runs();
  auto a = process_stops(stops, space);
  auto b = process_stops(stops, space);
  EXPECT_EQ(process_stops_runs(), before + 1);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->stops.size(), 2u);
  // Failures are kept too.
  const auto bad = two(srgb(0.1f, 0.2f, 0.3f), srgb(0.4f, 0.5f, 0.6f), 0.5);
  auto e1 = process_stops(bad, space);
  auto e2 = process_stops(bad, space);
  EXPECT_EQ(process_stops_runs(), before + 2);
  ASSERT_FALSE(e1 || e2);
  EXPECT_EQ(e1.error()[0].message.view(), "last stop must have an offset of 100%");
  EXPECT_EQ(e2.error()[0].message.view(), e1.error()[0].message.view());
}

TEST(Gradient, AspectCorrection) {
  struct Case {
    double deg, ratio, want;
  };
  // The corrected angle satisfies tan(want) = tan(deg) / ratio: at 45 degrees a ratio of 2 gives
  // atan(0.5), about 26.57, and 0.5 gives atan(2), about 63.43. Results lie in the full turn, so
  // -90 becomes 270. The sign of the ratio has no effect, and a ratio of 0 still gives a number.
  const Case cases[] = {{45, 2, 26.565051177077994},
                        {45, 0.5, 63.43494882292201},
                        {-90, 3, 270},
                        {90, 0, 90},
                        {270, 0, 270},
                        {0, 0, 0},
                        {45, -2, 26.565051177077994}};
  for (const Case& c : cases) {
    const Angle a = correct_aspect_ratio(Angle{c.deg * kDeg}, Ratio{c.ratio});
    EXPECT_NEAR(a.rad / kDeg, c.want, 1e-9) << c.deg << " at " << c.ratio;
  }
  // A NaN angle becomes 0 instead of spreading into later trigonometry.
  EXPECT_EQ(correct_aspect_ratio(Angle{std::nan("")}, Ratio{1}).rad, 0);
}

TEST(Gradient, WithRelativeLeavesSharedRecord) {
  const Gradient g = linear(two(srgb(1, 0, 0), srgb(0, 0, 1)), ProcessColorSpace::Srgb);
  // The copy refers to the same contents as `g`. Changing the placement has to produce a new
  // gradient, or `g` and `shared` would change along with `parent`.
  const Gradient shared = g;
  const Gradient parent =
      gradient_with_relative(shared, Smart<RelativeTo>::custom(RelativeTo::Parent));
  EXPECT_TRUE(gradient_relative(g).is_auto());
  EXPECT_TRUE(gradient_relative(shared).is_auto());
  EXPECT_EQ(gradient_relative(parent), Smart<RelativeTo>::custom(RelativeTo::Parent));
  EXPECT_FALSE(gradient_eq(g, parent));
}

std::uint64_t paint_hash(const Paint& p) {
  utils::StableHasher h;
  p.hash(h);
  // Half of the 128-bit hash is enough here: equal hashes have equal halves, and two differing
  // contents are very unlikely to agree in 64 bits.
  return h.finish128().lo;
}

TEST(Gradient, EqualityAndHashByContents) {
  const auto stops = two(srgb(1, 0, 0), srgb(0, 0, 1));
  const Gradient a = linear(stops, ProcessColorSpace::Srgb);
  const Gradient b = linear(stops, ProcessColorSpace::Srgb);
  const Gradient c = linear(stops, ProcessColorSpace::Oklab);
  // Two separate records, so the equality that follows cannot come from comparing pointers.
  EXPECT_NE(a.p, b.p);
  EXPECT_TRUE(Paint{a} == Paint{b});
  EXPECT_FALSE(Paint{a} == Paint{c});
  EXPECT_EQ(paint_hash(Paint{a}), paint_hash(Paint{b}));
  EXPECT_NE(paint_hash(Paint{a}), paint_hash(Paint{c}));
  // Making a gradient sharp turns its anti-aliasing off, and repeating the result must carry that
  // setting over.
  auto sharp = gradient_sharp(a, {2, Span()}, {Ratio{0}, Span()});
  ASSERT_TRUE(sharp);
  EXPECT_FALSE(gradient_anti_alias(*sharp));
  auto repeated = gradient_repeat(*sharp, {2, Span()}, false);
  ASSERT_TRUE(repeated);
  EXPECT_FALSE(gradient_anti_alias(*repeated));
}

TEST(Gradient, IntermediateStops) {
  const Gradient g = linear(two(srgb(1, 0, 0), srgb(0, 0, 1)), ProcessColorSpace::Oklch);
  const auto& stops = gradient_stops(g);
  IntermediateStops walk(g, stops[0], stops[1]);
  std::size_t count = 0;
  double last = 0;
  while (auto s = walk.next()) {
    ++count;
    // Stops lie on multiples of 1/64, rise strictly and stay inside (0, 1). That leaves 63 places
    // at most, which is the bound checked after the loop.
    const double k = s->offset.v * 64;
    EXPECT_NEAR(k, std::round(k), 1e-9);
    EXPECT_GT(s->offset.v, last);
    EXPECT_LT(s->offset.v, 1);
    last = s->offset.v;
  }
  EXPECT_GT(count, 0u);
  EXPECT_LE(count, 63u);

  // Between two equal colours there is nothing to approximate, so the walk ends at once.
  const Gradient flat =
      linear(two(srgb(0.3f, 0.6f, 0.2f), srgb(0.3f, 0.6f, 0.2f)), ProcessColorSpace::Oklch);
  IntermediateStops none(flat, gradient_stops(flat)[0], gradient_stops(flat)[1]);
  EXPECT_FALSE(none.next().has_value());
}

// Four stops, two of them a hair apart, in the given space.
Gradient four_stops(ProcessColorSpace space) {
  std::vector<Spanned<GradientStop>> stops;
  const float colours[][3] = {{1, 0, 0}, {0, 0.4f, 1}, {0.9f, 0.9f, 0.1f}, {0.1f, 0.7f, 0.3f}};
  // The second and third stops are 1e-7 apart, which tests position arithmetic on a very narrow
  // interval with a real change of colour in it.
  const double offsets[] = {0, 0.3, 0.3000001, 1};
  for (int i = 0; i < 4; ++i)
    stops.push_back(
        {GradientStop{srgb(colours[i][0], colours[i][1], colours[i][2]), Ratio{offsets[i]}},
         Span::detached()});
  return linear(stops, space);
}

// The walk samples between stops from components it converted once and reuses samples as
// ends: each stop it gives is still the gradient's own sample at its offset, to the bit,
// with the sRGB components of that colour, in every space and for every pair.
TEST(Gradient, IntermediateStopsAreTheGradientsSamples) {
  const ProcessColorSpace spaces[] = {ProcessColorSpace::Oklab,   ProcessColorSpace::Oklch,
                                      ProcessColorSpace::Hsl,     ProcessColorSpace::Hsv,
                                      ProcessColorSpace::Srgb,    ProcessColorSpace::LinearRgb,
                                      ProcessColorSpace::D65Gray, ProcessColorSpace::Cmyk};
  auto same = [](const Color& a, const Color& b) {
    bool eq = a.space == b.space;
    // Four components are compared by their bits, so a walk that rounds differently from the
    // gradient fails, however small the difference.
    for (int k = 0; k < 4; ++k)
      eq = eq && std::bit_cast<std::uint32_t>(a.components[k]) ==
                     std::bit_cast<std::uint32_t>(b.components[k]);
    return eq;
  };
  std::size_t walked = 0;
  for (const auto space : spaces) {
    const Gradient g = four_stops(space);
    const auto& processed = gradient_stops(g);
    // Each neighbouring pair gets its own walk; the sum i + 1 < size also holds up for an empty
    // list, where size - 1 would wrap around.
    for (std::size_t i = 0; i + 1 < processed.size(); ++i) {
      IntermediateStops walk(g, processed[i], processed[i + 1]);
      while (auto s = walk.next()) {
        ++walked;
        const Color want = gradient_sample(g, RatioOrAngle{Ratio{s->offset.v}});
        EXPECT_TRUE(same(s->color, want)) << static_cast<int>(space) << " at " << s->offset.v;
        // `last_rgb` belongs to the stop just returned, so it has to be read before the next call
        // to `next`.
        EXPECT_EQ(walk.last_rgb(), color_to_rgb(s->color).c) << static_cast<int>(space);
      }
    }
  }
  // Guards against a walk that yields nothing, which would let the comparisons above pass without
  // being run.
  EXPECT_GT(walked, 100u);
}

// A sample is `color_mix` of its two neighbouring stops, to the bit, in every space: at
// the stops themselves, between the two a hair apart, past the ends, at NaN, and for
// hues mixed across 0° and from stops given a turn or two on.
TEST(Gradient, SamplesAreTheMixOfTheirNeighbours) {
  const ProcessColorSpace spaces[] = {ProcessColorSpace::Oklab,   ProcessColorSpace::Oklch,
                                      ProcessColorSpace::Hsl,     ProcessColorSpace::Hsv,
                                      ProcessColorSpace::Srgb,    ProcessColorSpace::LinearRgb,
                                      ProcessColorSpace::D65Gray, ProcessColorSpace::Cmyk};
  // Covers both sides past the ends, exact stop offsets, a point between the two close stops, a
  // position barely above 0, and NaN.
  const double positions[] = {-0.5,      0,         1e-300, 0.1, 0.3, 0.30000005,
                              0.3000001, 0.7421875, 0.9,    1,   1.5, std::nan("")};
  const auto hues = [](ColorVariant v) {
    return std::vector<Spanned<GradientStop>>{
        {GradientStop{make_color(ProcessColor::of(v, 719.5f, 0.6f, 0.5f, 1)), std::nullopt},
         Span::detached()},
        {GradientStop{make_color(ProcessColor::of(v, 361, 0.9f, 0.4f, 0.5f)), std::nullopt},
         Span::detached()}};
  };
  std::size_t sampled = 0;
  for (const auto space : spaces) {
    // The hue stops are built in HSL and HSV but mixed in each space of the list, so conversion
    // before mixing is part of the check.
    for (const Gradient& g : {four_stops(space), linear(hues(ColorVariant::Hsl), space),
                              linear(hues(ColorVariant::Hsv), space)}) {
      const auto& stops = gradient_stops(g);
      const ColorSpace working{space, nullptr};
      for (const double t : positions) {
        // The first stop not below the position, and the one before it: at 0 the last
        // of the stops there holds.
        const double x = std::isnan(t) ? 0 : std::clamp(t, 0.0, 1.0);
        // Finds the first stop at or above x. For 0.3 in `four_stops` that is stop 1, mixed with
        // stop 0 at u = 1; for 0.30000005 it is stop 2, with u near 0.5.
        std::size_t k = 0;
        while (k < stops.size() && stops[k].offset.v < x) ++k;
        Color want = stops.back().color;
        // No mix is needed at position 0: the last stop lying exactly there wins, so several stops
        // at 0 act as a hard edge.
        if (k == 0) {
          while (k + 1 < stops.size() && stops[k + 1].offset.v == 0) ++k;
          want = stops[k].color;
        } else if (k < stops.size()) {
          const ProcessedStop &a = stops[k - 1], &b = stops[k];
          // Here a.offset < x <= b.offset, so the divisor is above zero and u lies in (0, 1].
          const double u = (x - a.offset.v) / (b.offset.v - a.offset.v);
          const WeightedColor pair[2] = {{a.color, 1 - u}, {b.color, u}};
          want = *color_mix(pair, working);
        }
        EXPECT_EQ(bits(gradient_sample(g, RatioOrAngle{Ratio{t}})), bits(want))
            << static_cast<int>(space) << " at " << t;
        ++sampled;
      }
    }
  }
  // 8 spaces, 3 gradients and 12 positions make 288 samples; a skipped case would show here.
  EXPECT_EQ(sampled, std::size(spaces) * 3 * std::size(positions));
}

}  // namespace
}  // namespace morvane::library

namespace morvane::library {
namespace {

// Each call makes a record of its own, so equal tilings from two calls do not share a pointer.
Tiling tiling_of(Frame frame, Abs side) {
  return Tiling{std::make_shared<const TilingRepr>(std::move(frame), Size{side, side}, Size{},
                                                   Point{}, Smart<RelativeTo>())};
}

TEST(Tiling, EqualFramesCompareThroughOneHashEach) {
  const Tiling a = tiling_of(Frame::hard(Size{Abs::pt(10), Abs::pt(10)}), Abs::pt(10));
  const Tiling b = tiling_of(Frame::hard(Size{Abs::pt(10), Abs::pt(10)}), Abs::pt(10));
  // Differs from `a` in the frame's width alone, so the comparison has to look at the frame to
  // tell them apart.
  const Tiling c = tiling_of(Frame::hard(Size{Abs::pt(20), Abs::pt(10)}), Abs::pt(10));
  const auto before = tiling_frame_hashes();
  EXPECT_TRUE(Paint{a} == Paint{b});
  EXPECT_TRUE(Paint{a} == Paint{b});
  EXPECT_FALSE(Paint{a} == Paint{c});
  EXPECT_EQ(paint_hash(Paint{a}), paint_hash(Paint{b}));
  // One hash for each of the three frames. `a` takes part in three comparisons and a paint hash,
  // yet its frame is hashed once and then reused.
  EXPECT_EQ(tiling_frame_hashes(), before + 3);
  // The copy that changes the placement keeps the cached hash.
  const Tiling shared = a;
  const Tiling parent = tiling_with_relative(shared, Smart<RelativeTo>::custom(RelativeTo::Parent));
  EXPECT_TRUE(tiling_relative(a).is_auto());
  EXPECT_EQ(tiling_relative(parent), Smart<RelativeTo>::custom(RelativeTo::Parent));
  // The frames are equal, so the placement alone makes these paints differ. The count stays at 3,
  // which shows that the copy needed no new hash.
  EXPECT_FALSE(Paint{parent} == Paint{a});
  EXPECT_EQ(tiling_frame_hashes(), before + 3);
  EXPECT_EQ(tiling_repr(a), "tiling((10pt, 10pt), ..)");
}

// Walking without colours gives the stops `next` gives: the same offsets, components
// and colours, the mixed ones as the mix they came from.
TEST(Gradient, AdvancingGivesTheStopsNextGives) {
  const ProcessColorSpace spaces[] = {ProcessColorSpace::Oklab, ProcessColorSpace::Oklch,
                                      ProcessColorSpace::Hsl, ProcessColorSpace::Hsv};
  std::size_t walked = 0;
  for (const auto space : spaces) {
    const Gradient g = four_stops(space);
    const auto& processed = gradient_stops(g);
    for (std::size_t i = 0; i + 1 < processed.size(); ++i) {
      // Two walkers over the same pair go in step, one through `next` and one through `advance`,
      // so shared state cannot hide a difference.
      IntermediateStops by_next(g, processed[i], processed[i + 1]);
      IntermediateStops by_advance(g, processed[i], processed[i + 1]);
      for (;;) {
        const auto s = by_next.next();
        const Vec4 rgb = by_next.last_rgb();
        // Both must end on the same step. This is an ASSERT because reading `s` below makes no
        // sense once the walkers disagree.
        ASSERT_EQ(by_advance.advance(), s.has_value()) << static_cast<int>(space);
        if (!s) break;
        ++walked;
        EXPECT_EQ(by_advance.last_offset(), s->offset.v);
        EXPECT_EQ(by_advance.last_rgb(), rgb);
        EXPECT_EQ(bits(by_advance.last_color()), bits(s->color));
        // `last_mix` may be null, and then there is nothing further to compare. When present,
        // turning it into a `Color` must give the stop's colour bit for bit.
        if (const ProcessColor* mixed = by_advance.last_mix()) {
          EXPECT_EQ(bits(make_color(*mixed)), bits(s->color));
        }
      }
    }
  }
  EXPECT_GT(walked, 100u);
}

}  // namespace
}  // namespace morvane::library

// Boxes of a 10,000-segment cubic path: stroked (dashed, round joins) against AGG's
// conv_dash + conv_stroke + bounding_rect, and unstroked against AGG's bounding_rect over
// conv_curve. AGG flattens within about 0.5 / approximation scale, so a scale of 50
// matches the 0.01 tolerance layout asks for.

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "agg_bounding_rect.h"
#include "agg_conv_curve.h"
#include "agg_conv_dash.h"
#include "agg_conv_stroke.h"
#include "agg_path_storage.h"
#include "morvane/curves/curves.hpp"

namespace {

using morvane::curves::Vec2;

constexpr double kTolerance = 0.01;
constexpr double kAggScale = 0.5 / kTolerance;
constexpr double kWidth = 2;
// Lengths alternate between dash and gap: 6 on, 3 off, 2 on, 3 off, a period of 14. The count must
// stay even, because the AGG benchmark reads them in pairs.
const std::vector<double> kDash = {6, 3, 2, 3};

// A winding path of smooth cubics over a page-sized area.
struct Fixture {
  // Holds the same geometry in both libraries' path types. Each segment is appended to both, so
  // any change to one call must be made to the other.
  morvane::curves::Path path;
  agg::path_storage agg_path;
  Fixture() {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> d(-40, 40);
    Vec2 cur{300, 400};
    path.move_to(cur);
    agg_path.move_to(cur.x, cur.y);
    for (int i = 0; i < 10000; ++i) {
      // End points are clamped to 600 by 800: from x = 590 a step of +30 gives 600, not 620.
      // Braced initialisers are evaluated left to right, so the random draws keep a fixed order.
      const Vec2 to{std::clamp(cur.x + d(rng), 0.0, 600.0), std::clamp(cur.y + d(rng), 0.0, 800.0)};
      // Control points stay within 20 units of their end point on each axis and are not clamped.
      // They are drawn independently of the previous segment, so the direction generally changes
      // where segments meet and the joins have work to do.
      const Vec2 c1{cur.x + d(rng) / 2, cur.y + d(rng) / 2},
          c2{to.x + d(rng) / 2, to.y + d(rng) / 2};
      path.cubic_to(c1, c2, to);
      agg_path.curve4(c1.x, c1.y, c2.x, c2.y, to.x, to.y);
      cur = to;
    }
  }
};

// Built on the first call, before any timed loop, then shared. The reference is not const because
// AGG's converters take their source by non-const reference.
Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_StrokedBoxDashedRound(benchmark::State& state) {
  auto& f = fixture();
  morvane::curves::StrokeStyle style;
  style.width = kWidth;
  style.join = morvane::curves::Join::Round;
  style.dash = kDash;
  for (auto _ : state) {
    auto r = morvane::curves::stroked_bounds(f.path, style, kTolerance);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_StrokedBoxDashedRound)->Unit(benchmark::kMillisecond);

void BM_AggStrokedBoxDashedRound(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) {
    // Each stage refers to the one before it, so they must be declared in this order and live
    // together. Vertices are pulled on demand: the flattening, dashing and stroking happen inside
    // bounding_rect_single.
    agg::conv_curve<agg::path_storage> curve(f.agg_path);
    curve.approximation_scale(kAggScale);
    agg::conv_dash<agg::conv_curve<agg::path_storage>> dash(curve);
    for (std::size_t i = 0; i < kDash.size(); i += 2) dash.add_dash(kDash[i], kDash[i + 1]);
    agg::conv_stroke<agg::conv_dash<agg::conv_curve<agg::path_storage>>> stroke(dash);
    stroke.width(kWidth);
    stroke.line_join(agg::round_join);
    // Set separately from the curve's scale: that one governs flattening the cubics, this one the
    // arcs of the round joins.
    stroke.approximation_scale(kAggScale);
    double x1, y1, x2, y2;
    agg::bounding_rect_single(stroke, 0, &x1, &y1, &x2, &y2);
    // Summing the four coordinates makes the compiler keep each of them.
    benchmark::DoNotOptimize(x1 + y1 + x2 + y2);
  }
}
BENCHMARK(BM_AggStrokedBoxDashedRound)->Unit(benchmark::kMillisecond);

// Unlike the stroked case, bounds() is given no tolerance, while the AGG side measures a path
// flattened at kAggScale.
void BM_TightBox(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) {
    auto r = morvane::curves::bounds(f.path);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_TightBox)->Unit(benchmark::kMicrosecond);

void BM_AggCurveBox(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) {
    agg::conv_curve<agg::path_storage> curve(f.agg_path);
    curve.approximation_scale(kAggScale);
    double x1, y1, x2, y2;
    agg::bounding_rect_single(curve, 0, &x1, &y1, &x2, &y2);
    benchmark::DoNotOptimize(x1 + y1 + x2 + y2);
  }
}
BENCHMARK(BM_AggCurveBox)->Unit(benchmark::kMicrosecond);

}  // namespace

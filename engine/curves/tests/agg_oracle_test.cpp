// Stroked boxes of random paths against AGG's dasher and stroker, set up as this library
// strokes: PDF's miter (bevelled past the limit), inner corners at the offset lines'
// meeting point (near the true inner offset curve, where this library puts them; AGG's
// bevelled inner corners poke out of the stroke where a curve bends about as tightly as
// the stroke is wide), the same cap at both ends, and a flattening fine enough that AGG's
// own error is far below ours.

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <random>
#include <sstream>
#include <vector>

#include "agg_bounding_rect.h"
#include "agg_conv_curve.h"
#include "agg_conv_dash.h"
#include "agg_conv_stroke.h"
#include "agg_path_storage.h"
#include "morvane/curves/curves.hpp"

namespace morvane::curves {
namespace {

constexpr double kAggScale = 8000;  // AGG flattens within about 0.5 / scale

struct Sample {
  Path path;
  agg::path_storage agg_path;
  StrokeStyle style;
  std::vector<double> dash;
  std::string text;
};

// The turn at a corner from direction a to b, in radians.
double turn(Vec2 a, Vec2 b) {
  return std::fabs(std::atan2(a.x * b.y - a.y * b.x, a.x * b.x + a.y * b.y));
}

// Gentle cubics (control points near the chord, so no cusps whose flattening decides
// the box), lines, and corners turning by up to 120°: past that a miter's tip moves by
// hundreds of times any error in the directions meeting there, and AGG takes those from
// its first and last chords rather than the tangents.
std::optional<Sample> random_sample(std::mt19937& rng) {
  std::uniform_real_distribution<double> coord(0, 200), unit01(0, 1);
  std::uniform_int_distribution<int> segments(1, 5), pick3(0, 2), dashes(0, 4);
  Sample s;
  std::ostringstream text;
  Vec2 cur{coord(rng), coord(rng)};
  const Vec2 start = cur;
  Vec2 start_dir{};
  s.path.move_to(cur);
  s.agg_path.move_to(cur.x, cur.y);
  text << "move " << cur.x << "," << cur.y;
  const int n = segments(rng);
  Vec2 last_dir{};
  for (int i = 0; i < n; ++i) {
    const Vec2 to{coord(rng), coord(rng)};
    Vec2 first_dir, end_dir;
    if (unit01(rng) < 0.3) {
      first_dir = end_dir = {to.x - cur.x, to.y - cur.y};
      s.path.line_to(to);
      s.agg_path.line_to(to.x, to.y);
      text << " line " << to.x << "," << to.y;
    } else {
      const double dx = to.x - cur.x, dy = to.y - cur.y;
      const auto ctrl = [&](double along) {
        const double side = (unit01(rng) - 0.5) * 0.6;
        return Vec2{cur.x + dx * along - dy * side, cur.y + dy * along + dx * side};
      };
      const Vec2 c1 = ctrl(0.2 + 0.25 * unit01(rng)), c2 = ctrl(0.55 + 0.25 * unit01(rng));
      first_dir = {c1.x - cur.x, c1.y - cur.y};
      end_dir = {to.x - c2.x, to.y - c2.y};
      s.path.cubic_to(c1, c2, to);
      s.agg_path.curve4(c1.x, c1.y, c2.x, c2.y, to.x, to.y);
      text << " cubic " << c1.x << "," << c1.y << " " << c2.x << "," << c2.y << " " << to.x << ","
           << to.y;
    }
    if (i > 0 && turn(last_dir, first_dir) > 2.0944) return std::nullopt;
    if (i == 0) start_dir = first_dir;
    last_dir = end_dir;
    cur = to;
  }
  // A closed subpath needs two segments besides its closing one: AGG strokes a closed
  // polygon of two points as an open line with caps, where PDF joins both ends.
  if (n >= 2 && unit01(rng) < 0.25) {
    const Vec2 back{start.x - cur.x, start.y - cur.y};
    if (turn(last_dir, back) > 2.0944 || turn(back, start_dir) > 2.0944) return std::nullopt;
    s.path.close();
    s.agg_path.close_polygon();
    text << " close";
  }
  s.style.width = 0.5 + 11.5 * unit01(rng);
  s.style.join = static_cast<Join>(pick3(rng));
  s.style.miter_limit = 1 + 9 * unit01(rng);
  s.style.start_cap = s.style.end_cap = static_cast<Cap>(pick3(rng));
  const int count = dashes(rng);
  for (int i = 0; count > 1 && i < count; ++i) s.dash.push_back(1 + 29 * unit01(rng));
  s.style.dash = s.dash;
  s.style.dash_offset = s.dash.empty() ? 0 : 20 * unit01(rng);
  text << " width " << s.style.width << " join " << int(s.style.join) << " limit "
       << s.style.miter_limit << " cap " << int(s.style.start_cap) << " dash";
  for (double d : s.dash) text << " " << d;
  text << " offset " << s.style.dash_offset;
  s.text = text.str();
  return s;
}

template <class Source>
void configure(agg::conv_stroke<Source>& stroke, const StrokeStyle& style) {
  stroke.width(style.width);
  stroke.miter_limit(style.miter_limit);
  stroke.inner_join(agg::inner_miter);
  stroke.approximation_scale(kAggScale);
  switch (style.join) {
    case Join::Miter:
      stroke.line_join(agg::miter_join_revert);
      break;
    case Join::Round:
      stroke.line_join(agg::round_join);
      break;
    case Join::Bevel:
      stroke.line_join(agg::bevel_join);
      break;
  }
  const agg::line_cap_e caps[] = {agg::butt_cap, agg::round_cap, agg::square_cap};
  stroke.line_cap(caps[static_cast<int>(style.start_cap)]);
}

Rect agg_box(Sample& s) {
  using Curve = agg::conv_curve<agg::path_storage>;
  Curve curve(s.agg_path);
  curve.approximation_scale(kAggScale);
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  if (s.dash.empty()) {
    agg::conv_stroke<Curve> stroke(curve);
    configure(stroke, s.style);
    agg::bounding_rect_single(stroke, 0, &x1, &y1, &x2, &y2);
  } else {
    agg::conv_dash<Curve> dash(curve);
    // AGG takes pairs: an odd array is written out twice, as PDF runs it.
    std::vector<double> pattern = s.dash;
    if (pattern.size() % 2 == 1) pattern.insert(pattern.end(), s.dash.begin(), s.dash.end());
    for (std::size_t i = 0; i < pattern.size(); i += 2) dash.add_dash(pattern[i], pattern[i + 1]);
    dash.dash_start(s.style.dash_offset);
    agg::conv_stroke<agg::conv_dash<Curve>> stroke(dash);
    configure(stroke, s.style);
    agg::bounding_rect_single(stroke, 0, &x1, &y1, &x2, &y2);
  }
  return {{x1, y1}, {x2, y2}};
}

TEST(AggOracle, StrokedBoxesAgreeWithinTheTolerance) {
  std::mt19937 rng(20261218);
  int checked = 0;
  for (int i = 0; checked < 1000; ++i) {
    auto drawn = random_sample(rng);
    if (!drawn) continue;
    Sample& s = *drawn;
    Rect want = agg_box(s);
    // AGG reports a path that strokes nothing with an inverted box.
    if (want.min.x > want.max.x) want = Rect{};
    const Rect got = stroked_bounds(s.path, s.style, 0.01);
    const double err =
        std::fmax(std::fmax(std::fabs(got.min.x - want.min.x), std::fabs(got.min.y - want.min.y)),
                  std::fmax(std::fabs(got.max.x - want.max.x), std::fabs(got.max.y - want.max.y)));
    EXPECT_LE(err, 0.01) << "sample " << i << ": " << s.text << "\n  ours " << got.min.x << ","
                         << got.min.y << " " << got.max.x << "," << got.max.y << "\n  agg  "
                         << want.min.x << "," << want.min.y << " " << want.max.x << ","
                         << want.max.y;
    ++checked;
  }
  EXPECT_EQ(checked, 1000);
}

}  // namespace
}  // namespace morvane::curves

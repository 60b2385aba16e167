/*
 * Draws underlines, strikethroughs, overlines and highlights for one text run into the frame that
 * holds it. decorate sends highlights to highlight, which puts a box behind the text, and the
 * other kinds to lines, which draws horizontal strokes. A line that evades glyphs is cut up first:
 * HarfBuzz traces each outline it may touch into a BezPathBuilder, crossings finds where the
 * outline meets the line's height, and strokes are drawn only in the wide enough spaces between
 * those points. The only shared state is the table of draw callbacks.
 */
#include <hb.h>

#include <algorithm>
#include <cmath>

#include "morvane/curves/curves.hpp"
#include "morvane/layout/lines.hpp"
#include "morvane/layout/shapes.hpp"
#include "morvane/library/text/item.hpp"
#include "morvane/library/text/metrics.hpp"

namespace morvane::layout::par::deco {

namespace {

using library::FrameItem;
using library::Point;
using library::Size;
using library::text::Decoration;

double finite(double v) { return std::isfinite(v) ? v : 0.0; }

// A glyph outline in frame coordinates: font units scaled to the run size, y downward,
// moved to the glyph's x.
struct BezPathBuilder {
  curves::Path path;
  double units_per_em = 1000;
  double size = 0;  // raw units
  double x = 0;

  curves::Vec2 at(float fx, float fy) const {
    // Font y grows upward and frame y downward, hence the minus. With 1000 units per em, size 10
    // and x = 30, the font point (500, 700) becomes (35, -7).
    return {finite(fx / units_per_em * size) + x, finite(-(fy / units_per_em * size))};
  }
};

void move_to(hb_draw_funcs_t*, void* data, hb_draw_state_t*, float x, float y, void*) {
  auto* b = static_cast<BezPathBuilder*>(data);
  b->path.move_to(b->at(x, y));
}
void line_to(hb_draw_funcs_t*, void* data, hb_draw_state_t*, float x, float y, void*) {
  auto* b = static_cast<BezPathBuilder*>(data);
  b->path.line_to(b->at(x, y));
}
void quad_to(hb_draw_funcs_t*, void* data, hb_draw_state_t*, float cx, float cy, float x, float y,
             void*) {
  auto* b = static_cast<BezPathBuilder*>(data);
  b->path.quad_to(b->at(cx, cy), b->at(x, y));
}
void cubic_to(hb_draw_funcs_t*, void* data, hb_draw_state_t*, float c1x, float c1y, float c2x,
              float c2y, float x, float y, void*) {
  auto* b = static_cast<BezPathBuilder*>(data);
  b->path.cubic_to(b->at(c1x, c1y), b->at(c2x, c2y), b->at(x, y));
}
void close_path(hb_draw_funcs_t*, void* data, hb_draw_state_t*, void*) {
  static_cast<BezPathBuilder*>(data)->path.close();
}

// The table is built on the first call and made immutable, so later calls can share it. It is kept
// until the process ends.
hb_draw_funcs_t* draw_funcs() {
  static hb_draw_funcs_t* funcs = [] {
    hb_draw_funcs_t* f = hb_draw_funcs_create();
    hb_draw_funcs_set_move_to_func(f, move_to, nullptr, nullptr);
    hb_draw_funcs_set_line_to_func(f, line_to, nullptr, nullptr);
    hb_draw_funcs_set_quadratic_to_func(f, quad_to, nullptr, nullptr);
    hb_draw_funcs_set_cubic_to_func(f, cubic_to, nullptr, nullptr);
    hb_draw_funcs_set_close_path_func(f, close_path, nullptr, nullptr);
    hb_draw_funcs_make_immutable(f);
    return f;
  }();
  return funcs;
}

// The parameters in [0, 1] where a polynomial segment's y crosses `y`.
void push_roots(double a, double b, double c, double d, std::vector<double>& out) {
  // a t^3 + b t^2 + c t + d = 0
  const auto keep = [&](double t) {
    if (t >= 0 && t <= 1) out.push_back(t);
  };
  constexpr double kTiny = 1e-12;
  // Coefficients below kTiny count as zero, which lowers the degree before anything is divided by
  // a or b. A line from y = -2 to y = 2 tested at 0 gives c = 4, d = -2 and t = 0.5. A horizontal
  // segment has c = 0 and yields no root, even when it lies on the tested height.
  if (std::fabs(a) < kTiny) {
    if (std::fabs(b) < kTiny) {
      if (std::fabs(c) >= kTiny) keep(-d / c);
      return;
    }
    const double disc = c * c - 4 * b * d;
    if (disc < 0) return;
    const double s = std::sqrt(disc);
    keep((-c + s) / (2 * b));
    // With a zero discriminant both formulas give the same root, so the second is skipped.
    if (s > 0) keep((-c - s) / (2 * b));
    return;
  }
  // Depressed cubic by Cardano, with the trigonometric form for three real roots.
  const double p = (3 * a * c - b * b) / (3 * a * a);
  const double q = (2 * b * b * b - 9 * a * b * c + 27 * a * a * d) / (27 * a * a * a);
  const double shift = -b / (3 * a);
  // The sign of disc picks the case: positive means one real root, negative three, and close to
  // zero a repeated one. For t^3 - 1/8, p = 0, q = -1/8 and disc = 1/256, so s = 1/16 and the root
  // is cbrt(1/8) = 0.5.
  const double disc = q * q / 4 + p * p * p / 27;
  if (disc > kTiny) {
    const double s = std::sqrt(disc);
    keep(std::cbrt(-q / 2 + s) + std::cbrt(-q / 2 - s) + shift);
  } else if (disc < -kTiny) {
    const double r = std::sqrt(-p * p * p / 27);
    // Rounding can push the quotient just past 1 or -1, where acos would return NaN.
    const double phi = std::acos(std::clamp(-q / (2 * r), -1.0, 1.0));
    const double m = 2 * std::cbrt(r);
    for (int k = 0; k < 3; ++k) keep(m * std::cos((phi + 2 * M_PI * k) / 3) + shift);
  } else {
    const double u = std::cbrt(-q / 2);
    keep(2 * u + shift);
    keep(-u + shift);
  }
}

// The x positions where the outline crosses the horizontal line at `y`, within [x0, x1].
void crossings(const curves::Path& path, double y, double x0, double x1, std::vector<double>& out) {
  const auto verbs = path.verbs();
  const auto pts = path.points();
  // `k` walks the points beside the verbs. Move and Line use up one point, Quad two, Cubic three
  // and Close none; a branch that advanced it by another number would misread the rest of the
  // path.
  std::size_t k = 0;
  curves::Vec2 start{}, cur{};
  std::vector<double> ts;
  // Turns the parameters in `ts` into x positions and then empties it. Without the clear, the next
  // segment would evaluate its own curve at the previous segment's parameters.
  const auto take = [&](auto&& x_at) {
    for (const double t : ts) {
      const double x = x_at(t);
      if (x >= x0 && x <= x1) out.push_back(x);
    }
    ts.clear();
  };
  const auto line = [&](curves::Vec2 p0, curves::Vec2 p1) {
    push_roots(0, 0, p1.y - p0.y, p0.y - y, ts);
    take([&](double t) { return p0.x + (p1.x - p0.x) * t; });
  };
  for (const curves::Verb v : verbs) {
    switch (v) {
      case curves::Verb::Move:
        start = cur = pts[k++];
        break;
      case curves::Verb::Line:
        line(cur, pts[k]);
        cur = pts[k++];
        break;
      case curves::Verb::Quad: {
        const curves::Vec2 c = pts[k], p = pts[k + 1];
        k += 2;
        // The curve's height written in powers of t, less `y`, so that its roots are the
        // crossings. The leading zero makes push_roots skip its cubic part.
        push_roots(0, cur.y - 2 * c.y + p.y, 2 * (c.y - cur.y), cur.y - y, ts);
        const curves::Vec2 p0 = cur;
        take([&](double t) {
          return (1 - t) * (1 - t) * p0.x + 2 * (1 - t) * t * c.x + t * t * p.x;
        });
        cur = p;
        break;
      }
      case curves::Verb::Cubic: {
        const curves::Vec2 c1 = pts[k], c2 = pts[k + 1], p = pts[k + 2];
        k += 3;
        const curves::Vec2 p0 = cur;
        push_roots(-p0.y + 3 * c1.y - 3 * c2.y + p.y, 3 * p0.y - 6 * c1.y + 3 * c2.y,
                   -3 * p0.y + 3 * c1.y, p0.y - y, ts);
        take([&](double t) {
          const double u = 1 - t;
          return u * u * u * p0.x + 3 * u * u * t * c1.x + 3 * u * t * t * c2.x + t * t * t * p.x;
        });
        cur = p;
        break;
      }
      case curves::Verb::Close:
        // The edge back to the last Move has no point of its own in the path, yet it can cross the
        // height like any other line.
        line(cur, start);
        cur = start;
        break;
    }
  }
}

void lines(Frame& frame, const Decoration& deco, const library::text::TextItem& run, Abs width,
           Abs shift, Point pos) {
  const auto& m = run.font.metrics();
  const double size = run.size.to_raw();
  library::text::DecorationMetrics metrics;
  const library::ResolvedStroke* stroke = nullptr;
  std::optional<Abs> offset;
  bool evade = false, background = false;
  // `stroke` is dereferenced below, so each kind of line that reaches this function must set it in
  // one of these branches.
  if (const auto* u = std::get_if<library::text::UnderlineLine>(&deco.line)) {
    metrics = m.underline, stroke = &u->stroke, evade = u->evade, background = u->background;
    if (u->offset.is_custom()) offset = u->offset.custom_value();
  } else if (const auto* s = std::get_if<library::text::StrikethroughLine>(&deco.line)) {
    metrics = m.strikethrough, stroke = &s->stroke, background = s->background;
    if (s->offset.is_custom()) offset = s->offset.custom_value();
  } else if (const auto* o = std::get_if<library::text::OverlineLine>(&deco.line)) {
    metrics = m.overline, stroke = &o->stroke, evade = o->evade, background = o->background;
    if (o->offset.is_custom()) offset = o->offset.custom_value();
  }
  // The font gives the position upward from the baseline, hence the minus: -0.1 em at size 10
  // becomes an offset of 1 below it. A custom offset is used as it stands.
  const Abs off = offset ? *offset : Abs::raw(finite(-(metrics.position.get() * size)));
  // build_text_in has already added the baseline shift to pos.y. Taking it off again keeps the
  // line at the unshifted baseline: offset 1 and shift 3 give -2 from pos.y.
  const Abs rel_y = Abs::raw(finite((off - shift).to_raw()));
  library::FixedStroke fallback = library::default_fixed_stroke();
  fallback.paint = library::paint_as_decoration(run.fill);
  fallback.thickness = Abs::raw(finite(metrics.thickness.get() * size));
  const library::FixedStroke line_stroke = library::unwrap_or(*stroke, fallback);
  const Abs gap = Abs::raw(finite(0.08 * size));
  const Abs min_width = Abs::raw(finite(0.162 * size));
  const Abs start = pos.x - deco.extent;
  const Abs end = pos.x + width + deco.extent;
  const auto segment = [&](Abs from, Abs to) {
    const Abs w = to - from;
    // This also drops the negative widths that come up when two crossings are less than two gaps
    // apart.
    if (evade && w < min_width) return;
    library::Shape shape{library::Geometry::line(Point{w, Abs::zero()}), std::nullopt,
                         library::FillRule::NonZero, line_stroke};
    const Point at{from, pos.y + rel_y};
    if (background)
      frame.prepend(at, FrameItem{library::ShapeItem{std::move(shape), library::Span::detached()}});
    else
      frame.push(at, FrameItem{library::ShapeItem{std::move(shape), library::Span::detached()}});
  };
  if (!evade) {
    segment(start, end);
    return;
  }
  std::vector<double> xs;
  Abs cursor = pos.x;
  const double upem = run.font.metrics().units_per_em;
  for (const auto& g : run.glyphs) {
    const double gx = cursor.to_raw() + finite(g.x_offset.get() * size);
    if (const auto box = run.font.glyph_bbox(g.id)) {
      const double top = -(box->y_max / upem * size), bottom = -(box->y_min / upem * size);
      const double y = rel_y.to_raw();
      // The box test saves tracing outlines the line cannot meet. Box and `y` are both measured
      // from pos.y, which already accounts for the y_offset shared by the run's glyphs.
      if (y >= top && y <= bottom) {
        BezPathBuilder builder;
        builder.units_per_em = upem;
        builder.size = size;
        builder.x = gx;
        hb_font_get_glyph_shape(run.font.hb_font(), g.id, draw_funcs(), &builder);
        crossings(builder.path, y, pos.x.to_raw(), (pos.x + width).to_raw(), xs);
      }
    }
    cursor += Abs::raw(finite(g.x_advance.get() * size));
  }
  // The loop takes a gap off both sides of each space, so the ends are moved out by one gap first.
  // A line without crossings then runs exactly from start to end.
  xs.push_back((start - gap).to_raw());
  xs.push_back((end + gap).to_raw());
  std::stable_sort(xs.begin(), xs.end());
  for (std::size_t i = 0; i + 1 < xs.size(); ++i) {
    const Abs l = Abs::raw(xs[i]), r = Abs::raw(xs[i + 1]);
    // At size 10 the gap is 0.8 and the least width 1.62, so two crossings must lie at least 3.22
    // apart for a stroke between them.
    if (r - l >= gap) segment(l + gap, r - gap);
  }
}

void highlight(Frame& frame, const library::text::HighlightLine& h, const Decoration& deco,
               const library::text::TextItem& run, Abs width, Abs shift, Point pos) {
  Abs top, bottom;
  for (const auto& g : run.glyphs) {
    const auto [t, b] = run.font.edges(h.top_edge, h.bottom_edge, run.size, {g.id});
    // Both extents start at zero, so the box reaches at least to the baseline from either side and
    // covers the run's tallest and deepest glyphs.
    top = top.max(t);
    bottom = bottom.max(b);
  }
  const Size size{width + deco.extent * 2, top + bottom};
  const auto shapes = shapes::styled_rect(size, h.radius, h.fill, h.stroke);
  const Point at{pos.x - deco.extent, pos.y - shift - top};
  // In their order, behind everything already there.
  for (auto it = shapes.rbegin(); it != shapes.rend(); ++it)
    frame.prepend(at, FrameItem{library::ShapeItem{*it, library::Span::detached()}});
}

}  // namespace

// Expects the run's text to be in the frame already, as build_text_in does it: prepended shapes
// then land behind the text and pushed ones over it. Highlights must be taken out here because
// lines has no branch for them.
void decorate(Frame& frame, const Decoration& deco, const library::text::TextItem& run, Abs width,
              Abs shift, Point pos) {
  if (const auto* h = std::get_if<library::text::HighlightLine>(&deco.line)) {
    highlight(frame, *h, deco, run, width, shift, pos);
    return;
  }
  lines(frame, deco, run, width, shift, pos);
}

}  // namespace morvane::layout::par::deco

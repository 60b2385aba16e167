// Paints: colours as they are, gradients as the writer's shadings (reflected and
// repeated ones as their stops laid out again over the range the element covers),
// patterns as tiling cells drawn once per pattern and box.

#include <algorithm>
#include <cmath>

#include "context.hpp"

namespace morvane::svgpdf {

namespace {

struct Range {
  int from = 0, to = 1;  // whole gradient lengths covered, from < to
};

// The lengths of the gradient's axis that the element's box reaches, for a linear
// gradient from `s` to `e` in gradient space under `to_user`.
Range linear_range(svg::Point s, svg::Point e, const svg::Transform& to_user,
                   const svg::Rect& bbox) {
  // Without an inverse or a valid box the plain single length is returned, so the caller still
  // gets a usable gradient.
  const auto inv = to_user.inverse();
  if (!inv || !bbox.valid) return {};
  const double dx = e.x - s.x, dy = e.y - s.y, len2 = dx * dx + dy * dy;
  // Starting from 0 and 1 keeps the gradient's own length in the range even when the box lies
  // wholly beside it.
  double lo = 0, hi = 1;
  for (const svg::Point c : {svg::Point{bbox.x0, bbox.y0}, svg::Point{bbox.x1, bbox.y0},
                             svg::Point{bbox.x0, bbox.y1}, svg::Point{bbox.x1, bbox.y1}}) {
    const svg::Point q = inv->apply(c);
    // Projects the corner onto the axis, with 0 at `s` and 1 at `e`. An axis from 0 to 10 and a
    // box from -15 to 25 give -1.5 and 2.5, rounded outwards to -2 and 3. `len2` must not be 0,
    // which `linear` ensures by handling a zero length first.
    const double t = ((q.x - s.x) * dx + (q.y - s.y) * dy) / len2;
    lo = std::min(lo, t);
    hi = std::max(hi, t);
  }
  if (!std::isfinite(lo) || !std::isfinite(hi)) return {};
  // The limit of a million keeps the conversion to int in range; `spread_stops` shortens the range
  // much further.
  return {static_cast<int>(std::max(std::floor(lo), -1e6)),
          static_cast<int>(std::min(std::ceil(hi), 1e6))};
}

// The distance of the box's corners from `c`, in multiples of `r` and rounded up. The range starts
// at 0, as a radius has no negative side. `r` must be above 0, and `radial` checks that first.
Range radial_range(svg::Point c, double r, const svg::Transform& to_user, const svg::Rect& bbox) {
  const auto inv = to_user.inverse();
  if (!inv || !bbox.valid) return {};
  double hi = 1;
  for (const svg::Point k : {svg::Point{bbox.x0, bbox.y0}, svg::Point{bbox.x1, bbox.y0},
                             svg::Point{bbox.x0, bbox.y1}, svg::Point{bbox.x1, bbox.y1}}) {
    const svg::Point q = inv->apply(k);
    hi = std::max(hi, std::hypot(q.x - c.x, q.y - c.y) / r);
  }
  if (!std::isfinite(hi)) return {};
  return {0, static_cast<int>(std::min(std::ceil(hi), 1e6))};
}

// The stops laid out over `range` lengths, every other one mirrored when reflecting;
// the range shortened to at most kMaxSpreadCopies lengths.
std::vector<pdfw::Stop> spread_stops(const std::vector<svg::Stop>& stops, svg::Spread spread,
                                     Range& range) {
  std::vector<pdfw::Stop> out;
  auto add = [&](const svg::Stop& st, float offset) {
    out.push_back({to_writer(st.color), std::clamp(offset, 0.0f, 1.0f),
                   static_cast<float>(std::clamp(st.opacity, 0.0, 1.0))});
  };
  // Padding needs no copies, so the stops keep their offsets and `range` is left alone.
  if (spread == svg::Spread::Pad) {
    for (const auto& st : stops) add(st, static_cast<float>(st.offset));
    return out;
  }
  if (range.to - range.from > kMaxSpreadCopies) {
    // Keep the copies nearest the gradient's own length.
    range.from = std::max(range.from, -kMaxSpreadCopies / 2);
    // The start is at most 0 and at least minus half the limit, so the shortened range still holds
    // the length from 0 to 1. `range` is a reference: callers must place the gradient's ends from
    // it after this call, or stops and geometry would disagree.
    range.to = range.from + kMaxSpreadCopies;
  }
  const double n = range.to - range.from;
  out.reserve(stops.size() * static_cast<std::size_t>(n));
  for (int k = range.from; k < range.to; ++k) {
    // Testing against 0 rather than 1 matters for negative lengths, since -1 % 2 is -1 in C++.
    const bool mirrored = spread == svg::Spread::Reflect && (k % 2 != 0);
    const double base = (k - range.from) / n;
    for (std::size_t i = 0; i < stops.size(); ++i) {
      // A mirrored copy is read backwards as well as flipped, so the offsets still rise. Over -1
      // to 2 (n = 3), a stop at 0.25 lands at 0.75 / 3 = 0.25 in the mirrored length -1, and at
      // 1/3 + 0.25/3, about 0.417, in length 0.
      const auto& st = mirrored ? stops[stops.size() - 1 - i] : stops[i];
      const double local = mirrored ? 1 - st.offset : st.offset;
      add(st, static_cast<float>(base + local / n));
    }
  }
  return out;
}

// `t` may lie outside 0..1, which extends the line past its ends; the spread gradients depend on
// that.
svg::Point lerp(svg::Point a, svg::Point b, double t) {
  return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}

template <class G>
std::optional<svg::Transform> gradient_space(const G& g, const svg::Rect& bbox) {
  // The transform from gradient space to user space. Box units need a box with both sides above 0,
  // so a purely horizontal or vertical line gets no paint from such a gradient.
  if (g.units == svg::Units::UserSpaceOnUse) return g.transform;
  if (!bbox.valid || !(bbox.width() > 0) || !(bbox.height() > 0)) return std::nullopt;
  return unit_to(bbox).then_after(g.transform);
}

// The single colour used when a gradient has one stop or no usable extent. The stop's opacity is
// multiplied into the caller's, because a solid paint carries none here. `stops` must not be
// empty; both callers return earlier in that case.
std::optional<pdfw::Paint> last_stop(const std::vector<svg::Stop>& stops, float& opacity) {
  opacity *= static_cast<float>(std::clamp(stops.back().opacity, 0.0, 1.0));
  return pdfw::Paint::solid(to_writer(stops.back().color));
}

std::optional<pdfw::Paint> linear(const svg::LinearGradient& g, const svg::Rect& bbox,
                                  float& opacity) {
  if (g.stops.empty()) return std::nullopt;
  const auto space = gradient_space(g, bbox);
  if (!space) return std::nullopt;
  const svg::Point s{g.x1, g.y1}, e{g.x2, g.y2};
  const double len = std::hypot(e.x - s.x, e.y - s.y);
  // Written as !(len > 0) so that NaN takes this way out too, before anything divides by the
  // length.
  if (g.stops.size() == 1 || !(len > 0) || !std::isfinite(len)) return last_stop(g.stops, opacity);
  Range range = g.spread == svg::Spread::Pad ? Range{} : linear_range(s, e, *space, bbox);
  pdfw::Gradient out;
  out.kind = pdfw::Gradient::Kind::Linear;
  out.stops = spread_stops(g.stops, g.spread, range);
  // Uses the range as `spread_stops` left it. For -2 to 3 the axis starts two lengths before `s`
  // and ends three lengths after it, matching the offsets squeezed into 0..1.
  const svg::Point a = lerp(s, e, range.from), b = lerp(s, e, range.to);
  out.start = {static_cast<float>(a.x), static_cast<float>(a.y)};
  out.end = {static_cast<float>(b.x), static_cast<float>(b.y)};
  out.transform = to_writer(*space);
  return pdfw::Paint::of(std::move(out));
}

std::optional<pdfw::Paint> radial(const svg::RadialGradient& g, const svg::Rect& bbox,
                                  float& opacity) {
  if (g.stops.empty()) return std::nullopt;
  const auto space = gradient_space(g, bbox);
  if (!space) return std::nullopt;
  if (g.stops.size() == 1 || !(g.r > 0) || !std::isfinite(g.r)) return last_stop(g.stops, opacity);
  const svg::Point c{g.cx, g.cy}, fc{g.fx, g.fy};
  const double fr = std::isfinite(g.fr) ? std::clamp(g.fr, 0.0, g.r) : 0.0;
  Range range = g.spread == svg::Spread::Pad ? Range{} : radial_range(fc, g.r, *space, bbox);
  pdfw::Gradient out;
  out.kind = pdfw::Gradient::Kind::Radial;
  out.stops = spread_stops(g.stops, g.spread, range);
  // The outer circle grows along the line from focal point to centre. With `range.to` at 1 it is
  // the gradient's own circle; with 3, a focal radius of 0 and `r` of 10, the radius is 30 and the
  // centre lies three times as far from the focal point. `range.from` stays 0, so the focal circle
  // needs no change.
  const svg::Point end = lerp(fc, c, range.to);
  out.focal = {static_cast<float>(fc.x), static_cast<float>(fc.y)};
  out.focal_radius = static_cast<float>(fr);
  out.end = {static_cast<float>(end.x), static_cast<float>(end.y)};
  out.radius = static_cast<float>(fr + (g.r - fr) * range.to);
  out.transform = to_writer(*space);
  return pdfw::Paint::of(std::move(out));
}

std::optional<pdfw::Paint> pattern(Context& cx, const svg::Pattern& p, const svg::Rect& bbox) {
  if (cx.options->document == nullptr || !p.root) return std::nullopt;
  const bool obb = p.units == svg::Units::ObjectBoundingBox;
  // A view box overrides the content units, so box-relative content counts only without one.
  const bool obb_content = p.content_units == svg::Units::ObjectBoundingBox && !p.view_box;
  const bool needs_box = obb || obb_content;
  if (needs_box && (!bbox.valid || !(bbox.width() > 0) || !(bbox.height() > 0)))
    return std::nullopt;
  svg::Rect tile = p.rect;
  if (obb) {
    tile = {bbox.x0 + p.rect.x0 * bbox.width(), bbox.y0 + p.rect.y0 * bbox.height(),
            bbox.x0 + p.rect.x1 * bbox.width(), bbox.y0 + p.rect.y1 * bbox.height(), true};
  }
  const double w = tile.width(), h = tile.height();
  if (!(w > 0) || !(h > 0) || !std::isfinite(w) || !std::isfinite(h)) return std::nullopt;
  // A pattern's content may itself be painted with patterns, even this one, so the depth is
  // bounded and the refusal counted.
  if (cx.nesting >= kMaxNesting) {
    ++cx.report.skipped;
    return std::nullopt;
  }
  // A cell depends on the element's box only if some unit is relative to it; otherwise zeros let
  // elements of different boxes share one cell. The key holds the pattern's address, so the
  // pattern must outlive `cx.cells`.
  const auto key =
      needs_box ? std::tuple{static_cast<const void*>(&p), bbox.x0, bbox.y0, bbox.x1, bbox.y1}
                : std::tuple{static_cast<const void*>(&p), 0.0, 0.0, 0.0, 0.0};
  auto found = cx.cells.find(key);
  if (found == cx.cells.end()) {
    if (cx.cells.size() >= kMaxCells) {
      ++cx.report.skipped;
      return std::nullopt;
    }
    pdfw::Surface cell =
        cx.options->document->start_tiling(static_cast<float>(w), static_cast<float>(h));
    svg::Transform content;
    if (p.view_box && p.view_box->valid && p.view_box->width() > 0 && p.view_box->height() > 0) {
      // The translation is applied first, bringing the view box's corner to the origin, and the
      // fit then scales it into the tile.
      content = fit(p.view_box->width(), p.view_box->height(), {0, 0, w, h, true}, p.aspect)
                    .then_after(svg::Transform::translate(-p.view_box->x0, -p.view_box->y0));
    } else if (obb_content) {
      content = svg::Transform::scale(bbox.width(), bbox.height());
    }
    // The context is pointed at the cell while its content is drawn and put back afterwards.
    // Surface, transform, view and nesting must be restored together, or later drawing would go to
    // the local `cell`, which is about to be moved from.
    pdfw::Surface* outer = cx.surface;
    const svg::Transform outer_ctm = cx.ctm;
    const svg::Rect outer_view = cx.view;
    cx.surface = &cell;
    cx.ctm = content;
    cx.view = {0, 0, w, h, true};
    ++cx.nesting;
    cell.push_transform(to_writer(content));
    draw_group(cx, *p.root, 1, 0);
    cell.pop_transform();
    --cx.nesting;
    cx.surface = outer;
    cx.ctm = outer_ctm;
    cx.view = outer_view;
    // The entry is added only after drawing, as nested patterns may add their own cells meanwhile;
    // `found` is therefore set afresh from the insertion.
    found = cx.cells.emplace(key, cx.options->document->end_tiling(std::move(cell))).first;
  }
  // The cell is drawn with its corner at the origin. The tile's position is applied here, before
  // the pattern's own transform, so a shared cell needn't know where it lies.
  const svg::Transform place = p.transform.then_after(svg::Transform::translate(tile.x0, tile.y0));
  return pdfw::Paint::of(pdfw::Pattern{found->second, to_writer(place)});
}

}  // namespace

// Nothing is returned when there is no paint to use: a null reference, a gradient without stops, a
// box that box units can't work with, or a refused pattern. `opacity` is changed only when a
// gradient falls back to one colour; otherwise stop opacities travel in the gradient itself.
std::optional<pdfw::Paint> make_paint(Context& cx, const svg::Paint& paint, const svg::Rect& bbox,
                                      float& opacity) {
  if (const auto* c = std::get_if<svg::Color>(&paint.v)) return pdfw::Paint::solid(to_writer(*c));
  if (const auto* g = std::get_if<std::shared_ptr<const svg::LinearGradient>>(&paint.v))
    return *g ? linear(**g, bbox, opacity) : std::nullopt;
  if (const auto* g = std::get_if<std::shared_ptr<const svg::RadialGradient>>(&paint.v))
    return *g ? radial(**g, bbox, opacity) : std::nullopt;
  if (const auto* p = std::get_if<std::shared_ptr<const svg::Pattern>>(&paint.v))
    return *p ? pattern(cx, **p, bbox) : std::nullopt;
  return std::nullopt;
}

}  // namespace morvane::svgpdf

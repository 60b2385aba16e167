// Shapes: one path each, filled and stroked under the current graphics state.

#include <cmath>

#include "context.hpp"
#include "morvane/timing/timing.hpp"

namespace morvane::pdf {

pdfw::Point to_writer(library::Point p) { return {pt(p.x), pt(p.y)}; }

// The scale and skew factors are plain ratios and are only narrowed to float; the offsets are
// lengths, so they go through pt like every point.
pdfw::Transform to_writer(const library::Transform& t) {
  return {to_f32(t.sx.v), to_f32(t.ky.v), to_f32(t.kx.v), to_f32(t.sy.v), pt(t.tx), pt(t.ty)};
}

// Appends to the path without clearing it. A cubic takes its two control points first and its end
// point last; moves and lines use only the first point.
void convert_path(const library::Curve& curve, pdfw::Path& path) {
  using Kind = library::CurveItem::Kind;
  for (const auto& item : curve.items) {
    switch (item.kind) {
      case Kind::Move:
        path.move_to(to_writer(item.p[0]));
        break;
      case Kind::Line:
        path.line_to(to_writer(item.p[0]));
        break;
      case Kind::Cubic:
        path.cubic_to(to_writer(item.p[0]), to_writer(item.p[1]), to_writer(item.p[2]));
        break;
      case Kind::Close:
        path.close();
        break;
    }
  }
}

namespace {

// Lengths are compared once in single precision: anything the conversion rounds to
// zero is no length at all.
constexpr float kTiny = 0.0f;

// Everything is built from the origin, since the caller's pushed transform places it. Geometry
// that adds no segments leaves the path empty, which the caller tests.
void build_geometry(const library::Geometry& g, pdfw::Path& path) {
  if (const auto* line = std::get_if<library::Geometry::Line>(&g.v)) {
    path.move_to({0, 0});
    path.line_to(to_writer(line->to));
  } else if (const auto* rect = std::get_if<library::Geometry::RectSize>(&g.v)) {
    const float w = pt(rect->size.x), h = pt(rect->size.y);
    // A size of -30 by 20 is built as 30 by 20 and mirrored by (-1, 1), so it covers x from -30 to
    // 0. The mirroring runs only if rect reports success.
    if (w < -kTiny || h < -kTiny) {
      // A negative side reaches left or up from the origin.
      if (path.rect({0, 0, std::abs(w), std::abs(h)}))
        path.transform(pdfw::Transform::scale(w < 0 ? -1.0f : 1.0f, h < 0 ? -1.0f : 1.0f));
    } else {
      path.rect({0, 0, w, h});
    }
  } else if (const auto* curve = std::get_if<library::Curve>(&g.v)) {
    convert_path(*curve, path);
  }
}

}  // namespace

SourceResult<void> handle_shape(FrameContext& fc, const library::Shape& shape,
                                pdfw::Surface& surface, GlobalContext& gc, library::Span span) {
  timing::TimingScope scope("handle shape");
  const State* state = fc.top();
  if (state == nullptr) return std::unexpected(internal("empty graphics state stack"));
  pdfw::Path path;
  build_geometry(shape.geometry, path);
  if (path.empty()) return {};

  std::optional<pdfw::Fill> fill;
  if (shape.fill) {
    // When no paint comes back the fill stays unset. Alpha goes from 0–255 to 0–1, so 51 becomes
    // 0.2.
    if (auto paint = convert_paint(gc, *shape.fill, false, *state, &shape, false)) {
      fill = pdfw::Fill{std::move(paint->paint), static_cast<float>(paint->alpha) / 255.0f,
                        shape.fill_rule == library::FillRule::EvenOdd ? pdfw::FillRule::EvenOdd
                                                                      : pdfw::FillRule::NonZero};
    }
  }
  std::optional<pdfw::Stroke> stroke;
  if (shape.stroke && pt(shape.stroke->thickness) > kTiny)
    stroke = convert_stroke(gc, *shape.stroke, false, *state, &shape);
  // Leaving before the surface is touched means there is no transform to pop or location to reset.
  if (!fill && !stroke) return {};

  surface.set_location(span.into_raw());
  surface.push_transform(to_writer(state->transform));
  // Both are set even when one is empty, so an earlier shape's fill or stroke is not reused.
  surface.set_fill(std::move(fill));
  surface.set_stroke(std::move(stroke));
  surface.draw_path(path);
  surface.pop_transform();
  surface.set_location(std::nullopt);
  return {};
}

}  // namespace morvane::pdf

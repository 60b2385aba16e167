// The walk over the tree: groups as transforms and clips, paths in their paint order,
// nested rasters fitted into their boxes.

#include <cmath>

#include "context.hpp"

namespace morvane::svgpdf {

namespace {

pdfw::LineCap cap_of(svg::LineCap c) {
  switch (c) {
    case svg::LineCap::Round:
      return pdfw::LineCap::Round;
    case svg::LineCap::Square:
      return pdfw::LineCap::Square;
    default:
      return pdfw::LineCap::Butt;
  }
}

// Clipped miters and arcs have no PDF join; both fall back to the miter, as most
// renderers do.
pdfw::LineJoin join_of(svg::LineJoin j) {
  switch (j) {
    case svg::LineJoin::Round:
      return pdfw::LineJoin::Round;
    case svg::LineJoin::Bevel:
      return pdfw::LineJoin::Bevel;
    default:
      return pdfw::LineJoin::Miter;
  }
}

pdfw::FillRule rule_of(svg::FillRule r) {
  return r == svg::FillRule::EvenOdd ? pdfw::FillRule::EvenOdd : pdfw::FillRule::NonZero;
}

float unit(double v) {
  return static_cast<float>(std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0);
}

}  // namespace

std::optional<pdfw::Fill> fill_of(Context& cx, const svg::Fill& f, const svg::Rect& bbox,
                                  double opacity) {
  float op = unit(f.opacity * opacity);
  auto paint = make_paint(cx, f.paint, bbox, op);
  if (!paint || !(op > 0)) return std::nullopt;
  return pdfw::Fill{std::move(*paint), op, rule_of(f.rule)};
}

std::optional<pdfw::Stroke> stroke_of(Context& cx, const svg::Stroke& s, const svg::Rect& bbox,
                                      double opacity) {
  if (!(s.width > 0) || !std::isfinite(s.width)) return std::nullopt;
  float op = unit(s.opacity * opacity);
  auto paint = make_paint(cx, s.paint, bbox, op);
  if (!paint || !(op > 0)) return std::nullopt;
  pdfw::Stroke out;
  out.paint = std::move(*paint);
  out.width = static_cast<float>(std::min(s.width, 1e30));
  out.miter_limit = static_cast<float>(std::clamp(s.miter_limit, 1.0, 1e6));
  out.cap = cap_of(s.cap);
  out.join = join_of(s.join);
  out.opacity = op;
  if (!s.dashes.empty()) {
    pdfw::Dash dash;
    dash.array.reserve(s.dashes.size());
    for (const double d : s.dashes) dash.array.push_back(static_cast<float>(std::min(d, 1e30)));
    dash.offset = static_cast<float>(std::isfinite(s.dash_offset) ? s.dash_offset : 0);
    out.dash = std::move(dash);
  }
  return out;
}

namespace {

void draw_path(Context& cx, const svg::Path& p, double opacity) {
  if (!p.visible || p.data.empty()) return;
  // Only gradients and patterns ask for the box; colours, the common case, do not.
  const bool boxed = (p.fill && !std::holds_alternative<svg::Color>(p.fill->paint.v)) ||
                     (p.stroke && !std::holds_alternative<svg::Color>(p.stroke->paint.v));
  const svg::Rect bbox = boxed ? p.data.bounds() : svg::Rect{};
  const pdfw::Path path = to_writer(p.data);
  auto fill = p.fill ? fill_of(cx, *p.fill, bbox, opacity) : std::nullopt;
  auto stroke = p.stroke ? stroke_of(cx, *p.stroke, bbox, opacity) : std::nullopt;
  if (!fill && !stroke) return;
  auto& s = *cx.surface;
  ++cx.report.paths;
  if (fill && stroke && p.stroke_first) {
    s.set_fill(std::nullopt);
    s.set_stroke(std::move(stroke));
    s.draw_path(path);
    s.set_stroke(std::nullopt);
    s.set_fill(std::move(fill));
    s.draw_path(path);
  } else {
    // One operator fills and then strokes: SVG's own order.
    s.set_fill(std::move(fill));
    s.set_stroke(std::move(stroke));
    s.draw_path(path);
  }
  s.set_fill(std::nullopt);
  s.set_stroke(std::nullopt);
}

void draw_image(Context& cx, const svg::Image& im, double opacity) {
  if (!im.visible || !im.view.valid || !(im.view.width() > 0) || !(im.view.height() > 0)) return;
  auto pixels = cx.options->image ? cx.options->image(im) : std::nullopt;
  if (!pixels || pixels->width() == 0 || pixels->height() == 0) {
    ++cx.report.skipped;
    return;
  }
  if (opacity < 1) ++cx.report.approximated;
  const double w = pixels->width(), h = pixels->height();
  auto& s = *cx.surface;
  const bool clipped = im.aspect.slice && im.aspect.align != svg::AspectRatio::Align::None;
  if (clipped) {
    pdfw::Path box;
    box.rect({static_cast<float>(im.view.x0), static_cast<float>(im.view.y0),
              static_cast<float>(im.view.x1), static_cast<float>(im.view.y1)});
    s.push_clip(box, pdfw::FillRule::NonZero);
  }
  s.push_transform(to_writer(fit(w, h, im.view, im.aspect)));
  s.draw_image(*pixels, {static_cast<float>(w), static_cast<float>(h)});
  s.pop_transform();
  if (clipped) s.pop_clip();
  ++cx.report.images;
}

// The clip's paths in one outline under `t`, with the rule of its first path.
// Text in a clip is not gathered: `text` tells that some was met.
void gather(const svg::Group& g, const svg::Transform& t, pdfw::Path& out,
            std::optional<pdfw::FillRule>& rule, bool& text, int depth) {
  if (depth > kMaxGroupDepth) return;
  for (const auto& n : g.children) {
    if (std::holds_alternative<svg::Text>(n.v)) text = true;
    if (const auto* sub = std::get_if<svg::Group>(&n.v)) {
      gather(*sub, t.then_after(sub->transform), out, rule, text, depth + 1);
    } else if (const auto* p = std::get_if<svg::Path>(&n.v)) {
      if (!p->visible || p->data.empty()) continue;
      pdfw::Path shape = to_writer(p->data);
      shape.transform(to_writer(t));
      if (!rule) rule = rule_of(p->fill ? p->fill->rule : svg::FillRule::NonZero);
      for (std::size_t i = 0, k = 0; i < shape.verbs().size(); ++i) {
        const auto pts = shape.points();
        switch (shape.verbs()[i]) {
          case pdfw::Path::Verb::Move:
            out.move_to(pts[k++]);
            break;
          case pdfw::Path::Verb::Line:
            out.line_to(pts[k++]);
            break;
          case pdfw::Path::Verb::Cubic:
            out.cubic_to(pts[k], pts[k + 1], pts[k + 2]);
            k += 3;
            break;
          case pdfw::Path::Verb::Close:
            out.close();
            break;
        }
      }
    }
  }
}

// Pushes the clip (and the clips of the clip): the count pushed, or nothing when the
// clip leaves nothing to see.
std::optional<int> push_clip(Context& cx, const svg::ClipPath& clip, const svg::Rect& bbox,
                             int level) {
  if (level >= kMaxNesting || !clip.root) {
    if (level >= kMaxNesting) ++cx.report.skipped;
    return std::nullopt;
  }
  svg::Transform t = clip.transform;
  if (clip.units == svg::Units::ObjectBoundingBox) {
    if (!bbox.valid || !(bbox.width() > 0) || !(bbox.height() > 0)) return std::nullopt;
    t = unit_to(bbox).then_after(clip.transform);
  }
  int pushed = 0;
  if (clip.clip) {
    const auto inner = push_clip(cx, *clip.clip, bbox, level + 1);
    if (!inner) return std::nullopt;
    pushed = *inner;
  }
  pdfw::Path outline;
  std::optional<pdfw::FillRule> rule;
  bool text = false;
  gather(*clip.root, t.then_after(clip.root->transform), outline, rule, text, 0);
  if (text) ++cx.report.approximated;
  // A clip of text alone leaves the element unclipped rather than hidden.
  if (outline.empty() && text) return pushed;
  if (outline.empty()) {
    for (int i = 0; i < pushed; ++i) cx.surface->pop_clip();
    return std::nullopt;
  }
  cx.surface->push_clip(outline, rule.value_or(pdfw::FillRule::NonZero));
  return pushed + 1;
}

}  // namespace

void draw_group(Context& cx, const svg::Group& g, double opacity, int depth) {
  if (depth > kMaxGroupDepth) {
    ++cx.report.skipped;
    return;
  }
  // Group opacity reaches the leaves: exact for one leaf, close for leaves apart.
  const double op = opacity * (std::isfinite(g.opacity) ? std::clamp(g.opacity, 0.0, 1.0) : 1.0);
  if (!(op > 0)) return;
  if (g.mask || !g.filters.empty() || g.blend != "normal") ++cx.report.approximated;
  if (g.opacity < 1 && g.children.size() > 1) ++cx.report.approximated;  // overlaps show
  auto& s = *cx.surface;
  const bool moved = !g.transform.is_identity();
  if (moved) s.push_transform(to_writer(g.transform));
  int clips = 0;
  bool shown = true;
  if (g.clip) {
    const auto pushed = push_clip(cx, *g.clip, bounds_of(g, {}), 0);
    if (pushed)
      clips = *pushed;
    else
      shown = false;
  }
  if (shown) {
    for (const auto& n : g.children) {
      if (const auto* sub = std::get_if<svg::Group>(&n.v))
        draw_group(cx, *sub, op, depth + 1);
      else if (const auto* p = std::get_if<svg::Path>(&n.v))
        draw_path(cx, *p, op);
      else if (const auto* im = std::get_if<svg::Image>(&n.v))
        draw_image(cx, *im, op);
      else if (const auto* t = std::get_if<svg::Text>(&n.v))
        draw_text(cx, *t, cx.fonts, op);
    }
  }
  for (int i = 0; i < clips; ++i) s.pop_clip();
  if (moved) s.pop_transform();
}

Report draw(const svg::Tree& tree, pdfw::Surface& surface, pdfw::Size size,
            const Options& options) {
  Context cx;
  cx.surface = &surface;
  cx.options = &options;
  cx.fonts = tree.fontdb;
  if (!pdfw::Size::make(size.width, size.height) || !(tree.width > 0) || !(tree.height > 0) ||
      !std::isfinite(tree.width) || !std::isfinite(tree.height))
    return cx.report;
  surface.push_transform(pdfw::Transform::scale(static_cast<float>(size.width / tree.width),
                                                static_cast<float>(size.height / tree.height)));
  draw_group(cx, tree.root, 1, 0);
  surface.pop_transform();
  return cx.report;
}

}  // namespace morvane::svgpdf

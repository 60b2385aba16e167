// The walk over the tree: groups as transforms and clips, paths in their paint order,
// nested rasters fitted into their boxes.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "context.hpp"
#include "filter.hpp"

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

namespace {

// A colour set in place, the common case; other paints made as they are.
bool paint_into(Context& cx, const svg::Paint& paint, const svg::Rect& bbox, float& opacity,
                pdfw::Paint& out) {
  if (const auto* c = std::get_if<svg::Color>(&paint.v)) {
    out.kind = pdfw::Paint::Kind::Solid;
    out.color = to_writer(*c);
    out.gradient.reset();
    out.pattern.reset();
    return true;
  }
  auto made = make_paint(cx, paint, bbox, opacity);
  if (!made) return false;
  out = std::move(*made);
  return true;
}

}  // namespace

bool fill_into(Context& cx, const svg::Fill& f, const svg::Rect& bbox, double opacity,
               pdfw::Fill& out) {
  if (cx.clip_mode) {
    out.paint = pdfw::Paint::solid(pdfw::Color::gray(0));
    out.opacity = 1;
    out.rule = rule_of(f.rule);
    return true;
  }
  float op = unit(f.opacity * opacity);
  if (!paint_into(cx, f.paint, bbox, op, out.paint) || !(op > 0)) return false;
  out.opacity = op;
  out.rule = rule_of(f.rule);
  return true;
}

bool stroke_into(Context& cx, const svg::Stroke& s, const svg::Rect& bbox, double opacity,
                 pdfw::Stroke& out) {
  if (cx.clip_mode) return false;
  if (!(s.width > 0) || !std::isfinite(s.width)) return false;
  float op = unit(s.opacity * opacity);
  if (!paint_into(cx, s.paint, bbox, op, out.paint) || !(op > 0)) return false;
  out.width = static_cast<float>(std::min(s.width, 1e30));
  out.miter_limit = static_cast<float>(std::clamp(s.miter_limit, 1.0, 1e6));
  out.cap = cap_of(s.cap);
  out.join = join_of(s.join);
  out.opacity = op;
  if (s.dashes.empty()) {
    // The array's room is kept for the next dash.
    if (out.dash) cx.dash_room.swap(out.dash->array);
    out.dash.reset();
  } else {
    if (!out.dash) out.dash.emplace().array.swap(cx.dash_room);
    auto& dash = *out.dash;
    dash.array.resize(s.dashes.size());
    for (std::size_t i = 0; i < s.dashes.size(); ++i)
      dash.array[i] = static_cast<float>(std::min(s.dashes[i], 1e30));
    dash.offset = static_cast<float>(std::isfinite(s.dash_offset) ? s.dash_offset : 0);
  }
  return true;
}

std::optional<pdfw::Fill> fill_of(Context& cx, const svg::Fill& f, const svg::Rect& bbox,
                                  double opacity) {
  pdfw::Fill out;
  if (!fill_into(cx, f, bbox, opacity, out)) return std::nullopt;
  return out;
}

std::optional<pdfw::Stroke> stroke_of(Context& cx, const svg::Stroke& s, const svg::Rect& bbox,
                                      double opacity) {
  pdfw::Stroke out;
  if (!stroke_into(cx, s, bbox, opacity, out)) return std::nullopt;
  return out;
}

namespace {

void draw_path(Context& cx, const svg::Path& p, double opacity) {
  if (!p.visible || p.data.empty()) return;
  // Only gradients and patterns ask for the box; colours, the common case, do not.
  const bool boxed = (p.fill && !std::holds_alternative<svg::Color>(p.fill->paint.v)) ||
                     (p.stroke && !std::holds_alternative<svg::Color>(p.stroke->paint.v));
  const svg::Rect bbox = boxed ? p.data.bounds() : svg::Rect{};
  // Colours draw nothing of their own while they are made: the kept fill and stroke can
  // take them.
  pdfw::Fill own_fill;
  pdfw::Stroke own_stroke;
  pdfw::Fill& fill_out = boxed ? own_fill : cx.fill;
  pdfw::Stroke& stroke_out = boxed ? own_stroke : cx.stroke;
  const bool fill = (p.fill || cx.clip_mode) &&
                    fill_into(cx, p.fill ? *p.fill : svg::Fill{}, bbox, opacity, fill_out);
  const bool stroke = p.stroke && stroke_into(cx, *p.stroke, bbox, opacity, stroke_out);
  if (!fill && !stroke) return;
  // Built after the paints: a pattern's cell draws paths of its own.
  const pdfw::Path& path = cx.path;
  to_writer(p.data, cx.path);
  auto& s = *cx.surface;
  ++cx.report.paths;
  if (fill && stroke && p.stroke_first) {
    s.set_fill(std::nullopt);
    s.set_stroke(stroke_out);
    s.draw_path(path);
    s.set_stroke(std::nullopt);
    s.set_fill(fill_out);
    s.draw_path(path);
  } else {
    // One operator fills and then strokes: SVG's own order.
    if (fill)
      s.set_fill(fill_out);
    else
      s.set_fill(std::nullopt);
    if (stroke)
      s.set_stroke(stroke_out);
    else
      s.set_stroke(std::nullopt);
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

// What a group pushed onto the surface, undone in reverse order: one clip or mask per
// clip level and the group's mask, held in place (past that, on the heap).
struct Pushes {
  enum class Kind : std::uint8_t { Clip, Mask };
  struct Stack {
    std::array<Kind, kMaxNesting + 2> held{};
    std::size_t size = 0;
    std::vector<Kind> more;
    void push_back(Kind k) {
      if (size < held.size())
        held[size++] = k;
      else
        more.push_back(k);
    }
  } stack;
  void undo(pdfw::Surface& s) {
    const auto pop = [&](Kind k) {
      if (k == Kind::Clip)
        s.pop_clip();
      else
        s.pop_mask();
    };
    for (auto it = stack.more.rbegin(); it != stack.more.rend(); ++it) pop(*it);
    for (std::size_t i = stack.size; i-- > 0;) pop(stack.held[i]);
    stack.more.clear();
    stack.size = 0;
  }
};

struct ClipShape {
  pdfw::Path path;
  pdfw::FillRule rule;
};

// The clip's paths under `t`, each with its own rule. `complex` tells that the clip
// holds what no outline can give: text, or a child clipped in turn.
void gather(const svg::Group& g, const svg::Transform& t, std::vector<ClipShape>& out,
            bool& complex, int depth) {
  if (depth > kMaxGroupDepth) return;
  for (const auto& n : g.children) {
    if (std::holds_alternative<svg::Text>(n.v)) complex = true;
    if (const auto* sub = std::get_if<svg::Group>(&n.v)) {
      if (sub->clip) complex = true;
      gather(*sub, t.then_after(sub->transform), out, complex, depth + 1);
    } else if (const auto* p = std::get_if<svg::Path>(&n.v)) {
      if (!p->visible || p->data.empty()) continue;
      pdfw::Path shape = to_writer(p->data);
      shape.transform(to_writer(t));
      out.push_back({std::move(shape), rule_of(p->fill ? p->fill->rule : svg::FillRule::NonZero)});
    }
  }
}

void append(pdfw::Path& out, const pdfw::Path& shape) {
  const auto pts = shape.points();
  std::size_t k = 0;
  for (const auto verb : shape.verbs()) {
    switch (verb) {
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

pdfw::Rect to_writer_rect(const svg::Rect& r) {
  // Far past any page, yet written as plain numbers.
  auto c = [](double v) { return static_cast<float>(std::clamp(v, -1e7, 1e7)); };
  return {c(r.x0), c(r.y0), c(r.x1), c(r.y1)};
}

pdfw::BlendMode blend_of(std::string_view name) {
  if (name == "normal") return pdfw::BlendMode::Normal;
  static constexpr std::pair<std::string_view, pdfw::BlendMode> kModes[] = {
      {"multiply", pdfw::BlendMode::Multiply},     {"screen", pdfw::BlendMode::Screen},
      {"overlay", pdfw::BlendMode::Overlay},       {"darken", pdfw::BlendMode::Darken},
      {"lighten", pdfw::BlendMode::Lighten},       {"color-dodge", pdfw::BlendMode::ColorDodge},
      {"color-burn", pdfw::BlendMode::ColorBurn},  {"hard-light", pdfw::BlendMode::HardLight},
      {"soft-light", pdfw::BlendMode::SoftLight},  {"difference", pdfw::BlendMode::Difference},
      {"exclusion", pdfw::BlendMode::Exclusion},   {"hue", pdfw::BlendMode::Hue},
      {"saturation", pdfw::BlendMode::Saturation}, {"color", pdfw::BlendMode::Color},
      {"luminosity", pdfw::BlendMode::Luminosity}};
  for (const auto& [n, m] : kModes)
    if (n == name) return m;
  return pdfw::BlendMode::Normal;
}

// Draws `root` under `t` onto a group of its own covering `box`, as the content of a
// mask or of a clip drawn as one.
std::optional<pdfw::Group> draw_apart(
    Context& cx, const svg::Group& root, const svg::Transform& t, const svg::Rect& box,
    bool clip_mode, const std::optional<std::pair<pdfw::Group, pdfw::MaskKind>>& mask, int depth) {
  auto* doc = cx.options->document;
  if (doc == nullptr || !box.valid) return std::nullopt;
  pdfw::Surface apart = doc->start_group({to_writer_rect(box), true, false});
  pdfw::Surface* outer = cx.surface;
  const svg::Transform outer_ctm = cx.ctm;
  const bool outer_mode = cx.clip_mode;
  cx.surface = &apart;
  cx.clip_mode = clip_mode;
  ++cx.nesting;
  if (mask) apart.push_mask(mask->first, mask->second);
  const bool moved = !t.is_identity();
  if (moved) apart.push_transform(to_writer(t));
  cx.ctm = cx.ctm.then_after(t);
  draw_group(cx, root, 1, depth + 1);
  if (moved) apart.pop_transform();
  if (mask) apart.pop_mask();
  --cx.nesting;
  cx.surface = outer;
  cx.ctm = outer_ctm;
  cx.clip_mode = outer_mode;
  return doc->end_group(std::move(apart));
}

// The soft mask of an SVG mask over an element whose box is `bbox`: nothing when the
// element is to show nothing (an empty region, a box the units need missing, the
// nesting bound).
std::optional<std::pair<pdfw::Group, pdfw::MaskKind>> make_mask(Context& cx, const svg::Mask& m,
                                                                const svg::Rect& bbox, int level,
                                                                int depth) {
  if (level >= kMaxNesting || cx.nesting >= kMaxNesting) {
    ++cx.report.skipped;
    return std::nullopt;
  }
  if (!m.root) return std::nullopt;
  const bool has_box = bbox.valid && bbox.width() > 0 && bbox.height() > 0;
  svg::Rect region = m.rect;
  if (m.units == svg::Units::ObjectBoundingBox) {
    if (!has_box) return std::nullopt;
    region = {bbox.x0 + m.rect.x0 * bbox.width(), bbox.y0 + m.rect.y0 * bbox.height(),
              bbox.x0 + m.rect.x1 * bbox.width(), bbox.y0 + m.rect.y1 * bbox.height(), true};
  }
  if (!(region.width() > 0) || !(region.height() > 0) || !std::isfinite(region.width()) ||
      !std::isfinite(region.height()))
    return std::nullopt;
  svg::Transform content;
  if (m.content_units == svg::Units::ObjectBoundingBox) {
    if (!has_box) return std::nullopt;
    content = unit_to(bbox);
  }
  std::optional<std::pair<pdfw::Group, pdfw::MaskKind>> inner;
  if (m.mask) {
    inner = make_mask(cx, *m.mask, bbox, level + 1, depth);
    if (!inner) return std::nullopt;
  }
  auto group = draw_apart(cx, *m.root, content, region, false, inner, depth);
  if (!group) return std::nullopt;
  return std::pair{std::move(*group), m.kind == svg::Mask::Kind::Alpha
                                          ? pdfw::MaskKind::Alpha
                                          : pdfw::MaskKind::Luminosity};
}

// Pushes the clip (and the clips of the clip) as clips where one outline can give it,
// else as an alpha mask of its shapes drawn in black; false when it leaves nothing to
// see.
bool push_clip(Context& cx, const svg::ClipPath& clip, const svg::Rect& bbox, int level, int depth,
               Pushes& pushes) {
  if (level >= kMaxNesting || cx.nesting >= kMaxNesting || !clip.root) {
    if (clip.root) ++cx.report.skipped;
    return false;
  }
  svg::Transform t = clip.transform;
  if (clip.units == svg::Units::ObjectBoundingBox) {
    if (!bbox.valid || !(bbox.width() > 0) || !(bbox.height() > 0)) return false;
    t = unit_to(bbox).then_after(clip.transform);
  }
  if (clip.clip && !push_clip(cx, *clip.clip, bbox, level + 1, depth, pushes)) return false;
  // A clip in user space gives the same outline wherever it is used.
  Context::ClipOutline* kept = nullptr;
  if (clip.units != svg::Units::ObjectBoundingBox) {
    auto [it, fresh] = cx.clip_outlines.try_emplace(&clip);
    kept = &it->second;
    if (!fresh) {
      if (kept->nothing) return false;
      if (kept->outline) {
        cx.surface->push_clip(kept->path, kept->rule);
        pushes.stack.push_back(Pushes::Kind::Clip);
        return true;
      }
      kept = nullptr;  // drawn as a mask, as the first time
    }
  }
  std::vector<ClipShape> shapes;
  bool complex = false;
  gather(*clip.root, t.then_after(clip.root->transform), shapes, complex, 0);
  if (shapes.empty() && !complex) {
    if (kept) kept->nothing = true;
    return false;
  }
  const bool one_rule = std::ranges::all_of(
      shapes, [](const ClipShape& c) { return c.rule == pdfw::FillRule::NonZero; });
  if (!complex && (shapes.size() == 1 || one_rule)) {
    pdfw::Path outline;
    for (const auto& c : shapes) append(outline, c.path);
    cx.surface->push_clip(outline, shapes.front().rule);
    pushes.stack.push_back(Pushes::Kind::Clip);
    if (kept) *kept = {true, false, std::move(outline), shapes.front().rule};
    return true;
  }
  // Shapes of several rules, or glyphs: their union is what the black drawing covers.
  if (auto group = draw_apart(cx, *clip.root, t, local_view(cx), true, std::nullopt, depth)) {
    cx.surface->push_mask(*group, pdfw::MaskKind::Alpha);
    pushes.stack.push_back(Pushes::Kind::Mask);
    return true;
  }
  if (cx.options->document != nullptr) return false;  // the view collapsed: nothing shows
  // With no document to hold the mask: one outline of the first rule, text left out.
  ++cx.report.approximated;
  if (shapes.empty()) return true;
  pdfw::Path outline;
  for (const auto& c : shapes) append(outline, c.path);
  cx.surface->push_clip(outline, shapes.front().rule);
  pushes.stack.push_back(Pushes::Kind::Clip);
  return true;
}

// Whether the clip or a clip of it is placed by the element's box: the box is not
// needed otherwise.
bool boxed(const svg::ClipPath& clip) {
  int level = 0;
  for (const svg::ClipPath* c = &clip; c != nullptr && level <= kMaxNesting;
       c = c->clip.get(), ++level)
    if (c->units == svg::Units::ObjectBoundingBox) return true;
  return false;
}

// Whether the group's opacity can go into its one leaf instead of a group of its own:
// a path painted once (a raster takes no opacity of its own), or the one image a
// filter gives.
bool fades_as_leaf(const svg::Group& g, bool effects) {
  if (effects && !g.filters.empty()) return true;
  if (g.children.size() != 1) return g.children.empty();
  const auto& n = g.children.front().v;
  const auto* p = std::get_if<svg::Path>(&n);
  return p != nullptr && !(p->fill && p->stroke);
}

void draw_children(Context& cx, const svg::Group& g, double opacity, int depth) {
  for (const auto& n : g.children) {
    if (const auto* sub = std::get_if<svg::Group>(&n.v))
      draw_group(cx, *sub, opacity, depth + 1);
    else if (const auto* p = std::get_if<svg::Path>(&n.v))
      draw_path(cx, *p, opacity);
    else if (const auto* im = std::get_if<svg::Image>(&n.v); im && !cx.clip_mode)
      draw_image(cx, *im, opacity);
    else if (const auto* t = std::get_if<svg::Text>(&n.v))
      draw_text(cx, *t, cx.fonts, opacity);
  }
}

// The group's children, or the image its filter makes of them.
void draw_content(Context& cx, const svg::Group& g, double opacity, int depth) {
  if (!cx.clip_mode && !g.filters.empty()) {
    switch (draw_filtered(cx, g, opacity)) {
      case Filtered::Drawn:
      case Filtered::Nothing:
        return;
      case Filtered::Unsupported:
        ++cx.report.approximated;
        break;
    }
  }
  draw_children(cx, g, opacity, depth);
}

// About how many bytes of content the tree draws, for the stream's room: a group's
// transform and clip, a path's operators and the numbers of its points.
std::size_t content_estimate(const svg::Group& g, int depth) {
  if (depth > kMaxGroupDepth) return 0;
  std::size_t n = g.clip ? 112 : 48;
  for (const auto& c : g.children) {
    if (const auto* sub = std::get_if<svg::Group>(&c.v))
      n += content_estimate(*sub, depth + 1);
    else if (const auto* p = std::get_if<svg::Path>(&c.v))
      n += 24 + 14 * p->data.points.size();
  }
  return n;
}

}  // namespace

svg::Rect local_view(const Context& cx) {
  svg::Rect out;
  const auto inverse = cx.view.valid ? cx.ctm.inverse() : std::nullopt;
  if (!inverse) return out;
  const auto& v = cx.view;
  for (const svg::Point q : {svg::Point{v.x0, v.y0}, svg::Point{v.x1, v.y0}, svg::Point{v.x0, v.y1},
                             svg::Point{v.x1, v.y1}})
    out.include(inverse->apply(q));
  if (!std::isfinite(out.x0) || !std::isfinite(out.y0) || !std::isfinite(out.x1) ||
      !std::isfinite(out.y1))
    return {};
  return out;
}

void draw_group(Context& cx, const svg::Group& g, double opacity, int depth) {
  if (depth > kMaxGroupDepth) {
    ++cx.report.skipped;
    return;
  }
  // A clip drawn as a mask takes the shapes alone, without their effects.
  const bool effects = !cx.clip_mode;
  const double own = effects && std::isfinite(g.opacity) ? std::clamp(g.opacity, 0.0, 1.0) : 1.0;
  if (!(own > 0)) return;
  pdfw::Document* doc = cx.options->document;
  const auto blend = effects ? blend_of(g.blend) : pdfw::BlendMode::Normal;
  // Overlapping leaves under one opacity show their overlap unless the group is
  // composited as one; a group needs the document to hold it.
  const bool grouped = doc != nullptr && !g.children.empty() &&
                       ((own < 1 && !fades_as_leaf(g, effects)) ||
                        blend != pdfw::BlendMode::Normal || (effects && g.isolate));
  if (doc == nullptr && effects) {
    if (g.mask || blend != pdfw::BlendMode::Normal) ++cx.report.approximated;
    if (own < 1 && !fades_as_leaf(g, effects)) ++cx.report.approximated;
  }
  const double leaves = grouped ? opacity : opacity * own;
  auto& s = *cx.surface;
  const bool moved = !g.transform.is_identity();
  if (moved) s.push_transform(to_writer(g.transform));
  const svg::Transform outer_ctm = cx.ctm;
  cx.ctm = cx.ctm.then_after(g.transform);
  Pushes pushes;
  bool shown = true;
  const bool masked = effects && g.mask && doc != nullptr;
  const svg::Rect box = (g.clip && boxed(*g.clip)) || masked ? bounds_of(g, {}) : svg::Rect{};
  if (g.clip) shown = push_clip(cx, *g.clip, box, 0, depth, pushes);
  if (shown && masked) {
    auto mask = make_mask(cx, *g.mask, box, 0, depth);
    shown = mask.has_value();
    if (mask) {
      s.push_mask(mask->first, mask->second);
      pushes.stack.push_back(Pushes::Kind::Mask);
    }
  }
  if (shown && grouped) {
    const svg::Rect view = local_view(cx);
    if (view.valid) {
      pdfw::Surface inner = doc->start_group({to_writer_rect(view), true, false});
      cx.surface = &inner;
      draw_content(cx, g, leaves, depth);
      cx.surface = &s;
      s.draw_group(doc->end_group(std::move(inner)), static_cast<float>(own), blend);
    }
  } else if (shown) {
    draw_content(cx, g, leaves, depth);
  }
  pushes.undo(s);
  cx.ctm = outer_ctm;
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
  cx.view = {0, 0, tree.width, tree.height, true};
  cx.page = svg::Transform::scale(size.width / tree.width, size.height / tree.height);
  surface.push_transform(pdfw::Transform::scale(static_cast<float>(size.width / tree.width),
                                                static_cast<float>(size.height / tree.height)));
  surface.reserve(content_estimate(tree.root, 0));
  draw_group(cx, tree.root, 1, 0);
  surface.pop_transform();
  return cx.report;
}

}  // namespace morvane::svgpdf

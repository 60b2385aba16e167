// A filtered element's own drawing, rasterised by cairo: groups with their transforms,
// clips, opacity and blend modes, paths filled and stroked in colours and gradients.

#include "raster.hpp"

#include <cairo.h>
#include <hb.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string_view>

namespace morvane::svgpdf {

namespace {

// Draws a group tree on a cairo image surface and copies the result into a premultiplied RGBA
// buffer, or paints a grid of straight pixels over what a buffer already holds. The drawing path
// goes from rasterize to the recursive group walk, which hands paths, text and images to their own
// methods; these share one cairo context whose matrix, clip, source and current path are the
// working state. Each drawing step therefore saves and restores that context or leaves its path
// empty for the next. Transforms are tested before they reach cairo, because a context that enters
// an error state ignores later drawing calls. Text comes back into the same object as glyph runs,
// through a sink set on the shared Context.
struct CairoDeleter {
  void operator()(cairo_t* c) const { cairo_destroy(c); }
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
  void operator()(cairo_pattern_t* p) const { cairo_pattern_destroy(p); }
};

// cairo refuses image surfaces past these sides.
constexpr std::uint32_t kMaxCairoSide = 32767;

// cairo's ARGB32 is a native-endian word per pixel: alpha in the top byte.
void read_surface(cairo_surface_t* surface, Buffer& out) {
  // Finishes drawing still pending on the surface, so that the bytes read below are current.
  cairo_surface_flush(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < out.height; ++y) {
    // The stride is in bytes and may exceed width times 4, so rows are stepped on the byte pointer
    // before the cast to words.
    const auto* row =
        reinterpret_cast<const std::uint32_t*>(data + static_cast<std::size_t>(y) * stride);
    std::uint8_t* o = out.at(0, y);
    for (int x = 0; x < out.width; ++x, o += 4) {
      // Shifts on the whole word give the same channels on either byte order. A word of 0x80402010
      // is written as 64, 32, 16, 128; the colours stay premultiplied, as both sides store them
      // that way.
      const std::uint32_t v = row[x];
      o[0] = static_cast<std::uint8_t>(v >> 16);
      o[1] = static_cast<std::uint8_t>(v >> 8);
      o[2] = static_cast<std::uint8_t>(v);
      o[3] = static_cast<std::uint8_t>(v >> 24);
    }
  }
}

// The inverse of read_surface: packs premultiplied RGBA bytes into cairo's words. The surface must
// be an ARGB32 image at least as large as the buffer, since the loops run over the buffer's size.
void write_surface(const Buffer& in, cairo_surface_t* surface) {
  cairo_surface_flush(surface);
  unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < in.height; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::size_t>(y) * stride);
    const std::uint8_t* i = in.at(0, y);
    for (int x = 0; x < in.width; ++x, i += 4)
      row[x] = (static_cast<std::uint32_t>(i[3]) << 24) | (static_cast<std::uint32_t>(i[0]) << 16) |
               (static_cast<std::uint32_t>(i[1]) << 8) | i[2];
  }
  // cairo must be told about pixels written behind its back, or it may go on using what it had
  // cached for the surface.
  cairo_surface_mark_dirty(surface);
}

// Straight RGBA pixels as a cairo surface; nothing past cairo's sides.
std::unique_ptr<cairo_surface_t, CairoDeleter> surface_of(const Pixels& pixels) {
  // Multiplied in size_t: 70000 by 70000 is 4.9 billion, more than 32 bits hold. Empty grids, and
  // grids with fewer bytes than their size calls for, give no surface.
  const std::size_t n = static_cast<std::size_t>(pixels.width) * pixels.height;
  if (n == 0 || pixels.rgba.size() < n * 4 || pixels.width > kMaxCairoSide ||
      pixels.height > kMaxCairoSide)
    return nullptr;
  const int w = static_cast<int>(pixels.width), h = static_cast<int>(pixels.height);
  // Owned from here on, so that the early return on a failed surface still releases it.
  std::unique_ptr<cairo_surface_t, CairoDeleter> image(
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h));
  if (cairo_surface_status(image.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
  cairo_surface_flush(image.get());
  unsigned char* data = cairo_image_surface_get_data(image.get());
  const int stride = cairo_image_surface_get_stride(image.get());
  const std::uint8_t* in = pixels.rgba.data();
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::size_t>(y) * stride);
    for (int x = 0; x < w; ++x, in += 4) {
      const std::uint32_t a = in[3];
      // Premultiplies with rounding. Colour 200 at alpha 128 gives (25600 + 127) / 255 = 100;
      // alpha 255 leaves the colour as it was, and the result can't exceed alpha, which cairo
      // requires of its pixels.
      auto pre = [a](std::uint32_t c) { return (c * a + 127) / 255; };
      row[x] = (a << 24) | (pre(in[0]) << 16) | (pre(in[1]) << 8) | pre(in[2]);
    }
  }
  cairo_surface_mark_dirty(image.get());
  return image;
}

// The pixels' grid, one unit a pixel, painted under the current matrix. Padding, clipped
// to the grid, keeps the outer pixels whole up to the edge.
void paint_grid(cairo_t* cr, cairo_surface_t* image, const Pixels& pixels) {
  // The source is tied to the matrix in force at this call, so callers set the grid's transform
  // first. The fill consumes the rectangle and leaves the current path empty.
  cairo_set_source_surface(cr, image, 0, 0);
  cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  cairo_rectangle(cr, 0, 0, pixels.width, pixels.height);
  cairo_fill(cr);
}

// Both sides use the same order: x' = a*x + c*y + e and y' = b*x + d*y + f.
cairo_matrix_t matrix_of(const svg::Transform& t) {
  cairo_matrix_t m;
  cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.e, t.f);
  return m;
}

bool finite(const svg::Transform& t) {
  return std::isfinite(t.a) && std::isfinite(t.b) && std::isfinite(t.c) && std::isfinite(t.d) &&
         std::isfinite(t.e) && std::isfinite(t.f);
}

// cairo stops drawing for good after a transform it cannot invert.
bool usable(const svg::Transform& t) {
  if (!finite(t)) return false;
  // A finite matrix is not enough: a scale of 0 has no inverse, and a minute scale can have one
  // that overflows. Both are turned away.
  const auto inv = t.inverse();
  return inv && finite(*inv);
}

// Far outside any buffer yet inside what cairo's fixed point holds.
double bounded(double v) { return std::isfinite(v) ? std::clamp(v, -1e6, 1e6) : 0; }

// Appends to the current path without clearing it, which lets gather join many outlines into one
// clip; other callers start a new path first. Points lie in one flat list that the verbs use up in
// order: Move, Line, Cubic takes 1 + 1 + 3 = 5 points, and Close takes none. A verb whose points
// are missing ends the path there, keeping what came before.
void add_path(cairo_t* cr, const svg::PathData& data) {
  const auto& pts = data.points;
  std::size_t k = 0;
  for (const svg::Verb v : data.verbs) {
    switch (v) {
      case svg::Verb::Move:
        if (k + 1 > pts.size()) return;
        cairo_move_to(cr, bounded(pts[k].x), bounded(pts[k].y));
        k += 1;
        break;
      case svg::Verb::Line:
        if (k + 1 > pts.size()) return;
        cairo_line_to(cr, bounded(pts[k].x), bounded(pts[k].y));
        k += 1;
        break;
      case svg::Verb::Cubic:
        if (k + 3 > pts.size()) return;
        cairo_curve_to(cr, bounded(pts[k].x), bounded(pts[k].y), bounded(pts[k + 1].x),
                       bounded(pts[k + 1].y), bounded(pts[k + 2].x), bounded(pts[k + 2].y));
        k += 3;
        break;
      case svg::Verb::Close:
        cairo_close_path(cr);
        break;
    }
  }
}

cairo_operator_t operator_of(std::string_view blend) {
  static constexpr std::pair<std::string_view, cairo_operator_t> kModes[] = {
      {"multiply", CAIRO_OPERATOR_MULTIPLY},         {"screen", CAIRO_OPERATOR_SCREEN},
      {"overlay", CAIRO_OPERATOR_OVERLAY},           {"darken", CAIRO_OPERATOR_DARKEN},
      {"lighten", CAIRO_OPERATOR_LIGHTEN},           {"color-dodge", CAIRO_OPERATOR_COLOR_DODGE},
      {"color-burn", CAIRO_OPERATOR_COLOR_BURN},     {"hard-light", CAIRO_OPERATOR_HARD_LIGHT},
      {"soft-light", CAIRO_OPERATOR_SOFT_LIGHT},     {"difference", CAIRO_OPERATOR_DIFFERENCE},
      {"exclusion", CAIRO_OPERATOR_EXCLUSION},       {"hue", CAIRO_OPERATOR_HSL_HUE},
      {"saturation", CAIRO_OPERATOR_HSL_SATURATION}, {"color", CAIRO_OPERATOR_HSL_COLOR},
      {"luminosity", CAIRO_OPERATOR_HSL_LUMINOSITY}};
  // Names outside the table, the empty one and "normal" among them, fall through to plain
  // source-over.
  for (const auto& [n, op] : kModes)
    if (n == blend) return op;
  return CAIRO_OPERATOR_OVER;
}

// Walks the tree and draws on a context it borrows, as it does the Context with the report and
// options. Since it is also a TextSink, text laid out elsewhere is drawn with the same matrix and
// clip as the shapes around it.
struct Rasterizer final : TextSink {
  Context& cx;
  cairo_t* cr;
  Rasterizer(Context& c, cairo_t* r) : cx(c), cr(r) {}

  // Sets the paint as cairo's source; false when it shows nothing here.
  bool source(const svg::Paint& paint, const svg::Rect& bbox, double opacity) {
    if (const auto* c = std::get_if<svg::Color>(&paint.v)) {
      cairo_set_source_rgba(cr, c->r / 255.0, c->g / 255.0, c->b / 255.0, opacity);
      return true;
    }
    std::unique_ptr<cairo_pattern_t, CairoDeleter> pat;
    svg::Transform space;
    const std::vector<svg::Stop>* stops = nullptr;
    svg::Spread spread = svg::Spread::Pad;
    // Sets `space`, the map from the gradient's coordinates to user space. In box units the
    // gradient's own transform applies first and the box's after it: with no transform, (0.5, 0.5)
    // on a 100 by 50 box at (10, 20) lands at (60, 45). A box without area has no such map, so the
    // paint shows nothing; the negated comparisons turn away NaN too.
    auto boxed = [&](svg::Units units, const svg::Transform& t) {
      if (units != svg::Units::ObjectBoundingBox) {
        space = t;
        return true;
      }
      if (!bbox.valid || !(bbox.width() > 0) || !(bbox.height() > 0)) return false;
      space = unit_to(bbox).then_after(t);
      return true;
    };
    if (const auto* lg = std::get_if<std::shared_ptr<const svg::LinearGradient>>(&paint.v)) {
      const auto& g = **lg;
      if (!boxed(g.units, g.transform)) return false;
      pat.reset(
          cairo_pattern_create_linear(bounded(g.x1), bounded(g.y1), bounded(g.x2), bounded(g.y2)));
      stops = &g.stops;
      spread = g.spread;
    } else if (const auto* rg = std::get_if<std::shared_ptr<const svg::RadialGradient>>(&paint.v)) {
      const auto& g = **rg;
      if (!boxed(g.units, g.transform)) return false;
      pat.reset(cairo_pattern_create_radial(bounded(g.fx), bounded(g.fy),
                                            std::max(0.0, bounded(g.fr)), bounded(g.cx),
                                            bounded(g.cy), std::max(0.0, bounded(g.r))));
      stops = &g.stops;
      spread = g.spread;
    } else {
      ++cx.report.approximated;  // patterns are not rendered into filter input
      return false;
    }
    if (stops->empty()) return false;
    // One stop is a flat colour. It is set before the matrix is inverted, so it paints even where
    // the gradient's transform has no inverse.
    if (stops->size() == 1) {
      const auto& s = stops->front();
      cairo_set_source_rgba(cr, s.color.r / 255.0, s.color.g / 255.0, s.color.b / 255.0,
                            s.opacity * opacity);
      return true;
    }
    // The opacity is multiplied into each stop, because the fill and stroke calls that use this
    // pattern take no alpha of their own.
    for (const auto& s : *stops)
      cairo_pattern_add_color_stop_rgba(pat.get(), std::clamp(s.offset, 0.0, 1.0),
                                        s.color.r / 255.0, s.color.g / 255.0, s.color.b / 255.0,
                                        std::clamp(s.opacity * opacity, 0.0, 1.0));
    cairo_pattern_set_extend(pat.get(), spread == svg::Spread::Reflect  ? CAIRO_EXTEND_REFLECT
                                        : spread == svg::Spread::Repeat ? CAIRO_EXTEND_REPEAT
                                                                        : CAIRO_EXTEND_PAD);
    // cairo's pattern matrix goes from user space to pattern space, the opposite of `space`, hence
    // the inverse. If `space` doubles coordinates, user x = 10 must look up gradient x = 5.
    const auto inverse = finite(space) ? space.inverse() : std::nullopt;
    if (!inverse || !finite(*inverse)) return false;
    const cairo_matrix_t m = matrix_of(*inverse);
    cairo_pattern_set_matrix(pat.get(), &m);
    if (cairo_pattern_status(pat.get()) != CAIRO_STATUS_SUCCESS) return false;
    // The context takes its own reference, so the pattern lives on when `pat` is released at
    // return.
    cairo_set_source(cr, pat.get());
    return true;
  }

  // Fills and strokes cairo's current path, then clears it.
  void paint(const std::optional<svg::Fill>& fill_paint,
             const std::optional<svg::Stroke>& stroke_paint, bool stroke_first,
             const svg::Rect& bbox, double opacity) {
    auto fill = [&] {
      if (!fill_paint) return;
      const double op = std::clamp(fill_paint->opacity * opacity, 0.0, 1.0);
      // Opacity is tested before the paint is looked at, so an invisible pattern fill adds nothing
      // to the report.
      if (!(op > 0) || !source(fill_paint->paint, bbox, op)) return;
      cairo_set_fill_rule(cr, fill_paint->rule == svg::FillRule::EvenOdd ? CAIRO_FILL_RULE_EVEN_ODD
                                                                         : CAIRO_FILL_RULE_WINDING);
      // Keeps the path for the stroke, which may follow on the same outline; the path is cleared
      // once, after both.
      cairo_fill_preserve(cr);
    };
    auto stroke = [&] {
      if (!stroke_paint) return;
      const auto& s = *stroke_paint;
      const double op = std::clamp(s.opacity * opacity, 0.0, 1.0);
      // Zero, negative, NaN and infinite widths draw no stroke. A NaN fails the comparison, so the
      // negated form catches it.
      if (!(op > 0) || !(s.width > 0) || !std::isfinite(s.width)) return;
      if (!source(s.paint, bbox, op)) return;
      cairo_set_line_width(cr, std::min(s.width, 1e6));
      cairo_set_line_cap(cr, s.cap == svg::LineCap::Round    ? CAIRO_LINE_CAP_ROUND
                             : s.cap == svg::LineCap::Square ? CAIRO_LINE_CAP_SQUARE
                                                             : CAIRO_LINE_CAP_BUTT);
      cairo_set_line_join(cr, s.join == svg::LineJoin::Round   ? CAIRO_LINE_JOIN_ROUND
                              : s.join == svg::LineJoin::Bevel ? CAIRO_LINE_JOIN_BEVEL
                                                               : CAIRO_LINE_JOIN_MITER);
      cairo_set_miter_limit(cr, std::clamp(s.miter_limit, 1.0, 1e6));
      std::vector<double> dashes;
      for (const double d : s.dashes) dashes.push_back(std::clamp(d, 0.0, 1e6));
      // With no dashes the count is 0, which turns dashing off, so an earlier stroke's pattern
      // does not carry over.
      cairo_set_dash(cr, dashes.data(), static_cast<int>(dashes.size()), bounded(s.dash_offset));
      cairo_stroke_preserve(cr);
    };
    if (stroke_first) {
      stroke();
      fill();
    } else {
      fill();
      stroke();
    }
    cairo_new_path(cr);
  }

  // Gradients in box units are measured against the path data's own bounds, which the stroke width
  // does not widen.
  void path(const svg::Path& p, double opacity) {
    if (!p.visible || p.data.empty()) return;
    cairo_new_path(cr);
    add_path(cr, p.data);
    paint(p.fill, p.stroke, p.stroke_first, p.data.bounds(), opacity);
  }

  // Glyph outlines from HarfBuzz, in font units turned into user units as they come.
  struct Outline {
    cairo_t* cr;
    // Applied here to each point rather than set on the context, so the matrix that strokes and
    // gradients use stays that of the surrounding drawing.
    svg::Transform t;  // font units, y up, to user units
    void move(double x, double y) {
      const auto p = t.apply({x, y});
      cairo_move_to(cr, bounded(p.x), bounded(p.y));
    }
    void line(double x, double y) {
      const auto p = t.apply({x, y});
      cairo_line_to(cr, bounded(p.x), bounded(p.y));
    }
    void cubic(double x1, double y1, double x2, double y2, double x, double y) {
      const auto a = t.apply({x1, y1}), b = t.apply({x2, y2}), c = t.apply({x, y});
      cairo_curve_to(cr, bounded(a.x), bounded(a.y), bounded(b.x), bounded(b.y), bounded(c.x),
                     bounded(c.y));
    }
  };

  static hb_draw_funcs_t* outline_funcs() {
    // Built on first use, shared by later calls and kept for the life of the process. The void
    // pointer in each callback is the Outline passed to hb_font_get_glyph_shape, so nothing else
    // may be passed with these callbacks.
    static hb_draw_funcs_t* funcs = [] {
      hb_draw_funcs_t* f = hb_draw_funcs_create();
      hb_draw_funcs_set_move_to_func(
          f,
          [](hb_draw_funcs_t*, void* o, hb_draw_state_t*, float x, float y, void*) {
            static_cast<Outline*>(o)->move(x, y);
          },
          nullptr, nullptr);
      hb_draw_funcs_set_line_to_func(
          f,
          [](hb_draw_funcs_t*, void* o, hb_draw_state_t*, float x, float y, void*) {
            static_cast<Outline*>(o)->line(x, y);
          },
          nullptr, nullptr);
      hb_draw_funcs_set_quadratic_to_func(
          f,
          [](hb_draw_funcs_t*, void* o, hb_draw_state_t* st, float cx, float cy, float x, float y,
             void*) {
            // cairo has no quadratic curves, so the control point is raised to the two of an equal
            // cubic, each two thirds of the way from an end to it. With x from 0 to 60 and the
            // control at 30, they fall at 20 and 40.
            const double x0 = st->current_x, y0 = st->current_y;
            static_cast<Outline*>(o)->cubic(x0 + 2.0 / 3 * (cx - x0), y0 + 2.0 / 3 * (cy - y0),
                                            x + 2.0 / 3 * (cx - x), y + 2.0 / 3 * (cy - y), x, y);
          },
          nullptr, nullptr);
      hb_draw_funcs_set_cubic_to_func(
          f,
          [](hb_draw_funcs_t*, void* o, hb_draw_state_t*, float x1, float y1, float x2, float y2,
             float x, float y, void*) { static_cast<Outline*>(o)->cubic(x1, y1, x2, y2, x, y); },
          nullptr, nullptr);
      hb_draw_funcs_set_close_path_func(
          f,
          [](hb_draw_funcs_t*, void* o, hb_draw_state_t*, void*) {
            cairo_close_path(static_cast<Outline*>(o)->cr);
          },
          nullptr, nullptr);
      hb_draw_funcs_make_immutable(f);
      return f;
    }();
    return funcs;
  }

  void glyphs(const svg::TextSpan& span, const svg::Rect& box, const svg::Transform& place,
              pdfw::Point origin, std::span<const pdfw::Glyph> run, hb_font_t* font,
              unsigned upem) override {
    if (font == nullptr || upem == 0 || !usable(place)) return;
    // Scales outlines only; offsets and advances are added to the origin unscaled, being in the
    // span's units already. At size 16 with 1000 units per em, k is 0.016.
    const double k = span.font_size / upem;
    cairo_new_path(cr);
    double pen = 0;
    for (const auto& g : run) {
      const double x = origin.x + pen + (std::isfinite(g.x_offset) ? g.x_offset : 0);
      const double y = origin.y - (std::isfinite(g.y_offset) ? g.y_offset : 0);
      // The negative scale turns the font's upward y into the drawing's downward y. With k =
      // 0.016, x = 10 and y = 20, the font point (500, 700) becomes (18, 8.8), and `place` then
      // applies to that.
      Outline o{cr, place.then_after(svg::Transform{k, 0, 0, -k, x, y})};
      hb_font_get_glyph_shape(font, g.id, outline_funcs(), &o);
      // An advance that is not finite counts as 0; added as it is, it would spoil the position of
      // every later glyph in the run.
      pen += std::isfinite(g.x_advance) ? g.x_advance : 0;
    }
    // The whole run is one path painted once, so with the default nonzero rule overlapping glyphs
    // of a translucent fill do not darken each other. `box` is what gradients in box units are
    // measured against.
    paint(span.fill, span.stroke, false, box, 1);
  }

  // The clip's outlines as cairo's clip, intersected with the clips of the clip.
  void clip(const svg::ClipPath& c, const svg::Rect& bbox, int level) {
    // Clips nested too deep, or without content, leave the clip in force as it was.
    if (level >= kMaxNesting || !c.root) return;
    svg::Transform t = c.transform;
    if (c.units == svg::Units::ObjectBoundingBox) {
      if (!bbox.valid || !(bbox.width() > 0) || !(bbox.height() > 0)) {
        // Box units on an element without area give an empty clip, so nothing of it is drawn. The
        // caller's cairo_restore brings the former clip back.
        cairo_reset_clip(cr);
        cairo_rectangle(cr, 0, 0, 0, 0);
        cairo_clip(cr);
        return;
      }
      t = unit_to(bbox).then_after(c.transform);
    }
    if (!usable(t)) return;
    // Runs before this clip's outlines are gathered, because both build on the context's one
    // current path and the inner call clears it. The two results intersect, since cairo_clip can
    // only narrow the region.
    if (c.clip) clip(*c.clip, bbox, level + 1);
    cairo_new_path(cr);
    bool even_odd = false;
    gather(*c.root, t.then_after(c.root->transform), even_odd, 0);
    cairo_set_fill_rule(cr, even_odd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    // Uses up the path. If gather added no outline the path is empty, and the clip then hides
    // everything.
    cairo_clip(cr);
  }

  // Adds the outlines under a group to the current path without painting them. `t` carries the
  // whole chain of transforms down from the clip, so each path starts again from the context's
  // matrix. A branch whose transform can't be used adds nothing.
  void gather(const svg::Group& g, const svg::Transform& t, bool& even_odd, int depth) {
    if (depth > kMaxGroupDepth || !usable(t)) return;
    for (const auto& n : g.children) {
      if (const auto* sub = std::get_if<svg::Group>(&n.v)) {
        gather(*sub, t.then_after(sub->transform), even_odd, depth + 1);
      } else if (const auto* p = std::get_if<svg::Path>(&n.v)) {
        if (!p->visible || p->data.empty()) continue;
        if (p->fill && p->fill->rule == svg::FillRule::EvenOdd) even_odd = true;
        // Save and restore cover the matrix but not the current path. The points are transformed
        // as they are added, so they stay in place after the restore and the next outline joins
        // them.
        cairo_save(cr);
        const cairo_matrix_t m = matrix_of(t);
        cairo_transform(cr, &m);
        add_path(cr, p->data);
        cairo_restore(cr);
      } else if (std::holds_alternative<svg::Text>(n.v)) {
        ++cx.report.approximated;
      }
    }
  }

  void image(const svg::Image& im) {
    if (!im.visible || !im.view.valid || !(im.view.width() > 0) || !(im.view.height() > 0)) return;
    // Pixels come from a callback in the options. With no options, no callback or no usable
    // pixels, the image is counted as skipped and the rest of the drawing goes on.
    const auto pixels =
        cx.options != nullptr && cx.options->pixels ? cx.options->pixels(im) : std::nullopt;
    auto surface = pixels ? surface_of(*pixels) : nullptr;
    // A surface exists only if `pixels` holds a value, so the uses of it below need no test of
    // their own.
    if (!surface) {
      ++cx.report.skipped;
      return;
    }
    const svg::Transform place = fit(pixels->width, pixels->height, im.view, im.aspect);
    if (!usable(place)) return;
    cairo_save(cr);
    // The clip is set before the transform because the view is in user units while the grid is in
    // image pixels. It cuts off whatever the placement puts outside the view.
    cairo_rectangle(cr, im.view.x0, im.view.y0, im.view.width(), im.view.height());
    cairo_clip(cr);
    const cairo_matrix_t m = matrix_of(place);
    cairo_transform(cr, &m);
    paint_grid(cr, surface.get(), *pixels);
    cairo_restore(cr);
  }

  void text(const svg::Text& t) {
    // The sink is replaced only for this call and then put back, so an outer user of the same
    // Context keeps its own. draw_text reports glyph runs to `glyphs` through it.
    TextSink* outer = cx.text_sink;
    cx.text_sink = this;
    draw_text(cx, t, cx.fonts, 1);
    cx.text_sink = outer;
  }

  // Depth 0 is the filtered group itself: its transform, clip, blend mode and partial opacity are
  // not applied here, though an opacity of 0 still draws nothing. Deeper groups get all four. An
  // opacity that is not finite counts as 1.
  void group(const svg::Group& g, int depth) {
    if (depth > kMaxGroupDepth) return;
    const double own = std::isfinite(g.opacity) ? std::clamp(g.opacity, 0.0, 1.0) : 1.0;
    if (!(own > 0) || (depth > 0 && !usable(g.transform))) return;
    // Masks and filters on inner groups are not applied; the group is drawn without them and
    // counted as approximated.
    if (depth > 0 && (g.mask || !g.filters.empty())) ++cx.report.approximated;
    cairo_save(cr);
    // The filtered group's own transform is already in the buffer's.
    if (depth > 0) {
      const cairo_matrix_t m = matrix_of(g.transform);
      cairo_transform(cr, &m);
    }
    if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) {
      cairo_restore(cr);
      return;
    }
    // Comes after the group's transform, so the clip and the bounds are in the group's own
    // coordinates, and before any child is drawn or group pushed, so it limits them all.
    if (depth > 0 && g.clip) clip(*g.clip, bounds_of(g, {}), 0);
    const cairo_operator_t op = depth > 0 ? operator_of(g.blend) : CAIRO_OPERATOR_OVER;
    // Children are drawn together on a transparent layer, then faded or blended as one. At opacity
    // 0.5, two overlapping opaque shapes would show through each other if each were faded alone.
    // Plain groups skip the extra layer.
    const bool grouped = depth > 0 && (own < 1 || op != CAIRO_OPERATOR_OVER);
    if (grouped) cairo_push_group(cr);
    for (const auto& n : g.children) {
      if (const auto* sub = std::get_if<svg::Group>(&n.v))
        group(*sub, depth + 1);
      else if (const auto* p = std::get_if<svg::Path>(&n.v))
        path(*p, 1);
      else if (const auto* t = std::get_if<svg::Text>(&n.v))
        text(*t);
      else if (const auto* im = std::get_if<svg::Image>(&n.v))
        image(*im);
    }
    if (grouped) {
      cairo_pop_group_to_source(cr);
      // Set after the layer is popped, so the blend mode applies only to the finished group; the
      // restore below resets it for the siblings.
      cairo_set_operator(cr, op);
      cairo_paint_with_alpha(cr, own);
    }
    cairo_restore(cr);
  }
};

}  // namespace

// `to_pixels` maps the group's coordinates to the buffer and must already include its own
// transform. cairo clears a new image surface, so a transform that can't be used gives a fully
// transparent result; if the surface can't be made, the buffer comes back as constructed.
Buffer rasterize(Context& cx, const svg::Group& g, const svg::Transform& to_pixels, int width,
                 int height) {
  Buffer out(width, height);
  std::unique_ptr<cairo_surface_t, CairoDeleter> surface(
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return out;
  {
    // The inner scope ends the context before the surface is read.
    std::unique_ptr<cairo_t, CairoDeleter> cr(cairo_create(surface.get()));
    if (usable(to_pixels)) {
      const cairo_matrix_t m = matrix_of(to_pixels);
      cairo_set_matrix(cr.get(), &m);
      Rasterizer r(cx, cr.get());
      if (cairo_status(cr.get()) == CAIRO_STATUS_SUCCESS) r.group(g, 0);
    }
  }
  read_surface(surface.get(), out);
  return out;
}

// Paints over the buffer's content by copying it to a surface, drawing the grid there and copying
// back. `to_pixels` maps image pixels to buffer pixels. Each early return comes before the copy
// back, so on failure the buffer keeps its content.
void paint_pixels(Buffer& out, const Pixels& pixels, const svg::Transform& to_pixels) {
  if (out.width <= 0 || out.height <= 0 || !usable(to_pixels)) return;
  auto image = surface_of(pixels);
  if (!image) return;
  std::unique_ptr<cairo_surface_t, CairoDeleter> target(
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, out.width, out.height));
  if (cairo_surface_status(target.get()) != CAIRO_STATUS_SUCCESS) return;
  write_surface(out, target.get());
  {
    std::unique_ptr<cairo_t, CairoDeleter> cr(cairo_create(target.get()));
    const cairo_matrix_t m = matrix_of(to_pixels);
    cairo_set_matrix(cr.get(), &m);
    paint_grid(cr.get(), image.get(), pixels);
  }
  read_surface(target.get(), out);
}

}  // namespace morvane::svgpdf

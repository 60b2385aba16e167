// Filter primitives over premultiplied 8-bit RGBA buffers, in linearRGB or sRGB as each
// asks, and the filtered element drawn as one image whose alpha is its soft mask.

#include "filter.hpp"

#include "primitives.hpp"
#include "turbulence.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <map>
#include <numbers>
#include <optional>
#include <string_view>
#include <vector>

#include "morvane/utils/hash.hpp"

namespace morvane::svgpdf {

namespace {

using namespace fe;

// An unlisted name makes run_filter and draw_filtered give up on the whole filter with an empty or
// Nothing answer, not just on the one primitive.
bool primitive_known(std::string_view kind) {
  static constexpr std::string_view kAll[] = {"feBlend",
                                              "feColorMatrix",
                                              "feComponentTransfer",
                                              "feComposite",
                                              "feConvolveMatrix",
                                              "feDiffuseLighting",
                                              "feDisplacementMap",
                                              "feDropShadow",
                                              "feFlood",
                                              "feGaussianBlur",
                                              "feImage",
                                              "feMerge",
                                              "feMorphology",
                                              "feOffset",
                                              "feSpecularLighting",
                                              "feTile",
                                              "feTurbulence"};
  return std::ranges::find(kAll, kind) != std::end(kAll);
}

// Asked only after primitive_known, so a name listed here alone would still count as unknown. The
// answer it guards is Unsupported instead of Nothing.
bool primitive_built(std::string_view kind) {
  static constexpr std::string_view kBuilt[] = {"feBlend",
                                                "feColorMatrix",
                                                "feComponentTransfer",
                                                "feComposite",
                                                "feConvolveMatrix",
                                                "feDisplacementMap",
                                                "feDropShadow",
                                                "feFlood",
                                                "feImage",
                                                "feGaussianBlur",
                                                "feMerge",
                                                "feMorphology",
                                                "feOffset",
                                                "feTile",
                                                "feTurbulence",
                                                "feDiffuseLighting",
                                                "feSpecularLighting"};
  return std::ranges::find(kBuilt, kind) != std::end(kBuilt);
}

// Children that only ever sit inside a primitive; under the filter they do nothing.
bool primitive_part(std::string_view kind) {
  // The callers test this first and pass over such an element, so a stray feFuncR directly under
  // the filter doesn't reach the unknown-name check and void the filter. The prefix test takes in
  // whatever begins with feFunc.
  return kind == "feMergeNode" || kind.starts_with("feFunc") || kind == "feDistantLight" ||
         kind == "fePointLight" || kind == "feSpotLight";
}

// How far the filter's result at a point reads its source, in user units along x and y,
// summed over its primitives (as a chain would); none when a primitive reads without a
// bound (tiles) or by pixels, whose size is not settled yet (convolution, lighting).
std::optional<std::pair<double, double>> reach_of(const svg::Filter& f, const svg::Rect& bbox) {
  const bool obb = f.primitive_units == svg::Units::ObjectBoundingBox;
  // Under ObjectBoundingBox units the attributes are fractions of the box, so each is multiplied
  // by its width or height; otherwise they are user units already and the factor is 1.
  const double uw = obb ? bbox.width() : 1, uh = obb ? bbox.height() : 1;
  double rx = 0, ry = 0;
  for (const auto& p : f.primitives) {
    const std::string_view k = p.kind;
    if (k == "feGaussianBlur" || k == "feDropShadow") {
      // One number serves both axes and a second one sets y alone: "3" gives 3 and 3, "3 1" gives
      // 3 and 1. The defaults must match those in Runner::apply, or the margin would be cut for a
      // blur that is then drawn wider.
      const auto dev = numbers_of(p, "stdDeviation");
      const double fallback = k == "feDropShadow" ? 2 : 0;
      const double dx = dev.empty() ? fallback : dev[0], dy = dev.size() > 1 ? dev[1] : dx;
      // Past four deviations a Gaussian weighs less than a part in a thousand.
      rx += 4 * std::max(0.0, dx) * uw;
      ry += 4 * std::max(0.0, dy) * uh;
      if (k == "feDropShadow") {
        // The shadow's shift adds to its blur. With no attributes at all, in user units, the reach
        // is 4 * 2 + 2 = 10 each way.
        rx += std::abs(number_of(p, "dx", 2)) * uw;
        ry += std::abs(number_of(p, "dy", 2)) * uh;
      }
    } else if (k == "feOffset") {
      rx += std::abs(number_of(p, "dx", 0)) * uw;
      ry += std::abs(number_of(p, "dy", 0)) * uh;
    } else if (k == "feMorphology") {
      const auto radius = numbers_of(p, "radius");
      const double r0 = radius.empty() ? 0 : radius[0], r1 = radius.size() > 1 ? radius[1] : r0;
      rx += std::abs(r0) * uw;
      ry += std::abs(r1) * uh;
    } else if (k == "feDisplacementMap") {
      // The standard moves a pixel by at most half the scale, so counting all of it errs towards a
      // wider margin.
      const double scale = std::abs(number_of(p, "scale", 0));
      rx += scale * uw;
      ry += scale * uh;
    } else if (!(primitive_part(k) || k == "feBlend" || k == "feColorMatrix" ||
                 k == "feComponentTransfer" || k == "feComposite" || k == "feFlood" ||
                 k == "feImage" || k == "feMerge" || k == "feTurbulence")) {
      // The kinds in the condition above read their inputs only at the same point, or not at all,
      // and so add nothing. What falls through has no bound, and the caller then keeps the
      // filter's full region.
      return std::nullopt;
    }
  }
  // Infinite or NaN attributes would spoil the rectangle the caller builds from these numbers, so
  // they count as no bound.
  if (!std::isfinite(rx) || !std::isfinite(ry)) return std::nullopt;
  return std::pair{rx, ry};
}

bool plain_paint(const std::optional<svg::Fill>& f) {
  // An absent paint counts as plain because it draws nothing; only a pattern is refused.
  return !f || !std::holds_alternative<std::shared_ptr<const svg::Pattern>>(f->paint.v);
}
bool plain_paint(const std::optional<svg::Stroke>& s) {
  return !s || !std::holds_alternative<std::shared_ptr<const svg::Pattern>>(s->paint.v);
}

// Whether cairo here draws all the group shows: paths and text in colours and gradients,
// and rasters when their pixels can be had.
bool rasterizable(const svg::Group& g, bool pixels, int depth) {
  if (depth > kMaxGroupDepth) return true;  // not drawn either way
  for (const auto& n : g.children) {
    if (const auto* sub = std::get_if<svg::Group>(&n.v)) {
      // Masks and filters are looked for on nested groups only. The outermost group's own filters
      // are the ones about to be run, so testing them here would refuse every call.
      if (sub->mask || !sub->filters.empty() || !rasterizable(*sub, pixels, depth + 1))
        return false;
    } else if (std::holds_alternative<svg::Image>(n.v)) {
      if (!pixels) return false;
    } else if (const auto* p = std::get_if<svg::Path>(&n.v)) {
      if (!plain_paint(p->fill) || !plain_paint(p->stroke)) return false;
    } else if (const auto* t = std::get_if<svg::Text>(&n.v)) {
      for (const auto& chunk : t->chunks)
        for (const auto& span : chunk.spans)
          if (!plain_paint(span.fill) || !plain_paint(span.stroke)) return false;
    } else {
      // A node of some other kind is refused, so that a new kind added to the tree falls back to
      // Unsupported until it is handled here.
      return false;
    }
  }
  return true;
}

// The boxes of the text a group shows, as its layout places them.
struct TextBox final : TextSink {
  // Has to be set before each draw_text call, since glyphs() maps its corners through it;
  // text_boxes does so for each text node.
  svg::Transform t;
  svg::Rect box;
  void glyphs(const svg::TextSpan& span, const svg::Rect& chunk, const svg::Transform& place,
              pdfw::Point origin, std::span<const pdfw::Glyph> run, hb_font_t*, unsigned) override {
    const svg::Transform to = t.then_after(place);
    // Text that is not placed specially is covered by its chunk's rectangle, so the glyph run
    // isn't needed. Otherwise each run is measured on its own, under its own placement.
    if (place.is_identity()) {
      for (const svg::Point q : {svg::Point{chunk.x0, chunk.y0}, svg::Point{chunk.x1, chunk.y1}})
        box.include(to.apply(q));
      return;
    }
    double advance = 0;
    // A glyph with an infinite or NaN advance counts as zero wide, so that one bad glyph doesn't
    // make the whole box useless.
    for (const auto& g : run) advance += std::isfinite(g.x_advance) ? g.x_advance : 0;
    // The height is an estimate from the font size, not from glyph outlines: at size 10 with the
    // baseline at y = 50 the box runs from 40 to 53.
    for (const svg::Point q : {svg::Point{origin.x, origin.y - span.font_size},
                               svg::Point{origin.x + advance, origin.y + span.font_size * 0.3}})
      box.include(to.apply(q));
  }
};

// Walks the same tree as the drawing does, but with the text sink swapped so that draw_text
// reports its glyphs to the box. The group's own transform is not applied, only those of the
// groups below it, so the box is in the space of the group's content.
void text_boxes(Context& cx, const svg::Group& g, const svg::Transform& t, TextBox& sink,
                int depth) {
  if (depth > kMaxGroupDepth) return;
  for (const auto& n : g.children) {
    if (const auto* sub = std::get_if<svg::Group>(&n.v)) {
      text_boxes(cx, *sub, t.then_after(sub->transform), sink, depth + 1);
    } else if (const auto* text = std::get_if<svg::Text>(&n.v)) {
      sink.t = t;
      // The sink in force is put back after each text, since this can run while an outer caller
      // has its own sink installed.
      TextSink* outer = cx.text_sink;
      cx.text_sink = &sink;
      draw_text(cx, *text, cx.fonts, 1);
      cx.text_sink = outer;
    }
  }
}

// Runs one filter on one pixel grid. Buffers made here have the source's size, region gives the
// user-space rectangle that size covers, and sx and sy are pixels a user unit. run_filter fills
// this as an aggregate, so the order of the fields matters there.
struct Runner {
  Context& cx;
  const svg::Filter& f;
  Buffer source;
  svg::Rect region, bbox;
  double sx, sy;
  // std::less<> lets the lookups take a string_view without building a string.
  std::map<std::string, Buffer, std::less<>> results;
  std::map<std::string, PixelRect, std::less<>> rects;  // the subregion each result fills
  // The result of the primitive before, which an input without a name reads. It stays in place
  // while apply() works and is replaced by run_filter afterwards.
  Buffer last;
  PixelRect last_rect;
  bool have_last = false;

  PixelRect whole() const { return {0, 0, source.width, source.height}; }

  // Has to follow the same choice as input(), so that feTile repeats the rectangle of the very
  // buffer it was handed.
  PixelRect input_rect(std::string_view name) const {
    // run_filter drops spent entries from results but leaves those in rects, so a rectangle counts
    // only while its buffer is still kept.
    if (auto it = rects.find(name); it != rects.end() && results.contains(name)) return it->second;
    if (name.empty() || !results.contains(name)) {
      const bool standard = name == "SourceGraphic" || name == "SourceAlpha" ||
                            name == "BackgroundImage" || name == "BackgroundAlpha" ||
                            name == "FillPaint" || name == "StrokePaint";
      // An empty or unmatched name falls back to the previous primitive, and so to its rectangle.
      // With no primitive before, the input is the source, which fills the whole buffer.
      if (!standard && have_last) return last_rect;
    }
    return whole();
  }

  Buffer blank() const {
    Buffer b(source.width, source.height);
    return b;
  }

  // Gives a copy, so that a primitive can work in place without changing the source or a named
  // result that another primitive reads later.
  Buffer input(std::string_view name, bool linear) const {
    Buffer b;
    if (name == "SourceGraphic") {
      b = source;
    } else if (name == "SourceAlpha") {
      b = alpha_of(source);
    } else if (name == "BackgroundImage" || name == "BackgroundAlpha" || name == "FillPaint" ||
               name == "StrokePaint") {
      // These inputs are accepted but read as a blank buffer, as nothing here supplies the page
      // behind the element or its paints.
      b = blank();
    } else if (auto it = results.find(name); it != results.end()) {
      b = it->second;
    } else {
      b = have_last ? last : source;  // no name, or a name no primitive gave
    }
    // Only the copy is converted. A stored result keeps the space its own primitive worked in, and
    // two readers may ask for different ones.
    to_space(b, linear);
    return b;
  }

  std::string_view in_name(const svg::FilterPrimitive& p, std::size_t k) const {
    // A missing attribute turns into an empty name, which input() resolves to the previous result,
    // or to the source for the first primitive.
    return k < p.inputs.size() ? std::string_view(p.inputs[k]) : std::string_view();
  }

  // A length of the primitive's units in pixels along x or y.
  double length(double v, bool x) const {
    const bool obb = f.primitive_units == svg::Units::ObjectBoundingBox;
    // For a box 200 wide and sx = 4, a value of 0.1 becomes 0.1 * 200 * 4 = 80 pixels; in user
    // units it would be 0.4.
    const double unit = obb ? (x ? bbox.width() : bbox.height()) : 1;
    return v * unit * (x ? sx : sy);
  }

  // A light source's position in pixels (z in pixels above the surface).
  std::array<double, 3> light_at(double x, double y, double z) const {
    const bool obb = f.primitive_units == svg::Units::ObjectBoundingBox;
    // Unlike length(), this is a position, so the box's origin is added under box units and the
    // region's origin is taken off to reach buffer pixels.
    const double ux = obb ? bbox.x0 + x * bbox.width() : x;
    const double uy = obb ? bbox.y0 + y * bbox.height() : y;
    // Height has no axis of its own on the grid, so it borrows the scale of x: the box's width and
    // sx.
    const double uz = obb ? z * bbox.width() : z;
    return {(ux - region.x0) * sx, (uy - region.y0) * sy, uz * sx};
  }

  // The surface the alpha makes, lit by the primitive's one light diffusely or as
  // highlights.
  Buffer light(const Buffer& in, const svg::FilterPrimitive& p, bool specular, bool linear) const {
    Buffer out = blank();
    out.linear = linear;
    // The first light among the children wins and later ones are ignored.
    const svg::FilterPrimitive* source = nullptr;
    for (const auto& c : p.children)
      if (c.kind == "feDistantLight" || c.kind == "fePointLight" || c.kind == "feSpotLight") {
        source = &c;
        break;
      }
    // Without a light the result is transparent for both kinds, although a diffuse result is
    // otherwise opaque.
    if (source == nullptr) return out;
    const double surface = number_of(p, "surfaceScale", 1);
    const double k = number_of(p, specular ? "specularConstant" : "diffuseConstant", 1);
    const double exponent = std::clamp(number_of(p, "specularExponent", 1), 1.0, 128.0);
    std::array<double, 3> lc{1, 1, 1};
    if (attr(p, "lighting-color") != nullptr) {
      const auto c = color_of(p, "lighting-color", "", linear);
      lc = {c[0] / 255.0, c[1] / 255.0, c[2] / 255.0};
    }
    const std::string_view kind = source->kind;
    std::array<double, 3> dir{0, 0, 1}, at{}, spot{};
    // A cone of -2 lies below every cosine, so a spot light without limitingConeAngle has no limit
    // from it.
    double cone = -2, spot_exp = 1;
    if (kind == "feDistantLight") {
      const double az = number_of(*source, "azimuth", 0) * std::numbers::pi / 180;
      const double el = number_of(*source, "elevation", 0) * std::numbers::pi / 180;
      // Azimuth turns from x towards y, which points down the image; elevation lifts towards the
      // viewer. Elevation 90 gives about (0, 0, 1), light from straight above.
      dir = {std::cos(az) * std::cos(el), std::sin(az) * std::cos(el), std::sin(el)};
    } else {
      at = light_at(source->x.value_or(0), source->y.value_or(0), number_of(*source, "z", 0));
      if (kind == "feSpotLight") {
        const auto to =
            light_at(number_of(*source, "pointsAtX", 0), number_of(*source, "pointsAtY", 0),
                     number_of(*source, "pointsAtZ", 0));
        spot = {to[0] - at[0], to[1] - at[1], to[2] - at[2]};
        const double n = std::hypot(spot[0], spot[1], spot[2]);
        // A light that points at its own position has no direction. The vector then stays zero,
        // the cosine below is 0 and the spot lights nothing.
        if (n > 0)
          for (auto& v : spot) v /= n;
        spot_exp = number_of(*source, "specularExponent", 1);
        // The limit is kept as a cosine so that pixels compare without an arccosine: 30 degrees
        // gives about 0.866, and a smaller cosine lies outside the cone.
        if (attr(*source, "limitingConeAngle") != nullptr)
          cone = std::cos(number_of(*source, "limitingConeAngle", 90) * std::numbers::pi / 180);
      }
    }
    // Reads past an edge repeat the edge pixel, so the slope below needs no special cases at
    // borders and corners.
    auto alpha = [&](int x, int y) {
      x = std::clamp(x, 0, in.width - 1);
      y = std::clamp(y, 0, in.height - 1);
      return in.at(x, y)[3] / 255.0;
    };
    for (int y = 0; y < in.height; ++y) {
      for (int x = 0; x < in.width; ++x) {
        // A Sobel slope of the alpha. With surface 1, a left column of 0 and a right column of 1,
        // this is -1/4 * (4 - 0) = -1, and the normal becomes (-0.71, 0, 0.71), leaning towards
        // the transparent side.
        const double nx = -surface / 4 *
                          ((alpha(x + 1, y - 1) + 2 * alpha(x + 1, y) + alpha(x + 1, y + 1)) -
                           (alpha(x - 1, y - 1) + 2 * alpha(x - 1, y) + alpha(x - 1, y + 1)));
        const double ny = -surface / 4 *
                          ((alpha(x - 1, y + 1) + 2 * alpha(x, y + 1) + alpha(x + 1, y + 1)) -
                           (alpha(x - 1, y - 1) + 2 * alpha(x, y - 1) + alpha(x + 1, y - 1)));
        const double nn = std::hypot(nx, ny, 1.0);
        const std::array<double, 3> normal{nx / nn, ny / nn, 1 / nn};
        std::array<double, 3> l = dir;
        double strength = 1;
        if (kind != "feDistantLight") {
          // A point or spot light has a new direction at each pixel, measured from the height the
          // alpha gives the surface there; a distant light keeps one direction for all.
          l = {at[0] - x, at[1] - y, at[2] - surface * alpha(x, y)};
          const double n = std::hypot(l[0], l[1], l[2]);
          if (n > 0)
            for (auto& v : l) v /= n;
          if (kind == "feSpotLight") {
            // The sign turns because l runs from the surface to the light while spot runs from the
            // light outwards. A pixel right on the axis gets 1.
            const double cosine = -(l[0] * spot[0] + l[1] * spot[1] + l[2] * spot[2]);
            // Pixels behind the light are dark even without a cone, which also keeps a negative
            // base out of std::pow.
            strength = cosine < cone || cosine <= 0 ? 0 : std::pow(cosine, spot_exp);
          }
        }
        double factor = 0;
        if (specular) {
          // The halfway vector between the light and a viewer straight above, (0, 0, 1). It has no
          // length when the light comes from exactly below, and then the highlight is zero.
          const std::array<double, 3> h{l[0], l[1], l[2] + 1};
          const double n = std::hypot(h[0], h[1], h[2]);
          const double dot =
              n > 0 ? (normal[0] * h[0] + normal[1] * h[1] + normal[2] * h[2]) / n : 0;
          factor = k * std::pow(std::max(0.0, dot), exponent);
        } else {
          factor = k * std::max(0.0, normal[0] * l[0] + normal[1] * l[1] + normal[2] * l[2]);
        }
        std::uint8_t* o = out.at(x, y);
        double top = 0;
        for (int c = 0; c < 3; ++c) {
          // Clamped before the maximum is taken, so that the alpha of a highlight is never below
          // one of its channels, as premultiplied colour requires.
          const double v = std::clamp(factor * strength * lc[c], 0.0, 1.0);
          o[c] = clamp8(v * 255);
          top = std::max(top, v);
        }
        // Highlights are as opaque as their brightest channel.
        o[3] = specular ? clamp8(top * 255) : 255;
      }
    }
    return out;
  }

  // The primitive's subregion in user units.
  svg::Rect user_subregion(const svg::FilterPrimitive& p) const {
    const bool obb = f.primitive_units == svg::Units::ObjectBoundingBox;
    // An absent x or y takes the region's edge, not the box's. Under box units a given 0.1 on a
    // box from 50 with width 200 lands at 50 + 0.1 * 200 = 70.
    auto user = [&](const std::optional<double>& v, double fallback, double origin, double size) {
      if (!v) return fallback;
      return obb ? origin + *v * size : *v;
    };
    const double x = user(p.x, region.x0, bbox.x0, bbox.width());
    const double y = user(p.y, region.y0, bbox.y0, bbox.height());
    // An absent width runs from x to the region's right edge: with a region from 0 to 100 and x =
    // 20 it is 80.
    const double w = p.width ? (obb ? *p.width * bbox.width() : *p.width) : region.x1 - x;
    const double h = p.height ? (obb ? *p.height * bbox.height() : *p.height) : region.y1 - y;
    return {x, y, x + w, y + h, true};
  }

  PixelRect subregion(const svg::FilterPrimitive& p) const {
    const svg::Rect u = user_subregion(p);
    const double x = u.x0, y = u.y0, w = u.x1 - u.x0, h = u.y1 - u.y0;
    auto px = [](double v, int limit) {
      // The value is bounded before the cast, as converting a double outside int's range is
      // undefined. Positive infinity becomes the far edge; negative infinity and NaN become 0.
      if (!std::isfinite(v)) return v > 0 ? limit : 0;
      return static_cast<int>(std::clamp(v, 0.0, static_cast<double>(limit)));
    };
    PixelRect r;
    // Rounded outwards, so that partly covered pixels belong to the subregion: at 2 pixels a unit,
    // 1.3 to 2.3 covers pixels 2 up to 5.
    r.x0 = px(std::floor((x - region.x0) * sx), source.width);
    r.y0 = px(std::floor((y - region.y0) * sy), source.height);
    // A negative width would put the right edge before the left one; this makes the rectangle
    // empty instead.
    r.x1 = std::max(r.x0, px(std::ceil((x + w - region.x0) * sx), source.width));
    r.y1 = std::max(r.y0, px(std::ceil((y + h - region.y0) * sy), source.height));
    return r;
  }

  // The user space of the filtered element to the buffer's pixels.
  svg::Transform to_pixels() const {
    // The shift comes first and the scale after it, so the region's corner lands on pixel 0, the
    // same mapping that subregion() and light_at() write out by hand.
    return svg::Transform::scale(sx, sy).then_after(
        svg::Transform::translate(-region.x0, -region.y0));
  }

  // An element drawn where it stands in the filtered element's user space, or a raster
  // fitted into the subregion; what the primitive names nothing of is transparent.
  Buffer image(const svg::FilterPrimitive& p) const {
    // The element is drawn over the whole grid, and apply() then cuts it to the subregion.
    if (p.element) return rasterize(cx, *p.element, to_pixels(), source.width, source.height);
    Buffer out = blank();
    if (!p.raster || cx.options == nullptr || !cx.options->pixels) return out;
    const auto pixels = cx.options->pixels(*p.raster);
    const svg::Rect box = user_subregion(p);
    // The comparisons are negated so that a NaN size is refused too. A raster that can't be read
    // or placed counts as skipped and leaves this primitive transparent; the filter goes on.
    if (!pixels || pixels->width == 0 || pixels->height == 0 || !(box.width() > 0) ||
        !(box.height() > 0)) {
      ++cx.report.skipped;
      return out;
    }
    paint_pixels(out, *pixels,
                 to_pixels().then_after(fit(pixels->width, pixels->height, box, p.raster->aspect)));
    return out;
  }

  // Makes one primitive's result and records its rectangle in last_rect. Keeping both under the
  // primitive's name is left to run_filter.
  Buffer apply(const svg::FilterPrimitive& p) {
    // Linear is the default: an absent attribute, or a word other than sRGB, selects it.
    const bool linear = word_of(p, "color-interpolation-filters") != "sRGB";
    const std::string_view kind = p.kind;
    Buffer out;
    if (kind == "feFlood") {
      out = blank();
      out.linear = linear;
      flood(out, color_of(p, "flood-color", "flood-opacity", linear));
    } else if (kind == "feGaussianBlur" || kind == "feDropShadow") {
      const auto dev = numbers_of(p, "stdDeviation");
      const double fallback = kind == "feDropShadow" ? 2 : 0;
      const double dx = dev.empty() ? fallback : dev[0];
      const double dy = dev.size() > 1 ? dev[1] : dx;
      Buffer in = input(in_name(p, 0), linear);
      if (kind == "feGaussianBlur") {
        // A negative deviation, or none, leaves the input as it is.
        if (dx >= 0 && dy >= 0) blur(in, length(dx, true), length(dy, false));
        out = std::move(in);
      } else {
        // The shadow is built from the input's alpha alone: blurred, moved, coloured, and then the
        // input is laid on top. The input itself stays unblurred.
        Buffer shadow = alpha_of(in);
        if (dx >= 0 && dy >= 0) blur(shadow, length(dx, true), length(dy, false));
        shadow = offset(shadow, length(number_of(p, "dx", 2), true),
                        length(number_of(p, "dy", 2), false));
        Buffer color = blank();
        color.linear = linear;
        flood(color, color_of(p, "flood-color", "flood-opacity", linear));
        // composite() reads its operator from a primitive's attributes, so a throwaway one carries
        // "in". It keeps the flood only where the shadow has alpha: half opacity on half coverage
        // gives a quarter.
        svg::FilterPrimitive in_op;
        in_op.attributes.emplace_back("operator", "in");
        composite(color, shadow, in_op);
        // `composite` wrote into its second buffer: the shadow is the coloured one now.
        over(in, shadow);
        shadow.linear = linear;
        out = std::move(shadow);
      }
    } else if (kind == "feOffset") {
      out = offset(input(in_name(p, 0), linear), length(number_of(p, "dx", 0), true),
                   length(number_of(p, "dy", 0), false));
    } else if (kind == "feColorMatrix") {
      out = input(in_name(p, 0), linear);
      color_matrix(out, p);
    } else if (kind == "feComponentTransfer") {
      out = input(in_name(p, 0), linear);
      component_transfer(out, p);
    } else if (kind == "feComposite" || kind == "feBlend") {
      // The first input is the upper layer. The second is a copy of its own because composite and
      // blend write their result into it.
      const Buffer a = input(in_name(p, 0), linear);
      out = input(in_name(p, 1), linear);
      if (kind == "feComposite")
        composite(a, out, p);
      else
        blend(a, out, word_of(p, "mode"));
    } else if (kind == "feMorphology") {
      out = input(in_name(p, 0), linear);
      const auto radius = numbers_of(p, "radius");
      const double rx = radius.empty() ? 0 : radius[0], ry = radius.size() > 1 ? radius[1] : rx;
      // A radius of zero or less leaves the input as it is; past the buffer it is the
      // buffer.
      if (rx > 0 && ry > 0) {
        // A word other than dilate, or none, erodes.
        const bool dilate = word_of(p, "operator") == "dilate";
        auto px = [&](double v, bool x) {
          // The bound comes before the cast so that a huge or infinite radius still fits the
          // integer; no buffer side is longer than it.
          return static_cast<std::int64_t>(
              std::min(std::round(length(v, x)), static_cast<double>(kMaxFilterSide)));
        };
        // The extreme over a rectangle is the extreme of its rows' extremes, so one pass along
        // each axis gives the same result at far less cost.
        extreme_axis(out, px(rx, true), true, dilate);
        extreme_axis(out, px(ry, false), false, dilate);
      }
    } else if (kind == "feTile") {
      const Buffer in = input(in_name(p, 0), linear);
      out = blank();
      out.linear = linear;
      // Asks for the rectangle under the same name as the buffer, because only the part that input
      // filled is repeated, not the empty margin around it.
      tile(in, input_rect(in_name(p, 0)), out);
    } else if (kind == "feConvolveMatrix") {
      out = input(in_name(p, 0), linear);
      convolve(out, p);
    } else if (kind == "feDisplacementMap") {
      // The map is read in the primitive's space; the image is moved as it is.
      const Buffer map = input(in_name(p, 1), linear);
      Buffer image = input(in_name(p, 0), linear);
      const double scale = number_of(p, "scale", 0);
      // One scale serves both axes but passes through length() twice, so x and y may move by
      // different pixel counts when the grid or the box isn't square.
      out = displace(image, map, length(scale, true), length(scale, false),
                     channel_of(word_of(p, "xChannelSelector")),
                     channel_of(word_of(p, "yChannelSelector")));
    } else if (kind == "feTurbulence") {
      out = blank();
      out.linear = linear;
      const auto freq = numbers_of(p, "baseFrequency");
      const double fx = freq.empty() ? 0 : freq[0], fy = freq.size() > 1 ? freq[1] : fx;
      const double octaves_given = number_of(p, "numOctaves", 1);
      // Bounded while still a double, so that a huge octave count neither overflows the cast nor
      // runs without end.
      const int octaves = static_cast<int>(
          std::clamp(std::floor(octaves_given), 0.0, static_cast<double>(kMaxOctaves)));
      // A negative frequency on either axis leaves the result transparent.
      if (fx >= 0 && fy >= 0) {
        const Turbulence noise(number_of(p, "seed", 0));
        const bool fractal = word_of(p, "type") == "fractalNoise";
        const bool stitching = word_of(p, "stitchTiles") == "stitch";
        const PixelRect r = subregion(p);
        const bool obb = f.primitive_units == svg::Units::ObjectBoundingBox;
        // The tile is the primitive's subregion in its own units.
        auto to_units = [&](double ux, double uy) {
          if (!obb) return svg::Point{ux, uy};
          return svg::Point{(ux - bbox.x0) / bbox.width(), (uy - bbox.y0) / bbox.height()};
        };
        svg::Rect tile_box;
        tile_box.include(to_units(region.x0 + r.x0 / sx, region.y0 + r.y0 / sy));
        tile_box.include(to_units(region.x0 + r.x1 / sx, region.y0 + r.y1 / sy));
        // Only the subregion is computed, as the rest would be cleared at the end anyway.
        for (int y = r.y0; y < r.y1; ++y) {
          for (int x = r.x0; x < r.x1; ++x) {
            const svg::Point at = to_units(region.x0 + (x + 0.5) / sx, region.y0 + (y + 0.5) / sy);
            std::array<double, 4> v{};
            for (int c = 0; c < 4; ++c) {
              const double n =
                  noise.sum(c, at.x, at.y, fx, fy, octaves, fractal, stitching, tile_box);
              // Fractal noise is signed and centred, so a sum of 0 becomes 0.5; for plain
              // turbulence a sum of 0 stays 0.
              v[c] = std::clamp(fractal ? (n * 255 + 255) / 2 : n * 255, 0.0, 255.0) / 255;
            }
            std::uint8_t* o = out.at(x, y);
            // The noise gives straight colour, and the buffers hold premultiplied colour: a
            // channel of 0.5 under an alpha of 0.5 is stored as a quarter of full.
            for (int c = 0; c < 3; ++c) o[c] = clamp8(v[c] * v[3] * 255);
            o[3] = clamp8(v[3] * 255);
          }
        }
      }
    } else if (kind == "feDiffuseLighting" || kind == "feSpecularLighting") {
      out = light(input(in_name(p, 0), linear), p, kind == "feSpecularLighting", linear);
    } else if (kind == "feImage") {
      out = image(p);
    } else if (kind == "feMerge") {
      out = blank();
      out.linear = linear;
      // Nodes are laid down in document order, the first at the bottom. With no nodes the result
      // stays transparent.
      for (const auto& node : p.children)
        if (node.kind == "feMergeNode") over(input(in_name(node, 0), linear), out);
    }
    // Set only after the inputs are read: until here last_rect still belongs to the previous
    // primitive, and feTile needs it.
    last_rect = subregion(p);
    clear_outside(out, last_rect);
    return out;
  }
};

// How much a primitive costs a pixel, against a blur or an offset.
double weight(const svg::FilterPrimitive& p) {
  // The noise is summed for four channels in each octave, so 5 octaves weigh 20. The clamp keeps
  // odd values from upsetting the work estimate.
  if (p.kind == "feTurbulence")
    return 4 * std::clamp(number_of(p, "numOctaves", 1), 1.0, static_cast<double>(kMaxOctaves));
  if (p.kind == "feDiffuseLighting" || p.kind == "feSpecularLighting") return 8;
  if (p.kind == "feImage") return 2;  // rendered, then kept
  if (p.kind == "feConvolveMatrix") {
    const auto order = numbers_of(p, "order");
    // A kernel without an order is 3 by 3 and weighs 9; "5 3" weighs 15.
    const double ox = order.empty() ? 3 : order[0], oy = order.size() > 1 ? order[1] : ox;
    const double cells = ox * oy;
    return std::isfinite(cells) ? std::clamp(cells, 1.0, static_cast<double>(kMaxKernelCells)) : 1;
  }
  return 1;
}

}  // namespace

// An empty result has two meanings, told apart by `unsupported`: set when a known primitive isn't
// built, clear when the filter shows nothing. A full result is in sRGB and covers the region on
// the source's grid. Under box units the caller must pass a box with area.
std::optional<Buffer> run_filter(Context& cx, const svg::Filter& f, Buffer source,
                                 const svg::Rect& region, const svg::Rect& bbox, double sx,
                                 double sy, bool& unsupported) {
  unsupported = false;
  for (const auto& p : f.primitives) {
    if (primitive_part(p.kind)) continue;
    if (!primitive_known(p.kind)) return std::nullopt;
    if (!primitive_built(p.kind)) unsupported = true;
  }
  if (unsupported) return std::nullopt;
  Runner r{cx, f, std::move(source), region, bbox, sx, sy, {}, {}, {}, {}, false};
  // Results nothing reads later are let go as soon as they are read for the last time.
  std::map<std::string_view, std::size_t, std::less<>> last_read;
  for (std::size_t i = 0; i < f.primitives.size(); ++i) {
    // Later primitives overwrite earlier indices, so the last reader remains. The keys are views
    // into the filter's own strings, which outlive this map.
    for (const auto& name : f.primitives[i].inputs) last_read[name] = i;
    // Merge nodes name their inputs on the children, so a result read only there would be dropped
    // too early without this loop.
    for (const auto& node : f.primitives[i].children)
      for (const auto& name : node.inputs) last_read[name] = i;
  }
  for (std::size_t i = 0; i < f.primitives.size(); ++i) {
    const auto& p = f.primitives[i];
    if (primitive_part(p.kind)) continue;
    r.last = r.apply(p);
    r.have_last = true;
    if (!p.result.empty()) {
      auto it = last_read.find(p.result);
      // A result is copied only if a later primitive reads its name; one that only the next
      // primitive takes without a name is served by `last`.
      if (it != last_read.end() && it->second > i) {
        // A name used twice is replaced, so that readers in between see the first result and later
        // ones the second.
        r.results.insert_or_assign(p.result, r.last);
        r.rects.insert_or_assign(p.result, r.last_rect);
      }
    }
    for (auto it = r.results.begin(); it != r.results.end();) {
      auto lr = last_read.find(it->first);
      // With a result made at 0 and last read at 2, the entry survives steps 0 and 1 and goes
      // after step 2, which bounds how many full buffers are alive.
      it = lr == last_read.end() || lr->second <= i ? r.results.erase(it) : std::next(it);
    }
  }
  // A filter holding nothing but parts ran no primitive at all and has no result.
  if (!r.have_last) return std::nullopt;
  // Whatever space the last primitive worked in, callers get sRGB.
  to_space(r.last, false);
  return std::move(r.last);
}

namespace {

// One filter of a list on its own pixel grid: its region in user units and its scale.
struct Stage {
  // The filter and region are known first. The size and scale stay zero until draw_filtered has
  // seen the whole chain, since all stages share one scale.
  const svg::Filter* filter = nullptr;
  svg::Rect region;
  int w = 0, h = 0;
  double sx = 0, sy = 0;
};

// `from`, the result of the stage before, on the next stage's grid. Both grids have
// nearly the same scale, so each pixel takes the one under its centre; what lies
// outside the earlier region is transparent.
Buffer regrid(const Buffer& from, const Stage& before, const Stage& next) {
  Buffer out(next.w, next.h);
  out.linear = from.linear;
  // The column of each pixel is the same for every row, so it is worked out once; -1 marks a pixel
  // outside the earlier region.
  std::vector<int> columns(static_cast<std::size_t>(next.w));
  for (int x = 0; x < next.w; ++x) {
    // With regions starting at 10 and 8 and both scales 4, pixel 0 has its centre at 10.125 and
    // takes column floor(2.125 * 4) = 8.
    const double ux = next.region.x0 + (x + 0.5) / next.sx;
    const double fx = std::floor((ux - before.region.x0) * before.sx);
    columns[static_cast<std::size_t>(x)] = fx >= 0 && fx < from.width ? static_cast<int>(fx) : -1;
  }
  for (int y = 0; y < next.h; ++y) {
    const double uy = next.region.y0 + (y + 0.5) / next.sy;
    const double fy = std::floor((uy - before.region.y0) * before.sy);
    // A row outside the earlier region is left as the new buffer made it; the negated test sends a
    // NaN the same way.
    if (!(fy >= 0 && fy < from.height)) continue;
    for (int x = 0; x < next.w; ++x) {
      const int fx = columns[static_cast<std::size_t>(x)];
      if (fx >= 0) std::memcpy(out.at(x, y), from.at(fx, static_cast<int>(fy)), 4);
    }
  }
  return out;
}

}  // namespace

// Works in a fixed order: refuse what can't be shown, measure the element, settle each filter's
// region and one scale for all, rasterize once, run the chain, and place the result as an image.
// Refusals before that last step leave the page untouched.
Filtered draw_filtered(Context& cx, const svg::Group& g, double opacity) {
  // A list of filters is a chain: each one's result is the source graphic of the next.
  for (const auto& f : g.filters) {
    for (const auto& p : f->primitives) {
      if (primitive_part(p.kind)) continue;
      if (!primitive_known(p.kind)) return Filtered::Nothing;
      if (!primitive_built(p.kind)) return Filtered::Unsupported;
    }
    // One empty or invalid filter in the list voids the whole chain, not just its own stage.
    if (f->primitives.empty() || !f->rect.valid) return Filtered::Nothing;
  }
  if (g.filters.empty()) return Filtered::Nothing;
  // What cairo is not given here would be lost from the image: such an element is
  // drawn as it is.
  if (!rasterizable(g, cx.options != nullptr && static_cast<bool>(cx.options->pixels), 0))
    return Filtered::Unsupported;
  svg::Rect bbox = bounds_of(g, {});
  TextBox texts;
  text_boxes(cx, g, {}, texts, 0);
  if (texts.box.valid) bbox.include(texts.box);
  // A straight horizontal or vertical line has a box without area, which can't carry box units;
  // filters in user units still work on it.
  const bool has_box = bbox.valid && bbox.width() > 0 && bbox.height() > 0;
  // Pixels a user unit: four a point of the page, fewer when a buffer would pass its
  // bounds or the chain its work.
  const svg::Transform page = cx.page.then_after(cx.ctm);
  // The lengths of the two axes after the page transform, so that rotation doesn't matter and each
  // axis keeps its own scale.
  const double ux = std::hypot(page.a, page.b), uy = std::hypot(page.c, page.d);
  if (!(ux > 0) || !(uy > 0) || !std::isfinite(ux) || !std::isfinite(uy)) return Filtered::Nothing;
  const svg::Rect view = local_view(cx);
  std::vector<Stage> stages;
  stages.reserve(g.filters.size());
  // Only ever lowered from here on, and shared by every stage, which is what lets regrid take
  // single pixels without averaging.
  double scale = kFilterScale;
  for (const auto& fp : g.filters) {
    const svg::Filter& f = *fp;
    if (!has_box && (f.units == svg::Units::ObjectBoundingBox ||
                     f.primitive_units == svg::Units::ObjectBoundingBox))
      return Filtered::Nothing;
    svg::Rect region = f.rect;
    // A rect from -0.1 to 1.1 on a box from 100 to 300 gives a region from 80 to 320.
    if (f.units == svg::Units::ObjectBoundingBox)
      region = {bbox.x0 + f.rect.x0 * bbox.width(), bbox.y0 + f.rect.y0 * bbox.height(),
                bbox.x0 + f.rect.x1 * bbox.width(), bbox.y0 + f.rect.y1 * bbox.height(), true};
    // Only what the view shows, and what that reads, is worth pixels: an element far
    // larger than the view (an image hundreds of units wide in a 16-unit icon) would
    // spend the whole work bound on what nobody sees, and its visible part get few pixels.
    if (view.valid && region.valid) {
      if (const auto reach = reach_of(f, bbox)) {
        // Two pixels at the finest scale are added to the reach, so that rounding at the cut edge
        // stays outside the view.
        const double mx = reach->first + 2 / (ux * kFilterScale);
        const double my = reach->second + 2 / (uy * kFilterScale);
        const svg::Rect seen{view.x0 - mx, view.y0 - my, view.x1 + mx, view.y1 + my, true};
        if (region.x0 < seen.x0 || region.y0 < seen.y0 || region.x1 > seen.x1 ||
            region.y1 > seen.y1) {
          region = {std::max(region.x0, seen.x0), std::max(region.y0, seen.y0),
                    std::min(region.x1, seen.x1), std::min(region.y1, seen.y1), true};
          // Nothing is left when the whole region lies beyond the view and what it reads.
          if (!(region.width() > 0) || !(region.height() > 0)) return Filtered::Nothing;
        }
      }
    }
    const double rw = region.width(), rh = region.height();
    if (!(rw > 0) || !(rh > 0) || !std::isfinite(rw) || !std::isfinite(rh) ||
        !std::isfinite(region.x0) || !std::isfinite(region.y0))
      return Filtered::Nothing;
    const double want_w = rw * ux * kFilterScale, want_h = rh * uy * kFilterScale;
    // The longer side decides for both axes. A region that wants twice kMaxFilterSide pixels
    // halves the scale of the entire chain.
    scale = std::min(
        scale, kFilterScale * std::min({1.0, kMaxFilterSide / want_w, kMaxFilterSide / want_h}));
    stages.push_back({&f, region});
  }
  double work = 0;
  for (const auto& st : stages) {
    // Starts at one, so that a pixel costs something before its primitives are counted.
    double cost = 1;
    for (const auto& p : st.filter->primitives) cost += weight(p);
    work += st.region.width() * ux * scale * st.region.height() * uy * scale * cost;
  }
  // Work grows with the square of the scale, hence the root: four times too much work halves the
  // scale.
  if (work > kMaxFilterWork) scale *= std::sqrt(kMaxFilterWork / work);
  for (auto& st : stages) {
    const double rw = st.region.width(), rh = st.region.height();
    // The small subtraction keeps rounding noise from adding a pixel, so 100.0000000001 stays 100.
    // The lower bound of 1 keeps thin regions from vanishing.
    st.w = static_cast<int>(
        std::clamp(std::ceil(rw * ux * scale - 1e-9), 1.0, static_cast<double>(kMaxFilterSide)));
    st.h = static_cast<int>(
        std::clamp(std::ceil(rh * uy * scale - 1e-9), 1.0, static_cast<double>(kMaxFilterSide)));
    // Taken back from the whole pixel count so that the buffer covers the region exactly: 10.2
    // wanted pixels become 11, and sx rises to match.
    st.sx = st.w / rw;
    st.sy = st.h / rh;
  }
  const Stage& first = stages.front();
  const svg::Transform to_pixels =
      svg::Transform::scale(first.sx, first.sy)
          .then_after(svg::Transform::translate(-first.region.x0, -first.region.y0));
  // The element is drawn only once, on the first stage's grid; later stages start from pixels.
  Buffer source = rasterize(cx, g, to_pixels, first.w, first.h);
  std::optional<Buffer> result;
  for (std::size_t i = 0; i < stages.size(); ++i) {
    const Stage& st = stages[i];
    // The result is known to be present here, since the loop returns on an empty one.
    if (i > 0) source = regrid(*result, stages[i - 1], st);
    bool unsupported = false;
    // Every stage measures box units against the element's own box, not the previous result's.
    // Without a box the region stands in, which only filters in user units can reach.
    result = run_filter(cx, *st.filter, std::move(source), st.region, has_box ? bbox : st.region,
                        st.sx, st.sy, unsupported);
    if (!result) return unsupported ? Filtered::Unsupported : Filtered::Nothing;
  }
  const Stage& last = stages.back();
  const svg::Rect& region = last.region;
  const double rw = region.width(), rh = region.height();
  const int w = last.w, h = last.h;
  // The writer takes straight colour beside its alpha.
  const double fade = std::clamp(opacity, 0.0, 1.0);
  // Widened before multiplying so that the product is not computed in int.
  auto rgb = std::make_shared<std::vector<std::uint8_t>>(static_cast<std::size_t>(w) * h * 3);
  auto alpha = std::make_shared<std::vector<std::uint8_t>>(static_cast<std::size_t>(w) * h);
  bool any = false;
  for (std::size_t i = 0, n = static_cast<std::size_t>(w) * h; i < n; ++i) {
    const std::uint8_t* px = &result->px[i * 4];
    const int a = px[3];
    for (int c = 0; c < 3; ++c)
      (*rgb)[i * 3 + c] =
          a == 0 ? 0 : static_cast<std::uint8_t>(std::min(255, (px[c] * 255 + a / 2) / a));
    (*alpha)[i] = fade == 1 ? px[3] : clamp8(px[3] * fade);
    any = any || (*alpha)[i] != 0;
  }
  ++cx.report.filtered;
  // A fully transparent result counts as drawn, but no image is written for it.
  if (!any) return Filtered::Drawn;
  utils::StableHasher hasher;
  hasher.write_str("svg filter");
  // The size is part of the identity, because images of different shapes can hold the same bytes.
  hasher.write_u32(static_cast<std::uint32_t>(w));
  hasher.write_u32(static_cast<std::uint32_t>(h));
  hasher.write(rgb->data(), rgb->size());
  hasher.write(alpha->data(), alpha->size());
  pdfw::RasterSource src;
  src.width = static_cast<std::uint32_t>(w);
  // The buffers are handed over just below, so they must be hashed before this point.
  src.height = static_cast<std::uint32_t>(h);
  src.color = std::move(rgb);
  src.alpha = std::move(alpha);
  src.interpolate = false;  // interpolation is refused by the archival standards
  src.identity = hasher.finish128();
  auto image = pdfw::Image::raster(std::move(src));
  if (!image) {
    ++cx.report.skipped;
    return Filtered::Nothing;
  }
  auto& s = *cx.surface;
  // The image is placed at the last region's corner and drawn at its size in user units, so the
  // pixel scale chosen above affects sharpness but not the size on the page.
  s.push_transform(
      pdfw::Transform::translate(static_cast<float>(region.x0), static_cast<float>(region.y0)));
  s.draw_image(*image, {static_cast<float>(rw), static_cast<float>(rh)});
  s.pop_transform();
  return Filtered::Drawn;
}

}  // namespace morvane::svgpdf

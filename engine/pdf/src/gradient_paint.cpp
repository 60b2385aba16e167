// Gradients as the writer's axial, radial and sweep shadings: the box they are placed
// against, their geometry in that box, and their stops, with extra stops where the PDF's
// own interpolation in sRGB would stray from the gradient's mixing space.

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "context.hpp"
#include "gradient_paint.hpp"
#include "morvane/library/visualize/gradient.hpp"
#include "morvane/library/visualize/mix.hpp"

namespace morvane::pdf {

namespace {

using library::ColorSpace;
using library::ProcessColorSpace;
using library::Ratio;

double finite_or_zero(double v) { return std::isfinite(v) ? v : 0; }

PaintBox shape_box(const library::Shape* shape, bool with_stroke) {
  if (shape == nullptr) return {};
  const auto r = shape->bbox(with_stroke ? library::Shape::StrokeBox::With
                                         : library::Shape::StrokeBox::Without);
  PaintBox b{Abs::pt(finite_or_zero(r.min.x.to_pt())), Abs::pt(finite_or_zero(r.min.y.to_pt())),
             Abs::pt(finite_or_zero((r.max.x - r.min.x).to_pt())),
             Abs::pt(finite_or_zero((r.max.y - r.min.y).to_pt()))};
  // A mirrored rectangle mirrors its gradient with it.
  if (const auto* rect = std::get_if<library::Geometry::RectSize>(&shape->geometry.v)) {
    if (std::signbit(rect->size.x.to_pt())) {
      b.x = b.x + b.w;
      b.w = Abs::pt(-b.w.to_pt());
    }
    if (std::signbit(rect->size.y.to_pt())) {
      b.y = b.y + b.h;
      b.h = Abs::pt(-b.h.to_pt());
    }
  }
  return b;
}

// Single precision and back, as the writer will see it.
double as_f32(Abs a) { return static_cast<double>(pt(a)); }

pdfw::Stop writer_stop(const library::Color& c, double offset) {
  const auto [color, alpha] = convert_solid(c);
  return pdfw::Stop{color, std::clamp(static_cast<float>(offset), 0.0f, 1.0f),
                    static_cast<float>(alpha) / 255.0f};
}

// The stop the walk gave last, from the sRGB components it has at hand where its colour
// is a process colour drawn in RGB: as `writer_stop` gives it for that colour. Only a stop
// the walk did not mix makes its colour.
bool drawn_in_rgb(const library::Color& c) {
  const auto variant = static_cast<library::ColorVariant>(c.space);
  return !library::is_spot(c) && variant != library::ColorVariant::Luma &&
         variant != library::ColorVariant::Cmyk;
}

// `unit_to_byte` of each of the four components: with SSE2 all at once, by the same
// steps (truncate, then up where the fraction is a half or more; below a half or NaN 0,
// from 254.5 on 255).
std::array<std::uint8_t, 4> unit_bytes(const library::Vec4& v) {
#if defined(__SSE2__)
  const __m128 x = _mm_mul_ps(_mm_loadu_ps(v.data()), _mm_set1_ps(255.0f));
  const __m128i whole = _mm_cvttps_epi32(x);
  const __m128 fraction = _mm_sub_ps(x, _mm_cvtepi32_ps(whole));
  __m128i r = _mm_sub_epi32(whole, _mm_castps_si128(_mm_cmpge_ps(fraction, _mm_set1_ps(0.5f))));
  r = _mm_and_si128(r, _mm_castps_si128(_mm_cmpge_ps(x, _mm_set1_ps(0.5f))));
  const __m128i top = _mm_castps_si128(_mm_cmpge_ps(x, _mm_set1_ps(254.5f)));
  r = _mm_or_si128(_mm_andnot_si128(top, r), _mm_and_si128(top, _mm_set1_epi32(255)));
  const __m128i packed = _mm_packus_epi16(_mm_packs_epi32(r, r), _mm_setzero_si128());
  const auto bits = static_cast<std::uint32_t>(_mm_cvtsi128_si32(packed));
  std::array<std::uint8_t, 4> out;
  std::memcpy(out.data(), &bits, 4);
  return out;
#else
  using library::unit_to_byte;
  return {unit_to_byte(v[0]), unit_to_byte(v[1]), unit_to_byte(v[2]), unit_to_byte(v[3])};
#endif
}

// Into `out`, a stop as the vector's default makes it (an RGB colour without colorant),
// from the sRGB components of its colour.
void put_rgb_stop(pdfw::Stop& out, const library::Vec4& rgb, double offset) {
  const auto b = unit_bytes(rgb);
  out.color.c = {b[0], b[1], b[2], 0};
  out.offset = std::clamp(static_cast<float>(offset), 0.0f, 1.0f);
  // Each byte over 255, as the division gives it.
  static constexpr auto kOpacity = [] {
    std::array<float, 256> t{};
    for (int i = 0; i < 256; ++i) t[static_cast<std::size_t>(i)] = static_cast<float>(i) / 255.0f;
    return t;
  }();
  out.opacity = kOpacity[b[3]];
}

// A stop of colour `c`, with `rgb` its sRGB components: as `writer_stop` gives it.
pdfw::Stop stop_of(const library::Color& c, const library::Vec4& rgb, double offset) {
  if (!drawn_in_rgb(c)) return writer_stop(c, offset);
  pdfw::Stop out;
  put_rgb_stop(out, rgb, offset);
  return out;
}

// Into `out`, as above.
void put_walked_stop(pdfw::Stop& out, const library::IntermediateStops& walk, double offset) {
  using library::ColorVariant;
  if (const library::ProcessColor* mixed = walk.last_mix(); mixed == nullptr ||
                                                            mixed->variant == ColorVariant::Luma ||
                                                            mixed->variant == ColorVariant::Cmyk) {
    const library::Color c = walk.last_color();
    if (!drawn_in_rgb(c)) {
      out = writer_stop(c, offset);
      return;
    }
  }
  put_rgb_stop(out, walk.last_rgb(), offset);
}

bool mixes_off_rgb(const ColorSpace& s) {
  if (s.spot) return false;
  return s.process == ProcessColorSpace::Oklab || s.process == ProcessColorSpace::Oklch ||
         s.process == ProcessColorSpace::Hsl || s.process == ProcessColorSpace::Hsv;
}

std::vector<pdfw::Stop> axial_stops(const library::Gradient& g) {
  const auto& stops = library::gradient_stops(g);
  std::vector<pdfw::Stop> out;
  if (stops.empty()) return out;
  const bool refine = mixes_off_rgb(library::gradient_space(g));
  // A refined pair mostly takes a few dozen stops.
  out.reserve(stops.size() * (refine ? 24 : 1) + 2);
  if (stops.size() == 1) {
    out.push_back(writer_stop(stops.front().color, stops.front().offset.v));
    out.push_back(out.front());
    return out;
  }
  // The sRGB components of the last stop where a walk found them.
  std::optional<library::Vec4> last_rgb;
  for (std::size_t i = 0; i + 1 < stops.size(); ++i) {
    const auto& a = stops[i];
    const auto& b = stops[i + 1];
    if (!refine || !(b.offset.v > a.offset.v)) {
      out.push_back(writer_stop(a.color, a.offset.v));
      // The first stop is given twice.
      if (i == 0) out.push_back(out.front());
      last_rgb.reset();
      continue;
    }
    library::IntermediateStops walk(g, a, b);
    out.push_back(stop_of(a.color, walk.left_rgb(), a.offset.v));
    if (i == 0) out.push_back(out.front());
    // Each stop the walk gives is written in its place: a stop moved in would be built
    // apart and copied, field by field.
    while (walk.advance()) put_walked_stop(out.emplace_back(), walk, walk.last_offset());
    last_rgb = walk.right_rgb();
  }
  const auto& back = stops.back();
  out.push_back(last_rgb ? stop_of(back.color, *last_rgb, back.offset.v)
                         : writer_stop(back.color, back.offset.v));
  return out;
}

std::vector<pdfw::Stop> sweep_stops(const library::Gradient& g) {
  const auto& stops = library::gradient_stops(g);
  const ColorSpace& space = library::gradient_space(g);
  std::vector<pdfw::Stop> out;
  if (stops.empty()) return out;
  const bool hue = !space.spot && (space.process == ProcessColorSpace::Oklch ||
                                   space.process == ProcessColorSpace::Hsl ||
                                   space.process == ProcessColorSpace::Hsv);
  out.push_back(writer_stop(stops.front().color, stops.front().offset.v));
  for (std::size_t i = 0; i + 1 < stops.size(); ++i) {
    const auto& a = stops[i];
    const auto& b = stops[i + 1];
    const double t0 = a.offset.v, t1 = b.offset.v;
    if (t0 == t1) {
      out.push_back(writer_stop(b.color, t1));
      continue;
    }
    double step = library::color_eq(a.color, b.color) ? 0.25 : hue ? 0.005 : 0.05;
    step = std::min(step, t1 - t0);
    for (double t = t0; t < t1;) {
      t = std::min(t + step, t1);
      const double p = (t - t0) / (t1 - t0);
      const library::WeightedColor pair[2] = {{a.color, 1 - p}, {b.color, p}};
      auto mixed = library::color_mix(pair, space);
      out.push_back(writer_stop(mixed ? *mixed : a.color, t));
    }
    out.push_back(writer_stop(b.color, t1));
  }
  return out;
}

library::Transform box_transform(const PaintBox& box) {
  return library::Transform::translate(box.x, box.y)
      .pre_concat(library::Transform::scale(Ratio{as_f32(box.w)}, Ratio{as_f32(box.h)}));
}

}  // namespace

std::optional<PaintPlacement> place_paint(library::Smart<library::RelativeTo> relative,
                                          bool on_text, const State& state,
                                          const library::Shape* shape, bool with_stroke) {
  using library::RelativeTo;
  // Under a transform that flattens the plane nothing painted is seen, and a shading or
  // pattern there would carry a singular matrix that readers refuse.
  const library::Transform& t = state.transform;
  const double det = t.sx.v * t.sy.v - t.kx.v * t.ky.v;
  if (!std::isfinite(det) || std::fabs(det) < 1e-12) return std::nullopt;
  const bool parent =
      relative.is_custom() ? relative.custom_value() == RelativeTo::Parent : on_text;
  PaintPlacement out{shape_box(shape, with_stroke), {}};
  if (out.box.w.to_pt() == 0) out.box.w = Abs::pt(1);
  if (out.box.h.to_pt() == 0) out.box.h = Abs::pt(1);
  if (parent) {
    out.box = PaintBox{Abs::zero(), Abs::zero(), state.container_size.x, state.container_size.y};
    const auto inverse = state.transform.invert();
    // Without an inverse the paint has no place in the container: nothing is drawn.
    if (!inverse) return std::nullopt;
    out.base = inverse->pre_concat(state.container_transform);
  }
  return out;
}

std::optional<ConvertedPaint> convert_gradient(const library::Gradient& g, bool on_text,
                                               const State& state, const library::Shape* shape,
                                               bool with_stroke) {
  const auto placed =
      place_paint(library::gradient_relative(g), on_text, state, shape, with_stroke);
  if (!placed) return std::nullopt;
  const PaintBox& box = placed->box;
  const library::Transform& base = placed->base;

  const library::GradientRepr& record = library::gradient_record(g);
  pdfw::Gradient out;
  out.anti_alias = library::gradient_anti_alias(g);
  if (const auto* l = std::get_if<library::LinearGradient>(&record.v)) {
    const double w = as_f32(box.w), h = as_f32(box.h);
    const double a = library::correct_aspect_ratio(l->angle, Ratio{w / h}).rad;
    const double s = std::sin(a), c = std::cos(a);
    double deg = std::fmod(a * 180 / std::numbers::pi, 360.0);
    if (deg < 0) deg += 360;
    pdfw::Point start = deg <= 90    ? pdfw::Point{0, 0}
                        : deg <= 180 ? pdfw::Point{1, 0}
                        : deg <= 270 ? pdfw::Point{1, 1}
                                     : pdfw::Point{0, 1};
    const double len = std::fabs(c) + std::fabs(s);
    out.kind = pdfw::Gradient::Kind::Linear;
    out.start = start;
    out.end = {static_cast<float>(start.x + c * len), static_cast<float>(start.y + s * len)};
    out.stops = axial_stops(g);
    out.transform = to_writer(base.pre_concat(box_transform(box)));
  } else if (const auto* r = std::get_if<library::RadialGradient>(&record.v)) {
    out.kind = pdfw::Gradient::Kind::Radial;
    out.focal = {static_cast<float>(r->focal_center.x.v), static_cast<float>(r->focal_center.y.v)};
    out.focal_radius = static_cast<float>(r->focal_radius.v);
    out.end = {static_cast<float>(r->center.x.v), static_cast<float>(r->center.y.v)};
    out.radius = static_cast<float>(r->radius.v);
    out.stops = axial_stops(g);
    out.transform = to_writer(base.pre_concat(box_transform(box)));
  } else {
    const auto& c = std::get<library::ConicGradient>(record.v);
    const double cx = c.center.x.v * as_f32(box.w), cy = c.center.y.v * as_f32(box.h);
    out.kind = pdfw::Gradient::Kind::Sweep;
    out.start = {static_cast<float>(finite_or_zero(cx)), static_cast<float>(finite_or_zero(cy))};
    out.start_angle = 0;
    out.end_angle = 360;
    out.stops = sweep_stops(g);
    // Turned about its own centre inside the box, then moved with the box. The writer's
    // sweep starts on the positive x axis and runs clockwise on the page, as the
    // gradient's angles do, so the angle is used as it is.
    const auto turn = library::Transform::rotate_at(c.angle.rad, Abs::pt(finite_or_zero(cx)),
                                                    Abs::pt(finite_or_zero(cy)));
    out.transform =
        to_writer(base.pre_concat(library::Transform::translate(box.x, box.y).pre_concat(turn)));
  }
  return ConvertedPaint{pdfw::Paint::of(std::move(out)), 255};
}

}  // namespace morvane::pdf

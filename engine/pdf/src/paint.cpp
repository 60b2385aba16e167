// Paints and strokes: engine colours into the writer's device-independent colours, with
// their alpha bytes; dashes and line styles into the writer's stroke.

#include <cmath>

#include "colors.hpp"
#include "context.hpp"
#include "gradient_paint.hpp"
#include "morvane/library/visualize/color.hpp"

namespace morvane::pdf {

using library::ColorVariant;
using library::ProcessColor;

// Luma stays gray and CMYK stays CMYK; every other process colour goes through RGB. Bytes a kind
// does not use are zero.
SolidColor convert_process_solid(const ProcessColor& p) {
  SolidColor out;
  if (p.variant == ColorVariant::Luma) {
    const auto b = p.to_luma().to_vec4_u8();
    out.kind = SolidColor::Kind::Gray;
    out.bytes = {b[0], 0, 0, 0};
    out.alpha = b[3];
  } else if (p.variant == ColorVariant::Cmyk) {
    const auto b = p.to_vec4_u8();
    out.kind = SolidColor::Kind::Cmyk;
    out.bytes = b;
    // All four CMYK bytes are ink amounts, which leaves none for alpha, so the colour is opaque.
    out.alpha = 255;
  } else {
    const auto b = p.to_rgb().to_vec4_u8();
    out.kind = SolidColor::Kind::Rgb;
    out.bytes = {b[0], b[1], b[2], 0};
    out.alpha = b[3];
  }
  return out;
}

// Maps a tint of 0 to 1 onto a byte: 0.5 gives 127.5 and so 128, while 1.2 gives 306 and is
// clamped to 255. NaN and both infinities give 0, and must be caught before the cast, which is
// undefined for NaN.
std::uint8_t tint_byte(double tint) {
  if (!std::isfinite(tint)) return 0;
  const double v = std::round(tint * 255.0);  // half away from zero
  return static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0));
}

// A spot colour keeps its tint and its colorant, with the process fallback converted alongside for
// viewers without that ink.
SolidColor convert_solid_color(const library::Color& c) {
  if (!library::is_spot(c)) return convert_process_solid(library::stored_process(c));
  SolidColor out;
  out.kind = SolidColor::Kind::Spot;
  out.tint = tint_byte(c.tint);
  out.alpha = 255;
  if (c.spot) {
    out.fallback = std::make_shared<SolidColor>(convert_process_solid(c.spot->fallback));
    if (!c.spot->name) {
      out.colorant = "None";
    } else if (c.spot->name->all) {
      out.colorant = "All";
    } else {
      out.colorant = c.spot->name->name;
      // Only a real name sets this flag, so an ink that happens to be called "All" is not mistaken
      // for the special colorant.
      out.named = true;
    }
  }
  return out;
}

namespace {

pdfw::Color writer_color(const SolidColor& solid) {
  switch (solid.kind) {
    case SolidColor::Kind::Gray:
      return pdfw::Color::gray(solid.bytes[0]);
    case SolidColor::Kind::Rgb:
      return pdfw::Color::rgb(solid.bytes[0], solid.bytes[1], solid.bytes[2]);
    case SolidColor::Kind::Cmyk:
      return pdfw::Color::cmyk(solid.bytes[0], solid.bytes[1], solid.bytes[2], solid.bytes[3]);
    case SolidColor::Kind::Spot:
      break;
  }
  // Only spot colours get here. The flag is tested before the text "All", and a fallback that is
  // itself a spot colour is replaced by black, so the recursion goes one level deep at most.
  auto colorant = std::make_shared<pdfw::Colorant>();
  colorant->kind = solid.named               ? pdfw::Colorant::Kind::Named
                   : solid.colorant == "All" ? pdfw::Colorant::Kind::All
                                             : pdfw::Colorant::Kind::None;
  if (solid.named) colorant->name = solid.colorant;
  // A spot colour always has its colorant's fallback; without one it shows as black.
  colorant->fallback = solid.fallback && solid.fallback->kind != SolidColor::Kind::Spot
                           ? writer_color(*solid.fallback)
                           : pdfw::Color::gray(0);
  return pdfw::Color::separation(std::move(colorant), solid.tint);
}

}  // namespace

// The alpha travels beside the colour, for the caller to apply as opacity.
std::pair<pdfw::Color, std::uint8_t> convert_solid(const library::Color& c) {
  const SolidColor solid = convert_solid_color(c);
  return {writer_color(solid), solid.alpha};
}

// A solid colour always converts and ignores the state and shape; gradients and tilings need them
// and may give nothing. After the first two checks the paint must be a tiling, or std::get throws.
std::optional<ConvertedPaint> convert_paint(GlobalContext& gc, const library::Paint& paint,
                                            bool on_text, const State& state,
                                            const library::Shape* shape, bool with_stroke) {
  if (const auto* color = std::get_if<library::Color>(&paint.v)) {
    const auto [c, alpha] = convert_solid(*color);
    return ConvertedPaint{pdfw::Paint::solid(c), alpha};
  }
  if (const auto* g = std::get_if<library::Gradient>(&paint.v))
    return convert_gradient(*g, on_text, state, shape, with_stroke);
  return convert_tiling(gc, std::get<library::Tiling>(paint.v), on_text, state, shape, with_stroke);
}

// No dash means a continuous line; lengths and phase are converted to points.
std::optional<pdfw::Dash> convert_dash(const std::optional<library::FixedDash>& dash) {
  if (!dash) return std::nullopt;
  pdfw::Dash out;
  out.array.reserve(dash->array.size());
  for (const auto& l : dash->array) out.array.push_back(pt(l));
  out.offset = pt(dash->phase);
  return out;
}

std::optional<pdfw::Stroke> convert_stroke(GlobalContext& gc, const library::FixedStroke& stroke,
                                           bool on_text, const State& state,
                                           const library::Shape* shape) {
  auto paint = convert_paint(gc, stroke.paint, on_text, state, shape, true);
  // A paint that gives nothing means no stroke at all, rather than one in a default colour.
  if (!paint) return std::nullopt;
  pdfw::Stroke out;
  out.paint = std::move(paint->paint);
  // The alpha byte becomes a fraction: 128 gives about 0.502.
  out.opacity = static_cast<float>(paint->alpha) / 255.0f;
  out.width = pt(stroke.thickness);
  out.miter_limit = to_f32(stroke.miter_limit.get());
  // These casts carry over the bare enum numbers, so caps and joins must keep matching values in
  // both libraries; reordering either would change line ends or corners without a compile error.
  out.cap = static_cast<pdfw::LineCap>(stroke.cap);
  out.join = static_cast<pdfw::LineJoin>(stroke.join);
  out.dash = convert_dash(stroke.dash);
  return out;
}

}  // namespace morvane::pdf

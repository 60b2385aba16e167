// Kernels that change components, and the script colour's conversions built on them.

#include <cmath>

#include "convert_support.hpp"
#include "morvane/library/foundations/repr.hpp"
#include "morvane/library/visualize/color.hpp"

namespace morvane::library {

using namespace color_detail;

namespace {

using V = ColorVariant;

// Moves v towards 1 by the share f of the gap, or towards 0 by the share -f of v when f is
// negative: 0.4 becomes 0.7 for f = 0.5 and 0.2 for f = -0.5. The fmax stops the step from
// reversing when v already lies past the end it moves towards.
float lighten_one(float v, float f) {
  const float t = f >= 0 ? 1 - v : v;
  return clamp01(v + std::fmax(t, 0.0f) * f);
}

// Mirror of lighten_one: a positive f takes that share off v and a negative one closes part of the
// gap to 1, so 0.4 becomes 0.2 for f = 0.5 and 0.7 for f = -0.5.
float darken_one(float v, float f) {
  const float t = f <= 0 ? 1 - v : v;
  return clamp01(v - std::fmax(t, 0.0f) * f);
}

// The index of the lightness-like component each kernel changes.
int light_index(V v) {
  switch (v) {
    case V::Luma:
    case V::Oklab:
    case V::Oklch:
      return 0;
    case V::Hsl:
    case V::Hsv:
      return 2;
    default:
      return -1;  // the three channels, or CMYK's inks
  }
}

ProcessColor apply_light(ProcessColor p, float f, bool lighter) {
  auto op = lighter ? lighten_one : darken_one;
  if (p.variant == V::Cmyk) {
    // All four inks change, black too, and the direction is reversed because less ink is lighter:
    // lightening 0.8 by 0.25 gives 0.6, darkening 0.6 by 0.25 gives 0.7.
    for (float& v : p.c) v = lighter ? clamp01(v - f * v) : clamp01(v + f * (1 - v));
    return p;
  }
  const int i = light_index(p.variant);
  if (i >= 0) {
    p.c[i] = op(p.c[i], f);
  } else {
    for (int j = 0; j < 3; ++j) p.c[j] = op(p.c[j], f);
  }
  return p;
}

std::expected<ProcessColor, SourceDiagnostic> change_saturation(const ProcessColor& p, Span span,
                                                                double factor, bool more) {
  if (p.variant == V::Luma) {
    return std::unexpected(SourceDiagnostic::error(span, more ? "cannot saturate grayscale color"
                                                              : "cannot desaturate grayscale color")
                               .with_hint("try converting your color to RGB first"));
  }
  const float f = static_cast<float>(factor);
  auto op = more ? lighten_one : darken_one;
  if (p.variant == V::Hsl || p.variant == V::Hsv) {
    ProcessColor out = p;
    out.c[1] = op(out.c[1], f);
    return out;
  }
  // The other spaces take a round trip through HSV, whose saturation is component 1, and come back
  // in the space of p.
  ProcessColor hsv = p.to_hsv();
  hsv.c[1] = op(hsv.c[1], f);
  return hsv.to_space(p.space());
}

// Turns a hue in degrees by half a circle and brings it into the range above 0 up to and including
// 360: 30 gives 210, 200 gives 20, and 180 gives 360 rather than 0.
float opposite_hue(float h) {
  return h - std::ceil((h + 180.0f) / 360.0f - 1.0f) * 360.0f + 180.0f;
}

}  // namespace

ProcessColor ProcessColor::lighten(double factor) const {
  return apply_light(*this, static_cast<float>(factor), true);
}

ProcessColor ProcessColor::darken(double factor) const {
  return apply_light(*this, static_cast<float>(factor), false);
}

std::expected<ProcessColor, SourceDiagnostic> ProcessColor::saturate(Span span,
                                                                     double factor) const {
  return change_saturation(*this, span, factor, true);
}

std::expected<ProcessColor, SourceDiagnostic> ProcessColor::desaturate(Span span,
                                                                       double factor) const {
  return change_saturation(*this, span, factor, false);
}

// Inverts in space s, then returns to the colour's own space. The inversion leaves alpha alone,
// and for CMYK the black ink; HSL and HSV turn only the hue.
ProcessColor ProcessColor::negate(ProcessColorSpace s) const {
  ProcessColor p = to_space(s);
  switch (p.variant) {
    case V::Luma:
      p.c[0] = 1 - p.c[0];
      break;
    case V::Oklab:
      p.c = {1 - p.c[0], -p.c[1], -p.c[2], p.c[3]};
      break;
    case V::Oklch:
      p.c[0] = 1 - p.c[0];
      p.c[2] = opposite_hue(p.c[2]);
      break;
    case V::Hsl:
    case V::Hsv:
      p.c[0] = opposite_hue(p.c[0]);
      break;
    case V::Rgb:
    case V::LinearRgb:
    case V::Cmyk:
      for (int i = 0; i < 3; ++i) p.c[i] = 1 - p.c[i];
      break;
  }
  return p.to_space(space());
}

// A spot colour becomes its fallback, lightened by what the tint lacks: tint 0.3 lightens by 0.7.
// A NaN tint counts as full, and a missing colorant means a default ProcessColor as the fallback.
ProcessColor color_to_process(const Color& c) {
  if (!is_spot(c)) return stored_process(c);
  const ProcessColor fallback = c.spot ? c.spot->fallback : ProcessColor{};
  double f = 1.0 - c.tint;
  if (std::isnan(f)) f = 0;
  return fallback.lighten(f);
}

ProcessColor color_to_rgb(const Color& c) { return color_to_process(c).to_rgb(); }

ColorSpace color_space_of(const Color& c) {
  if (is_spot(c)) return {ProcessColorSpace::Srgb, c.spot};
  return {stored_process(c).space(), nullptr};
}

std::string colorant_written_name(const SpotColorant& c) {
  if (!c.name) return "none";
  return repr_str(c.name->all ? std::string_view("all") : std::string_view(c.name->name));
}

// Any colour can go to a process space, but a spot space accepts only a spot colour of an equal
// colorant, which is returned unchanged.
std::expected<Color, HintedString> color_to_space(const Color& c, const ColorSpace& s) {
  if (!s.spot) return make_color(color_to_process(c).to_space(s.process));
  if (!is_spot(c)) {
    return std::unexpected(
        HintedString("cannot convert process color to spot colorant space")
            .with_hint(SharedString("process color cannot be expressed in spot colorant `" +
                                    colorant_written_name(*s.spot) + "`"))
            .with_hint("try converting the spot color to the process space instead"));
  }
  const SpotColorant none;
  const SpotColorant& own = c.spot ? *c.spot : none;
  if (c.spot == s.spot || colorant_eq(own, *s.spot)) return c;
  return std::unexpected(
      HintedString("cannot convert spot color to different spot colorant")
          .with_hint(SharedString("colorant of the color is `" + colorant_written_name(own) + "`"))
          .with_hint(SharedString("colorant of the color space is `" +
                                  colorant_written_name(*s.spot) + "`")));
}

std::expected<Color, std::string> color_scale_alpha(const Color& c, double factor) {
  if (is_spot(c)) return std::unexpected(std::string("spot colors do not have an alpha component"));
  ProcessColor p = stored_process(c);
  if (p.variant == V::Cmyk)
    return std::unexpected(std::string("CMYK does not have an alpha component"));
  const float f = static_cast<float>(factor);
  // Luma stores its alpha right after the lightness; the other spaces left here keep it in the
  // fourth slot.
  const int i = p.variant == V::Luma ? 1 : 3;
  const float a = p.c[i];
  // A positive factor closes that share of the gap to opaque, a negative one takes that share of
  // the alpha away: 0.4 goes to 0.7 for 0.5 and to 0.2 for -0.5.
  p.c[i] = clamp01(a + f * (f > 0 ? 1 - a : a));
  return make_color(p);
}

}  // namespace morvane::library

/*
 * Mixes weighted colours by averaging their components in one working space. color_mix takes the
 * space it is given or lets resolve_color_space find one, then passes each colour through
 * color_to_space, so a colour that cannot go there ends the mix with an error. Two colours in a
 * space with a hue get a path of their own, where the hue follows the shorter arc. Other mixes are
 * summed as vectors, divided by the total weight and rebuilt by from_mean as a tint or a process
 * colour.
 */
#include "morvane/library/visualize/mix.hpp"

#include <cmath>

#include "convert_support.hpp"

namespace morvane::library {

ColorVariant variant_of(ProcessColorSpace s) {
  switch (s) {
    case ProcessColorSpace::Oklab:
      return ColorVariant::Oklab;
    case ProcessColorSpace::Oklch:
      return ColorVariant::Oklch;
    case ProcessColorSpace::Srgb:
      return ColorVariant::Rgb;
    case ProcessColorSpace::D65Gray:
      return ColorVariant::Luma;
    case ProcessColorSpace::LinearRgb:
      return ColorVariant::LinearRgb;
    case ProcessColorSpace::Hsl:
      return ColorVariant::Hsl;
    case ProcessColorSpace::Hsv:
      return ColorVariant::Hsv;
    case ProcessColorSpace::Cmyk:
      return ColorVariant::Cmyk;
  }
  return ColorVariant::Rgb;
}

// Picks the shared colorant only if every colour is spot and the colorants are equal; one process
// colour, one missing colorant or an empty list gives Oklab.
ColorSpace resolve_color_space(std::span<const WeightedColor> colors) {
  const ColorSpace oklab{ProcessColorSpace::Oklab, nullptr};
  std::shared_ptr<const SpotColorant> verdict;
  for (const WeightedColor& w : colors) {
    if (!is_spot(w.color) || !w.color.spot) return oklab;
    if (!verdict) {
      verdict = w.color.spot;
    } else if (verdict != w.color.spot && !colorant_eq(*verdict, *w.color.spot)) {
      return oklab;
    }
  }
  if (!verdict) return oklab;
  return {ProcessColorSpace::Srgb, verdict};
}

namespace {

Color from_mean(const ColorSpace& space, const Vec4& v) {
  if (space.spot) {
    // Single weights may be negative, so the mean can leave 0..1: tints 0.9 and 0.2 with weights 2
    // and -1 give 1.6, clamped to 1.
    float t = color_detail::clamp01(v[0]);
    if (std::isnan(t)) t = 0;
    return make_spot_color(space.spot, Ratio{t});
  }
  const ColorVariant variant = variant_of(space.process);
  // Luma's alpha is taken from the fourth slot, where the averaged vector holds it.
  if (variant == ColorVariant::Luma) return make_color(ProcessColor::luma(v[0], v[3]));
  return make_color(ProcessColor::of(variant, v[0], v[1], v[2], v[3]));
}

bool hue_based(const ColorSpace& s) {
  return !s.spot && (s.process == ProcessColorSpace::Oklch || s.process == ProcessColorSpace::Hsl ||
                     s.process == ProcessColorSpace::Hsv);
}

}  // namespace

std::expected<Color, HintedString> color_mix(std::span<const WeightedColor> colors,
                                             const std::optional<ColorSpace>& given) {
  const ColorSpace space = given ? *given : resolve_color_space(colors);
  if (hue_based(space) && colors.size() > 2) {
    return std::unexpected(HintedString("cannot mix more than two colors in a hue-based space"));
  }
  if (hue_based(space) && colors.size() == 2) {
    auto a = color_to_space(colors[0].color, space);
    if (!a) return std::unexpected(std::move(a.error()));
    auto b = color_to_space(colors[1].color, space);
    if (!b) return std::unexpected(std::move(b.error()));
    const Vec4 x1 = color_to_vec4(*a), x2 = color_to_vec4(*b);
    const float w1 = static_cast<float>(colors[0].weight),
                w2 = static_cast<float>(colors[1].weight);
    const float total = w1 + w2;
    if (total <= 0) return std::unexpected(HintedString("sum of weights must be positive"));
    const int hue = space.process == ProcessColorSpace::Oklch ? 2 : 0;
    Vec4 out;
    for (int i = 0; i < 4; ++i) {
      float h1 = x1[i], h2 = x2[i];
      // Lifting the smaller hue by a full circle makes the mean take the shorter arc: 350 and 10
      // become 350 and 370, and equal weights give 360, not 180.
      if (i == hue && std::fabs(h1 - h2) > 180) (h1 < h2 ? h1 : h2) += 360;
      out[i] = (h1 * w1 + h2 * w2) / total;
    }
    return make_color(ProcessColor::of(variant_of(space.process), out[0], out[1], out[2], out[3]));
  }
  Vec4 sum{0, 0, 0, 0};
  float total = 0;
  for (const WeightedColor& w : colors) {
    auto c = color_to_space(w.color, space);
    if (!c) return std::unexpected(std::move(c.error()));
    const Vec4 v = color_to_vec4(*c);
    const float weight = static_cast<float>(w.weight);
    for (int i = 0; i < 4; ++i) sum[i] += v[i] * weight;
    total += weight;
  }
  // A NaN weight gives a NaN mean, not an error: NaN components have defined bytes.
  if (total <= 0) return std::unexpected(HintedString("sum of weights must be positive"));
  for (float& s : sum) s /= total;
  return from_mean(space, sum);
}

}  // namespace morvane::library

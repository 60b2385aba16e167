#pragma once
// Mixing colours: a weighted mean in one space, the shorter way round for hues. Gradients
// and the PDF writer mix two colours at a time with it.

#include <expected>
#include <optional>
#include <span>

#include "morvane/library/visualize/color.hpp"

namespace morvane::library {

struct WeightedColor {
  Color color;
  double weight = 1;
};

// The space an automatic mix uses: the colorant all colours share, else Oklab.
ColorSpace resolve_color_space(std::span<const WeightedColor> colors);

// `space` absent: the automatic space.
std::expected<Color, HintedString> color_mix(std::span<const WeightedColor> colors,
                                             const std::optional<ColorSpace>& space);

ColorVariant variant_of(ProcessColorSpace s);

}  // namespace morvane::library

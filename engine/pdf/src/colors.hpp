#pragma once
// A solid colour as the PDF would carry it: grey, RGB, CMYK or a spot colour with its
// tint byte, plus the alpha byte.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "morvane/library/foundations/value.hpp"
#include "morvane/library/visualize/color.hpp"
#include "morvane/library/visualize/stroke.hpp"
#include "morvane/pdfwriter/pdfwriter.hpp"

namespace morvane::pdf {

struct SolidColor {
  enum class Kind : std::uint8_t { Gray, Rgb, Cmyk, Spot };
  Kind kind = Kind::Rgb;
  std::array<std::uint8_t, 4> bytes{};
  std::uint8_t alpha = 255;
  // Spot colours: "All", "None" or the colorant's own name, its fallback and tint.
  std::string colorant;
  bool named = false;  // a colorant of its own name, not All or None
  std::shared_ptr<const SolidColor> fallback;
  std::uint8_t tint = 0;
};

SolidColor convert_process_solid(const library::ProcessColor& p);
SolidColor convert_solid_color(const library::Color& c);
std::uint8_t tint_byte(double tint);
std::optional<pdfw::Dash> convert_dash(const std::optional<library::FixedDash>& dash);

}  // namespace morvane::pdf

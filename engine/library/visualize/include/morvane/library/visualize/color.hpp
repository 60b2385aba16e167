#pragma once
// Colours: the eight process layouts in 32-bit floats, spot colorants and spot colours,
// the conversions between the spaces and the kernels that change components. Every
// operation takes its colour by value and returns a new one; colours are shared freely
// between threads.
//
// The value model's `Color` is the script colour: `space` 0..7 holds a process colour's
// variant with its components, `kSpotSpace` a spot colour (its colorant in `spot`, its
// tint in `tint`).

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "morvane/library/diag.hpp"
#include "morvane/library/foundations/hash.hpp"
#include "morvane/library/foundations/value.hpp"

namespace morvane::library {

// In the stored order: the variant number is written into hashes.
enum class ColorVariant : std::uint8_t { Luma, Oklab, Oklch, Rgb, LinearRgb, Cmyk, Hsl, Hsv };

// The order every cast and table of spaces uses.
enum class ProcessColorSpace : std::uint8_t {
  Oklab,
  Oklch,
  Srgb,
  D65Gray,
  LinearRgb,
  Hsl,
  Hsv,
  Cmyk
};

inline constexpr std::uint8_t kSpotSpace = 8;

using Vec4 = std::array<float, 4>;

struct Cmyk {
  float c = 0, m = 0, y = 0, k = 0;
  // sRGB through the embedded profile: inks quantised to bytes, three bytes back, alpha 1.
  Vec4 to_rgba() const;
};

struct ProcessColor {
  ColorVariant variant = ColorVariant::Rgb;
  // Luma uses the first two (grey, alpha); Cmyk holds its four inks and no alpha.
  Vec4 c{0, 0, 0, 1};

  static ProcessColor luma(float l, float a = 1) { return {ColorVariant::Luma, {l, a, 0, 0}}; }
  static ProcessColor of(ColorVariant v, float a, float b, float c, float d) {
    return {v, {a, b, c, d}};
  }

  ProcessColorSpace space() const;
  Vec4 to_vec4() const;
  std::array<std::uint8_t, 4> to_vec4_u8() const;
  // Ratios, floats and angles as the script sees them; without alpha the last one goes,
  // except for CMYK, which always has four.
  std::vector<Value> components(bool alpha) const;

  static std::expected<ProcessColor, std::string> from_str(std::string_view text);
  static std::expected<ProcessColor, HintedString> from_value(const Value& v);

  ProcessColor to_space(ProcessColorSpace s) const;
  ProcessColor to_oklab() const;
  ProcessColor to_oklch() const;
  ProcessColor to_rgb() const;
  ProcessColor to_luma() const;
  ProcessColor to_linear_rgb() const;
  ProcessColor to_hsl() const;
  ProcessColor to_hsv() const;
  ProcessColor to_cmyk() const;
  std::string to_hex() const;

  ProcessColor lighten(double factor) const;
  ProcessColor darken(double factor) const;
  std::expected<ProcessColor, SourceDiagnostic> saturate(Span span, double factor) const;
  std::expected<ProcessColor, SourceDiagnostic> desaturate(Span span, double factor) const;
  ProcessColor negate(ProcessColorSpace s) const;

  // Not field by field: see color.cpp for which components each variant compares.
  friend bool operator==(const ProcessColor& a, const ProcessColor& b);
};

// Absent name: no colorant at all (cuts, varnishes).
struct SpotColorantName {
  bool all = false;  // "all": every plate
  std::string name;  // the custom colorant's name when not `all`
  friend bool operator==(const SpotColorantName&, const SpotColorantName&) = default;
};

struct SpotColorant {
  std::optional<SpotColorantName> name;
  ProcessColor fallback;
  friend bool operator==(const SpotColorant&, const SpotColorant&) = default;
};

struct ColorSpace {
  ProcessColorSpace process = ProcessColorSpace::Srgb;
  std::shared_ptr<const SpotColorant> spot;  // set for a spot space
};

// Building and reading the script colour.
Color make_color(const ProcessColor& p);
Color make_spot_color(std::shared_ptr<const SpotColorant> colorant, Ratio tint);
inline bool is_spot(const Color& c) { return c.space == kSpotSpace; }
// The process colour stored in a non-spot colour.
ProcessColor stored_process(const Color& c);

// Equality and hashing of script colours: process colours through `ProcessColor`'s
// equality and `to_vec4`, spot colours through their colorant and tint.
bool color_eq(const Color& a, const Color& b);
bool colorant_eq(const SpotColorant& a, const SpotColorant& b);
void hash_color(DynHasher& h, const Color& c);
Vec4 color_to_vec4(const Color& c);

ProcessColor color_to_process(const Color& c);
ProcessColor color_to_rgb(const Color& c);
std::expected<Color, HintedString> color_to_space(const Color& c, const ColorSpace& s);
std::expected<Color, std::string> color_scale_alpha(const Color& c, double factor);
ColorSpace color_space_of(const Color& c);
// "all" and custom names quoted, `none` without a name.
std::string colorant_written_name(const SpotColorant& c);

// Written forms: constructor calls ("luma(50%)", "rgb(\"#ff0000\")", "color.spot(..).tint(70%)").
std::string process_repr(const ProcessColor& p);
std::string colorant_name_repr(const SpotColorantName& n);
std::string colorant_repr(const SpotColorant& c);
std::string color_repr(const Color& c);

// The hue rules.
float wrapped_hue(float h);
float reduced_hue(float h);
double script_hue_radians(float h);

// Byte views with NaN defined: a NaN component gives byte 0. Rounds half away from zero
// as std::round does, without the library call: below 0.5 (and NaN, which no integer
// conversion may see) the byte is 0, from 254.5 on it is 255, and between them the
// fraction left by truncating is exact. Inline: every component written goes through it.
inline std::uint8_t unit_to_byte(float v) {
  const float x = v * 255.0f;
  if (!(x >= 0.5f)) return 0;
  if (x >= 254.5f) return 255;
  const int whole = static_cast<int>(x);
  return static_cast<std::uint8_t>(whole + (x - static_cast<float>(whole) >= 0.5f ? 1 : 0));
}

}  // namespace morvane::library

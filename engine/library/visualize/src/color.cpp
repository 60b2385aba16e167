// The stored form of colours: equality, hashing, the numeric views and hex parsing.

#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>

#include "morvane/library/foundations/cast.hpp"
#include "morvane/library/foundations/hash.hpp"
#include "morvane/library/visualize/color.hpp"

namespace morvane::library {

namespace {

std::uint32_t float_bits(float f) { return std::bit_cast<std::uint32_t>(f); }

// Hues compare modulo whole turns, so 370 and 10 are equal: both reduce to 10. A NaN hue equals
// nothing, itself included.
bool hue_eq(float a, float b) { return reduced_hue(a) == reduced_hue(b); }

}  // namespace

// The first line shifts the hue by whole turns into (-180, 180], and negative results are then
// lifted by one turn. For 270 the ceiling is of 0.25, so one turn is taken off to give -90, and
// the lift brings back 270.
float wrapped_hue(float h) {
  float x = h - std::ceil((h + 180.0f) / 360.0f - 1.0f) * 360.0f;
  x = std::fmod(x, 360.0f);
  if (x < 0) x += 360.0f;
  return x;
}

float reduced_hue(float h) {
  // A hue is mostly in [0°, 360°) already, or within a turn past it (a mix across 0°):
  // there the quotient's floor is 0 or 1 (it never rounds up to the next whole number),
  // so the difference is the same without the division.
  if (h >= 0x1p-126f && h < 360.0f) return h;
  if (h >= 360.0f && h < 720.0f) return h - 360.0f;
  const float x = h - std::floor(h / 360.0f) * 360.0f;
  // A tiny negative hue such as -1e-10 gets a full turn added and rounds to exactly 360 in float.
  // It has to become 0 here, or it would not compare equal to a hue of 0. Subnormal results
  // collapse to 0 for the same reason.
  if (x >= 360.0f || std::fpclassify(x) == FP_SUBNORMAL) return 0;
  return x;
}

// Centres the hue in float exactly as `wrapped_hue` does, but does the remainder, the lift and the
// conversion in double, so scripts get the finer value. An infinite hue turns into NaN in the
// subtraction and, like a NaN hue, reads as 0.
double script_hue_radians(float h) {
  const float x = h - std::ceil((h + 180.0f) / 360.0f - 1.0f) * 360.0f;
  double d = std::fmod(static_cast<double>(x), 360.0);
  if (d < 0) d += 360.0;
  const double r = d * (std::numbers::pi / 180.0);
  return std::isnan(r) ? 0.0 : r;
}

ProcessColorSpace ProcessColor::space() const {
  switch (variant) {
    case ColorVariant::Luma:
      return ProcessColorSpace::D65Gray;
    case ColorVariant::Oklab:
      return ProcessColorSpace::Oklab;
    case ColorVariant::Oklch:
      return ProcessColorSpace::Oklch;
    case ColorVariant::Rgb:
      return ProcessColorSpace::Srgb;
    case ColorVariant::LinearRgb:
      return ProcessColorSpace::LinearRgb;
    case ColorVariant::Cmyk:
      return ProcessColorSpace::Cmyk;
    case ColorVariant::Hsl:
      return ProcessColorSpace::Hsl;
    case ColorVariant::Hsv:
      return ProcessColorSpace::Hsv;
  }
  return ProcessColorSpace::Srgb;
}

// Luma keeps its alpha in the second slot, so the lightness is repeated to fill three channels and
// the alpha moves to the fourth. Hues come out wrapped, so 370 and 10 give the same vector. For
// CMYK the fourth number is the key, not an alpha.
Vec4 ProcessColor::to_vec4() const {
  switch (variant) {
    case ColorVariant::Luma:
      return {c[0], c[0], c[0], c[1]};
    case ColorVariant::Oklch:
      return {c[0], c[1], wrapped_hue(c[2]), c[3]};
    case ColorVariant::Hsl:
    case ColorVariant::Hsv:
      return {wrapped_hue(c[0]), c[1], c[2], c[3]};
    default:
      return c;
  }
}

std::array<std::uint8_t, 4> ProcessColor::to_vec4_u8() const {
  const Vec4 v = to_vec4();
  return {unit_to_byte(v[0]), unit_to_byte(v[1]), unit_to_byte(v[2]), unit_to_byte(v[3])};
}

std::vector<Value> ProcessColor::components(bool alpha) const {
  auto ratio = [](float f) { return Value(Ratio{std::isnan(f) ? 0.0 : static_cast<double>(f)}); };
  auto angle = [](float h) { return Value(Angle{script_hue_radians(h)}); };
  auto flt = [](float f) { return Value(static_cast<double>(f)); };
  std::vector<Value> out;
  switch (variant) {
    case ColorVariant::Luma:
      out = {ratio(c[0]), ratio(c[1])};
      break;
    case ColorVariant::Oklab:
      out = {ratio(c[0]), flt(c[1]), flt(c[2]), ratio(c[3])};
      break;
    case ColorVariant::Oklch:
      out = {ratio(c[0]), flt(c[1]), angle(c[2]), ratio(c[3])};
      break;
    case ColorVariant::Rgb:
    case ColorVariant::LinearRgb:
    case ColorVariant::Cmyk:
      out = {ratio(c[0]), ratio(c[1]), ratio(c[2]), ratio(c[3])};
      break;
    case ColorVariant::Hsl:
    case ColorVariant::Hsv:
      out = {angle(c[0]), ratio(c[1]), ratio(c[2]), ratio(c[3])};
      break;
  }
  // CMYK has no alpha: its last entry is the key, and dropping it would lose part of the colour.
  // In the other variants the alpha is last, so removing the final entry is enough.
  if (!alpha && variant != ColorVariant::Cmyk) out.pop_back();
  return out;
}

// Colours of different variants are unequal even if they would look alike, as nothing is converted
// here. RGB compares after rounding to bytes, so differences that vanish in that rounding do not
// count, while the variants with a hue compare it modulo whole turns and their other numbers
// exactly.
bool operator==(const ProcessColor& a, const ProcessColor& b) {
  if (a.variant != b.variant) return false;
  switch (a.variant) {
    case ColorVariant::Luma:
      return unit_to_byte(a.c[0]) == unit_to_byte(b.c[0]);
    case ColorVariant::Rgb:
      return a.to_vec4_u8() == b.to_vec4_u8();
    case ColorVariant::Oklch:
      return a.c[0] == b.c[0] && a.c[1] == b.c[1] && hue_eq(a.c[2], b.c[2]) && a.c[3] == b.c[3];
    case ColorVariant::Hsl:
    case ColorVariant::Hsv:
      return hue_eq(a.c[0], b.c[0]) && a.c[1] == b.c[1] && a.c[2] == b.c[2] && a.c[3] == b.c[3];
    default:
      return a.c[0] == b.c[0] && a.c[1] == b.c[1] && a.c[2] == b.c[2] && a.c[3] == b.c[3];
  }
}

// One leading hash is optional. The letters are checked before the length, so a text wrong in both
// ways reports its letters; an empty text passes the first check and fails on length. Three or six
// digits leave the alpha at its preset 255.
std::expected<ProcessColor, std::string> ProcessColor::from_str(std::string_view text) {
  if (!text.empty() && text.front() == '#') text.remove_prefix(1);
  auto digit = [](char ch) -> int {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    return -1;
  };
  for (char ch : text) {
    if (digit(ch) < 0)
      return std::unexpected(std::string("color string contains non-hexadecimal letters"));
  }
  const std::size_t n = text.size();
  if (n != 3 && n != 4 && n != 6 && n != 8)
    return std::unexpected(std::string("color string has wrong length"));
  int bytes[4] = {0, 0, 0, 255};
  if (n <= 4) {
    // Multiplying by 17 doubles the digit, as the short notation means: 8 becomes 136, which is
    // 0x88, and f becomes 255.
    for (std::size_t i = 0; i < n; ++i) bytes[i] = digit(text[i]) * 17;
  } else {
    for (std::size_t i = 0; i < n / 2; ++i)
      bytes[i] = digit(text[2 * i]) * 16 + digit(text[2 * i + 1]);
  }
  return ProcessColor::of(ColorVariant::Rgb, bytes[0] / 255.0f, bytes[1] / 255.0f,
                          bytes[2] / 255.0f, bytes[3] / 255.0f);
}

std::expected<ProcessColor, HintedString> ProcessColor::from_value(const Value& v) {
  if (const Color* c = v.get_if<Color>()) {
    if (is_spot(*c))
      return std::unexpected(HintedString("spot color found where process color is required"));
    return stored_process(*c);
  }
  return std::unexpected(CastInfo::of(Value::Kind::Color).error(v));
}

Color make_color(const ProcessColor& p) {
  Color c;
  c.space = static_cast<std::uint8_t>(p.variant);
  for (int i = 0; i < 4; ++i) c.components[i] = p.c[i];
  return c;
}

Color make_spot_color(std::shared_ptr<const SpotColorant> colorant, Ratio tint) {
  Color c;
  c.space = kSpotSpace;
  c.spot = std::move(colorant);
  c.tint = static_cast<float>(tint.v);
  const float t = static_cast<float>(tint.v);
  for (float& f : c.components) f = t;
  return c;
}

// Reverses `make_color`. A spot colour has no variant and would come back as RGB holding its tint
// four times, so the callers here test `is_spot` first.
ProcessColor stored_process(const Color& c) {
  ProcessColor p;
  p.variant = c.space < kSpotSpace ? static_cast<ColorVariant>(c.space) : ColorVariant::Rgb;
  for (int i = 0; i < 4; ++i) p.c[i] = c.components[i];
  return p;
}

bool colorant_eq(const SpotColorant& a, const SpotColorant& b) {
  return a.name == b.name && a.fallback == b.fallback;
}

// Spot colours need equal tints and then equal colorants. Sharing one colorant object, or both
// having none, settles it without comparing contents; if just one has a colorant they differ.
bool color_eq(const Color& a, const Color& b) {
  if (is_spot(a) != is_spot(b)) return false;
  if (!is_spot(a)) return stored_process(a) == stored_process(b);
  if (a.tint != b.tint) return false;
  if (a.spot == b.spot) return true;
  return a.spot && b.spot && colorant_eq(*a.spot, *b.spot);
}

Vec4 color_to_vec4(const Color& c) {
  if (is_spot(c)) {
    const float t = static_cast<float>(c.tint);
    return {t, t, t, t};
  }
  return stored_process(c).to_vec4();
}

namespace {

void hash_process(DynHasher& h, const ProcessColor& p) {
  h.write_u64(static_cast<std::uint64_t>(p.variant));
  for (float f : p.to_vec4()) h.write_u32(float_bits(f));
}

}  // namespace

// The leading 0 or 1 keeps process and spot colours apart. Each optional part is likewise preceded
// by a flag, so an absent name cannot be mistaken for the data that follows it.
void hash_color(DynHasher& h, const Color& c) {
  if (!is_spot(c)) {
    h.write_u64(0);
    hash_process(h, stored_process(c));
    return;
  }
  h.write_u64(1);
  if (c.spot) {
    const SpotColorant& s = *c.spot;
    h.write_u64(s.name ? 1 : 0);
    if (s.name) {
      h.write_u64(s.name->all ? 0 : 1);
      if (!s.name->all) {
        h.write(s.name->name.data(), s.name->name.size());
        // Marks where the name ends, so its bytes cannot run into the fallback's. The byte 0xFF
        // does not occur in UTF-8 text.
        h.write_u8(0xFF);
      }
    }
    hash_process(h, s.fallback);
  }
  h.write_u64(std::bit_cast<std::uint64_t>(static_cast<double>(c.tint)));
}

}  // namespace morvane::library

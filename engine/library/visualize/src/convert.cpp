// Conversions between the process spaces, in 32-bit floats. Out-of-range and NaN inputs
// go through the formulas as they are: only the steps that say so clamp.

#include <cmath>
#include <cstdint>

#include "convert_support.hpp"
#include "morvane/library/visualize/color.hpp"

namespace morvane::library::color_detail {

// Negative inputs take the linear branch, which keeps them away from pow, where a fractional
// exponent would turn them into NaN. NaN fails the comparison and comes out of pow as NaN. A
// linear 0.214 encodes to about 0.5.
float srgb_encode(float v) {
  if (v <= 0.0031308f) return 12.92f * v;
  return 1.055f * std::pow(v, 1.0f / 2.4f) - 0.055f;
}

float srgb_decode(float v) {
  if (v <= 0.04045f) return v * (1.0f / 12.92f);
  // The fma computes (v + 0.055) / 1.055 with one rounding. For v = 0.5 the base is about 0.526
  // and the result about 0.214, which srgb_encode takes back to 0.5.
  return std::pow(std::fma(v, 1.0f / 1.055f, 0.055f / 1.055f), 2.4f);
}

Vec3 linear_to_oklab(Vec3 rgb) {
  const float r = rgb[0], g = rgb[1], b = rgb[2];
  // cbrt is defined for negative sums, so colours outside the gamut keep a real root where pow
  // would give NaN. Each row's weights sum to 1, so a grey x yields three roots equal to cbrt(x),
  // and a and b cancel to nearly zero.
  const float l = std::cbrt(0.4122214708f * r + 0.5363325363f * g + 0.0514459929f * b);
  const float m = std::cbrt(0.2119034982f * r + 0.6806995451f * g + 0.1073969566f * b);
  const float s = std::cbrt(0.0883024619f * r + 0.2817188376f * g + 0.6299787005f * b);
  return {0.2104542553f * l + 0.7936177850f * m - 0.0040720468f * s,
          1.9779984951f * l - 2.4285922050f * m + 0.4505937099f * s,
          0.0259040371f * l + 0.7827717662f * m - 0.8086757660f * s};
}

// Returns the roots before cubing, because oklab_to_linear and luminance_oklab cube them and then
// apply different weights.
Vec3 oklab_to_lms_roots(Vec3 lab) {
  const float L = lab[0], a = lab[1], b = lab[2];
  return {L + 0.3963377774f * a + 0.2158037573f * b, L - 0.1055613458f * a - 0.0638541728f * b,
          L - 0.0894841775f * a - 1.2914855480f * b};
}

Vec3 oklab_to_linear(Vec3 lab) {
  const Vec3 r = oklab_to_lms_roots(lab);
  const float l = r[0] * r[0] * r[0], m = r[1] * r[1] * r[1], s = r[2] * r[2] * r[2];
  return {4.0767416621f * l - 3.3077115913f * m + 0.2309699292f * s,
          -1.2684380046f * l + 2.6097574011f * m - 0.3413193965f * s,
          -0.0041960863f * l - 0.7034186147f * m + 1.7076147010f * s};
}

float luminance_linear(Vec3 rgb) {
  return 0.2126729f * rgb[0] + 0.7151522f * rgb[1] + 0.072175f * rgb[2];
}

float luminance_oklab(Vec3 lab) {
  const Vec3 r = oklab_to_lms_roots(lab);
  // The weights apply to the cubed roots directly, which skips the linear RGB matrix. They sum to
  // about 1, so L = 1 with a = b = 0 gives a luminance of about 1.
  return -0.04057576f * (r[0] * r[0] * r[0]) + 1.1122868f * (r[1] * r[1] * r[1]) -
         0.07171106f * (r[2] * r[2] * r[2]);
}

Vec3 oklch_to_oklab(float L, float C, float h) {
  // fmax also returns 0 for a NaN chroma, so only the lightness or the hue can bring NaN into the
  // result.
  const float c = std::fmax(C, 0.0f);
  return {L, c * std::cos(h * 0.017453292f), c * std::sin(h * 0.017453292f)};
}

Vec3 oklab_to_oklch(Vec3 lab) {
  float c = std::hypot(lab[1], lab[2]);
  if (c < 0) c = 0;
  // Negating both arguments and adding pi moves atan2's range from -180..180 to 0..360 degrees.
  // With a = 0 and b = 0.1 the angle is -90 + 180 = 90.
  const float h = (std::atan2(-lab[2], -lab[1]) + 3.14159265358979f) * 57.29578f;
  return {lab[0], c, h};
}

Vec3 rgb_to_hexcone(Vec3 rgb, bool hsl) {
  // Negative channels become 0, and so do NaN ones, since fmax returns its other operand. Channels
  // above 1 stay as they are.
  const float r = std::fmax(rgb[0], 0.0f), g = std::fmax(rgb[1], 0.0f), b = std::fmax(rgb[2], 0.0f);
  float max, min, offset, diff;
  // Finds the largest channel, which sets the hue's offset in sectors of 60 degrees, and the
  // signed difference of the other two. On ties red yields to green but wins over blue: yellow (1,
  // 1, 0) takes the green branch and gets 60 * (2 - 1) = 60.
  if (r > g) {
    if (b > r) {
      max = b, min = g, offset = 4, diff = r - g;
    } else {
      max = r, min = std::fmin(g, b), offset = 0, diff = g - b;
    }
  } else if (b > g) {
    max = b, min = r, offset = 4, diff = r - g;
  } else {
    max = g, min = std::fmin(r, b), offset = 2, diff = b - r;
  }
  float hue = 0, sat = 0;
  // A grey has max equal to min and keeps hue and saturation 0, which avoids dividing by zero.
  // Orange (1, 0.5, 0) gives 60 * 0.5 = 30. Magenta (1, 0, 1) gives -60 and not 300, so callers
  // must accept a negative hue.
  if (max != min) hue = 60.0f * (offset + diff / (max - min));
  if (hsl) {
    const float sum = max + min;
    // The divisor is the widest spread possible at this lightness. For (1, 0.5, 0.5) the sum is
    // 1.5, so the saturation is 0.5 / 0.5 = 1 at lightness 0.75.
    if (max != min) sat = (max - min) / (sum > 1 ? 2 - sum : sum);
    return {hue, sat, sum / 2};
  }
  if (max != min) sat = (max - min) / max;
  return {hue, sat, max};
}

Vec4 rgb_to_cmyk(Vec3 rgb) {
  const float k = 1.0f - std::fmax(std::fmax(rgb[0], rgb[1]), rgb[2]);
  // Pure black would divide by 1 - k = 0 below. Otherwise (0.5, 0.25, 0) gives k = 0.5 and the
  // inks 0, 0.5 and 1.
  if (k == 1.0f) return {0, 0, 0, 1};
  return {(1 - rgb[0] - k) / (1 - k), (1 - rgb[1] - k) / (1 - k), (1 - rgb[2] - k) / (1 - k), k};
}

}  // namespace morvane::library::color_detail

namespace morvane::library {

using namespace color_detail;

namespace {

using V = ColorVariant;

Vec3 rgb3(const Vec4& v) { return {v[0], v[1], v[2]}; }
Vec3 decode3(Vec3 v) { return {srgb_decode(v[0]), srgb_decode(v[1]), srgb_decode(v[2])}; }
Vec3 encode3(Vec3 v) { return {srgb_encode(v[0]), srgb_encode(v[1]), srgb_encode(v[2])}; }
Vec4 clamp4(Vec4 v) { return {clamp01(v[0]), clamp01(v[1]), clamp01(v[2]), clamp01(v[3])}; }
Vec4 with_alpha(Vec3 v, float a) { return {v[0], v[1], v[2], a}; }
// Reads all four components as inks, so c[3] is not an alpha here. The result carries no alpha,
// and callers supply 1.
Vec3 cmyk_rgb(const ProcessColor& p) {
  return rgb3(Cmyk{p.c[0], p.c[1], p.c[2], p.c[3]}.to_rgba());
}
// Only for Oklab and Oklch colours: the components of any other variant would come back
// unconverted.
Vec3 oklab_of(const ProcessColor& p) {
  return p.variant == V::Oklch ? oklch_to_oklab(p.c[0], p.c[1], p.c[2]) : rgb3(p.c);
}
bool is_hsl(const ProcessColor& p) { return p.variant == V::Hsl; }

// sRGB channels and alpha before any clamping of the target.
Vec4 unclamped_srgb(const ProcessColor& p) {
  switch (p.variant) {
    case V::Luma:
      // Luma keeps its alpha in the second component, unlike the variants that hold it in c[3].
      return {p.c[0], p.c[0], p.c[0], p.c[1]};
    case V::Oklab:
    case V::Oklch:
      return with_alpha(encode3(oklab_to_linear(oklab_of(p))), p.c[3]);
    case V::Rgb:
      return p.c;
    case V::LinearRgb:
      return with_alpha(encode3(rgb3(p.c)), p.c[3]);
    case V::Cmyk:
      return with_alpha(cmyk_rgb(p), 1);
    case V::Hsl:
    case V::Hsv:
      return with_alpha(hexcone_to_rgb(p.c[0], p.c[1], p.c[2], is_hsl(p)), p.c[3]);
  }
  return p.c;
}

// to_hsl and to_hsv return early when the variant already matches, so the Hsl/Hsv case below sees
// only the opposite model: with hsl true the input is HSV.
ProcessColor hexcone_of(const ProcessColor& p, bool hsl) {
  const V target = hsl ? V::Hsl : V::Hsv;
  Vec4 out;
  switch (p.variant) {
    case V::Luma:
      return {target, {0, 0, clamp01(p.c[0]), clamp01(p.c[1])}};
    case V::Hsl:
    case V::Hsv: {
      const float h = p.c[0], s = p.c[1], x = p.c[2];
      if (hsl) {
        // q is twice the lightness. HSV saturation 0.5 and value 0.8 give q = 1.2, saturation 0.4
        // / 0.8 = 0.5 and lightness 0.6. The isnormal checks set the saturation to 0 where the
        // divisor is zero, subnormal or not finite.
        const float q = (2 - s) * x;
        float sat = 0;
        if (std::isnormal(x)) {
          if (q < 1) {
            sat = std::isnormal(q) ? s * x / q : 0;
          } else {
            sat = std::isnormal(2 - q) ? s * x / (2 - q) : 0;
          }
        }
        out = {h, sat, q / 2, p.c[3]};
      } else {
        // The inverse of the branch above: saturation 0.5 at lightness 0.6 gives t = 0.2, value
        // 0.8 and saturation 0.4 / 0.8 = 0.5.
        const float t = (x < 0.5f ? x : 1 - x) * s;
        const float value = x + t;
        out = {h, std::isnormal(value) ? 2 * t / value : 0, value, p.c[3]};
      }
      break;
    }
    default: {
      const Vec4 rgb = unclamped_srgb(p);
      const Vec3 h = rgb_to_hexcone(rgb3(rgb), hsl);
      out = {h[0], h[1], h[2], rgb[3]};
      break;
    }
  }
  // The hue is left unclamped because it is in degrees and may be negative; hexcone_to_rgb reduces
  // it when converting back.
  return {target, {out[0], clamp01(out[1]), clamp01(out[2]), clamp01(out[3])}};
}

}  // namespace

ProcessColor ProcessColor::to_rgb() const {
  switch (variant) {
    case V::Rgb:
      return *this;
    case V::LinearRgb:
      // Linear values outside 0..1 survive here, while the default case clamps its result.
      return {V::Rgb, unclamped_srgb(*this)};
    default: {
      // Clamped here rather than through clamp4, which is not inlined on this path.
      Vec4 v = unclamped_srgb(*this);
      for (float& x : v) x = clamp01(x);
      return {V::Rgb, v};
    }
  }
}

ProcessColor ProcessColor::to_linear_rgb() const {
  switch (variant) {
    case V::LinearRgb:
      return *this;
    case V::Luma: {
      const float x = srgb_decode(c[0]);
      return {V::LinearRgb, clamp4({x, x, x, c[1]})};
    }
    case V::Oklab:
    case V::Oklch:
      return {V::LinearRgb, clamp4(with_alpha(oklab_to_linear(oklab_of(*this)), c[3]))};
    case V::Rgb:
      return {V::LinearRgb, clamp4(with_alpha(decode3(rgb3(c)), c[3]))};
    case V::Cmyk:
      return {V::LinearRgb, clamp4(with_alpha(decode3(cmyk_rgb(*this)), 1))};
    case V::Hsl:
    case V::Hsv: {
      // Clamps the encoded channels before decoding, where the other cases decode first and clamp
      // the linear result.
      const Vec4 rgb = clamp4(unclamped_srgb(*this));
      return {V::LinearRgb, with_alpha(decode3(rgb3(rgb)), rgb[3])};
    }
  }
  return *this;
}

ProcessColor ProcessColor::to_luma() const {
  float y = 0;
  switch (variant) {
    case V::Luma:
      return *this;
    case V::Oklab:
    case V::Oklch:
      y = luminance_oklab(oklab_of(*this));
      break;
    case V::LinearRgb:
      y = luminance_linear(rgb3(c));
      break;
    default:
      y = luminance_linear(decode3(rgb3(unclamped_srgb(*this))));
      break;
  }
  // The luminance is linear but Luma holds an encoded value, which unclamped_srgb copies straight
  // into the sRGB channels. It is therefore encoded first: y = 0.214 is stored as about 0.5.
  return luma(clamp01(srgb_encode(y)), 1);
}

ProcessColor ProcessColor::to_oklab() const {
  Vec3 lab;
  float alpha;
  switch (variant) {
    case V::Oklab:
      return *this;
    case V::Oklch:
      lab = oklab_of(*this);
      alpha = c[3];
      break;
    case V::LinearRgb:
      lab = linear_to_oklab(rgb3(c));
      alpha = c[3];
      break;
    default: {
      const Vec4 rgb = unclamped_srgb(*this);
      lab = linear_to_oklab(decode3(rgb3(rgb)));
      alpha = rgb[3];
      break;
    }
  }
  // Only lightness and alpha have a 0..1 range; a and b are signed and pass unchanged.
  return {V::Oklab, {clamp01(lab[0]), lab[1], lab[2], clamp01(alpha)}};
}

ProcessColor ProcessColor::to_oklch() const {
  if (variant == V::Oklch) return *this;
  const ProcessColor lab = to_oklab();
  const Vec3 lch = oklab_to_oklch(rgb3(lab.c));
  return {V::Oklch, {clamp01(lch[0]), std::fmax(lch[1], 0.0f), lch[2], clamp01(lab.c[3])}};
}

ProcessColor ProcessColor::to_hsl() const {
  return variant == V::Hsl ? *this : hexcone_of(*this, true);
}

ProcessColor ProcessColor::to_hsv() const {
  return variant == V::Hsv ? *this : hexcone_of(*this, false);
}

ProcessColor ProcessColor::to_cmyk() const {
  switch (variant) {
    case V::Cmyk:
      return *this;
    case V::Luma: {
      const float d = 1 - c[0];
      // Grey is spread over all four inks instead of going to k alone as in rgb_to_cmyk. Luma 1
      // gives no ink, and luma 0.5 gives 0.375, 0.34, 0.335 and 0.45.
      return {V::Cmyk, {0.75f * d, 0.68f * d, 0.67f * d, 0.90f * d}};
    }
    case V::Rgb:
      return {V::Cmyk, rgb_to_cmyk(rgb3(c))};
    case V::LinearRgb:
      return {V::Cmyk, rgb_to_cmyk(encode3(rgb3(c)))};
    default:
      return {V::Cmyk, rgb_to_cmyk(rgb3(clamp4(unclamped_srgb(*this))))};
  }
}

ProcessColor ProcessColor::to_space(ProcessColorSpace s) const {
  switch (s) {
    case ProcessColorSpace::Oklab:
      return to_oklab();
    case ProcessColorSpace::Oklch:
      return to_oklch();
    case ProcessColorSpace::Srgb:
      return to_rgb();
    case ProcessColorSpace::D65Gray:
      return to_luma();
    case ProcessColorSpace::LinearRgb:
      return to_linear_rgb();
    case ProcessColorSpace::Hsl:
      return to_hsl();
    case ProcessColorSpace::Hsv:
      return to_hsv();
    case ProcessColorSpace::Cmyk:
      return to_cmyk();
  }
  return *this;
}

std::string ProcessColor::to_hex() const {
  const Vec4 v = to_rgb().c;
  auto byte = [](float x) -> unsigned {
    // fmin ignores a NaN side, so NaN gives 255 like any value above one.
    const float r = std::nearbyint(std::fmin(x * 255.0f, 255.0f));
    return r > 0 ? static_cast<unsigned>(r) : 0u;
  };
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out = "#";
  auto put = [&](unsigned b) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  };
  put(byte(v[0]));
  put(byte(v[1]));
  put(byte(v[2]));
  // Alpha is written only when its byte differs from 255, so 0.999 counts as opaque. Red at alpha
  // 0.5 gives #ff000080.
  if (const unsigned a = byte(v[3]); a != 255) put(a);
  return out;
}

}  // namespace morvane::library

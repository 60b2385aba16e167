// Conversions and kernels: published Oklab values, Python's colorsys, the cases of each
// conversion rule, and non-finite components through every operation.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>

#include "convert_support.hpp"
#include "morvane/library/visualize/color.hpp"

namespace morvane::library {
namespace {

using V = ColorVariant;
using namespace color_detail;
// Checks colour conversion and arithmetic against fixed reference numbers, a Python script run on
// the same inputs, and exact results for special cases. A test typically builds a colour with
// `rgb` or `ProcessColor::of`, converts it, and compares components within a tolerance or the four
// bytes of `to_vec4_u8`. Later tests wrap these colours in `Color`, add spot colorants, and pin
// down the error texts. The last test crosses variants, slots, odd values and target spaces, and
// mostly asks that the calls return.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

ProcessColor rgb(float r, float g, float b, float a = 1) {
  return ProcessColor::of(V::Rgb, r, g, b, a);
}

TEST(ColorConvert, OklabReferenceValues) {
  struct Case {
    ProcessColor in;
    float L, a, b;
  };
  // Published Oklab coordinates of the sRGB primaries and white.
  const Case cases[] = {
      {rgb(1, 0, 0), 0.62795536f, 0.22486306f, 0.12584630f},
      {rgb(0, 1, 0), 0.86643961f, -0.23388757f, 0.17949847f},
      {rgb(0, 0, 1), 0.45201372f, -0.03245698f, -0.31152815f},
      {rgb(1, 1, 1), 1.0f, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    const ProcessColor lab = c.in.to_oklab();
    // The tolerance is far tighter than a byte step of about 0.0039, so a slightly wrong matrix or
    // transfer curve fails here even where the byte comparison below would still pass.
    EXPECT_NEAR(lab.c[0], c.L, 2e-6f);
    EXPECT_NEAR(lab.c[1], c.a, 2e-6f);
    EXPECT_NEAR(lab.c[2], c.b, 2e-6f);
    // and back within a byte
    EXPECT_EQ(lab.to_rgb().to_vec4_u8(), c.in.to_vec4_u8());
  }
}

TEST(ColorConvert, SrgbTransferRoundTrips) {
  // The steps include both ends, 0 and 1. The sRGB curve is straight up to about 0.04045 encoded
  // and 0.0031308 linear, so the first 41 samples decode, and the first 4 encode, on that part;
  // the rest use the power part.
  for (int i = 0; i <= 1000; ++i) {
    const float v = i / 1000.0f;
    EXPECT_NEAR(srgb_encode(srgb_decode(v)), v, 2e-6f) << v;
    EXPECT_NEAR(srgb_decode(srgb_encode(v)), v, 2e-6f) << v;
  }
  // NaN has to come out as NaN here; a comparison that sent it to a number would hide it from
  // later steps.
  EXPECT_TRUE(std::isnan(srgb_encode(kNaN)));
}

TEST(ColorConvert, HslAndHsvAgainstColorsys) {
  // The fixed seed makes the index printed on failure point to the same colour on the next run.
  std::mt19937 rng(40121);
  std::uniform_real_distribution<float> unit(0, 1);
  // Picked by hand before 1994 random colours: the primaries, yellow as a tie of red and green, a
  // grey whose spread is zero, and a red with more blue than green, whose hue comes out negative.
  std::vector<Vec3> colors = {{1, 0, 0}, {0, 1, 0},          {0, 0, 1},
                              {1, 1, 0}, {0.5f, 0.5f, 0.5f}, {1, 0.2f, 0.4f}};
  while (colors.size() < 2000) colors.push_back({unit(rng), unit(rng), unit(rng)});
  // The process id keeps test processes running at the same time from writing to each other's
  // files.
  const auto dir =
      std::filesystem::temp_directory_path() / ("morvane-colorsys-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  {
    // This scope closes both streams at its end, so the text is on disk before Python opens the
    // files.
    std::ofstream in(dir / "in.txt");
    // Nine significant digits are enough to read a float back unchanged; the stream's default of
    // six is not.
    in.precision(9);
    for (const Vec3& c : colors) in << c[0] << " " << c[1] << " " << c[2] << "\n";
    std::ofstream s(dir / "oracle.py");
    // Each input line gives six numbers: hue, saturation and lightness, then hue, saturation and
    // value. colorsys returns lightness before saturation, so the script reorders them, and it
    // gives hue as a fraction of a turn, hence the factor 360.
    s << "import sys, colorsys\nout=open(sys.argv[2],'w')\n"
         "for line in open(sys.argv[1]):\n"
         "  r,g,b=map(float,line.split())\n"
         "  h,l,s=colorsys.rgb_to_hls(r,g,b)\n"
         "  H,S,V=colorsys.rgb_to_hsv(r,g,b)\n"
         "  out.write('%r %r %r %r %r %r\\n'%(h*360,s,l,H*360,S,V))\n";
  }
  const std::string cmd = std::string(MORVANE_PYTHON) + " " + (dir / "oracle.py").string() + " " +
                          (dir / "in.txt").string() + " " + (dir / "out.txt").string();
  // Without the script's output there is nothing to compare, so a failed run ends the test here.
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::ifstream out(dir / "out.txt");
  std::ifstream in(dir / "in.txt");
  for (std::size_t i = 0; i < colors.size(); ++i) {
    float r, g, b;
    in >> r >> g >> b;  // the colours exactly as Python read them
    // Doubles keep Python's results at full precision, so the comparison has no rounding of the
    // reference in it.
    double hl, s, l, hv, sv, v;
    out >> hl >> s >> l >> hv >> sv >> v;
    const ProcessColor hsl = rgb(r, g, b).to_hsl();
    const ProcessColor hsv = rgb(r, g, b).to_hsv();
    // Hues are compared around the circle. 359.9995 and 0.0002 differ by 359.9993 as numbers, but
    // min(d, 360 - d) gives 0.0007, which passes. Wrapping comes first because a conversion may
    // leave -30 where Python says 330.
    auto hue_near = [](float ours, double theirs) {
      const double d = std::fabs(wrapped_hue(ours) - theirs);
      return std::min(d, 360 - d) < 1e-3;
    };
    EXPECT_TRUE(hue_near(hsl.c[0], hl)) << i << " " << hsl.c[0] << " " << hl;
    // Saturation is a quotient whose divisor gets small near black or white, which magnifies
    // rounding, so it is allowed ten times the error of lightness and value.
    EXPECT_NEAR(hsl.c[1], s, 1e-5) << i;
    EXPECT_NEAR(hsl.c[2], l, 1e-6) << i;
    EXPECT_TRUE(hue_near(hsv.c[0], hv)) << i;
    EXPECT_NEAR(hsv.c[1], sv, 1e-5) << i;
    EXPECT_NEAR(hsv.c[2], v, 1e-6) << i;
    // Back to sRGB within a byte.
    EXPECT_EQ(hsl.to_rgb().to_vec4_u8(), rgb(r, g, b).to_vec4_u8()) << i;
    EXPECT_EQ(hsv.to_rgb().to_vec4_u8(), rgb(r, g, b).to_vec4_u8()) << i;
    // These two go directly between HSL and HSV, so a mistake there shows even when both
    // conversions to sRGB are right.
    EXPECT_EQ(hsv.to_hsl().to_rgb().to_vec4_u8(), rgb(r, g, b).to_vec4_u8()) << i;
    EXPECT_EQ(hsl.to_hsv().to_rgb().to_vec4_u8(), rgb(r, g, b).to_vec4_u8()) << i;
  }
  std::filesystem::remove_all(dir);
}

TEST(ColorConvert, ConversionCases) {
  const ProcessColor red_hsl = rgb(1, 0, 0).to_hsl();
  // Exact comparison works because red needs no rounding: the largest component is 1, the smallest
  // 0, their mean 0.5.
  EXPECT_EQ(red_hsl.c, (Vec4{0, 1, 0.5f, 1}));
  // Red largest, blue above green: the hue is left negative.
  EXPECT_FLOAT_EQ(rgb(1, 0, 0.5f).to_hsl().c[0], -30);
  // r > g and b is not above r: red wins the tie with blue, so the hue is -60, not 300.
  EXPECT_FLOAT_EQ(rgb(1, 0, 1).to_hsv().c[0], -60);
  // This tie does not depend on which component wins: green gives 120 + 60 and blue gives 240 -
  // 60.
  EXPECT_FLOAT_EQ(rgb(0, 1, 1).to_hsv().c[0], 180);
  // Black depends on the source space: from luma it becomes a mix of four inks, from RGB it uses
  // the last component alone.
  EXPECT_EQ(ProcessColor::luma(0).to_cmyk().c, (Vec4{0.75f, 0.68f, 0.67f, 0.90f}));
  EXPECT_EQ(rgb(0, 0, 0).to_cmyk().c, (Vec4{0, 0, 0, 1}));
  EXPECT_EQ(rgb(1, 1, 1).to_cmyk().c, (Vec4{0, 0, 0, 0}));
  // RGB to luma drops alpha, so 0.5 becomes 1. A colour that starts as luma keeps its alpha, both
  // to itself and to HSV.
  EXPECT_EQ(rgb(0.2f, 0.4f, 0.6f, 0.5f).to_luma().c[1], 1);
  EXPECT_EQ(ProcessColor::luma(0.3f, 0.5f).to_luma().c[1], 0.5f);
  EXPECT_EQ(ProcessColor::luma(0.3f, 0.5f).to_hsv().c, (Vec4{0, 0, 0.3f, 0.5f}));
  // LinearRgb to sRGB is not clamped; other sources are.
  EXPECT_GT(ProcessColor::of(V::LinearRgb, 2, 0, 0, 1).to_rgb().c[0], 1);
  EXPECT_EQ(ProcessColor::of(V::Oklab, 2, 0, 0, 1).to_rgb().c[0], 1);
  // A colour already in the target space comes back unclamped.
  EXPECT_EQ(rgb(2, -1, 0.5f).to_rgb().c, (Vec4{2, -1, 0.5f, 1}));
  const ProcessColor lch = rgb(1, 0, 0).to_oklch();
  // Oklch is the polar form of Oklab: chroma is the length of (a, b), about 0.2577 for red, and
  // hue its angle, about 29.2 degrees.
  EXPECT_NEAR(lch.c[1], std::hypot(0.22486306f, 0.1258463f), 1e-5);
  EXPECT_NEAR(lch.c[2], std::atan2(0.1258463, 0.22486306) * 180 / M_PI, 1e-3);
  EXPECT_EQ(lch.to_rgb().to_vec4_u8(), (std::array<std::uint8_t, 4>{255, 0, 0, 255}));
  EXPECT_NEAR(rgb(0.5f, 0.5f, 0.5f).to_luma().c[0], 0.5f, 1e-5);
  EXPECT_NEAR(rgb(1, 1, 1).to_oklab().to_luma().c[0], 1, 1e-5);
}

TEST(ColorConvert, ToHex) {
  EXPECT_EQ(rgb(1, 0, 0).to_hex(), "#ff0000");
  EXPECT_EQ(rgb(1, 0, 0, 0.5f).to_hex(), "#ff000080");  // 127.5 to the even 128
  // Halves go to the even byte: 0.5, 1.5 and 2.5 become 0, 2 and 2. Rounding halves up would give
  // #010203.
  EXPECT_EQ(rgb(0.5f / 255, 1.5f / 255, 2.5f / 255).to_hex(), "#000202");
  EXPECT_EQ(ProcessColor::luma(0.2f).to_hex(), "#333333");
  // NaN and negative infinity are written as 00, positive infinity as ff.
  EXPECT_EQ(rgb(kNaN, -kInf, kInf, 1).to_hex(), "#ff00ff");
  // An alpha of zero must keep its two digits; only an opaque colour is written with six.
  for (const char* hex : {"#123456", "#abcdef80", "#00000000"}) {
    EXPECT_EQ(ProcessColor::from_str(hex)->to_hex(), hex);
  }
}

TEST(ColorConvert, Kernels) {
  // Lightening moves each component part of the way to 1, as in 0.2 + 0.8 * 0.5 = 0.6, and leaves
  // alpha alone.
  const ProcessColor l = rgb(0.2f, 0.4f, 0.6f, 0.3f).lighten(0.5);
  EXPECT_NEAR(l.c[0], 0.6f, 1e-6);
  EXPECT_NEAR(l.c[1], 0.7f, 1e-6);
  EXPECT_NEAR(l.c[2], 0.8f, 1e-6);
  EXPECT_EQ(l.c[3], 0.3f);
  // CMYK counts ink, so lighter means less of it: the four components are halved. Darkening runs
  // the other way, 0.2 + 0.8 * 0.5 = 0.6.
  const ProcessColor k = ProcessColor::of(V::Cmyk, 0.2f, 0.4f, 0.6f, 0.8f).lighten(0.5);
  EXPECT_EQ(k.c, (Vec4{0.1f, 0.2f, 0.3f, 0.4f}));
  const ProcessColor d = rgb(0.2f, 0.4f, 0.6f).darken(0.5);
  EXPECT_NEAR(d.c[0], 0.1f, 1e-6);
  EXPECT_NEAR(ProcessColor::of(V::Cmyk, 0.2f, 0, 0, 0).darken(0.5).c[0], 0.6f, 1e-6);
  const ProcessColor hl = ProcessColor::of(V::Hsl, 10, 0.2f, 0.4f, 1).lighten(0.5);
  EXPECT_EQ(hl.c[0], 10);
  EXPECT_EQ(hl.c[1], 0.2f);
  EXPECT_NEAR(hl.c[2], 0.7f, 1e-6);

  auto lumsat = ProcessColor::luma(0.5f).saturate(Span(), 0.5);
  ASSERT_FALSE(lumsat.has_value());
  EXPECT_EQ(lumsat.error().message.view(), "cannot saturate grayscale color");
  ASSERT_EQ(lumsat.error().hints.size(), 1u);
  EXPECT_EQ(lumsat.error().hints[0].text.view(), "try converting your color to RGB first");
  auto lumdesat = ProcessColor::luma(0.5f).desaturate(Span(), 0.5);
  EXPECT_EQ(lumdesat.error().message.view(), "cannot desaturate grayscale color");
  const auto sat = rgb(0.6f, 0.4f, 0.4f).saturate(Span(), 1);
  ASSERT_TRUE(sat.has_value());
  EXPECT_EQ(sat->variant, V::Rgb);
  // Full saturation keeps the largest component, 0.6 or 153, and takes the others to 0. Working on
  // HSL lightness would give 255 instead. Desaturating likewise raises the others to 153.
  EXPECT_EQ(sat->to_vec4_u8(), (std::array<std::uint8_t, 4>{153, 0, 0, 255}));
  EXPECT_EQ(rgb(0.6f, 0.4f, 0.4f).desaturate(Span(), 1)->to_vec4_u8(),
            (std::array<std::uint8_t, 4>{153, 153, 153, 255}));

  EXPECT_FLOAT_EQ(
      ProcessColor::of(V::Oklch, 0.5f, 0.1f, 30, 1).negate(ProcessColorSpace::Oklch).c[2], 210);
  const ProcessColor nk =
      ProcessColor::of(V::Cmyk, 0.2f, 0.4f, 0.6f, 0.8f).negate(ProcessColorSpace::Cmyk);
  // Negating CMYK inverts the three colour inks, 0.2 to 0.8, but keeps the fourth as it was.
  EXPECT_EQ(nk.c[3], 0.8f);
  EXPECT_NEAR(nk.c[0], 0.8f, 1e-6);
  EXPECT_EQ(rgb(1, 0, 0).negate(ProcessColorSpace::Srgb).to_hex(), "#00ffff");
  // The space argument says where to negate; the result returns to the colour's own variant.
  EXPECT_EQ(rgb(1, 0, 0).negate(ProcessColorSpace::Hsv).variant, V::Rgb);
}

TEST(ColorConvert, ScriptColourOperations) {
  const ProcessColor gold = rgb(0.8f, 0.6f, 0.2f);
  auto colorant =
      std::make_shared<const SpotColorant>(SpotColorant{SpotColorantName{false, "Gold"}, gold});
  const Color full = make_spot_color(colorant, Ratio{1});
  const Color none_tint = make_spot_color(colorant, Ratio{0});
  EXPECT_TRUE(color_to_process(full) == gold);
  // A tint of 0 is the fallback colour lightened completely, which is white. The next line shows
  // that a NaN tint counts as full.
  EXPECT_EQ(color_to_rgb(none_tint).to_hex(), "#ffffff");
  EXPECT_TRUE(color_to_process(make_spot_color(colorant, Ratio{std::nan("")})) == gold);

  auto same = color_to_space(full, ColorSpace{ProcessColorSpace::Srgb, colorant});
  ASSERT_TRUE(same.has_value());
  EXPECT_TRUE(color_eq(*same, full));
  // With no colorant in the target, the tint is resolved into a process colour: half of gold is
  // (0.9, 0.8, 0.6).
  auto in_rgb = color_to_space(make_spot_color(colorant, Ratio{0.5}),
                               ColorSpace{ProcessColorSpace::Srgb, nullptr});
  ASSERT_TRUE(in_rgb.has_value());
  EXPECT_TRUE(stored_process(*in_rgb) == gold.lighten(0.5));

  // Both colorants have gold behind them, so the refusal below comes from the colorants differing,
  // not their colours.
  auto other = std::make_shared<const SpotColorant>(SpotColorant{SpotColorantName{true, ""}, gold});
  auto to_other = color_to_space(full, ColorSpace{ProcessColorSpace::Srgb, other});
  ASSERT_FALSE(to_other.has_value());
  EXPECT_EQ(to_other.error().message().view(),
            "cannot convert spot color to different spot colorant");
  ASSERT_EQ(to_other.error().parts().size(), 3u);
  EXPECT_EQ(to_other.error().parts()[1].view(), "colorant of the color is `\"Gold\"`");
  EXPECT_EQ(to_other.error().parts()[2].view(), "colorant of the color space is `\"all\"`");
  auto unnamed = std::make_shared<const SpotColorant>(SpotColorant{std::nullopt, gold});
  // A colorant makes this a spot space even though a process space is also given. One without a
  // name is reported as `none`.
  auto process_to_spot =
      color_to_space(make_color(gold), ColorSpace{ProcessColorSpace::Srgb, unnamed});
  ASSERT_FALSE(process_to_spot.has_value());
  EXPECT_EQ(process_to_spot.error().message().view(),
            "cannot convert process color to spot colorant space");
  EXPECT_EQ(process_to_spot.error().parts()[1].view(),
            "process color cannot be expressed in spot colorant `none`");
  EXPECT_EQ(process_to_spot.error().parts()[2].view(),
            "try converting the spot color to the process space instead");

  EXPECT_EQ(color_scale_alpha(full, 0.5).error(), "spot colors do not have an alpha component");
  EXPECT_EQ(color_scale_alpha(make_color(ProcessColor::of(V::Cmyk, 0, 0, 0, 0)), 0.5).error(),
            "CMYK does not have an alpha component");
  // The factor is signed: 0 keeps the alpha of 0.4, -1 takes it to 0, and 1 takes it to full.
  EXPECT_EQ(color_scale_alpha(make_color(rgb(0, 0, 0, 0.4f)), 0)->components[3], 0.4f);
  EXPECT_EQ(color_scale_alpha(make_color(rgb(0, 0, 0, 0.4f)), -1)->components[3], 0);
  // Luma has its alpha in component 1, right after the grey value, not in component 3.
  EXPECT_EQ(color_scale_alpha(make_color(ProcessColor::luma(0, 0.4f)), 1)->components[1], 1);
}

// Non-finite components go through every operation without trapping, and their bytes
// and hex texts are defined.
TEST(ColorConvert, NonFiniteComponentsEverywhere) {
  // Besides NaN and the infinities, these include values whose squares overflow a float and one
  // that rounds to the smallest subnormal.
  const float odd[] = {kNaN, kInf, -kInf, 1e38f, -1e38f, 1e-45f};
  const ProcessColorSpace spaces[] = {ProcessColorSpace::Oklab,     ProcessColorSpace::Oklch,
                                      ProcessColorSpace::Srgb,      ProcessColorSpace::D65Gray,
                                      ProcessColorSpace::LinearRgb, ProcessColorSpace::Hsl,
                                      ProcessColorSpace::Hsv,       ProcessColorSpace::Cmyk};
  for (int v = 0; v < 8; ++v) {
    for (float x : odd) {
      for (int slot = 0; slot < 4; ++slot) {
        // Three components stay at 0.5, so a failure comes from the one odd value in `slot`. The
        // cast picks variants by number, 0 to 7.
        ProcessColor p = ProcessColor::of(static_cast<V>(v), 0.5f, 0.5f, 0.5f, 0.5f);
        p.c[slot] = x;
        for (ProcessColorSpace s : spaces) {
          const ProcessColor q = p.to_space(s);
          (void)q.to_vec4_u8();
          // Seven characters is the shortest form, # and six digits; an alpha adds two more.
          EXPECT_GE(q.to_hex().size(), 7u);
          (void)p.negate(s).to_vec4_u8();
        }
        (void)p.lighten(x).to_vec4_u8();
        (void)p.darken(x).to_vec4_u8();
        (void)p.saturate(Span(), x);
        (void)p.desaturate(Span(), x);
        (void)color_scale_alpha(make_color(p), x);
        (void)p.components(true);
      }
    }
  }
}

}  // namespace
}  // namespace morvane::library

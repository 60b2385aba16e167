// The stored form of colours: hex parsing, equality through bytes, hue views, components.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "morvane/library/foundations/hash.hpp"
#include "morvane/library/visualize/color.hpp"

namespace morvane::library {
namespace {

using V = ColorVariant;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Each row gives either four expected bytes or an error text. Short forms double each digit, so
// "a" becomes 0xaa, and a missing alpha becomes 0xff. The embedded NUL row passes its length
// explicitly, since a plain literal would end at that byte.
TEST(ColorModel, FromStrCases) {
  struct Case {
    std::string text;
    std::array<int, 4> bytes;  // {-1, ..} when it fails
    const char* error;
  };
  const Case cases[] = {
      {"#abc", {0xaa, 0xbb, 0xcc, 0xff}, nullptr},
      {"abc", {0xaa, 0xbb, 0xcc, 0xff}, nullptr},
      {"#abcd", {0xaa, 0xbb, 0xcc, 0xdd}, nullptr},
      {"#A0b1C2", {0xa0, 0xb1, 0xc2, 0xff}, nullptr},
      {"#01020380", {1, 2, 3, 0x80}, nullptr},
      {"", {-1}, "color string has wrong length"},
      {"#", {-1}, "color string has wrong length"},
      {"#ab", {-1}, "color string has wrong length"},
      {"#abcde", {-1}, "color string has wrong length"},
      {"##abc", {-1}, "color string contains non-hexadecimal letters"},
      {"#12345g", {-1}, "color string contains non-hexadecimal letters"},
      {"#ab\xc3\xa9", {-1}, "color string contains non-hexadecimal letters"},
      {std::string("#ab\0c", 5), {-1}, "color string contains non-hexadecimal letters"},
      {" abc", {-1}, "color string contains non-hexadecimal letters"},
      // The letters check runs first.
      {"#xy", {-1}, "color string contains non-hexadecimal letters"},
      {std::string(1 << 20, 'a'), {-1}, "color string has wrong length"},
  };
  // The messages print at most 16 characters for failing rows, because one of the inputs is a
  // megabyte long.
  for (const Case& c : cases) {
    auto r = ProcessColor::from_str(c.text);
    if (c.error != nullptr) {
      ASSERT_FALSE(r.has_value()) << c.text.substr(0, 16);
      EXPECT_EQ(r.error(), c.error) << c.text.substr(0, 16);
      continue;
    }
    ASSERT_TRUE(r.has_value()) << c.text;
    EXPECT_EQ(r->variant, V::Rgb);
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(r->c[i], c.bytes[i] / 255.0f) << c.text << " " << i;
  }
}

// Shows that precision depends on the variant. Luma and rgb compare rounded bytes: 0.51 becomes
// 130 and differs from 128, while an rgb red of 0.501 gives 127.755 and rounds to 128 as 0.5 does.
// An rgb alpha of 0.99 becomes 252, not 255. Oklch compares the floats themselves, so a chroma
// change in the seventh decimal counts, and NaN is unequal even to itself.
TEST(ColorModel, EqualityByVariant) {
  struct Case {
    ProcessColor a, b;
    bool equal;
  };
  const Case cases[] = {
      {ProcessColor::luma(0.5f, 1), ProcessColor::luma(0.5f, 0.2f), true},  // alpha not compared
      {ProcessColor::luma(0.5f), ProcessColor::luma(0.502f), true},         // both byte 128
      {ProcessColor::luma(0.5f), ProcessColor::luma(0.51f), false},
      {ProcessColor::of(V::Rgb, 0.5f, 0, 0, 1), ProcessColor::of(V::Rgb, 0.501f, 0, 0, 1), true},
      {ProcessColor::of(V::Rgb, 0.5f, 0, 0, 1), ProcessColor::of(V::Rgb, 0.5f, 0, 0, 0.99f), false},
      {ProcessColor::of(V::Rgb, 1, 0, 0, 1), ProcessColor::of(V::LinearRgb, 1, 0, 0, 1), false},
      {ProcessColor::of(V::Hsl, -30, 0.5f, 0.5f, 1), ProcessColor::of(V::Hsl, 330, 0.5f, 0.5f, 1),
       true},
      {ProcessColor::of(V::Hsv, 720, 0.5f, 0.5f, 1), ProcessColor::of(V::Hsv, 0, 0.5f, 0.5f, 1),
       true},
      {ProcessColor::of(V::Oklch, 0.5f, 0.1f, 370, 1),
       ProcessColor::of(V::Oklch, 0.5f, 0.1f, 10, 1), true},
      {ProcessColor::of(V::Oklch, 0.5f, 0.1f, 10, 1),
       ProcessColor::of(V::Oklch, 0.5f, 0.1000001f, 10, 1), false},
      {ProcessColor::of(V::Oklab, kNaN, 0, 0, 1), ProcessColor::of(V::Oklab, kNaN, 0, 0, 1), false},
      {ProcessColor::of(V::Cmyk, 0.1f, 0.2f, 0.3f, 0.4f),
       ProcessColor::of(V::Cmyk, 0.1f, 0.2f, 0.3f, 0.4f), true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.a == c.b, c.equal)
        << static_cast<int>(c.a.variant) << " " << c.a.c[0] << " " << c.b.c[0];
    // Wrapping the components in a Color must not change the verdict.
    EXPECT_EQ(color_eq(make_color(c.a), make_color(c.b)), c.equal);
  }
}

// Two ranges are in play. The reduced hue runs from 0 up to but not including 360, while
// wrapped_hue maps both 180 and -180 to 180. The hue sits at index 0 for hsl and at index 2 for
// oklch.
TEST(ColorModel, HueViews) {
  EXPECT_EQ(ProcessColor::of(V::Hsl, -30, 0, 0, 1).to_vec4()[0], 330);
  EXPECT_EQ(ProcessColor::of(V::Hsl, 720, 0, 0, 1).to_vec4()[0], 0);
  EXPECT_EQ(ProcessColor::of(V::Oklch, 0, 0, -360, 1).to_vec4()[2], 0);
  EXPECT_EQ(wrapped_hue(180), 180);
  EXPECT_EQ(wrapped_hue(-180), 180);
  EXPECT_EQ(reduced_hue(-0.0f), 0);
  // Subnormal hues collapse to zero, whereas the smallest normal float in the table below passes
  // through unchanged.
  EXPECT_EQ(reduced_hue(1e-40f), 0);  // subnormal
  // Either side of one and two turns, and the smallest normal hue.
  const struct {
    // Exact comparison is possible here: the float just under 720 loses 360 without any rounding,
    // so a result off by one step would show.
    float in, out;
  } turns[] = {{std::nextafter(360.0f, 0.0f), std::nextafter(360.0f, 0.0f)},
               {360, 0},
               {std::nextafter(720.0f, 0.0f), std::nextafter(720.0f, 0.0f) - 360},
               {720, 0},
               {-720, 0},
               {0x1p-126f, 0x1p-126f}};
  for (const auto& t : turns) EXPECT_EQ(reduced_hue(t.in), t.out) << t.in;
  // The reduced hue passes NaN on, but the script-facing angle below replaces NaN and infinity
  // with 0.
  EXPECT_TRUE(std::isnan(reduced_hue(kNaN)));
  EXPECT_NEAR(script_hue_radians(-90), 270 * M_PI / 180, 1e-12);
  EXPECT_EQ(script_hue_radians(kNaN), 0);
  EXPECT_EQ(script_hue_radians(kInf), 0);
}

TEST(ColorModel, BytesAreDefinedForAnyFloat) {
  // Converting a float outside the target range to an integer is undefined in C++, so these values
  // must be handled before the cast: NaN gives 0 and the infinities clamp to the ends.
  const ProcessColor p = ProcessColor::of(V::Rgb, kNaN, kInf, -kInf, 0.5f);
  const auto b = p.to_vec4_u8();
  EXPECT_EQ(b[0], 0);
  EXPECT_EQ(b[1], 255);
  EXPECT_EQ(b[2], 0);
  EXPECT_EQ(b[3], 128);  // 127.5 rounds away from zero here
  EXPECT_EQ(unit_to_byte(1e30f), 255);
  EXPECT_EQ(unit_to_byte(-1e30f), 0);
  // Each of the 256 bytes must survive the trip through a float, otherwise a parsed hex colour
  // could print differently.
  for (int k = 0; k < 256; ++k) EXPECT_EQ(unit_to_byte(static_cast<float>(k) / 255.0f), k);
  // Halves round up, and just below them down.
  EXPECT_EQ(unit_to_byte(0.5f / 255.0f * (1 + 0x1p-20f)), 1);
  // The factors move the input about one part in a million to either side of the halfway point,
  // far enough to outweigh float rounding in the division.
  EXPECT_EQ(unit_to_byte(0.5f / 255.0f * (1 - 0x1p-20f)), 0);
  EXPECT_EQ(unit_to_byte(254.5f / 255.0f * (1 + 0x1p-20f)), 255);
  EXPECT_EQ(unit_to_byte(254.5f / 255.0f * (1 - 0x1p-20f)), 254);
}

// The flag asks for alpha. Cmyk reports four components even without it, because its fourth is
// black, while luma goes from one to two.
TEST(ColorModel, ComponentsDropAlphaExceptForCmyk) {
  EXPECT_EQ(ProcessColor::of(V::Cmyk, 0.1f, 0.2f, 0.3f, 0.4f).components(false).size(), 4u);
  EXPECT_EQ(ProcessColor::luma(0.5f).components(false).size(), 1u);
  EXPECT_EQ(ProcessColor::luma(0.5f).components(true).size(), 2u);
  // Checks the script types as well as the values: a ratio for lightness, a plain float for chroma
  // and an angle for hue, with -90 degrees reported as 270.
  const auto lch = ProcessColor::of(V::Oklch, kNaN, 0.25f, -90, 1).components(true);
  ASSERT_EQ(lch.size(), 4u);
  EXPECT_EQ(lch[0].get_if<Ratio>()->v, 0);  // a NaN ratio shows as 0
  EXPECT_EQ(*lch[1].get_if<double>(), 0.25);
  EXPECT_NEAR(lch[2].get_if<Angle>()->rad, 270 * M_PI / 180, 1e-9);
}

TEST(ColorModel, FromValue) {
  EXPECT_TRUE(ProcessColor::from_value(Value(make_color(ProcessColor::luma(0.5f)))).has_value());
  auto colorant =
      std::make_shared<const SpotColorant>(SpotColorant{SpotColorantName{false, "Gold"}, {}});
  // A spot colour is also a Color value, so the cast has to look inside it; it gets a message of
  // its own instead of the type mismatch used for the integer below.
  auto spot = ProcessColor::from_value(Value(make_spot_color(colorant, Ratio{1})));
  ASSERT_FALSE(spot.has_value());
  EXPECT_EQ(spot.error().message().view(), "spot color found where process color is required");
  auto other = ProcessColor::from_value(Value(std::int64_t{3}));
  ASSERT_FALSE(other.has_value());
  EXPECT_EQ(other.error().message().view(), "expected color, found integer");
}

// A hasher that records its input instead of mixing it, so tests can compare the exact bytes and
// count them. Integers are appended in the byte order of the machine, so the contents are good for
// comparison within one run, not as fixed expectations.
struct Collect final : DynHasher {
  std::string bytes;
  void write(const void* d, std::size_t n) override {
    bytes.append(static_cast<const char*>(d), n);
  }
  void write_u8(std::uint8_t v) override { write(&v, 1); }
  void write_u16(std::uint16_t v) override { write(&v, 2); }
  void write_u32(std::uint32_t v) override { write(&v, 4); }
  void write_i32(std::int32_t v) override { write(&v, 4); }
  void write_u64(std::uint64_t v) override { write(&v, 8); }
  void write_i64(std::int64_t v) override { write(&v, 8); }
  // Uses the size of the type, not a literal, and so relies on the 128-bit types having no
  // padding.
  void write_u128(utils::Hash128 v) override { write(&v, sizeof v); }
  void write_i128(utils::Int128 v) override { write(&v, sizeof v); }
  void write_usize(std::uint64_t v) override { write(&v, 8); }
  void write_isize(std::int64_t v) override { write(&v, 8); }
  void write_str(std::string_view t) override { write(t.data(), t.size()); }
};

std::string hashed(const Color& c) {
  Collect h;
  hash_color(h, c);
  return h.bytes;
}

// Equal colours must feed equal bytes, or hashed lookups would miss them; the test checks this for
// hues and for spot colorants.
TEST(ColorModel, HashFeedsVec4AndSpotFields) {
  // The hue goes through its wrapped form, so -30 and 330 hash alike.
  EXPECT_EQ(hashed(make_color(ProcessColor::of(V::Hsl, -30, 0.5f, 0.5f, 1))),
            hashed(make_color(ProcessColor::of(V::Hsl, 330, 0.5f, 0.5f, 1))));
  // The last 16 bytes are four floats, so luma is fed in its widened four-component form although
  // it stores two.
  EXPECT_EQ(hashed(make_color(ProcessColor::luma(0.5f))).size(), 8u + 8u + 16u);
  auto a = std::make_shared<const SpotColorant>(
      SpotColorant{SpotColorantName{false, "PANTONE 2221 C"}, {}});
  // A separate allocation with the same contents as the first, so the checks below fail if
  // colorants are compared or hashed by pointer.
  auto b = std::make_shared<const SpotColorant>(
      SpotColorant{SpotColorantName{false, "PANTONE 2221 C"}, {}});
  auto c = std::make_shared<const SpotColorant>(
      SpotColorant{SpotColorantName{false, "PANTONE 2221 c"}, {}});
  EXPECT_EQ(hashed(make_spot_color(a, Ratio{0.5})), hashed(make_spot_color(b, Ratio{0.5})));
  EXPECT_TRUE(color_eq(make_spot_color(a, Ratio{0.5}), make_spot_color(b, Ratio{0.5})));
  // The names differ only in the case of the last letter, which is enough to make the colorants
  // distinct.
  EXPECT_FALSE(color_eq(make_spot_color(a, Ratio{0.5}), make_spot_color(c, Ratio{0.5})));
  EXPECT_FALSE(color_eq(make_spot_color(a, Ratio{0.5}), make_spot_color(a, Ratio{0.25})));
  // presence, kind, 14 name bytes and 0xFF, fallback, tint
  EXPECT_EQ(hashed(make_spot_color(a, Ratio{0.5})).size(), 8u + 8u + 8u + 14u + 1u + 8u + 16u + 8u);
  // For a spot colour the fourth slot carries the tint.
  EXPECT_EQ(color_to_vec4(make_spot_color(a, Ratio{0.25}))[3], 0.25f);
}

}  // namespace
}  // namespace morvane::library

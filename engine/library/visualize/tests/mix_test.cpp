// Mixing: the automatic space, weights, hue mixing and the failures.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "morvane/library/visualize/mix.hpp"

namespace morvane::library {
namespace {

using V = ColorVariant;
Color rgb(float r, float g, float b) { return make_color(ProcessColor::of(V::Rgb, r, g, b, 1)); }
// Lightness and chroma are fixed, so that colours made here differ only in hue.
Color lch(float h) { return make_color(ProcessColor::of(V::Oklch, 0.5f, 0.1f, h, 1)); }
// A process space, hence the null in the place of a spot colorant.
const ColorSpace kOklch{ProcessColorSpace::Oklch, nullptr};

// Success gives "ok", so a mix that ought to fail but does not shows up as a text mismatch.
std::string error_of(const std::expected<Color, HintedString>& r) {
  return r ? "ok" : std::string(r.error().message().view());
}

TEST(ColorMix, DefaultsToOklab) {
  const std::vector<WeightedColor> two = {{rgb(1, 0, 0), 1}, {rgb(0, 0, 1), 1}};
  // Passing no space leaves the choice to color_mix.
  auto mixed = color_mix(two, std::nullopt);
  ASSERT_TRUE(mixed.has_value());
  EXPECT_EQ(mixed->space, static_cast<std::uint8_t>(V::Oklab));
  const ProcessColor a = stored_process(rgb(1, 0, 0)).to_oklab(),
                     b = stored_process(rgb(0, 0, 1)).to_oklab();
  // With equal weights the Oklab lightness is the plain mean of the two inputs, each converted
  // before mixing.
  EXPECT_FLOAT_EQ(mixed->components[0], (a.c[0] + b.c[0]) / 2);
}

TEST(ColorMix, SpotColoursOfOneColorant) {
  // Both tints share this one colorant, which is what lets the mix stay a spot colour.
  auto gold = std::make_shared<const SpotColorant>(
      SpotColorant{SpotColorantName{false, "Gold"}, ProcessColor::of(V::Rgb, 0.8f, 0.6f, 0.2f, 1)});
  const std::vector<WeightedColor> spots = {{make_spot_color(gold, Ratio{0.2}), 1},
                                            {make_spot_color(gold, Ratio{0.6}), 1}};
  auto mixed = color_mix(spots, std::nullopt);
  ASSERT_TRUE(mixed.has_value());
  ASSERT_TRUE(is_spot(*mixed));
  // (0.2 + 0.6) / 2 = 0.4, with a tolerance for floating-point rounding.
  EXPECT_NEAR(mixed->tint, 0.4, 1e-6);
  const std::vector<WeightedColor> with_process = {{make_spot_color(gold, Ratio{1}), 1},
                                                   {rgb(0, 0, 0), 1}};
  // One process colour among the inputs is enough to rule out the spot space, even beside a full
  // tint.
  EXPECT_EQ(resolve_color_space(with_process).spot, nullptr);
}

TEST(ColorMix, HuesAndWeights) {
  struct Case {
    float h1, h2;
    double w1, w2;
    float hue;
  };
  // The last row shows that hues are brought into range first: -30 becomes 330, then 30 counts as
  // 390 on the shorter arc, and the middle is 360. Averaging the raw values would give 0.
  const Case cases[] = {
      {350, 10, 1, 1, 360}, {10, 350, 1, 1, 360}, {0, 180, 1, 1, 90}, {-30, 30, 1, 1, 360}};
  for (const Case& c : cases) {
    const std::vector<WeightedColor> two = {{lch(c.h1), c.w1}, {lch(c.h2), c.w2}};
    auto mixed = color_mix(two, kOklch);
    ASSERT_TRUE(mixed.has_value());
    EXPECT_FLOAT_EQ(mixed->components[2], c.hue) << c.h1 << " " << c.h2;
  }
  // A single colour has nothing to mix with, yet its hue is still wrapped, from -30 to 330.
  const std::vector<WeightedColor> one = {
      {make_color(ProcessColor::of(V::Hsl, -30, 0.5f, 0.5f, 1)), 1}};
  EXPECT_EQ(color_mix(one, ColorSpace{ProcessColorSpace::Hsl, nullptr})->components[0], 330);

  // The weights sum to 1, so the channel is 0.5 * 2 - 0.25 = 0.75, outside the range between the
  // two inputs.
  const std::vector<WeightedColor> extrapolate = {{rgb(0.5f, 0.5f, 0.5f), 2},
                                                  {rgb(0.25f, 0.25f, 0.25f), -1}};
  auto e = color_mix(extrapolate, ColorSpace{ProcessColorSpace::Srgb, nullptr});
  ASSERT_TRUE(e.has_value());
  EXPECT_FLOAT_EQ(e->components[0], 0.75f);
  // Weights 1 and -1 sum to zero, which would leave nothing to divide by. The empty list below has
  // the same sum and gets the same message.
  const std::vector<WeightedColor> cancel = {{rgb(1, 0, 0), 1}, {rgb(0, 0, 1), -1}};
  EXPECT_EQ(error_of(color_mix(cancel, std::nullopt)), "sum of weights must be positive");
  EXPECT_EQ(error_of(color_mix({}, std::nullopt)), "sum of weights must be positive");
  // A shorter arc exists between two hues but is not defined for three, so the count alone makes
  // this fail.
  const std::vector<WeightedColor> three = {{lch(1), 1}, {lch(2), 1}, {lch(3), 1}};
  EXPECT_EQ(error_of(color_mix(three, ColorSpace{ProcessColorSpace::Hsl, nullptr})),
            "cannot mix more than two colors in a hue-based space");
}

TEST(ColorMix, ManyColoursAndNaNWeights) {
  std::vector<WeightedColor> many;
  // Odd entries are red and even ones black, 5,000 of each, so the mean is 0.5. The tolerance
  // below leaves room for rounding errors that add up over the long sum.
  for (int i = 0; i < 10000; ++i) many.push_back({rgb(i % 2 ? 1.0f : 0.0f, 0, 0), 1});
  auto mixed = color_mix(many, ColorSpace{ProcessColorSpace::Srgb, nullptr});
  ASSERT_TRUE(mixed.has_value());
  EXPECT_NEAR(mixed->components[0], 0.5f, 1e-4);
  // A NaN weight makes the sum NaN, and the mix is still expected to succeed rather than report a
  // bad sum.
  const std::vector<WeightedColor> nan = {{rgb(1, 0, 0), std::nan("")}, {rgb(0, 0, 1), 1}};
  auto n = color_mix(nan, std::nullopt);
  ASSERT_TRUE(n.has_value());
  // Only the length is checked: a hash sign and six digits, with no alpha pair. The colour itself
  // is left open.
  EXPECT_EQ(stored_process(*n).to_rgb().to_hex().size(), 7u);
}

}  // namespace
}  // namespace morvane::library

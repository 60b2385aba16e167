// Written forms of colours, and reading them back.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <regex>

#include "morvane/library/foundations/repr.hpp"
#include "morvane/library/visualize/color.hpp"

namespace morvane::library {
namespace {

using V = ColorVariant;

TEST(ColorWritten, Cases) {
  // A NaN alpha is written as 0%.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Percentages keep two decimals (0.123456 gives 12.35%) and plain numbers three (0.123). An
  // alpha of exactly 1 is left out, yet 0.99999 is still written, rounded to 100%. Hues are
  // wrapped into one turn: -90 gives 270deg, 400 gives 40deg. The fourth number of cmyk is a
  // component, not an alpha.
  const std::pair<ProcessColor, const char*> cases[] = {
      {ProcessColor::luma(0.5f), "luma(50%)"},
      {ProcessColor::luma(0.5f, 0.25f), "luma(50%, 25%)"},
      {ProcessColor::luma(0.5f, 0.99999f), "luma(50%, 100%)"},
      {ProcessColor::luma(0.5f, nan), "luma(50%, 0%)"},
      {ProcessColor::luma(0.123456f), "luma(12.35%)"},
      {ProcessColor::of(V::Oklab, 0.5f, 0.1f, -0.05f, 1), "oklab(50%, 0.1, -0.05)"},
      {ProcessColor::of(V::Oklab, 0.5f, 0.123456f, 0, 0.5f), "oklab(50%, 0.123, 0, 50%)"},
      {ProcessColor::of(V::Oklch, 0.5f, 0.1f, -90, 1), "oklch(50%, 0.1, 270deg)"},
      {ProcessColor::of(V::Oklch, 0.5f, 0.1f, 720, 1), "oklch(50%, 0.1, 0deg)"},
      {ProcessColor::of(V::Hsl, 400, 0.5f, 0.25f, 1), "color.hsl(40deg, 50%, 25%)"},
      {ProcessColor::of(V::Hsv, 30.004f, 1, 1, 0.5f), "color.hsv(30deg, 100%, 100%, 50%)"},
      {ProcessColor::of(V::Rgb, 1, 0, 0, 1), "rgb(\"#ff0000\")"},
      {ProcessColor::of(V::Rgb, 1, 0, 0, 0.5f), "rgb(\"#ff000080\")"},
      {ProcessColor::of(V::LinearRgb, 1, 0.5f, 0, 1), "color.linear-rgb(100%, 50%, 0%)"},
      {ProcessColor::of(V::Cmyk, 0.2f, 0.4f, 0.6f, 0.1f), "cmyk(20%, 40%, 60%, 10%)"},
  };
  for (const auto& [p, want] : cases) EXPECT_EQ(process_repr(p), want);

  const ProcessColor fallback = *ProcessColor::from_str("#239dad");
  auto pantone = std::make_shared<const SpotColorant>(
      SpotColorant{SpotColorantName{false, "PANTONE 2221 C"}, fallback});
  EXPECT_EQ(color_repr(make_spot_color(pantone, Ratio{0.7})),
            "color.spot(\"PANTONE 2221 C\", rgb(\"#239dad\")).tint(70%)");
  // With the flag set the name is written as "all", though the text beside it is empty.
  auto all = std::make_shared<const SpotColorant>(
      SpotColorant{SpotColorantName{true, ""}, ProcessColor::luma(0)});
  // A full tint is written too, unlike an opaque alpha.
  EXPECT_EQ(color_repr(make_spot_color(all, Ratio{1})), "color.spot(\"all\", luma(0%)).tint(100%)");
  auto cut =
      std::make_shared<const SpotColorant>(SpotColorant{std::nullopt, ProcessColor::luma(0)});
  EXPECT_EQ(color_repr(make_spot_color(cut, Ratio{0.5})), "color.spot(none, luma(0%)).tint(50%)");
  EXPECT_EQ(colorant_name_repr(SpotColorantName{false, "a\"b"}), "\"a\\\"b\"");
}

// Colours of whole bytes, written and their numbers parsed back, give the same bytes.
TEST(ColorWritten, ReadBackGivesTheSameBytes) {
  // The fixed seed makes a failing colour come up again on the next run with the same standard
  // library.
  std::mt19937 rng(40104);
  std::uniform_int_distribution<int> byte(0, 255);
  const std::regex number(R"((-?[0-9.]+)(%|deg)?)");
  for (int i = 0; i < 3000; ++i) {
    // Takes the eight variants in turn, 375 colours each, which relies on their being numbered 0
    // to 7.
    const V v = static_cast<V>(i % 8);
    ProcessColor p = ProcessColor::of(v, byte(rng) / 255.0f, byte(rng) / 255.0f, byte(rng) / 255.0f,
                                      byte(rng) / 255.0f);
    // Luma has only a lightness and an alpha, the latter in `c[1]`.
    if (v == V::Luma) p = ProcessColor::luma(p.c[0], p.c[1]);
    // Hues from -200 to 310 degrees, so that negative ones have to be wrapped.
    if (v == V::Hsl || v == V::Hsv) p.c[0] = static_cast<float>(byte(rng) * 2 - 200);
    if (v == V::Oklch) p.c[2] = static_cast<float>(byte(rng) - 100);
    // Plain numbers keep three decimals: use ones that have no more.
    if (v == V::Oklab) p.c[1] = (byte(rng) - 128) / 1000.0f, p.c[2] = (byte(rng) - 128) / 1000.0f;
    if (v == V::Oklch) p.c[1] = byte(rng) / 1000.0f;
    const std::string text = process_repr(p);
    ProcessColor back;
    if (v == V::Rgb) {
      const std::size_t q = text.find('#');
      back = *ProcessColor::from_str(text.substr(q, text.find('"', q) - q));
    } else {
      // Alpha starts at 1 because an opaque colour's text has no number for it.
      back = ProcessColor::of(v, 0, 0, 0, 1);
      int k = 0;
      // Cutting at the parenthesis drops the dot of prefixes such as `color.hsl`, which the
      // pattern would match and `std::stod` would throw on.
      const std::string args = text.substr(text.find('('));
      for (auto it = std::sregex_iterator(args.begin(), args.end(), number);
           it != std::sregex_iterator() && k < 4; ++it, ++k) {
        double x = std::stod((*it)[1]);
        if ((*it)[2] == "%") x /= 100;
        back.c[k] = static_cast<float>(x);
      }
      // For `luma(50%)` one number is read, `k` ends at 1 and `c[1]` still holds 0, so the opaque
      // alpha is set here.
      if (v == V::Luma) back.c[1] = k > 1 ? back.c[1] : 1;
    }
    // Percentages give the same bytes, plain numbers the same floats, hues the same angle.
    const bool hue_first = v == V::Hsl || v == V::Hsv;
    for (int k = 0; k < (v == V::Luma ? 2 : 4); ++k) {
      const bool is_hue = (hue_first && k == 0) || (v == V::Oklch && k == 2);
      const bool is_plain = (v == V::Oklab && (k == 1 || k == 2)) || (v == V::Oklch && k == 1);
      if (is_hue) {
        // Both sides are wrapped, as a hue of -90 is read back as 270.
        EXPECT_NEAR(wrapped_hue(back.c[k]), wrapped_hue(p.c[k]), 1e-3) << text;
      } else if (is_plain) {
        // Exact equality works because the inputs are whole thousandths: 0.123 read back rounds to
        // the same float as 123 / 1000.
        EXPECT_EQ(back.c[k], p.c[k]) << text;
      } else {
        // Two decimals of a percentage are finer than a byte step of about 0.39%: 128 / 255 is
        // written 50.2%, and 0.502 * 255 is 128.01, byte 128 again.
        EXPECT_EQ(unit_to_byte(back.c[k]), unit_to_byte(p.c[k])) << text << " " << k;
      }
    }
  }
}

}  // namespace
}  // namespace morvane::library

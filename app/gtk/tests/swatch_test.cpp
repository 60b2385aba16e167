/*
 * Checks how swatch colours are parsed and how theme swatches are drawn and cached. The first test
 * runs a table of texts through the parser; the others build theme summaries with `theme` and hand
 * them to a `SwatchCache`. Drawing is judged by single pixels, so the coordinates are tied to the
 * 56 by 36 layout. A cache goes on reading the accent source it was built on, so the source is
 * declared before it.
 */
#include "quarnel/app/swatch_image.hpp"

#include <gtest/gtest.h>

#include <cstring>

namespace quarnel::app::gtk {
namespace {

TEST(SwatchColour, Parses) {
  struct Case {
    std::string text;
    std::optional<SwatchColour> colour;
  };
  // A short form doubles its digits, so "#abc" means aa, bb and cc; with no alpha given the last
  // value is 1.
  const SwatchColour abc{0xaa / 255.0, 0xbb / 255.0, 0xcc / 255.0, 1};
  const Case cases[] = {
      {"#abc", abc},
      {"abc", abc},
      {"#aabbcc", abc},
      {"AABBCC", abc},
      {"#aabbcc80", SwatchColour{abc.r, abc.g, abc.b, 128 / 255.0}},
      {"#abcd", std::nullopt},
      {"", std::nullopt},
      {"#", std::nullopt},
      {"#ggg000", std::nullopt},
      {"##abc", std::nullopt},
      {"#aabbccdd00", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_swatch_colour(c.text), c.colour) << c.text;
}

// The pixel at (x, y) from the top left, as 0xAARRGGBB.
std::uint32_t pixel(const Cairo::RefPtr<Cairo::ImageSurface>& s, int x, int y) {
  // The surface hands out plain bytes, so the pixel is copied into an integer; rows lie
  // `get_stride()` bytes apart, which may be more than four times the width.
  std::uint32_t v = 0;
  std::memcpy(&v, s->get_data() + y * s->get_stride() + x * 4, 4);
  return v;
}

core_api::ThemeSummary theme(std::string id, std::string kind, std::string bg, std::string text,
                             std::string accent, bool system_accent = false) {
  return {std::move(id),     "T",          std::move(kind), "none", std::move(bg), std::move(text),
          std::move(accent), system_accent};
}

class OneAccent final : public settings::SystemAppearance {
 public:
  std::optional<settings::Rgb> accent(settings::ColorScheme) const override { return colour; }
  settings::Rgb colour{0.8, 0.1, 0.1};
};

TEST(Swatch, DrawsCardBarsAndDot) {
  settings::NoSystemAccent none;
  SwatchCache cache(none);
  // None of these three texts is a colour, so the fallbacks are drawn.
  auto s = cache.image(theme("x", "light", "nope", "xyz", "#zz"));
  ASSERT_TRUE(s);
  EXPECT_EQ(s->get_width(), 56);
  EXPECT_EQ(s->get_height(), 36);
  EXPECT_EQ(pixel(s, 20, 28), 0xFFFFFFFFu) << "white card";
  EXPECT_EQ(pixel(s, 20, 13), 0xFF000000u) << "black bar";
  EXPECT_EQ(pixel(s, 43, 24), 0xFF0A66D9u) << "fallback accent dot";
  EXPECT_EQ(pixel(s, 0, 0) >> 24, 0u) << "rounded corner is clear";

  auto split = cache.auto_image(theme("a", "light", "#ffffff", "#000000", "#ff0000"),
                                theme("b", "dark", "#000000", "#ffffff", "#00ff00"));
  ASSERT_TRUE(split);
  // Of 56 columns, x 10 lies in the left theme's half and x 36 in the right one's.
  EXPECT_EQ(pixel(split, 10, 28), 0xFFFFFFFFu);
  EXPECT_EQ(pixel(split, 36, 28), 0xFF000000u);
  EXPECT_EQ(pixel(split, 43, 24), 0xFF00FF00u) << "the right half's dot";
  EXPECT_FALSE(cache.auto_image(std::nullopt, theme("b", "dark", "#000", "#fff", "#0f0")));
}

TEST(Swatch, SystemAccentEntersTheKey) {
  OneAccent system;
  SwatchCache cache(system);
  const auto t = theme("paper", "light", "#fff", "#000", "#123456", true);
  const auto before = cache.key(t);
  EXPECT_EQ(before, "paper|#fff|#000|" +
                        settings::accent_color::resolve(system, settings::ColorScheme::light,
                                                        settings::accent_color::kLightBackground));
  // The theme itself stays the same; only the desktop's accent moves the key.
  system.colour = {0.1, 0.6, 0.1};
  EXPECT_NE(cache.key(t), before);
}

TEST(Swatch, TheCacheEmptiesPastItsLimit) {
  settings::NoSystemAccent none;
  SwatchCache cache(none);
  // 201 different ids stay together; one more new id empties the cache and is then alone in it.
  for (int i = 0; i < 201; ++i)
    ASSERT_TRUE(cache.image(theme(std::to_string(i), "light", "#fff", "#000", "#00f")));
  EXPECT_EQ(cache.size(), 201u);
  auto again = cache.image(theme("0", "light", "#fff", "#000", "#00f"));
  EXPECT_EQ(cache.size(), 201u) << "a known swatch comes from the cache";
  ASSERT_TRUE(cache.image(theme("201", "light", "#fff", "#000", "#00f")));
  EXPECT_EQ(cache.size(), 1u);
}

}  // namespace
}  // namespace quarnel::app::gtk

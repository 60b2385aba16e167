// Glyphs of equations through whole compiles: equal glyphs are shaped once, while the
// warnings of stretching them come again on every call.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "../src/math/context.hpp"
#include "../src/math/fragment.hpp"
#include "morvane/compile/compile.hpp"
#include "morvane/devworld/dev_world.hpp"
#include "morvane/layout/layout.hpp"

namespace morvane::layout::math {

namespace {

std::unique_ptr<devworld::DevWorld> world_of(const std::string& source) {
  const auto dir =
      std::filesystem::temp_directory_path() / ("morvane_math_test_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "main.mrv") << source;
  devworld::DevWorldOptions options;
  options.root = dir;
  options.main = "/main.mrv";
  options.fonts = {MORVANE_CRAFTED_MATH, "/usr/share/texmf/fonts/opentype/public/lm-math"};
  auto w = devworld::DevWorld::create(std::move(options));
  EXPECT_TRUE(w.has_value());
  return std::move(*w);
}

std::size_t count(const library::Diagnostics& d, std::string_view message) {
  std::size_t n = 0;
  for (const auto& w : d) n += w.message.view() == message ? 1 : 0;
  return n;
}

}  // namespace

TEST(MathGlyphs, EqualGlyphsAreShapedOnce) {
  std::string source = "#show math.equation: set text(font: \"Latin Modern Math\")\n$";
  for (int i = 0; i < 1000; ++i) source += " q";
  source += " $\n";
  (void)compile::routines();
  auto world = world_of(source);
  const std::size_t before = glyphs_shaped();
  auto r = compile::compile<PagedDocument>(*world);
  ASSERT_TRUE(r.output.has_value());
  EXPECT_EQ(glyphs_shaped() - before, 1u);
}

TEST(MathGlyphs, StretchWarningsComeOnEveryCall) {
  const std::string source =
      "#show math.equation: set text(font: \"Crafted Math\")\n"
      "$ stretch(arrow.r, size: #3em) stretch(arrow.r, size: #3em) $\n";
  (void)compile::routines();
  const std::string_view both = "glyph has both vertical and horizontal constructions";
  std::size_t shaped = 0;
  for (int pass = 0; pass < 2; ++pass) {
    auto world = world_of(source);
    auto r = compile::compile<PagedDocument>(*world);
    ASSERT_TRUE(r.output.has_value());
    if (pass == 1) {
      EXPECT_EQ(glyphs_shaped(), shaped);
    }
    shaped = glyphs_shaped();
    // The stretched glyphs carry no span of their own, so the sink keeps one of the two;
    // the second compile plans from the cache and still warns.
    EXPECT_EQ(count(r.warnings, both), 1u) << "pass " << pass;
  }
}

// A body with a middle delimiter is laid out again once its size is known; the fences
// inside it keep their first layouts, so nesting costs two layouts per level.
TEST(MathFences, NestedMiddleDelimitersStayLinear) {
  std::string source = "#show math.equation: set text(font: \"Latin Modern Math\")\n$ ";
  constexpr int kLevels = 40;
  for (int i = 0; i < kLevels; ++i) source += "lr(( a mid(|) ";
  source += "x";
  for (int i = 0; i < kLevels; ++i) source += " ))";
  source += " $\n";
  (void)compile::routines();
  auto world = world_of(source);
  const std::size_t before = fence_bodies_laid_out();
  auto r = compile::compile<PagedDocument>(*world);
  ASSERT_TRUE(r.output.has_value());
  EXPECT_EQ(fence_bodies_laid_out() - before, 2u * kLevels);
}

}  // namespace morvane::layout::math

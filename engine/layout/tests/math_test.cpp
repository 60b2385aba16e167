// Glyphs of equations through whole compiles: equal glyphs are shaped once, while the
// warnings of stretching them come again on every call; their frame items hash as any
// other run.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "../src/math/context.hpp"
#include "../src/math/fragment.hpp"
#include "scratch_folder.hpp"
#include "morvane/compile/compile.hpp"
#include "morvane/devworld/dev_world.hpp"
#include "morvane/layout/layout.hpp"

namespace morvane::layout::math {

namespace {

std::unique_ptr<devworld::DevWorld> world_of(const std::string& source) {
  static const testing_support::ScratchFolder folder("morvane_math_test_");
  const auto& dir = folder.path();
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

// Every run in the frame and its children, with how many there were.
std::size_t check_runs(const library::Frame& frame) {
  std::size_t n = 0;
  for (const auto& [pos, item] : frame.items()) {
    if (const auto* g = std::get_if<library::FrameGroup>(&item.v)) n += check_runs(g->frame);
    if (const auto* t = std::get_if<library::TextItem>(&item.v)) {
      ++n;
      EXPECT_EQ(t->hash, t->text->hash128()) << t->text->text;
    }
  }
  return n;
}

}  // namespace

// Glyph runs hash their style once per shaping; a frame item must still carry the hash of
// its whole run, or equal and unequal runs would be taken for one another.
TEST(MathGlyphs, RunsCarryTheHashOfTheirWholeRun) {
  struct Case {
    const char* body;
    std::size_t runs;  // at least
  };
  const Case cases[] = {
      {"$a + b = c$", 5},                                        // inline pieces
      {"$ x^2_i + f $", 4},                                      // script sizes
      {"$ #text(fill: red, $y$) y $", 2},                        // another fill
      {"$ stretch(arrow.r, size: #12em) lr(( x/y )) sum $", 5},  // assemblies, variants
      {"$ #text(size: 20pt)[$q$] q $", 2},                       // another size
      {"$a + b$ and $a + b$, $b + a$", 9},                       // plans kept by a paragraph
  };
  (void)compile::routines();
  for (const Case& c : cases) {
    auto world =
        world_of(std::string("#show math.equation: set text(font: \"Latin Modern Math\")\n") +
                 c.body + "\n");
    auto r = compile::compile<PagedDocument>(*world);
    ASSERT_TRUE(r.output.has_value()) << c.body;
    std::size_t runs = 0;
    for (const auto& page : *r.output->pages) runs += check_runs(page.frame);
    EXPECT_GE(runs, c.runs) << c.body;
  }
}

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

// The colour methods and `mix` through their script calls.

#include <gtest/gtest.h>

#include "color_call.hpp"

namespace morvane::library {
namespace {

using namespace testing;
using V = ColorVariant;

// An opaque Oklch colour as a script value. The hue is in degrees and may lie outside 0 to 360,
// which the hue tests below rely on.
Value oklch(float l, float c, float h) {
  return Value(make_color(ProcessColor::of(V::Oklch, l, c, h, 1)));
}
// The two-element array by which a script gives mix a colour with its weight.
Value pair(Value c, Value w) { return Arr({std::move(c), std::move(w)}); }

TEST(ColorMethods, OutcomesAndMessages) {
  const Value ink = spot_value("ink", *ProcessColor::from_str("#239dad"));
  const Value other = spot_value("other", *ProcessColor::from_str("#239dad"));
  const Value red = rgb_value(1, 0, 0);
  const Value blue = rgb_value(0, 0, 1);
  const Value half_red = rgb_value(1, 0, 0, 0.5f);
  const Value cmyk = Value(make_color(ProcessColor::of(V::Cmyk, 0.1f, 0.2f, 0.3f, 0.4f)));
  // The written form of the untinted colorant. Results that stay in the spot space are this text
  // followed by a tint.
  const std::string spot = "color.spot(\"ink\", rgb(\"#239dad\"))";
  // One script call and its expected text, which is either the written result or an error. In an
  // error, the part after @ is the index of the argument at fault, or call for the call as a
  // whole, and a hint follows the bar. Named arguments are numbered after the positional ones, so
  // a lone named factor after one colour is argument 1.
  struct Case {
    const char* fn;
    std::vector<Value> pos;
    NamedArgs named;
    std::string want;
  };
  // Lightening scales a tint down and darkening moves it towards full: 80% by 50% gives 40%, or
  // 80% + 20% * 50% = 90%. Lightening by -100% would double 80% to 160%, and the result stops at
  // 100%. Opacity works alike: alpha 50% opacified by 50% is 75%, written bf, and transparentized
  // by 50% is 25%, written 40. Of two space arguments the first, an integer, is still reported
  // although the second is valid. A spot colour keeps its space only when negated without a
  // process space.
  const Case cases[] = {
      {"lighten", {tinted(ink, 0.8), Pct(50)}, {}, spot + ".tint(40%)"},
      {"darken", {tinted(ink, 0.8), Pct(50)}, {}, spot + ".tint(90%)"},
      {"lighten", {tinted(ink, 0.8), Pct(-100)}, {}, spot + ".tint(100%)"},
      {"lighten", {red}, {}, "error@call: missing argument: factor"},
      {"lighten",
       {red},
       {{"factor", Pct(20)}},
       "error@1: the argument `factor` is positional | try removing `factor:`"},
      {"lighten", {red, Pct(20), I(1)}, {}, "error@2: unexpected argument"},
      {"lighten", {}, {}, "error@call: missing argument: self"},
      {"lighten", {I(1), Pct(20)}, {}, "error@0: expected color, found integer"},
      {"saturate",
       {tinted(ink, 0.5), Pct(10)},
       {},
       "error@call: cannot saturate spot color | try using the fallback color instead"},
      {"desaturate",
       {tinted(ink, 0.5), Pct(10)},
       {},
       "error@call: cannot desaturate spot color | try using the fallback color instead"},
      {"negate", {tinted(ink, 0.3)}, {}, spot + ".tint(70%)"},
      {"negate",
       {Value(make_color(ProcessColor::luma(0.25f)))},
       {{"space", color_fn("luma")}},
       "luma(75%)"},
      {"negate",
       {tinted(ink, 0.3)},
       {{"space", color_fn("rgb")}},
       "error@call: cannot convert process color to spot colorant space | process color cannot be expressed in spot "
       "colorant `\"ink\"` | try converting the spot color to the process space instead"},
      {"negate",
       {red},
       {{"space", I(1)}},
       "error@1: expected `rgb`, `luma`, `cmyk`, `oklab`, `oklch`, `color.linear-rgb`, `color.hsl`, `color.hsv`, or "
       "spot colorant, found integer"},
      {"rotate",
       {red, Deg(20)},
       {{"space", color_fn("rgb")}},
       "error@call: this color space does not support hue rotation"},
      {"rotate",
       {red, Deg(20)},
       {{"space", I(1)}, {"space", color_fn("hsl")}},
       "error@2: expected `rgb`, `luma`, `cmyk`, `oklab`, `oklch`, `color.linear-rgb`, `color.hsl`, or `color.hsv`, found integer"},
      {"rotate",
       {tinted(ink, 0.5), Deg(20)},
       {},
       "error@call: cannot convert process color to spot colorant space | process color cannot be expressed in spot "
       "colorant `\"ink\"` | try converting the spot color to the process space instead"},
      {"rotate", {red}, {}, "error@call: missing argument: angle"},
      {"components", {tinted(ink, 0.25)}, {{"alpha", B(false)}}, "(25%,)"},
      {"components", {tinted(ink, 0.25)}, {}, "(25%,)"},
      {"components", {half_red}, {}, "(100%, 0%, 0%, 50%)"},
      {"components", {half_red}, {{"alpha", B(false)}}, "(100%, 0%, 0%)"},
      {"space", {tinted(ink, 0.25)}, {}, spot},
      {"space", {half_red}, {}, "rgb"},
      {"to-hex", {half_red}, {}, "\"#ff000080\""},
      {"to-hex", {tinted(ink, 1)}, {}, "\"#239dad\""},
      {"opacify", {half_red, Pct(50)}, {}, "rgb(\"#ff0000bf\")"},
      {"transparentize", {half_red, Pct(50)}, {}, "rgb(\"#ff000040\")"},
      {"transparentize", {half_red, Pct(-50)}, {}, "rgb(\"#ff0000bf\")"},
      {"opacify", {cmyk, Pct(50)}, {}, "error@call: CMYK does not have an alpha component"},
      {"opacify",
       {tinted(ink, 0.5), Pct(50)},
       {},
       "error@call: spot colors do not have an alpha component"},
      {"mix", {tinted(ink, 0.2), tinted(ink, 0.6)}, {}, spot + ".tint(40%)"},
      {"mix",
       {red, blue, red},
       {{"space", color_fn("hsl")}},
       "error@call: cannot mix more than two colors in a hue-based space"},
      {"mix",
       {pair(red, I(1)), pair(blue, I(-1))},
       {},
       "error@call: sum of weights must be positive"},
      {"mix", {}, {}, "error@call: sum of weights must be positive"},
      {"mix",
       {Arr({red, Pct(50), I(1)}), I(3), pair(I(1), I(1))},
       {},
       "error@0: expected a color or color-weight pair"},
      {"mix", {red, pair(I(1), I(1))}, {}, "error@1: expected color, found integer"},
      {"mix", {red, pair(red, S("x"))}, {}, "error@1: expected float or ratio, found string"},
      {"mix", {red, I(3)}, {}, "error@1: expected color or array, found integer"},
  };
  // Each row goes through the script call, so argument parsing, the method and the written form
  // are tested together. The method name marks a failing row.
  for (const Case& c : cases) EXPECT_EQ(call_color(c.fn, c.pos, c.named), c.want) << c.fn;
}

TEST(ColorMethods, MixReportsEveryBadColor) {
  // The valid colour between the two bad arguments shows that reading goes on after the first
  // error and that positions are not shifted by it.
  auto r = run_record(color_record("mix"), {I(1), rgb_value(1, 0, 0), S("x")});
  ASSERT_FALSE(r);
  // The count must hold before the errors are indexed.
  ASSERT_EQ(r.error().size(), 2u);
  EXPECT_EQ(r.error()[0].span, DiagSpan::from(arg_span(0)));
  EXPECT_EQ(r.error()[1].span, DiagSpan::from(arg_span(2)));
}

// Runs a method and returns its colour in process form. A failed call or a result that is no
// colour comes back as luma(-1), a value that none of the expectations below accept, so the test
// fails at its comparison instead of on an empty result. The error text is lost here; the table
// test above is the place to check messages.
ProcessColor result_of(const char* fn, std::vector<Value> pos, NamedArgs named = {}) {
  auto r = run_record(color_record(fn), std::move(pos), std::move(named));
  return r && r->get_if<Color>() ? stored_process(*r->get_if<Color>()) : ProcessColor::luma(-1);
}

TEST(ColorMethods, HuesAndSpaces) {
  // Rotation adds to the stored hue without wrapping it.
  EXPECT_EQ(result_of("rotate", {oklch(0.5f, 0.1f, 350), Deg(20)}).c[2], 370.0f);
  // Negation works in Oklab and gives the colour's own space back.
  EXPECT_EQ(result_of("negate", {rgb_value(1, 0, 0)}).variant, V::Rgb);
  const Value okfn = color_fn("oklch");
  // Two input hues and the hue expected from mixing them with equal weights.
  struct Case {
    float h1, h2;
    float want;
  };
  // Hues mix along the shorter arc. 350 and 10 are 20 degrees apart across zero, so 10 counts as
  // 370 and the middle is 360, where a plain average would give 180. The result is left at 360 and
  // not wrapped to 0, in either order of the colours. 0 and 180 are equally far both ways and give
  // 90.
  for (const Case& c : {Case{350, 10, 360}, Case{10, 350, 360}, Case{0, 180, 90}}) {
    const ProcessColor m =
        result_of("mix", {oklch(0.5f, 0.1f, c.h1), oklch(0.5f, 0.1f, c.h2)}, {{"space", okfn}});
    EXPECT_EQ(m.variant, V::Oklch);
    EXPECT_FLOAT_EQ(m.c[2], c.want) << c.h1 << " " << c.h2;
  }
  // A spot colour mixes with a process colour through its process colour, in Oklab.
  const Value ink = spot_value("ink", *ProcessColor::from_str("#239dad"));
  // The process colour of the 60% tint, made beforehand, so that the mix below can be compared
  // with one that has no spot colour in it.
  const Value ink_process = Value(make_color(color_to_process(*tinted(ink, 0.6).get_if<Color>())));
  const ProcessColor through_spot = result_of("mix", {tinted(ink, 0.6), rgb_value(1, 0, 0)});
  EXPECT_EQ(through_spot.variant, V::Oklab);
  // The whole colour is compared, so the tint has to be applied before the conversion to Oklab in
  // both calls.
  EXPECT_EQ(through_spot, result_of("mix", {ink_process, rgb_value(1, 0, 0)}));
  // One colour in a hue space comes back with its hue wrapped.
  EXPECT_FLOAT_EQ(result_of("mix", {oklch(0.5f, 0.1f, 400)}, {{"space", okfn}}).c[2], 40.0f);
  // Red and blue mix in Oklab by default; weights 2 and -1 extrapolate.
  EXPECT_EQ(result_of("mix", {rgb_value(1, 0, 0), rgb_value(0, 0, 1)}).variant, V::Oklab);
  // The weighted sum is divided by the sum of weights: (0.5 * 2 - 0.25 * 1) / (2 - 1) = 0.75. A
  // single negative weight is allowed as long as the sum stays positive.
  const ProcessColor far = result_of("mix",
                                     {pair(Value(make_color(ProcessColor::luma(0.5f))), I(2)),
                                      pair(Value(make_color(ProcessColor::luma(0.25f))), I(-1))},
                                     {{"space", color_fn("luma")}});
  EXPECT_FLOAT_EQ(far.c[0], 0.75f);
  // A ratio and a float may be used as weights side by side: 50% counts as 0.5, so (0 * 0.5 + 1 *
  // 1.5) / 2 = 0.75.
  const ProcessColor weighted = result_of("mix",
                                          {pair(Value(make_color(ProcessColor::luma(0))), Pct(50)),
                                           pair(Value(make_color(ProcessColor::luma(1))), F(1.5))},
                                          {{"space", color_fn("luma")}});
  EXPECT_FLOAT_EQ(weighted.c[0], 0.75f);
}

}  // namespace
}  // namespace morvane::library

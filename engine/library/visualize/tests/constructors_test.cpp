// The colour constructors: components, conversions, hex strings and their messages.

#include <gtest/gtest.h>

#include "color_call.hpp"

namespace morvane::library {
namespace {

using namespace testing;
using V = ColorVariant;

// Compares the printed result or the located error, which covers parsing, range checks and the
// written form in one go. Errors name the offending argument by index, while a missing argument is
// reported at the call, since there is nothing else to point at.
TEST(ColorConstructors, OutcomesAndMessages) {
  const Value red = rgb_value(1, 0, 0);
  const Value eastern = spot_value("PANTONE 2221 C", *ProcessColor::from_str("#239dad"));
  struct Case {
    const char* fn;
    std::vector<Value> pos;
    NamedArgs named;
    std::string want;
  };
  // Luma is lenient about its first argument: 300 and a string both give full lightness, though
  // its alpha must still be a ratio. Rgb instead rejects 256 and 101%. When a string or colour
  // comes after numbers, rgb takes it as the whole input, so the leading number is reported as
  // unexpected. The tinted row lies halfway to white: byte 0x23 is 35, and (35 + 255) / 2 is 145,
  // or 0x91. Named components do not stand in for positional ones.
  const Case cases[] = {
      {"luma", {}, {}, "luma(100%)"},
      {"luma", {I(300)}, {}, "luma(100%)"},
      {"luma", {S("x")}, {}, "luma(100%)"},
      {"luma", {I(300), Pct(50)}, {}, "luma(100%, 50%)"},
      {"luma", {I(0), I(1)}, {}, "error@1: expected ratio, found integer"},
      {"rgb", {I(255), I(0), I(0)}, {}, "rgb(\"#ff0000\")"},
      {"rgb", {I(256), I(0), I(0)}, {}, "error@0: number must be between 0 and 255"},
      {"rgb", {I(-1), I(0), I(0)}, {}, "error@0: number must be between 0 and 255"},
      {"rgb", {I(0), Pct(101), I(0)}, {}, "error@1: ratio must be between 0% and 100%"},
      {"rgb", {Pct(100), Pct(0), Pct(0), Pct(50)}, {}, "rgb(\"#ff000080\")"},
      {"rgb", {I(0), I(0), I(0), I(128)}, {}, "rgb(\"#00000080\")"},
      {"rgb", {F(1.0), I(0), I(0)}, {}, "error@0: expected integer or ratio, found float"},
      {"rgb", {I(255), I(0)}, {}, "error@call: missing argument: blue component"},
      {"rgb", {}, {}, "error@call: missing argument: red component"},
      {"rgb", {S("#abc")}, {}, "rgb(\"#aabbcc\")"},
      {"rgb", {S("abc")}, {}, "rgb(\"#aabbcc\")"},
      {"rgb", {S("#abcde")}, {}, "error@0: color string has wrong length"},
      {"rgb", {S("#12345g")}, {}, "error@0: color string contains non-hexadecimal letters"},
      {"rgb", {S("")}, {}, "error@0: color string has wrong length"},
      {"rgb", {I(1), S("#abc")}, {}, "error@0: unexpected argument"},
      {"rgb", {I(0), I(0), I(0), red}, {}, "error@0: unexpected argument"},
      {"rgb", {red}, {}, "rgb(\"#ff0000\")"},
      {"rgb", {tinted(eastern, 0.5)}, {}, "rgb(\"#91ced6\")"},
      {"rgb", {}, {{"hex", S("#abc")}}, "error@call: missing argument: red component"},
      {"linear-rgb",
       {},
       {{"red", I(1)}, {"green", I(1)}, {"blue", I(1)}},
       "error@call: missing argument: red component"},
      {"linear-rgb", {I(255), I(0), I(0)}, {}, "color.linear-rgb(100%, 0%, 0%)"},
      {"oklab", {Pct(150), I(0), I(0)}, {}, "error@0: ratio must be between 0% and 100%"},
      {"oklab", {Pct(50)}, {}, "error@call: missing argument: A component"},
      {"oklab", {Pct(50), I(0)}, {}, "error@call: missing argument: B component"},
      {"oklab", {Pct(50), S("x"), I(0)}, {}, "error@1: expected float or ratio, found string"},
      {"oklch", {Pct(50), F(0.1)}, {}, "error@call: missing argument: hue component"},
      {"oklch", {Pct(50), F(0.1), I(3)}, {}, "error@2: expected angle, found integer"},
      {"hsl", {Deg(30), Pct(50)}, {}, "error@call: missing argument: lightness component"},
      {"hsv", {Deg(30), Pct(50)}, {}, "error@call: missing argument: value component"},
      {"hsv", {Deg(30)}, {}, "error@call: missing argument: saturation component"},
      {"cmyk",
       {Pct(10), Pct(20), Pct(30)},
       {},
       "error@call: missing argument: key/black component"},
      {"cmyk", {Pct(10), Pct(20), Pct(30), Pct(40), Pct(50)}, {}, "error@4: unexpected argument"},
      {"cmyk", {I(10), Pct(20), Pct(30), Pct(40)}, {}, "error@0: expected ratio, found integer"},
      {"cmyk", {Pct(20), Pct(40), Pct(60), Pct(10)}, {}, "cmyk(20%, 40%, 60%, 10%)"},
      {"cmyk", {rgb_value(0, 0, 0)}, {}, "cmyk(0%, 0%, 0%, 100%)"},
  };
  for (const Case& c : cases) EXPECT_EQ(call_color(c.fn, c.pos, c.named), c.want) << c.fn;
}

// Looks at the raw components, which the printed form would hide behind rounding and hue
// reduction.
TEST(ColorConstructors, StoredComponents) {
  struct Case {
    const char* fn;
    std::vector<Value> pos;
    ProcessColor want;
  };
  // A ratio for an oklab axis is scaled, so 50% is stored as 0.2, but a number is stored as given.
  // Hsv integers are divided by 255, so 51 becomes 0.2. Converting a half transparent blue to luma
  // yields alpha 1: the source alpha is dropped.
  const Case cases[] = {
      {"oklab", {Pct(50), Pct(50), Pct(-50)}, ProcessColor::of(V::Oklab, 0.5f, 0.2f, -0.2f, 1)},
      {"oklab", {Pct(50), I(1), F(2)}, ProcessColor::of(V::Oklab, 0.5f, 1, 2, 1)},
      {"oklab", {Pct(50), I(0), I(0), Pct(25)}, ProcessColor::of(V::Oklab, 0.5f, 0, 0, 0.25f)},
      {"oklch", {Pct(50), F(0.1), Deg(400)}, ProcessColor::of(V::Oklch, 0.5f, 0.1f, 400, 1)},
      {"hsl", {Deg(-30), Pct(50), Pct(50)}, ProcessColor::of(V::Hsl, -30, 0.5f, 0.5f, 1)},
      {"hsv", {Deg(720), I(255), I(0), I(51)}, ProcessColor::of(V::Hsv, 720, 1, 0, 0.2f)},
      {"rgb", {I(255), I(0), I(0)}, ProcessColor::of(V::Rgb, 1, 0, 0, 1)},
      {"luma",
       {rgb_value(0, 0, 1, 0.5f)},
       ProcessColor::luma(ProcessColor::of(V::Rgb, 0, 0, 1, 1).to_luma().c[0], 1)},
  };
  for (const Case& c : cases) {
    // A failed call comes back as a luma of -1, so it shows up in the comparisons below.
    const ProcessColor got = stored_of(c.fn, c.pos);
    EXPECT_EQ(got.variant, c.want.variant) << c.fn;
    // Bit for bit: hues are stored as given, not wrapped.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(got.c[i], c.want.c[i]) << c.fn << " component " << i;
  }
}

// A colour space is written in scripts as its constructor function, so the casts must map function
// to space and back without loss. The wider ColorSpace cast accepts the same functions and spot
// colorants besides.
TEST(ColorConstructors, FunctionsNameColorSpaces) {
  const std::pair<const char*, ProcessColorSpace> spaces[] = {
      {"oklab", ProcessColorSpace::Oklab},
      {"oklch", ProcessColorSpace::Oklch},
      {"rgb", ProcessColorSpace::Srgb},
      {"luma", ProcessColorSpace::D65Gray},
      {"linear-rgb", ProcessColorSpace::LinearRgb},
      {"hsl", ProcessColorSpace::Hsl},
      {"hsv", ProcessColorSpace::Hsv},
      {"cmyk", ProcessColorSpace::Cmyk}};
  for (const auto& [name, space] : spaces) {
    // Both directions are checked, since a table with two entries swapped in one direction alone
    // would otherwise go unnoticed.
    EXPECT_EQ(Cast<ProcessColorSpace>::from(color_fn(name)), space) << name;
    EXPECT_EQ(Cast<ProcessColorSpace>::into(space), color_fn(name)) << name;
    EXPECT_EQ(Cast<ColorSpace>::from(color_fn(name))->process, space) << name;
  }
  const std::string process =
      "expected `rgb`, `luma`, `cmyk`, `oklab`, `oklch`, `color.linear-rgb`, `color.hsl`, or `color.hsv`";
  // A function that is not a constructor gets the bare list of choices; a value of another type
  // also has its type named, as the next check shows.
  EXPECT_EQ(Cast<ProcessColorSpace>::from(color_fn("mix")).error().message().view(), process);
  EXPECT_EQ(Cast<ProcessColorSpace>::from(I(1)).error().message().view(),
            process + ", found integer");
  // A function applying arguments to `rgb` is another function.
  Func wrapped;
  // The applied argument list is empty, so the wrapper would behave like rgb itself. The cast
  // still refuses it, because it goes by the identity of the function.
  wrapped.set_with(std::make_shared<WithRepr>(WithRepr{*color_fn("rgb").get_if<Func>(), Args()}));
  EXPECT_FALSE(Cast<ProcessColorSpace>::from(Value(wrapped)));

  const Value colorant = spot_value("ink", ProcessColor::luma(0));
  auto spot = Cast<ColorSpace>::from(colorant);
  ASSERT_TRUE(spot);
  // The colorant must come through the cast unchanged, and casting back must give a value equal to
  // the original.
  EXPECT_EQ(spot->spot, dyn_cast<SpotColorantValue>(colorant)->colorant);
  EXPECT_EQ(Cast<ColorSpace>::into(*spot), colorant);
  EXPECT_EQ(
      Cast<ColorSpace>::from(S("rgb")).error().message().view(),
      "expected `rgb`, `luma`, `cmyk`, `oklab`, `oklch`, `color.linear-rgb`, `color.hsl`, `color.hsv`, or spot "
      "colorant, found string");
  // Where a process space is required, a spot colorant is refused and named as such in the
  // message.
  EXPECT_EQ(Cast<ProcessColorSpace>::from(colorant).error().message().view(),
            process + ", found spot colorant");
  // Auto must stay auto and not settle on some default space during the cast.
  EXPECT_TRUE(Cast<Smart<ColorSpace>>::from(Value(AutoValue{}))->is_auto());
}

}  // namespace
}  // namespace morvane::library

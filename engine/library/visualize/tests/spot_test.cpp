// Spot colorants: the constructor, `tint`, equality and hashing as script values.

#include <gtest/gtest.h>

#include "color_call.hpp"
#include "morvane/library/foundations/hash.hpp"
#include "morvane/library/foundations/ops.hpp"

namespace morvane::library {
namespace {

using namespace testing;

// Reaches the native record through the type's constructor value. The results of `get_if` and
// `native()` are used without a check, so this holds only while the constructor is a function with
// a native record.
const NativeFuncData& spot_constructor() {
  return *type_constructor(Type{&SpotColorantValue::type_record()})->get_if<Func>()->native();
}
// `tint` is found by name in the type's scope, so renaming the method there breaks this lookup
// before any case runs.
const NativeFuncData& tint_record() {
  return *type_scope(Type{&SpotColorantValue::type_record()})
              .get("tint")
              ->value.get_if<Func>()
              ->native();
}

TEST(SpotColorants, ConstructorAndTint) {
  const Value red = rgb_value(1, 0, 0);
  // The receiver of the `tint` rows: a method called through its record takes it as positional
  // argument 0, so the tint itself is argument 1 in the errors.
  const Value colorant = spot_value("ink", *ProcessColor::from_str("#ff0000"));
  struct Case {
    const NativeFuncData& f;
    std::vector<Value> pos;
    // Either the written form of the result or `error@` with the place blamed: the index of a
    // positional argument, or `call` when the argument is missing and there is nothing to point
    // at.
    std::string want;
  };
  const Case cases[] = {
      {spot_constructor(), {S("all"), red}, "color.spot(\"all\", rgb(\"#ff0000\"))"},
      {spot_constructor(), {S("All"), red}, "color.spot(\"All\", rgb(\"#ff0000\"))"},
      {spot_constructor(), {Value(), red}, "color.spot(none, rgb(\"#ff0000\"))"},
      {spot_constructor(), {}, "error@call: missing argument: name"},
      {spot_constructor(), {S("ink")}, "error@call: missing argument: fallback"},
      {spot_constructor(),
       {I(1), red},
       "error@0: expected \"all\", string, or none, found integer"},
      {spot_constructor(), {S("ink"), I(1)}, "error@1: expected color, found integer"},
      {spot_constructor(),
       {S("ink"), tinted(colorant, 0.5)},
       "error@1: spot color found where process color is required"},
      {spot_constructor(), {S("ink"), red, I(1)}, "error@2: unexpected argument"},
      {tint_record(), {colorant, Pct(0)}, "color.spot(\"ink\", rgb(\"#ff0000\")).tint(0%)"},
      {tint_record(), {colorant, Pct(100)}, "color.spot(\"ink\", rgb(\"#ff0000\")).tint(100%)"},
      {tint_record(), {colorant, Pct(-1)}, "error@1: spot color tint must be positive"},
      {tint_record(), {colorant, Pct(101)}, "error@1: spot color tint must not exceed 100%"},
      {tint_record(), {colorant}, "error@call: missing argument: value"},
      {tint_record(), {red, Pct(10)}, "error@0: expected spot colorant, found color"},
      {tint_record(), {colorant, Pct(10), I(1)}, "error@2: unexpected argument"},
  };
  for (const Case& c : cases) EXPECT_EQ(call_record(c.f, c.pos), c.want);
}

TEST(SpotColorants, EqualityAndHashing) {
  const ProcessColor fallback = *ProcessColor::from_str("#239dad");
  const Value a = spot_value("ink", fallback), b = spot_value("ink", fallback);
  // Same name, and a fallback whose last byte is one higher (ad, ae): the name alone must not make
  // two colorants equal.
  const Value other = spot_value("ink", *ProcessColor::from_str("#239dae"));
  EXPECT_EQ(a, b);
  EXPECT_NE(a, other);
  EXPECT_NE(a, rgb_value(1, 0, 0));
  EXPECT_EQ(value_hash128(a), value_hash128(b));
  EXPECT_NE(value_hash128(a), value_hash128(other));
  // Each tint holds the colorant it was made of; equal colorants give equal colours.
  EXPECT_EQ(tinted(a, 0.7), tinted(b, 0.7));
  EXPECT_EQ(type_name_of(a), "spot colorant");
  // A colour of a colorant converts into that colorant's space unchanged.
  const Value c = tinted(a, 0.7);
  // The space is taken from `b` while the colour was made of `a`, so the conversion has to accept
  // an equal colorant made by another call.
  auto same = color_to_space(*c.get_if<Color>(), *Cast<ColorSpace>::from(b));
  ASSERT_TRUE(same);
  EXPECT_TRUE(color_eq(*same, *c.get_if<Color>()));
  // The name matches but the fallback doesn't, so this is another space and the conversion gives
  // no colour.
  EXPECT_FALSE(color_to_space(*c.get_if<Color>(), *Cast<ColorSpace>::from(other)));
}

TEST(SpotColorants, ColorScopeOrder) {
  std::vector<std::string> names;
  for (const auto& [name, binding] : color_type_scope()) names.push_back(name);
  // The last four terms add up to the 22 names of `want`. Stopping here on a mismatch also keeps
  // `begin() + 18` below within the vector. The first 18 names are only counted, not compared.
  ASSERT_EQ(names.size(), 18u + 1 + 8 + 12 + 1);
  const std::vector<std::string> tail(names.begin() + 18, names.end());
  const std::vector<std::string> want = {"map",        "luma",       "oklab",    "oklch",
                                         "linear-rgb", "rgb",        "cmyk",     "hsl",
                                         "hsv",        "components", "space",    "to-hex",
                                         "lighten",    "darken",     "saturate", "desaturate",
                                         "negate",     "rotate",     "mix",      "transparentize",
                                         "opacify",    "spot"};
  EXPECT_EQ(tail, want);
}

}  // namespace
}  // namespace morvane::library

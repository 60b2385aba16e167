// Decimals: exact parsing, arithmetic with half-even rounding by scale, rounding to
// digits, Euclidean division, powers, conversions and the constructor.

#include "morvane/library/foundations/decimal.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "morvane/library/foundations/str.hpp"
#include "number_support.hpp"

namespace morvane::library {
namespace {

using namespace testing;

// Shows a missing result as `none`, so a refusal and a value can stand in the same column of
// expected text.
std::string txt(const std::optional<Decimal>& d) { return d ? decimal::digits(*d) : "none"; }
// The text must parse: the optional is dereferenced unchecked, so the refused texts of ParseTable
// can't go through here.
Decimal dec(std::string_view t) { return *decimal::parse(t); }

TEST(Decimal, ParseTable) {
  // This is 2^96 - 1, the largest coefficient. One more is refused below, while the same 29 digits
  // with 28 of them after the point still parse.
  const std::string max = "79228162514264337593543950335";
  // Parsing never rounds: 28 decimals are accepted, but a 29th is refused even when it is a zero
  // that would not change the value.
  const std::pair<std::string, std::string> cases[] = {
      {"3.14159", "3.14159"},
      {"-3.141519", "-3.141519"},
      {"+7", "7"},
      {"1_000.5", "1000.5"},
      {"5.", "5"},
      {".5", "0.5"},
      {"_1", "none"},
      {"1.2.3", "none"},
      {"1e5", "none"},
      {"abc", "none"},
      {" 1", "none"},
      {".", "none"},
      {"", "none"},
      {"-", "none"},
      {"0." + std::string(28, '1'), "0." + std::string(28, '1')},
      {"0." + std::string(28, '1') + "0", "none"},
      {"0." + std::string(29, '0'), "none"},
      {max, max},
      {"79228162514264337593543950336", "none"},
      {"7.9228162514264337593543950335", "7.9228162514264337593543950335"},
      {std::string(1 << 20, '9'), "none"},
  };
  // The text is cut to 40 characters because the last case is 1,048,576 nines long.
  for (const auto& [text, want] : cases)
    EXPECT_EQ(txt(decimal::parse(text)), want) << text.substr(0, 40);
  EXPECT_EQ(decimal::parse("3.14159")->scale, 5);
}

TEST(Decimal, ArithmeticTable) {
  using Op = std::optional<Decimal> (*)(const Decimal&, const Decimal&);
  struct Case {
    Op op;
    const char *a, *b, *want;
  };
  // The scale is part of the result: 1.50 + 1 gives 2.50. An exact result is rounded once, to the
  // decimals that fit: ...033.2 + 0.25 is ...033.45, a tie that goes to the even .4, while 0.251
  // makes it .451 and so .5. The largest value plus 0.5 is a tie whose even neighbour is 2^96,
  // which no longer fits, hence `none`. `rem` takes the sign of the dividend, but `rem_euclid` is
  // not negative: -7 = 2 * -4 + 1 and 7 = -2 * -3 + 1.
  const Case cases[] = {
      {decimal::add, "0.1", "0.2", "0.3"},
      {decimal::add, "1.50", "1", "2.50"},
      {decimal::mul, "1.5", "1.5", "2.25"},
      {decimal::mul, "0.1", "0.1", "0.01"},
      {decimal::div, "6.0", "2", "3.0"},
      {decimal::div, "1", "3", "0.3333333333333333333333333333"},
      {decimal::div, "2", "3", "0.6666666666666666666666666667"},
      {decimal::div, "1", "4", "0.25"},
      {decimal::div, "1", "0.5", "2"},
      {decimal::div, "1", "0", "none"},
      {decimal::div, "0", "7.5", "0"},
      {decimal::div, "79228162514264337593543950335", "0.1", "none"},
      {decimal::div, "79228162514264337593543950335", "3", "26409387504754779197847983445"},
      {decimal::add, "79228162514264337593543950335", "1", "none"},
      {decimal::add, "79228162514264337593543950335", "0.5", "none"},
      // Half-even over every dropped digit: ...5 followed by more digits rounds up.
      {decimal::add, "7922816251426433759354395033.2", "0.25", "7922816251426433759354395033.4"},
      {decimal::add, "7922816251426433759354395033.2", "0.251", "7922816251426433759354395033.5"},
      {decimal::add, "7922816251426433759354395033.4", "0.15", "7922816251426433759354395034"},
      {decimal::mul, "0.0000000000000001", "0.0000000000000000000000000005",
       "0.0000000000000000000000000000"},
      {decimal::mul, "0.00000000000001", "0.000000000000015", "0.0000000000000000000000000002"},
      {decimal::mul, "0.00000000000001", "0.000000000000025", "0.0000000000000000000000000002"},
      {decimal::mul, "0.00000000000001", "0.0000000000000251", "0.0000000000000000000000000003"},
      {decimal::rem, "7.5", "2", "1.5"},
      {decimal::rem, "-7", "3", "-1"},
      {decimal::rem, "1.25", "7", "1.25"},
      {decimal::rem, "1", "0", "none"},
      {decimal::div_euclid, "-7", "2", "-4"},
      {decimal::rem_euclid, "-7", "2", "1"},
      {decimal::div_euclid, "7", "-2", "-3"},
      {decimal::rem_euclid, "7", "-2", "1"},
      {decimal::div_euclid, "-7", "-2", "4"},
      {decimal::rem_euclid, "-7", "-2", "1"},
  };
  // Comparing text rather than using `decimal::equal` also checks the scale: 3.0 and 3 are equal
  // as values but differ here.
  for (const auto& c : cases) EXPECT_EQ(txt(c.op(dec(c.a), dec(c.b))), c.want) << c.a << " " << c.b;
}

TEST(Decimal, RoundAndIntegralParts) {
  struct Case {
    const char* a;
    std::int32_t digits;
    const char* want;
  };
  // Ties go away from zero here, unlike in the arithmetic: 1250 to -2 digits is 1300, where
  // half-even would give 1200. Asking for more digits than the value has adds no zeros. The last
  // case would round up to a number ending in 340, above the largest coefficient, so it fails.
  const Case cases[] = {
      {"2.5", 0, "3"},       {"-2.5", 0, "-3"},      {"1.2345", 2, "1.23"},
      {"1.2049", 2, "1.20"}, {"1.2", 5, "1.2"},      {"1234.5", -2, "1200"},
      {"1250", -2, "1300"},  {"-1250", -2, "-1300"}, {"79228162514264337593543950335", -1, "none"},
  };
  for (const auto& c : cases) EXPECT_EQ(txt(decimal::round(dec(c.a), c.digits)), c.want) << c.a;
  // A scale-20 value to -10 digits is a zero keeping the sign.
  const auto z = decimal::round(dec("-1.00000000000000000001"), -10);
  ASSERT_TRUE(z);
  EXPECT_TRUE(decimal::is_zero(*z));
  EXPECT_TRUE(z->negative);
  // INT32_MIN has no positive counterpart in 32 bits, so an implementation can't simply negate the
  // digit count as an int32.
  EXPECT_EQ(txt(decimal::round(dec("5"), INT32_MIN)), "0");

  // The columns are the value, then trunc, floor, ceil and fract. Trunc goes toward zero and fract
  // keeps the sign, so the two add up to the value: -3 + -0.8 = -3.8. The integral parts lose the
  // scale of 2.00, but its fraction keeps it as 0.00.
  const std::tuple<const char*, const char*, const char*, const char*, const char*> parts[] = {
      {"3.8", "3", "3", "4", "0.8"},
      {"-3.8", "-3", "-4", "-3", "-0.8"},
      {"2.00", "2", "2", "2", "0.00"},
  };
  for (const auto& [a, t, f, c, fr] : parts) {
    EXPECT_EQ(decimal::digits(decimal::trunc(dec(a))), t);
    EXPECT_EQ(decimal::digits(decimal::floor(dec(a))), f);
    EXPECT_EQ(decimal::digits(decimal::ceil(dec(a))), c);
    EXPECT_EQ(decimal::digits(decimal::fract(dec(a))), fr);
  }
}

TEST(Decimal, Powers) {
  struct Case {
    const char* base;
    std::int64_t n;
    const char* want;
  };
  // A result too small for 28 decimals becomes 0, whereas one too large is `none`: 10^28 fits
  // below 2^96 and 10^29 does not. The magnitude of INT64_MIN does not fit a signed 64-bit
  // integer, yet that exponent is even and must give 1. The results with many digits are compared
  // to the last one, so a change in how intermediate products are rounded can show up here.
  const Case cases[] = {
      {"2", 10, "1024"},
      {"1.10", 2, "1.2100"},
      {"1.10", 3, "1.331"},
      {"2", -2, "0.25"},
      {"0", -1, "none"},
      {"0.00", 5, "0"},
      {"10", 29, "none"},
      {"10", 28, "10000000000000000000000000000"},
      {"7", 0, "1"},
      {"1.000", 1000000, "1"},
      {"-2", 3, "-8"},
      {"-1", INT64_MAX, "-1"},
      {"-1", INT64_MIN, "1"},
      {"0.5", 2000, "0"},
      {"1.0001", 2000, "1.2213905450078574649892207548"},
      {"1.00000001", 2147483647, "2120327431.7135648273598041809"},
      {"0.99999999", 2147483647, "0.0000000004716251699123177667"},
      {"1.0001", 2147483647, "none"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(txt(decimal::pow(dec(c.base), c.n)), c.want) << c.base << "^" << c.n;
}

TEST(Decimal, Conversions) {
  EXPECT_EQ(decimal::to_int(dec("3.8")), 3);
  EXPECT_EQ(decimal::to_int(dec("-3.8")), -3);
  // The two limits are not symmetric: 2^63 fits only with a minus sign, so the range check has to
  // take the sign into account.
  EXPECT_EQ(decimal::to_int(dec("-9223372036854775808")), INT64_MIN);
  EXPECT_EQ(decimal::to_int(dec("9223372036854775808")), std::nullopt);
  EXPECT_EQ(decimal::to_float(dec("0.1")), 0.1);
  EXPECT_EQ(decimal::to_float(dec("-2.5")), -2.5);
  // A double has 53 significant bits, so 2^96 - 1 rounds up to 2^96. That float can't be converted
  // back, as the `from_float(0x1p96)` case shows.
  EXPECT_EQ(decimal::to_float(dec("79228162514264337593543950335")), 0x1p96);
  EXPECT_EQ(txt(decimal::from_float(1.5)), "1.5");
  // The exact binary value of the float is converted and rounded to 28 decimals, not the shortest
  // text that reads back as 0.1.
  EXPECT_EQ(txt(decimal::from_float(0.1)), "0.1000000000000000055511151231");
  EXPECT_EQ(txt(decimal::from_float(-0.0)), "-0");
  EXPECT_EQ(txt(decimal::from_float(123456789.125)), "123456789.125");
  EXPECT_EQ(txt(decimal::from_float(1e-300)), "0");
  EXPECT_EQ(txt(decimal::from_float(0x1p96)), "none");
  EXPECT_EQ(txt(decimal::from_float(0x1p95)), "39614081257132168796771975168");
  EXPECT_EQ(txt(decimal::from_float(NAN)), "none");
  EXPECT_EQ(txt(decimal::from_float(-INFINITY)), "none");
}

TEST(Decimal, TextForms) {
  // `display` writes U+2212 for the minus sign, while `repr` and `digits` write the ASCII hyphen.
  EXPECT_EQ(decimal::display(dec("-1.50")), "\u22121.50");
  EXPECT_EQ(decimal::display(dec("0.005")), "0.005");
  EXPECT_EQ(repr(D("-1.50")), "decimal(\"-1.50\")");
  // Converted to a string with U+2212.
  EXPECT_EQ(std::string(to_str_cast(D("-1.5"))->text.text.view()), "\u22121.5");
  EXPECT_TRUE(decimal::equal(dec("1.5"), dec("1.50")));
  EXPECT_FALSE(decimal::equal(dec("1.5"), dec("1.51")));
  // Bringing both numbers to scale 28 would take 57 digits, far more than a 96-bit coefficient
  // holds, so the comparison can't depend on that fitting.
  EXPECT_EQ(
      decimal::compare(dec("79228162514264337593543950335"), dec("0.0000000000000000000000000001")),
      1);
  EXPECT_EQ(decimal::compare(dec("-2"), dec("-1.99")), -1);
}

TEST(Decimal, Constructor) {
  EngineFx fx;
  using K = Value::Kind;
  struct Case {
    Value v;
    std::string want;
  };
  // A string may use U+2212 as its minus sign, and the error quotes it unchanged. 1e30 is finite
  // but above 2^96, about 7.9e28, so it is refused like NaN and infinity. A decimal argument keeps
  // its scale.
  const Case cases[] = {
      {In(59), "decimal(\"59\")"},
      {Value(true), "decimal(\"1\")"},
      {S("\u22122.5"), "decimal(\"-2.5\")"},
      {S("\u22122.5x"), "error: invalid decimal: \u22122.5x"},
      {Fl(1.5), "decimal(\"1.5\")"},
      {Fl(NAN), "error: float is not a valid decimal: float.nan"},
      {Fl(INFINITY), "error: float is not a valid decimal: float.inf"},
      {Fl(1e30), "error: float is not a valid decimal: 1e30"},
      {D("2.50"), "decimal(\"2.50\")"},
      {Value(Length{}),
       "error: expected decimal, integer, boolean, float, or string, found length"},
  };
  for (const auto& c : cases) {
    auto r = construct(fx.engine, K::Decimal, {c.v});
    EXPECT_EQ(shown(r), c.want);
    if (!r) {
      EXPECT_EQ(where(r), "arg1");
    }
  }
  EXPECT_EQ(shown(construct(fx.engine, K::Decimal, {})), "error: missing argument: value");
  // The float rows leave no warning either, as this test installs no literal lookup.
  EXPECT_TRUE(fx.sink.warning_list().empty());
}

// Stands in for the source text: only the span that `construct` gives the first argument has a
// literal. It is a plain function because the lookup is set as a function pointer.
std::optional<std::string> literal_at_arg1(Engine&, Span span) {
  if (span == node(1, 11)) return "1.234";
  return std::nullopt;
}

TEST(Decimal, FloatLiteralWarning) {
  decimal::set_float_literal_lookup(&literal_at_arg1);
  EngineFx fx;
  auto r = construct(fx.engine, Value::Kind::Decimal, {Fl(1.234)});
  // The lookup outlives the engine fixture, so it is reset before the first ASSERT: a failed
  // ASSERT returns from the test and would leave it set for later tests.
  decimal::set_float_literal_lookup(nullptr);
  ASSERT_TRUE(r);
  const auto& w = fx.sink.warning_list();
  ASSERT_EQ(w.size(), 1u);
  EXPECT_EQ(w[0].severity, Severity::Warning);
  EXPECT_EQ(w[0].message.view(), "creating a decimal using imprecise float literal");
  ASSERT_EQ(w[0].hints.size(), 1u);
  EXPECT_EQ(
      w[0].hints[0].text.view(),
      "use a string in the decimal constructor to avoid loss of precision: `decimal(\"1.234\")`");
  EXPECT_EQ(w[0].span.span(), node(1, 11));
}

}  // namespace
}  // namespace morvane::library

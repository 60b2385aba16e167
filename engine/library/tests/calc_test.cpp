// The calc module: its members and constants, the shared casts, and the functions'
// results and failures in the order their checks run.

#include "morvane/library/foundations/calc.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "number_support.hpp"

namespace morvane::library {
namespace {

using namespace testing;

// One table row: a calc function looked up by name, its arguments, and two expectations. want is
// the shown result, or "error: " with the message and any hint after " | ". at tells where the
// failure is reported: "ok", "call", or "argN". Named arguments count on after the positional
// ones, so max(1, x: 2) fails at "arg2".
struct Case {
  const char* f;
  std::vector<Value> pos;
  std::vector<Named> named;
  std::string want, at;
};

// Runs the rows in order against one engine. The checks are EXPECT, so a wrong row is reported and
// the rest still run.
void run(const std::vector<Case>& cases) {
  EngineFx fx;
  for (const auto& c : cases) {
    auto r = calc_call(fx.engine, c.f, c.pos, c.named);
    // The failure text lists the function and its positional arguments, because rows carry no name
    // of their own.
    std::string args;
    for (const auto& v : c.pos) args += repr(v) + " ";
    EXPECT_EQ(shown(r), c.want) << c.f << " " << args;
    // The place is checked apart from the text: a right message blamed on the wrong argument still
    // fails the row.
    EXPECT_EQ(where(r), c.at) << c.f << " " << args;
  }
}

// Shared by the rem, clamp and pow tables. The rows that expect it also expect "call", since
// neither operand is wrong alone; only the pair is.
const std::string kMix =
    "error: cannot apply this operation to a decimal and a float | if loss of precision is acceptable, explicitly "
    "cast the decimal to a float with `float(value)`";

TEST(Calc, ModuleOrderAndConstants) {
  const Module m = calc::module();
  EXPECT_EQ(m.name->view(), "calc");
  std::vector<std::string> names;
  // Names are gathered in scope order and compared as a list, so moving a definition fails the
  // test just as adding or dropping one does.
  for (const auto& [name, b] : m.inner->scope) names.push_back(name);
  const std::vector<std::string> want = {
      "abs",  "pow",        "exp",        "sqrt",  "root",  "sin",   "cos",   "tan",   "asin",
      "acos", "atan",       "atan2",      "sinh",  "cosh",  "tanh",  "asinh", "acosh", "atanh",
      "log",  "ln",         "erf",        "fact",  "perm",  "binom", "gcd",   "lcm",   "floor",
      "ceil", "trunc",      "fract",      "round", "clamp", "min",   "max",   "even",  "odd",
      "rem",  "div-euclid", "rem-euclid", "quo",   "norm",  "inf",   "pi",    "tau",   "e"};
  EXPECT_EQ(names, want);
  // The constants must be stored as floats: get_if<double> yields null for another kind, and the
  // result is dereferenced at once.
  const double pi = *m.inner->scope.get("pi")->value.get_if<double>();
  // Exact equality is sound here: doubling a binary float only raises its exponent, so no rounding
  // enters.
  EXPECT_EQ(*m.inner->scope.get("tau")->value.get_if<double>(), 2 * pi);
  EXPECT_EQ(pi, M_PI);
  EXPECT_EQ(*m.inner->scope.get("e")->value.get_if<double>(), M_E);
  EXPECT_EQ(*m.inner->scope.get("inf")->value.get_if<double>(), INFINITY);
  // Wrapping the title in a std::string makes the comparison go by content and not by pointer. The
  // first letter lies beyond U+FFFF and so needs the eight-digit escape.
  EXPECT_EQ(std::string(m.inner->scope.get("norm")->value.get_if<Func>()->native()->title),
            "\U0001D45D-Norm");
  EXPECT_EQ(m.inner->scope.get("rem-euclid")->value.get_if<Func>()->native()->keywords.size(), 2u);
}

TEST(Calc, Casts) {
  // The index tells which number type was kept. A float stays a float (index 1) even when whole
  // like 2.0, and an int stays an int (index 0), so code that selects by index relies on this
  // order.
  EXPECT_EQ(Cast<DecNum>::from(Fl(2.0))->v.index(), 1u);
  EXPECT_EQ(Cast<DecNum>::from(In(2))->v.index(), 0u);
  auto num = Cast<Num>::from(D("1.5"));
  ASSERT_FALSE(num);
  EXPECT_EQ(num.error().message().view(), "expected integer or float, found decimal");
  // The first part is the message and later parts are hints, so two parts mean exactly one hint
  // came along.
  ASSERT_EQ(num.error().parts().size(), 2u);
  // The wanted text has three forms: "-" and "em" mark a length by the unit that remains, "error:
  // " starts a failure, and the rest is the repr. A length with both units is refused even when
  // both are positive, as in {1, 1}. INT64_MIN fails because its magnitude, 2^63, is one more than
  // INT64_MAX.
  const std::pair<Value, std::string> abs_cases[] = {
      {Value(Length{-5, 0}), "-"},
      {Value(Length{0, -1}), "em"},
      {Value(Length{1, 1}), "error: cannot take absolute value of this length"},
      {Value(Fr{-2}), "2fr"},
      {Value(Ratio{-0.5}), "50%"},
      {Value(Rel{Ratio{0.5}, Length{1, 0}}),
       "error: expected integer, float, length, angle, ratio, fraction, or "
       "decimal, found relative length"},
      {In(INT64_MIN), "error: the result is too large"},
      {Fl(-0.0), "0.0"},
      {D("-1.50"), "decimal(\"1.50\")"},
  };
  for (const auto& [v, want] : abs_cases) {
    // Success is not asserted first: an unexpected error is compared with the wanted text and
    // fails there with its message.
    auto r = Cast<ToAbs>::from(v);
    if (!r) {
      EXPECT_EQ("error: " + std::string(r.error().message().view()), want);
    } else if (const auto* l = r->v.get_if<Length>()) {
      // Lengths get a marker instead of a repr: {-5, 0} keeps em at 0 and gives "-", while {0, -1}
      // gives "em". The sign of both parts is then checked separately.
      EXPECT_EQ(want, l->em != 0 ? "em" : "-");
      EXPECT_GE(l->abs, 0);
      EXPECT_GE(l->em, 0);
    } else {
      EXPECT_EQ(repr(r->v), want);
    }
  }
  // NaN is a valid input that comes back as NaN. It needs isnan because NaN compares unequal even
  // to itself.
  EXPECT_TRUE(std::isnan(*Cast<ToAbs>::from(Fl(NAN))->v.get_if<double>()));
}

// The three kinds of division part ways on negative operands. rem takes the sign of the dividend:
// -7 = 3 * -2 - 1 gives -1. The Euclidean remainder is never negative: -7 = 3 * -3 + 2 and -7 = -3
// * 3 + 2 both give 2. quo rounds down, so -7 / 2 = -3.5 becomes -4.
TEST(Calc, DivisionFamily) {
  // INT64_MIN with -1 is the edge case: the quotient 2^63 does not fit and is an error, yet both
  // remainders are 0. The built-in % is undefined for that pair, so it must not reach the
  // operator. rem-euclid of -1 by INT64_MIN is -1 + 2^63, the largest int. A zero divisor is
  // blamed on the second argument in each number type, but a NaN divisor is let through.
  run({
      {"rem", {In(7), In(-3)}, {}, "1", "ok"},
      {"rem", {In(-7), In(3)}, {}, "-1", "ok"},
      {"rem", {Fl(-7.5), In(2)}, {}, "-1.5", "ok"},
      {"rem", {In(7), Fl(0.0)}, {}, "error: divisor must not be zero", "arg2"},
      {"rem", {In(7), D("0.00")}, {}, "error: divisor must not be zero", "arg2"},
      {"rem", {Fl(5.0), Fl(NAN)}, {}, "float.nan", "ok"},
      {"rem", {D("7.5"), In(2)}, {}, "decimal(\"1.5\")", "ok"},
      {"rem", {D("7.5"), Fl(2)}, {}, kMix, "call"},
      {"rem", {In(INT64_MIN), In(-1)}, {}, "0", "ok"},
      {"div-euclid", {In(-7), In(3)}, {}, "-3", "ok"},
      {"rem-euclid", {In(-7), In(3)}, {}, "2", "ok"},
      {"div-euclid", {In(-7), In(-3)}, {}, "3", "ok"},
      {"rem-euclid", {In(-7), In(-3)}, {}, "2", "ok"},
      {"div-euclid", {In(INT64_MIN), In(-1)}, {}, "error: the result is too large", "call"},
      {"rem-euclid", {In(INT64_MIN), In(-1)}, {}, "0", "ok"},
      {"rem-euclid", {In(-1), In(INT64_MIN)}, {}, "9223372036854775807", "ok"},
      {"div-euclid", {Fl(-7), In(2)}, {}, "-4.0", "ok"},
      {"rem-euclid", {Fl(-7), In(2)}, {}, "1.0", "ok"},
      {"div-euclid", {D("-7"), In(2)}, {}, "decimal(\"-4\")", "ok"},
      {"quo", {In(-7), In(2)}, {}, "-4", "ok"},
      {"quo", {In(7), Fl(2.0)}, {}, "3", "ok"},
      {"quo", {Fl(1.0), Fl(NAN)}, {}, "0", "ok"},
      {"quo", {Fl(1e300), Fl(1e-10)}, {}, "error: the result is too large", "call"},
      {"quo", {D("7"), D("2")}, {}, "3", "ok"},
      {"quo", {In(INT64_MIN), In(-1)}, {}, "error: the result is too large", "call"},
  });
}

// floor, ceil and trunc return ints, while round keeps the type it was given. Halves round away
// from zero: 2.5 gives 3.0, -2.5 gives -3.0, and 1250 at digits -2 gives 1300.
TEST(Calc, IntegerConversionAndRounding) {
  // 2^63 is the first float past the int range and is an error, not a clamped value; NaN converts
  // to 0. fract of infinity is NaN, as infinity minus infinity is. Extreme digits must still give
  // an answer: too many leave the value alone, and hugely negative ones give 0. INT64_MAX ends in
  // 7, so rounding it to tens goes up and no longer fits. The long decimal is 2^96 - 1, the
  // largest 96-bit integer, and fails the same way.
  run({
      {"floor", {Fl(0x1p63)}, {}, "error: the result is too large", "call"},
      {"floor", {Fl(NAN)}, {}, "0", "ok"},
      {"trunc", {Fl(-2.7)}, {}, "-2", "ok"},
      {"ceil", {D("1.01")}, {}, "2", "ok"},
      {"floor", {D("-1.01")}, {}, "-2", "ok"},
      {"ceil", {Fl(-INFINITY)}, {}, "error: the result is too large", "call"},
      {"fract", {In(5)}, {}, "0", "ok"},
      {"fract", {Fl(-1.25)}, {}, "-0.25", "ok"},
      {"fract", {Fl(INFINITY)}, {}, "float.nan", "ok"},
      {"fract", {D("-3.80")}, {}, "decimal(\"-0.80\")", "ok"},
      {"round", {Fl(3.14159)}, {{"digits", In(2)}}, "3.14", "ok"},
      {"round", {Fl(2.5)}, {}, "3.0", "ok"},
      {"round", {Fl(-2.5)}, {}, "-3.0", "ok"},
      {"round", {In(1250)}, {{"digits", In(-2)}}, "1300", "ok"},
      {"round", {In(-1249)}, {{"digits", In(-2)}}, "-1200", "ok"},
      {"round", {In(5)}, {{"digits", In(3)}}, "5", "ok"},
      {"round", {Fl(1.5)}, {{"digits", In(100000)}}, "1.5", "ok"},
      {"round", {In(INT64_MAX)}, {{"digits", In(-1)}}, "error: the result is too large", "call"},
      {"round", {In(INT64_MAX)}, {{"digits", In(-100000)}}, "0", "ok"},
      {"round", {D("2.5")}, {}, "decimal(\"3\")", "ok"},
      {"round", {D("1234.5")}, {{"digits", In(-2)}}, "decimal(\"1200\")", "ok"},
      {"round", {D("1.5")}, {{"digits", In(INT64_MIN)}}, "decimal(\"0\")", "ok"},
      {"round",
       {D("79228162514264337593543950335")},
       {{"digits", In(-1)}},
       "error: the result is too large",
       "call"},
  });
}

// Operands are brought to a common type before clamping, so a float bound turns the result into
// 3.0 and a decimal input turns it into a decimal. Bounds in the wrong order are blamed on max,
// the third argument. A NaN min passes that check, because comparisons with NaN are false, and max
// then applies: 5 becomes 1.0.
TEST(Calc, ClampMinMax) {
  // On a tie min keeps the earlier value, so 1 wins over 1.0. A failed comparison is blamed on the
  // later of the two values. A lone value is never compared and comes back unchanged.
  run({
      {"clamp", {In(5), In(0), In(3)}, {}, "3", "ok"},
      {"clamp", {In(5), In(0), Fl(3.0)}, {}, "3.0", "ok"},
      {"clamp", {D("1.5"), In(0), In(1)}, {}, "decimal(\"1\")", "ok"},
      {"clamp",
       {In(1), In(3), In(2)},
       {},
       "error: max must be greater than or equal to min",
       "arg3"},
      {"clamp",
       {In(1), D("3"), In(2)},
       {},
       "error: max must be greater than or equal to min",
       "arg3"},
      {"clamp", {In(1), D("3"), Fl(2)}, {}, kMix, "call"},
      {"clamp", {Fl(NAN), In(0), In(1)}, {}, "float.nan", "ok"},
      {"clamp", {Fl(5), Fl(NAN), In(1)}, {}, "1.0", "ok"},
      {"min", {}, {}, "error: expected at least one value", "call"},
      {"min", {In(3), In(1), Fl(1.0)}, {}, "1", "ok"},
      {"max", {S("a"), S("b")}, {}, "\"b\"", "ok"},
      {"min", {In(1), S("a")}, {}, "error: cannot compare string and integer", "arg2"},
      {"max", {Value(Length{})}, {}, "0pt", "ok"},
      {"max", {In(1)}, {{"x", In(2)}}, "error: unexpected argument: x", "arg2"},
  });
}

// 20! is the largest factorial that fits in 64 signed bits. INT64_MAX must also fail as soon as
// the product overflows, since counting through all its factors would not finish. perm(5, 2) is 5
// * 4 = 20, and perm(3, 5) is 0 because there are too few items to pick from.
TEST(Calc, Combinatorics) {
  // binom(62, 31) fits, but multiplying it by 31 before the last division would not, so
  // intermediate products need care. Consecutive ints share no factor, so the lcm of INT64_MAX and
  // its predecessor is their full product. lcm(0, 0) has a gcd of 0 and must not divide by it. In
  // C++ -3 % 2 is -1, so odd cannot test for 1. abs(INT64_MIN) fails in the argument's cast and is
  // blamed on arg1, unlike overflows found in the call.
  run({
      {"fact", {In(20)}, {}, "2432902008176640000", "ok"},
      {"fact", {In(21)}, {}, "error: the result is too large", "call"},
      {"fact", {In(0)}, {}, "1", "ok"},
      {"fact", {In(INT64_MAX)}, {}, "error: the result is too large", "call"},
      {"fact", {In(-1)}, {}, "error: number must be at least zero", "arg1"},
      {"perm", {In(3), In(5)}, {}, "0", "ok"},
      {"perm", {In(5), In(2)}, {}, "20", "ok"},
      {"perm", {In(INT64_MAX), In(INT64_MAX)}, {}, "error: the result is too large", "call"},
      {"perm", {In(INT64_MAX), In(1)}, {}, "9223372036854775807", "ok"},
      {"binom", {In(5), In(2)}, {}, "10", "ok"},
      {"binom", {In(7), In(0)}, {}, "1", "ok"},
      {"binom", {In(INT64_MAX), In(INT64_MAX / 2)}, {}, "error: the result is too large", "call"},
      {"binom", {In(62), In(31)}, {}, "465428353255261088", "ok"},
      {"binom", {In(67), In(33)}, {}, "error: the result is too large", "call"},
      {"gcd", {In(-12), In(18)}, {}, "6", "ok"},
      {"gcd", {In(0), In(0)}, {}, "0", "ok"},
      {"gcd", {In(INT64_MIN), In(0)}, {}, "error: the result is too large", "call"},
      {"lcm", {In(-4), In(6)}, {}, "12", "ok"},
      {"lcm", {In(0), In(0)}, {}, "0", "ok"},
      {"lcm", {In(5), In(0)}, {}, "0", "ok"},
      {"lcm", {In(INT64_MAX), In(INT64_MAX - 1)}, {}, "error: the result is too large", "call"},
      {"odd", {In(-3)}, {}, "true", "ok"},
      {"even", {In(0)}, {}, "true", "ok"},
      {"even", {Fl(2.0)}, {}, "error: expected integer, found float", "arg1"},
      {"abs", {In(-3)}, {}, "3", "ok"},
      {"abs", {In(INT64_MIN)}, {}, "error: the result is too large", "arg1"},
  });
}

// Integer powers must fit exactly: 2^63 is one too large, while (-2)^63 is INT64_MIN and passes.
// Float powers may overflow to infinity, as 10.0^400 does. A negative int exponent moves ints to
// floats, so 2^-1 is 0.5 and 0^-1 is infinite; a decimal has no infinity and fails instead.
TEST(Calc, PowersAndRoots) {
  // The exponent is checked whatever the base is: even 1 and 0 are refused with 2^31, one past the
  // 32-bit limit. 1e-310 is refused as subnormal, being below about 2.2e-308. sqrt accepts -0.0
  // because it is not less than zero. A negative root index inverts the result: root(8, -3) is 1 /
  // 2, and odd indices keep the sign of a negative number.
  run({
      {"pow", {In(2), In(63)}, {}, "error: the result is too large", "call"},
      {"pow", {In(-2), In(63)}, {}, "-9223372036854775808", "ok"},
      {"pow", {In(7), In(0)}, {}, "1", "ok"},
      {"pow", {In(0), In(0)}, {}, "error: zero to the power of zero is undefined", "call"},
      {"pow", {Fl(0.0), In(0)}, {}, "error: zero to the power of zero is undefined", "call"},
      {"pow", {In(0), Fl(-0.0)}, {}, "error: zero to the power of zero is undefined", "call"},
      {"pow", {D("0.00"), In(0)}, {}, "error: zero to the power of zero is undefined", "call"},
      {"pow", {In(0), In(-1)}, {}, "float.inf", "ok"},
      {"pow", {In(1), In(2147483648)}, {}, "error: exponent is too large", "arg2"},
      {"pow", {In(0), In(2147483648)}, {}, "error: exponent is too large", "arg2"},
      {"pow",
       {Fl(2.0), Fl(1e-310)},
       {},
       "error: exponent may not be infinite, subnormal, or NaN",
       "arg2"},
      {"pow", {In(2), In(-1)}, {}, "0.5", "ok"},
      {"pow", {In(2), Fl(0.5)}, {}, "1.4142135623730951", "ok"},
      {"pow", {Fl(10.0), In(400)}, {}, "float.inf", "ok"},
      {"pow", {In(-8), Fl(0.5)}, {}, "error: the result is not a real number", "call"},
      {"pow", {D("2.5"), In(2)}, {}, "decimal(\"6.25\")", "ok"},
      {"pow", {D("2"), Fl(0.5)}, {}, kMix, "call"},
      {"pow", {D("0"), In(-1)}, {}, "error: the result is too large", "call"},
      {"pow", {D("1.0001"), In(2147483647)}, {}, "error: the result is too large", "call"},
      {"pow", {Fl(NAN), In(2)}, {}, "0.0", "ok"},
      {"pow",
       {Fl(2), Fl(NAN)},
       {},
       "error: exponent may not be infinite, subnormal, or NaN",
       "arg2"},
      {"pow", {In(3), In(INT32_MAX)}, {}, "error: the result is too large", "call"},
      {"pow", {Fl(M_E), In(1)}, {}, "2.718281828459045", "ok"},
      {"exp", {In(1000)}, {}, "float.inf", "ok"},
      {"exp", {Fl(INFINITY)}, {}, "error: exponent may not be infinite, subnormal, or NaN", "arg1"},
      {"exp", {In(0)}, {}, "1.0", "ok"},
      {"sqrt", {In(-1)}, {}, "error: cannot take square root of negative number", "arg1"},
      {"sqrt", {Fl(-0.0)}, {}, "-0.0", "ok"},
      {"root", {In(-8), In(3)}, {}, "-2.0", "ok"},
      {"root",
       {In(-16), In(4)},
       {},
       "error: negative numbers do not have a real nth root when n is even",
       "arg2"},
      {"root", {In(8), In(0)}, {}, "error: cannot take the 0th root of a number", "arg2"},
      {"root", {In(8), In(-3)}, {}, "0.5", "ok"},
      {"root", {In(-8), In(-3)}, {}, "-0.5", "ok"},
      {"root", {In(8), Fl(3.0)}, {}, "error: expected integer, found float", "arg2"},
  });
}

// The value is checked before the base, so log(-8, base: 0) is blamed on arg1 and not on the bad
// base. Base 1 passes the base check but makes the logarithm divide by zero, and base -2 has no
// real logarithm; both fail at the call.
TEST(Calc, LogarithmsAndTrigonometry) {
  // atan2 takes x first: (-1, 0) points left and gives 180deg, while (0, -1) points down and gives
  // -90deg. atanh excludes both ends, where it would be infinite. norm defaults to p = 2, so (3,
  // 4) gives 5.0, and an infinite p picks the largest magnitude. A bad p after two positional
  // values is reported at arg3.
  run({
      {"ln", {In(0)}, {}, "error: value must be strictly positive", "arg1"},
      {"ln", {In(-1)}, {}, "error: value must be strictly positive", "arg1"},
      {"ln", {Fl(INFINITY)}, {}, "error: result close to -inf", "call"},
      {"ln", {Fl(NAN)}, {}, "float.nan", "ok"},
      {"log", {In(100)}, {}, "2.0", "ok"},
      {"log", {In(1024)}, {{"base", In(2)}}, "10.0", "ok"},
      {"log", {In(8)}, {{"base", In(1)}}, "error: the result is not a real number", "call"},
      {"log", {In(8)}, {{"base", In(-2)}}, "error: the result is not a real number", "call"},
      {"log",
       {In(8)},
       {{"base", In(0)}},
       "error: base may not be zero, NaN, infinite, or subnormal",
       "arg2"},
      {"log", {In(-8)}, {{"base", In(0)}}, "error: value must be strictly positive", "arg1"},
      {"log", {Fl(INFINITY)}, {}, "error: the result is not a real number", "call"},
      {"asin", {In(1)}, {}, "90deg", "ok"},
      {"asin", {Fl(1.0000001)}, {}, "error: value must be between -1 and 1", "arg1"},
      {"asin", {Fl(NAN)}, {}, "0deg", "ok"},
      {"acos", {In(-1)}, {}, "180deg", "ok"},
      {"atan2", {In(1), In(1)}, {}, "45deg", "ok"},
      {"atan2", {In(-1), In(0)}, {}, "180deg", "ok"},
      {"atan2", {In(0), In(-1)}, {}, "-90deg", "ok"},
      {"sin", {Value(Angle{M_PI / 2})}, {}, "1.0", "ok"},
      {"sin", {Fl(INFINITY)}, {}, "float.nan", "ok"},
      {"sin",
       {D("1")},
       {},
       "error: expected integer, float, or angle, found decimal | if loss of precision is acceptable, explicitly cast "
       "the decimal to a float with `float(value)`",
       "arg1"},
      {"acosh", {In(1)}, {}, "0.0", "ok"},
      {"acosh", {Fl(0.5)}, {}, "error: value must be greater than or equal to 1", "arg1"},
      {"atanh", {In(1)}, {}, "error: value must be between -1 and 1 (exclusive)", "arg1"},
      {"atanh", {In(-1)}, {}, "error: value must be between -1 and 1 (exclusive)", "arg1"},
      {"atanh", {Fl(0.5)}, {}, "0.5493061443340548", "ok"},
      {"norm", {}, {}, "0.0", "ok"},
      {"norm", {In(3), In(4)}, {}, "5.0", "ok"},
      {"norm", {In(0), In(0)}, {}, "0.0", "ok"},
      {"norm", {In(1), In(-2), In(3)}, {{"p", Fl(INFINITY)}}, "3.0", "ok"},
      {"norm", {In(1), In(2)}, {{"p", In(0)}}, "error: p must be greater than zero", "arg3"},
      {"norm", {Fl(NAN), In(2)}, {}, "float.nan", "ok"},
      {"sinh", {In(1)}, {{"x", In(1)}}, "error: unexpected argument: x", "arg2"},
  });
  EngineFx fx;
  // The string and the none are both wrong, and each must give its own error: casting the variadic
  // values does not stop at the first failure.
  auto two = calc_call(fx.engine, "norm", {In(1), S("a"), Value()});
  ASSERT_FALSE(two);
  EXPECT_EQ(two.error().size(), 2u);
  auto pi = calc_call(fx.engine, "sin", {Fl(M_PI)});
  // M_PI is only the nearest float to pi, off by about 1.2e-16, and the sine of it is that
  // difference. The result must be tiny but not snapped to zero.
  EXPECT_NE(*pi->get_if<double>(), 0.0);
  EXPECT_LT(std::fabs(*pi->get_if<double>()), 1e-15);
}

}  // namespace
}  // namespace morvane::library

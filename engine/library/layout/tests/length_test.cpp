// Lengths, ratios, fractions and angles: raw units, methods, representation, limits.

#include "morvane/library/layout/length.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <unistd.h>

#include "layout_support.hpp"
#include "morvane/library/foundations/ops.hpp"

namespace morvane::library {
namespace {

using namespace testing;

// Exercises lengths, ratios, fractions and angles on two levels: directly on the C++ types, and as
// a script sees them, where operands are built as values and outcomes are compared as text. Raw
// length units are 1/127 pt, which makes every unit factor used here a whole number: 127 per pt,
// 360 per mm, 3600 per cm, 9144 per inch. A rule many of the tests share is that an undefined
// product or difference ends up as zero, not NaN. The tests share no state; the first one also
// writes files and runs a Python script to get its expected numbers.
Type length_type() { return type_of(Pt(1)); }
Type angle_type() { return type_of(Deg(1)); }

// Folds success and failure into one string, so a table row needs a single expected text for
// either outcome. Only the message is kept; hints are dropped, unlike in call_method.
std::string op_text(const ops::Result& r) {
  return r ? repr(*r) : "error: " + std::string(r.error().message().view());
}

// Python's exact fractions check the unit factors: literal lengths, and random raw
// values divided into each unit (IEEE division must give the rounded exact quotient).
TEST(Length, UnitConversionsAgreeWithExactFractions) {
  struct Literal {
    const char* number;
    const char* unit;
    Abs (*make)(double);
  };
  // Every literal must land on a whole raw number, because the loop below demands the kind "int":
  // 1.5 mm is 540, 2.54 cm is 9144, -3.25 in is -29718.
  const Literal literals[] = {
      {"1.5", "mm", &Abs::mm},   {"72", "pt", &Abs::pt},   {"2.54", "cm", &Abs::cm},
      {"1", "in", &Abs::inches}, {"0.5", "mm", &Abs::mm},  {"-3.25", "in", &Abs::inches},
      {"210", "mm", &Abs::mm},   {"29.7", "cm", &Abs::cm},
  };
  // The order must match in_units below, and the factors must match the script's table k, since
  // replies are paired with units by position alone.
  const std::pair<const char*, double> units[] = {
      {"pt", 127}, {"mm", 360}, {"cm", 3600}, {"in", 9144}};
  // The fixed seed gives the same raw values on each run, so a mismatch can be reproduced.
  std::mt19937_64 rng(39101);
  // The hand-picked values cover zero, both signs, exact multiples and one value beyond the
  // tolerance range. The loop then tops the list up to 4000: shifting by 26 leaves 38 random bits,
  // and subtracting 2^37 centres them on zero.
  std::vector<std::int64_t> raws = {0, 1, -1, 127, 9144, std::int64_t{1} << 50};
  // Up to 2^37 raw units (about 17,000 km) the quotient's rounding stays below the tolerance.
  while (raws.size() < 4000)
    raws.push_back(static_cast<std::int64_t>(rng() >> 26) - (std::int64_t{1} << 37));

  // The process id in the name keeps test processes running at the same time out of each other's
  // files.
  const auto dir =
      std::filesystem::temp_directory_path() / ("morvane-units-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  {
    // The enclosing block closes the stream, which flushes the file before the interpreter opens
    // it. Each line has exactly three fields because the script unpacks its split into three
    // names.
    std::ofstream in(dir / "in.txt");
    for (const auto& l : literals) in << "L " << l.number << " " << l.unit << "\n";
    for (std::int64_t r : raws) {
      for (const auto& u : units) in << "R " << r << " " << u.first << "\n";
    }
  }
  {
    std::ofstream s(dir / "oracle.py");
    // For "L" lines the decimal text is multiplied exactly; for "R" lines the raw integer is
    // divided exactly. The only rounding is the final float(), and repr() writes a double so that
    // strtod reads back the same one. The second word tells whether the exact result was whole.
    s << "import sys\nfrom fractions import Fraction as F\n"
         "k={'pt':127,'mm':360,'cm':3600,'in':9144}\n"
         "out=open(sys.argv[2],'w')\n"
         "for line in open(sys.argv[1]):\n"
         "  t,n,u=line.split()\n"
         "  x=F(n)*k[u] if t=='L' else F(int(n),k[u])\n"
         "  out.write(repr(float(x))+' '+('int' if x.denominator==1 else 'frac')+'\\n')\n";
  }
  const std::string cmd = std::string(MORVANE_PYTHON) + " " + (dir / "oracle.py").string() + " " +
                          (dir / "in.txt").string() + " " + (dir / "out.txt").string();
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::ifstream out(dir / "out.txt");
  // Takes the next reply in file order. It must be called once per input line, in the order they
  // were written: all literals first, then four units for each raw value.
  auto next = [&](double& v, std::string& kind) {
    std::string text;
    out >> text >> kind;
    v = std::strtod(text.c_str(), nullptr);
  };
  double want = 0;
  std::string kind;
  for (const auto& l : literals) {
    next(want, kind);
    EXPECT_EQ(kind, "int") << l.number << l.unit;
    // Exact equality is intended: the product of number and factor must be the whole raw value,
    // with no rounding residue.
    EXPECT_EQ(l.make(std::strtod(l.number, nullptr)).to_raw(), want) << l.number << l.unit;
  }
  std::size_t mismatches = 0;
  for (std::int64_t r : raws) {
    const Abs a = Abs::raw(static_cast<double>(r));
    const double in_units[] = {a.to_pt(), a.to_mm(), a.to_cm(), a.to_inches()};
    for (std::size_t u = 0; u < 4; ++u) {
      next(want, kind);
      // The counter only advances on a difference, and the first four differences are reported, so
      // a broken factor doesn't flood the log with thousands of lines.
      if (in_units[u] != want && ++mismatches < 5) ADD_FAILURE() << r << " in " << units[u].first;
      // Back in raw units the value is the same integer (the quotient itself is rounded).
      const Abs back = Abs::raw(in_units[u] * units[u].second);
      // At 2^50 neighbouring doubles are 0.25 apart, far wider than the tolerance of approx_eq, so
      // for that value only the rounded integer below is compared.
      if (std::llabs(r) <= (std::int64_t{1} << 37)) {
        EXPECT_TRUE(back.approx_eq(a)) << r;
      }
      EXPECT_EQ(std::llround(back.to_raw()), r);
    }
  }
  // Catches the full count, including the mismatches that were not reported one by one.
  EXPECT_EQ(mismatches, 0u);
  std::filesystem::remove_all(dir);
}

TEST(Length, AbsComparisonsAndTolerances) {
  // The tolerance lets a slightly larger length still fit: an excess of 0.00005 raw units passes,
  // 0.001 does not.
  EXPECT_TRUE(Abs::raw(10).fits(Abs::raw(10.00005)));
  EXPECT_FALSE(Abs::raw(10).fits(Abs::raw(10.001)));
  EXPECT_TRUE(Abs::raw(5).approx_eq(Abs::raw(5.00009)));
  EXPECT_FALSE(Abs::raw(5).approx_eq(Abs::raw(5.0002)));
  // Infinity minus infinity is NaN, so a comparison by difference alone would reject this pair.
  EXPECT_TRUE(Abs::inf().approx_eq(Abs::inf()));
  EXPECT_EQ(Abs::raw(-0.0), Abs::raw(0.0));
  // A NaN never equals anything, itself included; equality with zero shows that it was replaced
  // when the length was built.
  EXPECT_EQ(Abs::raw(NAN), Abs::zero());
  EXPECT_EQ(Abs::inf() * 0.0, Abs::zero());  // inf × 0 would be NaN
  EXPECT_EQ(Abs::raw(3).max(Abs::raw(4)), Abs::raw(4));
  EXPECT_EQ(Abs::raw(3).min(Abs::raw(4)), Abs::raw(3));
  Abs m = Abs::raw(5);
  // set_max raises the value to the argument if that is larger, so 5 stays 5 against 2.
  m.set_max(Abs::raw(2));
  EXPECT_EQ(m, Abs::raw(5));
  EXPECT_EQ(Abs::pt(2) / Abs::pt(4), 0.5);
}

TEST(Length, EmResolution) {
  int asked = 0;
  // Counts its calls, which makes it visible whether resolving an amount asked for the font size
  // at all.
  auto size = [&] {
    ++asked;
    return Abs::pt(10);
  };
  // The qualifier is needed because testing::Em, which builds a script value, is visible here as
  // well.
  EXPECT_EQ(library::Em(0).resolve(size), Abs::zero());
  EXPECT_EQ(asked, 0);  // a zero amount never consults the styles
  EXPECT_EQ(library::Em(1.5).resolve(size), Abs::pt(15));
  EXPECT_EQ(asked, 1);
  // An infinite font size contributes nothing, whatever the sign of the amount.
  EXPECT_EQ(library::Em(2).at(Abs::inf()), Abs::zero());
  EXPECT_EQ(library::Em(-2).at(Abs::inf()), Abs::zero());
  // 127 raw units are 1pt, and 2em at 10pt add 20pt, which gives 21pt.
  EXPECT_EQ(resolve(Length{127, 2}, size), Abs::pt(21));
  // Half of 100pt is 50pt; the length part adds 1pt and 1em at 10pt, together 61pt.
  EXPECT_EQ(resolve(Rel{Ratio{0.5}, Length{127, 1}}, size).relative_to(Abs::pt(100)), Abs::pt(61));
}

TEST(Length, ArithmeticInPlaceNeverGivesNan) {
  Length a{HUGE_VAL, 1};
  // The absolute parts are infinity minus infinity, which must end as 0, while the em parts cancel
  // normally.
  a -= Length{HUGE_VAL, 1};
  EXPECT_EQ(a.abs, 0);
  EXPECT_EQ(a.em, 0);
  Length b{127, 0};
  b += Length{254, 2};
  EXPECT_EQ(b.abs, 381);
  EXPECT_EQ(b.em, 2);
  EXPECT_EQ(make_rel(Ratio{NAN}, Length{NAN, NAN}), Rel{});
}

TEST(Length, Representation) {
  struct Case {
    Value v;
    const char* text;
  };
  // A length omits a zero em part, but a relative length prints both parts even when one is zero.
  // Numbers round to two decimals with halves going away from zero, so -1.125 becomes -1.13.
  // Infinite parts are written as a product with one unit.
  const Case cases[] = {
      {Pt(0), "0pt"},
      {testing::Em(1.125), "1.13em"},
      {testing::Em(-1.125), "-1.13em"},
      {Value(Length{2 * 127, 1.5}), "2pt + 1.5em"},
      {RelOf(50, 0), "50% + 0pt"},
      {Deg(180), "180deg"},
      {Pct(50), "50%"},
      {FrOf(2.5), "2.5fr"},
      {Value(Length{HUGE_VAL, 0}), "float.inf * 1pt"},
      {Value(Length{-HUGE_VAL, 0}), "-float.inf * 1pt"},
      {Value(Length{HUGE_VAL, -HUGE_VAL}), "float.inf * 1pt + -float.inf * 1em"},
  };
  for (const auto& c : cases) EXPECT_EQ(repr(c.v), c.text);
  // The largest finite length prints all its digits, without exponent: about 300 of them.
  const std::string huge = repr(Value(Length{1.7976931348623157e308, 0}));
  EXPECT_EQ(huge.substr(0, 17), "14155064054033983");
  // The largest double divided by 127 is about 1.4e306, which has 307 digits before the point;
  // with "pt" that makes 309 characters.
  EXPECT_EQ(huge.size(), 309u);
  EXPECT_EQ(huge.substr(huge.size() - 3), "0pt");
}

TEST(Length, OperatorsWithInfinitiesAndNan) {
  struct Case {
    ops::Result (*op)(const Value&, const Value&);
    Value a, b;
    const char* want;
  };
  // Undefined results such as 0 × inf, inf - inf and inf / inf become zero, whereas dividing by a
  // plain zero is an error. Two lengths divide to a bare number, 3pt / 6pt = 0.5, but 1pt + 1em
  // over 2pt has no single quotient and is refused.
  const Case cases[] = {
      {ops::mul, F(HUGE_VAL), Pt(1), "float.inf * 1pt"},
      {ops::mul, Pt(1), F(NAN), "0pt"},
      {ops::mul, F(0), Value(Length{HUGE_VAL, 0}), "0pt"},
      {ops::add, Value(Length{HUGE_VAL, 0}), Value(Length{-HUGE_VAL, 0}), "0pt"},
      {ops::add, Pt(2), testing::Em(1.5), "2pt + 1.5em"},
      {ops::add, Pct(50), Pt(0), "50% + 0pt"},
      {ops::div, Pt(1), F(0), "error: cannot divide by zero"},
      {ops::div, Value(Length{HUGE_VAL, 0}), F(HUGE_VAL), "0pt"},
      {ops::div, Pt(3), Pt(6), "0.5"},
      {ops::div, Value(Length{127, 1}), Pt(2), "error: cannot divide these two lengths"},
      {ops::mul, Deg(90), F(NAN), "0deg"},
      {ops::mul, FrOf(1), F(HUGE_VAL), "float.inf * 1fr"},
      {ops::sub, Deg(HUGE_VAL), Deg(HUGE_VAL), "0deg"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(op_text(c.op(c.a, c.b)), c.want) << repr(c.a) << " " << repr(c.b);
}

TEST(Length, ScriptComparison) {
  auto cmp = [](const Value& a, const Value& b) -> std::string {
    auto r = ops::compare(a, b);
    if (!r) return "error: " + std::string(r.error().message().view());
    // The ordering comes out as -1, 0 or 1.
    return std::to_string(static_cast<int>(*r));
  };
  EXPECT_EQ(cmp(Pt(1), testing::Em(1)), "error: cannot compare 1pt with 1em");
  EXPECT_EQ(cmp(testing::Em(1), testing::Em(2)), "-1");
  EXPECT_EQ(cmp(RelOf(50, 0), RelOf(30, 0)), "1");
  // Both sides have the same 1pt, yet the comparison is refused: the ratios only compare in the
  // case above, where the length parts are zero.
  EXPECT_EQ(cmp(RelOf(50, 1), RelOf(0, 1)), "error: cannot compare 50% + 1pt with 0% + 1pt");
  EXPECT_EQ(cmp(Value(Length{-0.0, 0}), Pt(0)), "0");
}

TEST(Length, UnitMethods) {
  struct Case {
    Value self;
    const char* method;
    const char* want;
  };
  // Conversions divide the raw value by the unit factor: 540 / 360 = 1.5 mm, and 36pt is 4572 raw,
  // or 1.27 cm. Any em part blocks them, and the last hint repeats the name of the called method.
  // The final row shows a receiver of the wrong type failing its cast.
  const Case cases[] = {
      {Value(Length{Abs::cm(2.54).to_raw(), 0}), "inches", "1.0"},
      {Pt(72), "inches", "1.0"},
      {Value(Length{540, 0}), "mm", "1.5"},
      {Pt(36), "cm", "1.27"},
      {Pt(2), "pt", "2.0"},
      {Value(Length{2 * 127, 5}), "pt",
       "error: cannot convert a length with non-zero em units (`2pt + 5em`) to pt"
       " | use `length.to-absolute()` to resolve its em component (requires context)"
       " | or use `length.abs.pt()` instead to ignore its em component"},
      {testing::Em(1), "inches",
       "error: cannot convert a length with non-zero em units (`1em`) to inches"
       " | use `length.to-absolute()` to resolve its em component (requires context)"
       " | or use `length.abs.inches()` instead to ignore its em component"},
      {Pt(1), "to-absolute",
       "error: can only be used when context is known | try wrapping this in a `context` expression"
       " | the `context` expression should wrap everything that depends on this function"},
      {I(1), "pt",
       "error: expected length, found integer | a length needs a unit - did you mean 1pt?"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(call_method(length_type(), c.method, {c.self}), c.want) << c.method;
  // The receiver is an ordinary positional argument: a second one is left over, and an empty list
  // lacks "self".
  EXPECT_EQ(call_method(length_type(), "pt", {Pt(1), Pt(2)}), "error: unexpected argument");
  EXPECT_EQ(call_method(length_type(), "mm", {}), "error: missing argument: self");
  EXPECT_EQ(call_method(angle_type(), "deg", {Deg(180)}), "180.0");
  // An angle holds radians, so 1.5 comes back unconverted.
  EXPECT_EQ(call_method(angle_type(), "rad", {Value(Angle{1.5})}), "1.5");
}

TEST(Length, TypeRecordsHaveNoConstructorAndTheirScopes) {
  std::vector<std::string> names;
  for (const auto& [name, binding] : type_scope(length_type())) names.push_back(name);
  // Comparing whole vectors fixes the order of the methods as well as their names.
  EXPECT_EQ(names, (std::vector<std::string>{"pt", "mm", "cm", "inches", "to-absolute"}));
  const char* const types[] = {"length", "angle", "ratio", "relative length", "fraction"};
  // Runs parallel to types: each sample supplies the type whose name stands at the same index.
  const Value samples[] = {Pt(1), Deg(1), Pct(1), RelOf(1, 1), FrOf(1)};
  for (std::size_t i = 0; i < 5; ++i) {
    auto ctor = type_constructor(type_of(samples[i]));
    ASSERT_FALSE(ctor);
    EXPECT_EQ(ctor.error().view(),
              "type " + std::string(types[i]) + " does not have a constructor");
  }
  EXPECT_EQ(type_scope(type_of(Pct(1))).size(), 0u);
  EXPECT_STREQ(builtin_type(Value::Kind::Angle).docs, "An angle describing a rotation.");
}

TEST(Length, JustificationLimits) {
  // The parameter is generic because the limits return different result types for Length and Rel.
  auto text = [](auto r) { return r ? std::string("ok") : std::string(r.error().view()); };
  EXPECT_EQ(text(checked_min(Length{127, 0})), "length must be negative or zero");
  EXPECT_EQ(text(checked_min(Length{-127, 0})), "ok");
  // The em part counts too: the absolute part is zero here, and -1em alone causes the refusal.
  EXPECT_EQ(text(checked_max(Length{0, -1})), "length must be positive or zero");
  EXPECT_EQ(text(checked_max(Length{127, 1})), "ok");
  // The ratio is judged before the length: a zero ratio is reported even though the length is out
  // of range too.
  EXPECT_EQ(text(checked_max(Rel{Ratio{0}, Length{-127, 0}})), "ratio must be positive");
  EXPECT_EQ(text(checked_min(Rel{Ratio{0}, Length{127, 0}})), "ratio must be positive");
  EXPECT_EQ(text(checked_min(Rel{Ratio{0.1}, Length{127, 0}})), "length must be negative or zero");
  EXPECT_EQ(text(checked_max(Rel{Ratio{0.1}, Length{127, 0}})), "ok");
}

TEST(Length, FractionShares) {
  // A zero total yields zero instead of a division by zero. The same holds for a negative or
  // infinite remaining space and for a negative share; the regular case is 1/4 of 100pt, 25pt.
  EXPECT_EQ(share(Fr{1}, Fr{0}, Abs::pt(100)), Abs::zero());
  EXPECT_EQ(share(Fr{0}, Fr{0}, Abs::pt(100)), Abs::zero());
  EXPECT_EQ(share(Fr{1}, Fr{4}, Abs::pt(-100)), Abs::zero());
  EXPECT_EQ(share(Fr{1}, Fr{4}, Abs::inf()), Abs::zero());
  EXPECT_EQ(share(Fr{1}, Fr{4}, Abs::pt(100)), Abs::pt(25));
  EXPECT_EQ(share(Fr{-1}, Fr{4}, Abs::pt(100)), Abs::zero());
}

TEST(Length, AnglesAndCasts) {
  EXPECT_DOUBLE_EQ(cos(angle_deg(60)), 0.5);
  EXPECT_DOUBLE_EQ(sin(angle_deg(90)), 1.0);
  EXPECT_EQ(atan(NAN).rad, 0);
  EXPECT_DOUBLE_EQ(to_deg(atan(1)), 45);
  EXPECT_EQ(angle_deg(NAN).rad, 0);
  struct Case {
    Value v;
    const char* want;
  };
  // A bare length or ratio widens to a relative length, with the part it lacks set to zero.
  const Case rels[] = {{Pt(2), "0% + 2pt"},
                       {Pct(30), "30% + 0pt"},
                       {RelOf(10, 1), "10% + 1pt"},
                       {I(1), "expected relative length, found integer"}};
  for (const auto& c : rels) {
    auto r = Cast<Rel>::from(c.v);
    EXPECT_EQ(r ? repr(Value(*r)) : std::string(r.error().message().view()), c.want);
  }
  // Wrapping the target in Smart adds "or auto" to the expected types in the message.
  auto smart = Cast<Smart<Rel>>::from(S("x"));
  ASSERT_FALSE(smart);
  EXPECT_EQ(smart.error().message().view(), "expected relative length or auto, found string");
  auto smart_len = Cast<Smart<Length>>::from(Pct(1));
  ASSERT_FALSE(smart_len);
  EXPECT_EQ(smart_len.error().message().view(), "expected length or auto, found ratio");
}

}  // namespace
}  // namespace morvane::library

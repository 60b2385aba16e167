// The operators: arithmetic, logic, equality, ordering, containment and joining.

#include "morvane/library/foundations/ops.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>

#include "morvane/library/foundations/repr.hpp"
#include "value_support.hpp"

namespace morvane::library {
namespace {

using namespace testing;
using Op = ops::Result (*)(const Value&, const Value&);

// Gives a success as its representation and a failure as "error: " plus the message, so one
// expected string can describe either.
std::string show(const ops::Result& r) {
  return r ? repr(*r) : "error: " + std::string(r.error().message().view());
}

struct Case {
  Op op;
  Value a, b;
  const char* want;  // repr of the result, or "error: " + message
};

// Uses EXPECT, so one wrong case does not hide the ones after it, and prints both operands to
// identify the failing row.
void run(const std::vector<Case>& cases) {
  for (const auto& c : cases)
    EXPECT_EQ(show(c.op(c.a, c.b)), c.want) << repr(c.a) << " ~ " << repr(c.b);
}

// Integer results outside 64 bits are errors and do not wrap around. Dividing integers gives a
// float even when it is exact, so 6 / 3 is 2.0. The zero check comes before the type check: "a" /
// 0 reports division by zero, while "a" / 2 reports the types. none is neutral for add but not for
// sub.
TEST(Ops, Arithmetic) {
  // Lengths divide only when the quotient is a plain number: 1em / 2em is 0.5 and 0pt / 1em is
  // 0.0, but 10pt / 2em has no answer without a font size. A NaN factor turns a length into 0pt,
  // while a float stays NaN. Adding dictionaries keeps the left side's key order and takes the
  // right side's values, hence (a: 3, b: 2, c: 4). Durations print whole seconds here: 1.6 s plus
  // 0.6 s is 2.2 s and shows 2.
  run({
      {ops::add, I(1), Value(), "1"},
      {ops::add, Value(), S("a"), "\"a\""},
      {ops::add, Value(), Value(), "none"},
      {ops::add, Value(AutoValue{}), Value(), "auto"},
      {ops::sub, Value(), I(1), "error: cannot subtract integer from none"},
      {ops::add, I(INT64_MAX), I(1), "error: value is too large"},
      {ops::mul, I(INT64_MAX), I(2), "error: value is too large"},
      {ops::sub, I(INT64_MIN), I(1), "error: value is too large"},
      {ops::div, I(7), I(2), "3.5"},
      {ops::div, I(6), I(3), "2.0"},
      {ops::div, I(1), I(0), "error: cannot divide by zero"},
      {ops::div, I(1), F(0.0), "error: cannot divide by zero"},
      {ops::div, I(1), F(-0.0), "error: cannot divide by zero"},
      {ops::div, S("a"), I(0), "error: cannot divide by zero"},
      {ops::div, I(1), F(std::nan("")), "float.nan"},
      {ops::add, Pt(1), Pct(50), "50% + 1pt"},
      {ops::sub, Pct(50), Pt(1), "50% + -1pt"},
      {ops::mul, Pt(2), Pct(50), "1pt"},
      {ops::mul, Pct(50), Pct(50), "25%"},
      {ops::mul, Pct(50), Pt(10), "5pt"},
      {ops::div, Pt(10), Pt(2), "5.0"},
      {ops::div, Em(1), Em(2), "0.5"},
      {ops::div, Pt(0), Em(1), "0.0"},
      {ops::div, Pt(10), Em(2), "error: cannot divide these two lengths"},
      {ops::div, Value(Length{10, 1}), Pt(2), "error: cannot divide these two lengths"},
      {ops::div, Pt(10), Pt(0), "error: cannot divide by zero"},
      {ops::div, RelOf(50, 1), Pt(1), "error: cannot divide relative length by length"},
      {ops::div, Pct(50), RelOf(25, 0), "2.0"},
      {ops::div, RelOf(50, 0), RelOf(25, 0), "2.0"},
      {ops::div, RelOf(0, 4), RelOf(0, 2), "2.0"},
      {ops::div, RelOf(50, 1), RelOf(25, 1), "error: cannot divide these two relative lengths"},
      {ops::mul, Pt(1), F(std::nan("")), "0pt"},
      {ops::mul, F(2), F(std::nan("")), "float.nan"},
      {ops::mul, S("ab"), I(3), "\"ababab\""},
      {ops::mul, I(3), S("ab"), "\"ababab\""},
      {ops::mul, S("ab"), I(-1), "error: number must be at least zero"},
      {ops::mul, S("ab"), I(0), "\"\""},
      {ops::mul, Arr({I(1), I(2)}), I(0), "()"},
      {ops::mul, Arr({I(1)}), I(2), "(1, 1)"},
      {ops::mul, S("abc"), I(INT64_MAX),
       "error: cannot repeat this string 9223372036854775807 times"},
      {ops::mul, Arr({I(1)}), I(INT64_MAX),
       "error: cannot repeat this array 9223372036854775807 times"},
      {ops::mul, Text("x"), I(INT64_MAX),
       "error: cannot repeat this content 9223372036854775807 times"},
      {ops::mul, S("a"), S("b"), "error: cannot multiply string with string"},
      {ops::sub, S("a"), I(1), "error: cannot subtract integer from string"},
      {ops::add, F(1), Dec(5, 1), "error: cannot add float and decimal"},
      {ops::add, Dec(5, 1), F(1), "error: cannot add decimal and float"},
      {ops::add, I(1), Dec(5, 1), "decimal(\"1.5\")"},
      {ops::mul, Dec(15, 1), Dec(2, 0), "decimal(\"3.0\")"},
      {ops::div, Dec(1, 0), Dec(4, 0), "decimal(\"0.25\")"},
      {ops::div, Dec(1, 0), Dec(0, 3), "error: cannot divide by zero"},
      {ops::add, S("a"), Text("b"), "sequence([a], [b])"},
      {ops::add, Arr({I(1)}), Arr({I(2)}), "(1, 2)"},
      {ops::add, DictOf({{"a", I(1)}, {"b", I(2)}}), DictOf({{"a", I(3)}, {"c", I(4)}}),
       "(a: 3, b: 2, c: 4)"},
      {ops::add, Dur(1, 600000000), Dur(0, 600000000), "duration(seconds: 2)"},
      {ops::mul, Dur(1), F(1.5), "duration(seconds: 1)"},
      {ops::div, Dur(3), Dur(2), "1.5"},
      {ops::add, Pt(1), Pt(2), "3pt"},
      {ops::add, Deg(30), Deg(15), "45deg"},
      {ops::add, I(1), B(true), "error: cannot add integer and boolean"},
      {ops::div, S("a"), I(2), "error: cannot divide string by integer"},
  });
  // Two symbols add up to a string, not to another symbol.
  Symbol x;
  x.single = "x";
  EXPECT_EQ(show(ops::add(Value(x), Value(x))), "\"xx\"");
}

// The smallest 64-bit integer has no positive counterpart, so negating it must fail like other
// overflows. The error wording depends on the type: some messages say "unary" and some do not, and
// the expected texts fix which.
TEST(Ops, Unary) {
  struct U {
    ops::Result (*op)(const Value&);
    Value v;
    const char* want;
  };
  const U cases[] = {
      {ops::neg, I(INT64_MIN), "error: value is too large"},
      {ops::neg, I(5), "-5"},
      {ops::neg, Pt(1), "-1pt"},
      {ops::neg, Dur(1, 5), "duration(seconds: -1)"},
      {ops::neg, S("a"), "error: cannot apply '-' to string"},
      {ops::neg, Date(2024, 1, 1), "error: cannot apply unary '-' to datetime"},
      {ops::pos, S("a"), "error: cannot apply unary '+' to string"},
      {ops::pos, Value(Color{}), "error: cannot apply '+' to color"},
      {ops::pos, Dec(5, 1), "decimal(\"0.5\")"},
      {ops::not_, I(1), "error: cannot apply 'not' to integer"},
      {ops::not_, B(true), "false"},
  };
  for (const auto& c : cases) EXPECT_EQ(show(c.op(c.v)), c.want);
  // Neither operator accepts an integer in place of a boolean, on either side, and the message
  // names both types in operand order.
  EXPECT_EQ(show(ops::and_(B(true), I(1))), "error: cannot apply 'and' to boolean and integer");
  EXPECT_EQ(show(ops::or_(I(1), B(true))), "error: cannot apply 'or' to integer and boolean");
  EXPECT_EQ(show(ops::and_(B(true), B(false))), "false");
}

TEST(Ops, Equality) {
  struct E {
    Value a, b;
    bool equal;
  };
  // The integer 9007199254740993 is 2^53 + 1, which no double can hold; it rounds to 2^53 and so
  // equals the float beside it. Decimals compare by value, so 1.0 equals 1.00. A length or ratio
  // equals a relative length whose other part is zero. Dictionaries ignore key order. Two default
  // gradients, and likewise two default style lists, compare unequal.
  const E cases[] = {
      {I(1), F(1.0), true},
      {I(9007199254740993), F(9007199254740992.0), true},
      {F(std::nan("")), F(std::nan("")), false},
      {F(0.0), F(-0.0), true},
      {Dec(10, 1), I(1), true},
      {Dec(10, 1), Dec(100, 2), true},
      {Pt(1), RelOf(0, 1), true},
      {Pct(50), RelOf(50, 0), true},
      {Pt(1), Em(1), false},
      {Arr({I(1), I(2)}), Arr({I(1), I(2)}), true},
      {DictOf({{"a", I(1)}, {"b", I(2)}}), DictOf({{"b", I(2)}, {"a", I(1)}}), true},
      {DictOf({{"a", I(1)}}), DictOf({{"b", I(1)}}), false},
      {S("a"), I(1), false},
      {Value(), Value(AutoValue{}), false},
      {Value(Gradient{}), Value(Gradient{}), false},
      {Value(Styles{}), Value(Styles{}), false},
      {Value(Bytes::from("ab")), Value(Bytes::from("ab")), true},
      {Ver({1, 2}), Ver({1, 2}), true},
      {Text("a"), Text("a"), true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ops::equal(c.a, c.b), c.equal) << repr(c.a) << " == " << repr(c.b);
    // neq must be the exact opposite of equal, also for NaN, where it gives true. The next line
    // holds the C++ operator to the same answers.
    EXPECT_EQ(*ops::neq(c.a, c.b).get_if<bool>(), !c.equal);
    EXPECT_EQ(c.a == c.b, c.equal);
  }
}

// Arrays are ordered by their first unequal pair of elements, and a prefix sorts before the longer
// array. In the third row 1 equals 1, so "a" meets 2 and the error names the elements' types, not
// the arrays.
TEST(Ops, Ordering) {
  // Versions treat absent components as zero, so 1.2 and 1.2.0 satisfy both leq and geq. Comparing
  // with NaN is an error instead of false, and the integer is shown as 1.0 because it was
  // converted first. Strings sort by character code, which puts "Z" before "a". A ratio can be
  // ordered against a relative length only if the latter has no absolute part.
  run({
      {ops::lt, Arr({I(1), I(2)}), Arr({I(1), I(3)}), "true"},
      {ops::lt, Arr({I(1), I(2)}), Arr({I(1), I(2), I(0)}), "true"},
      {ops::lt, Arr({I(1), S("a")}), Arr({I(1), I(2)}), "error: cannot compare string and integer"},
      {ops::lt, Arr({}), Arr({}), "false"},
      {ops::leq, Arr({}), Arr({}), "true"},
      {ops::lt, Arr({Arr({I(1)})}), Arr({Arr({I(2)})}), "true"},
      {ops::lt, S("abc"), S("abd"), "true"},
      {ops::lt, S("Z"), S("a"), "true"},
      {ops::leq, Ver({1, 2}), Ver({1, 2, 0}), "true"},
      {ops::geq, Ver({1, 2}), Ver({1, 2, 0}), "true"},
      {ops::lt, I(1), F(std::nan("")), "error: cannot compare 1.0 with float.nan"},
      {ops::lt, F(1.5), I(2), "true"},
      {ops::lt, I(1), S("a"), "error: cannot compare integer and string"},
      {ops::lt, Pt(1), Em(1), "error: cannot compare 1pt with 1em"},
      {ops::lt, Pct(50), RelOf(0, 1), "error: cannot compare ratio and relative length"},
      {ops::lt, Pct(50), RelOf(60, 0), "true"},
      {ops::lt, Date(2024, 1, 1), DateTime(2024, 1, 1, 3),
       "error: cannot compare date and datetime"},
      {ops::lt, Date(2024, 1, 1), Date(2024, 1, 2), "true"},
      {ops::gt, Dec(15, 1), I(1), "true"},
      {ops::lt, B(false), B(true), "true"},
      {ops::lt, Dur(1, 5), Dur(1, 6), "true"},
  });
}

TEST(Ops, ContainmentAndJoining) {
  // For a dictionary, in looks at the keys and so demands a string; for an array it uses value
  // equality, so 2 is found in (1, 2.0). Joining is narrower than adding: integers cannot be
  // joined, though strings and arrays can, and none is neutral on both sides.
  run({
      {ops::in_, S("b"), S("abc"), "true"},
      {ops::in_, S(""), S("abc"), "true"},
      {ops::in_, S("a"), DictOf({{"a", I(1)}}), "true"},
      {ops::in_, I(1), DictOf({{"a", I(1)}}), "error: cannot apply 'in' to integer and dictionary"},
      {ops::not_in, I(1), S("123"), "error: cannot apply 'not in' to integer and string"},
      {ops::in_, I(2), Arr({I(1), F(2.0)}), "true"},
      {ops::not_in, I(3), Arr({I(1), F(2.0)}), "true"},
      {ops::join, Value(), S("a"), "\"a\""},
      {ops::join, S("a"), Value(), "\"a\""},
      {ops::join, Arr({I(1)}), Arr({I(2)}), "(1, 2)"},
      {ops::join, I(1), I(2), "error: cannot join integer with integer"},
      {ops::join, S("a"), S("b"), "\"ab\""},
  });
  // A string joined with content becomes part of a sequence element, not plain text.
  const auto c = ops::join(S("a"), Text("b"));
  ASSERT_TRUE(c);
  EXPECT_TRUE(c->get_if<Content>()->is<SequenceElem>());
}

// `+` on operands the caller gives up: the same results as `add`, and a sequence held
// once grows in place while a shared one is copied and left as it was.
TEST(Ops, AddOwnedExtendsContentHeldOnceInPlace) {
  const std::vector<std::pair<Value, Value>> pairs = {
      {I(1), I(2)},         {S("a"), S("b")},     {Text("a"), S("b")}, {S("a"), Text("b")},
      {Text("a"), Value()}, {Value(), Text("b")}, {Text("a"), I(1)},   {Arr({I(1)}), Arr({I(2)})},
  };
  for (const auto& [a, b] : pairs) {
    // The operands are given up as copies, so the originals in pairs remain for the plain add they
    // are compared with.
    Value x = a, y = b;
    EXPECT_EQ(show(ops::add_owned(std::move(x), std::move(y))), show(ops::add(a, b)))
        << repr(a) << " + " << repr(b);
  }
  {
    // A failure leaves the operands as they were.
    Value x = Text("a"), y = I(1);
    EXPECT_FALSE(ops::add_owned(std::move(x), std::move(y)));
    // std::move only permits taking the value. After a failure nothing may have been taken, so x
    // is still readable here.
    EXPECT_EQ(repr(x), repr(Text("a")));
  }
  // The first addition creates the sequence. Its address is recorded afterwards, because only
  // additions to an existing sequence can grow in place.
  auto grown = ops::add_owned(Text("a"), Text("b"));
  ASSERT_TRUE(grown);
  Value acc = std::move(*grown);
  const Inner* block = &acc.get_if<Content>()->inner();
  for (int i = 0; i < 1000; ++i) {
    // Moving acc in and assigning the result back keeps a single holder throughout. Another live
    // copy of acc during the loop would force a copy and change the address.
    auto next = ops::add_owned(std::move(acc), S("c"));
    ASSERT_TRUE(next);
    acc = std::move(*next);
  }
  EXPECT_EQ(&acc.get_if<Content>()->inner(), block) << "extended in place";
  // This second holder is what makes the next addition copy, even though acc itself is moved in.
  const Value kept = acc;
  auto copied = ops::add_owned(std::move(acc), S("d"));
  ASSERT_TRUE(copied);
  EXPECT_NE(&copied->get_if<Content>()->inner(), block);
  EXPECT_EQ(&kept.get_if<Content>()->inner(), block);
  // The two initial texts plus 1000 added strings make 1002 children; the final "d" went only into
  // the copy.
  EXPECT_EQ(kept.get_if<Content>()->elem_data<SequenceElem>().children.size(), 1002u)
      << "the shared side is unchanged";
}

// Exact integer results from Python for edge operands: a result outside 64 bits must be
// "value is too large"; division equals Python's true division while both operands are
// at most 2^53 in magnitude.
TEST(Ops, IntegersAgreeWithPython) {
  // The values sit on both sides of the limits where results change. 3037000499 squared still fits
  // in 64 bits, while 3037000500 squared is 9223372037000250000 and does not. 2^53 and 2^53 + 1
  // lie on either side of the bound for checking division.
  std::vector<std::int64_t> xs = {0,
                                  1,
                                  -1,
                                  2,
                                  -2,
                                  1ll << 31,
                                  -(1ll << 31),
                                  (1ll << 31) - 1,
                                  1ll << 53,
                                  -(1ll << 53),
                                  (1ll << 53) + 1,
                                  INT64_MAX,
                                  INT64_MIN,
                                  INT64_MAX - 1,
                                  INT64_MIN + 1,
                                  3037000499,
                                  3037000500,
                                  -3037000500};
  // A fixed seed gives the same operands on every run.
  std::mt19937_64 rng(7);
  for (int i = 0; i < 30; ++i) {
    xs.push_back(static_cast<std::int64_t>(rng()));
    // The random right shift of 0 to 59 bits spreads the magnitudes. Full-size values alone would
    // overflow nearly every product and leave few divisions to check.
    xs.push_back(static_cast<std::int64_t>(rng()) >> (rng() % 60));
  }
  const auto dir =
      std::filesystem::temp_directory_path() / ("morvane-int-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  {
    // The enclosing block closes both files, and so flushes them, before Python is started on
    // them.
    std::ofstream in(dir / "in.txt");
    for (auto a : xs) {
      for (auto b : xs) in << a << ' ' << b << '\n';
    }
    std::ofstream s(dir / "oracle.py");
    // The script writes exact sums, differences, products and negations for each pair. The helper
    // fl rewrites Python's exponents through int, so 1e-05 becomes 1e-5 and 1e+16 becomes 1e16,
    // the form the result is compared in. A quotient that is not to be checked is written as "-".
    s << "import sys\n"
         "out=open(sys.argv[2],'w')\n"
         "def fl(x):\n"
         "  r=repr(x)\n"
         "  if 'e' in r:\n"
         "    m,e=r.split('e'); r=m+'e'+str(int(e))\n"
         "  return r\n"
         "for line in open(sys.argv[1]):\n"
         "  a,b=map(int,line.split())\n"
         "  d=fl(a/b) if b!=0 and abs(a)<=2**53 and abs(b)<=2**53 else '-'\n"
         "  out.write('%d %d %d %d %s\\n'%(a+b,a-b,a*b,-a,d))\n";
  }
  const std::string cmd = std::string(MORVANE_PYTHON) + " " + (dir / "oracle.py").string() + " " +
                          (dir / "in.txt").string() + " " + (dir / "out.txt").string();
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::ifstream out(dir / "out.txt");
  // Decides from the exact text whether a result fits. Up to 18 characters it surely does, and
  // above 20 it cannot, since the longest 64-bit value is a sign and 19 digits. Between those
  // strtoll decides: 9223372036854775808 has 19 characters but is out of range, so the overflow
  // error is expected.
  auto expect_int = [](const ops::Result& r, const std::string& exact) {
    // Python's exact result, or the overflow message when it leaves 64 bits.
    const bool fits = exact.size() < 19 || (exact.size() <= 20 && [&] {
                        // strtoll sets errno on overflow but does not clear it on success, so an
                        // earlier error would otherwise be taken for one here.
                        errno = 0;
                        std::strtoll(exact.c_str(), nullptr, 10);
                        return errno == 0;
                      }());
    return fits ? show(r) == exact : show(r) == "error: value is too large";
  };
  std::size_t n = 0;
  // The loops must run in the same order as the ones that wrote the input, because rows are
  // matched by position alone.
  for (auto a : xs) {
    for (auto b : xs) {
      std::string sum, diff, prod, negated, quot;
      // If the output ends early these strings stay empty, and an empty string matches no result,
      // so a short file shows up as failed checks.
      out >> sum >> diff >> prod >> negated >> quot;
      EXPECT_TRUE(expect_int(ops::add(I(a), I(b)), sum)) << a << " + " << b;
      EXPECT_TRUE(expect_int(ops::sub(I(a), I(b)), diff)) << a << " - " << b;
      EXPECT_TRUE(expect_int(ops::mul(I(a), I(b)), prod)) << a << " * " << b;
      EXPECT_TRUE(expect_int(ops::neg(I(a)), negated)) << "-" << a;
      if (quot != "-") {
        EXPECT_EQ(show(ops::div(I(a), I(b))), quot) << a << " / " << b;
      }
      ++n;
    }
  }
  EXPECT_EQ(n, xs.size() * xs.size());
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace morvane::library

// Representation: number formats, string escapes, list layouts, labels, every variant.

#include "morvane/library/foundations/repr.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

#include "fake_world.hpp"
#include "morvane/library/foundations/label.hpp"
#include "raw.hpp"
#include "text.hpp"
#include "value_support.hpp"

namespace morvane::library {
namespace {

using namespace testing;

TEST(Repr, Numbers) {
  struct Case {
    Value v;
    const char* text;
  };
  // A float keeps a mark that sets it apart from an integer: 1.0 against 1. Exponents begin at
  // 1e16 and again below 0.0001, but a fraction such as 1e20fr is written out in full. Values with
  // a unit are rounded, so 100/3 percent gives 33.33%. The length built from 127 prints as 1pt, so
  // 127 stored units make one point.
  const Case cases[] = {
      {F(1.0), "1.0"},
      {I(1), "1"},
      {I(-5), "-5"},
      {F(-0.0), "-0.0"},
      {F(0.1), "0.1"},
      {F(100.0), "100.0"},
      {F(0.0001), "0.0001"},
      {F(1e15), "1000000000000000.0"},
      {F(1e16), "1e16"},
      {F(1.5e16), "1.5e16"},
      {F(0.00001), "1e-5"},
      {F(123456789012345678901.0), "1.2345678901234568e20"},
      {F(std::nan("")), "float.nan"},
      {F(-INFINITY), "-float.inf"},
      {F(INFINITY), "float.inf"},
      {Deg(45), "45deg"},
      {Pct(100.0 / 3), "33.33%"},
      {Pct(50), "50%"},
      {FrOf(1), "1fr"},
      {FrOf(0.5), "0.5fr"},
      {FrOf(1e20), "100000000000000000000fr"},
      {Pt(0), "0pt"},
      {Pt(12.5), "12.5pt"},
      {testing::Em(2), "2em"},
      {Value(Length{127, 2}), "1pt + 2em"},
      {RelOf(50, 0), "50% + 0pt"},
      {Value(Angle{std::nan("")}), "float.nan * 1deg"},
  };
  for (const auto& c : cases) EXPECT_EQ(repr(c.v), c.text);
  // A non-finite number cannot carry a unit suffix, so it is written as a product with one unit,
  // which remains a valid expression.
  EXPECT_EQ(format_float(-INFINITY, std::nullopt, false, "pt"), "-float.inf * 1pt");
}

// Display text is for readers: it drops the ".0" and uses the true minus sign U+2212 and the
// infinity sign. The last check contrasts this with repr, which keeps the ASCII hyphen.
TEST(Repr, DisplayNumbers) {
  EXPECT_EQ(display_float(-1.5), "\u22121.5");
  EXPECT_EQ(display_float(1.0), "1");
  EXPECT_EQ(display_float(0.5), "0.5");
  EXPECT_EQ(display_float(-0.0), "-0");
  EXPECT_EQ(display_float(std::nan("")), "NaN");
  EXPECT_EQ(display_float(INFINITY), "\u221E");
  EXPECT_EQ(display_float(-INFINITY), "\u2212\u221E");
  EXPECT_EQ(format_int_with_base(255, 16), "ff");
  // 255 is eight binary ones, preceded by the U+2212 sign.
  EXPECT_EQ(format_int_with_base(-255, 2), "\u221211111111");
  EXPECT_EQ(format_int_with_base(0, 7), "0");
  // The magnitude of the smallest integer does not fit in a signed 64-bit value, so plain negation
  // before formatting would overflow.
  EXPECT_EQ(format_int_with_base(INT64_MIN, 10), "\u22129223372036854775808");
  // Base 36 uses 0 to 9 and then a to z, which makes 35 the last single digit.
  EXPECT_EQ(format_int_with_base(35, 36), "z");
  EXPECT_EQ(repr(F(-1.5)), "-1.5");
}

// One Python run for the whole table: Python's repr is the oracle for shortest digits
// and for where the notation switches.
TEST(Repr, FloatsAgreeWithPython) {
  // The fixed seed gives the same generated inputs on each run, so a mismatch can be reproduced.
  std::mt19937_64 rng(20261216);
  // Both zeros, the smallest subnormal with either sign, the smallest normal number and the
  // largest finite one.
  std::vector<double> xs = {
      0.0, -0.0, 5e-324, -5e-324, 2.2250738585072014e-308, 1.7976931348623157e308};
  // Each power of ten comes with its two neighbouring doubles, because digit counts and the choice
  // of notation change right at these points, notably at 1e-4 and 1e16.
  for (int k = -8; k <= 20; ++k) {
    const double p = std::pow(10.0, k);
    xs.insert(xs.end(), {p, -p, std::nextafter(p, 0.0), std::nextafter(p, INFINITY), p * 1.5});
  }
  std::uniform_real_distribution<double> unit(1.0, 10.0);
  while (xs.size() < 100000) {
    // The branch depends on the current size, so a bit pattern rejected as non-finite leaves the
    // size unchanged and case 0 is tried again until a finite one turns up.
    switch (xs.size() % 4) {
      case 0: {  // any bit pattern, subnormals included
        const double d = std::bit_cast<double>(rng());
        // Infinities and NaN are skipped because Python spells them "inf" and "nan", while
        // format_float writes "float.inf" and "float.nan".
        if (std::isfinite(d)) xs.push_back(d);
        break;
      }
      case 1:
        xs.push_back(unit(rng) * 1e-5);
        break;
      case 2:
        xs.push_back(unit(rng) * 1e15);
        break;
      default:
        // The shift leaves 56 bits, which fit a signed 64-bit integer without turning negative.
        // Dividing by 1024 then gives values with a short binary fraction.
        xs.push_back(static_cast<double>(static_cast<std::int64_t>(rng() >> 8)) / 1024.0);
        break;
    }
  }
  // The process id keeps runs that overlap in time out of each other's files.
  const auto dir =
      std::filesystem::temp_directory_path() / ("morvane-float-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  {
    // The enclosing block closes the stream, which flushes the data before Python opens the file.
    std::ofstream in(dir / "in.txt");
    char buf[32];
    for (double d : xs) {
      // The raw bits travel as 16 zero-padded hex digits, so both sides format exactly the same
      // double and no decimal conversion can blur the comparison.
      std::snprintf(buf, sizeof buf, "%016llx\n",
                    static_cast<unsigned long long>(std::bit_cast<std::uint64_t>(d)));
      in << buf;
    }
  }
  // The hex text has the high byte first, hence the reversal before the little-endian unpack.
  // Passing the exponent through int drops the plus sign and leading zeros, turning Python's 1e-05
  // into 1e-5 and 1e+16 into 1e16, the form used here.
  const std::string script =
      "import struct,sys\n"
      "out=open(sys.argv[2],'w')\n"
      "for line in open(sys.argv[1]):\n"
      "  d=struct.unpack('<d',bytes.fromhex(line.strip())[::-1])[0]\n"
      "  r=repr(d)\n"
      "  if 'e' in r:\n"
      "    m,e=r.split('e')\n"
      "    r=m+'e'+str(int(e))\n"
      "  out.write(r+'\\n')\n";
  {
    std::ofstream s(dir / "oracle.py");
    s << script;
  }
  const std::string cmd = std::string(MORVANE_PYTHON) + " " + (dir / "oracle.py").string() + " " +
                          (dir / "in.txt").string() + " " + (dir / "out.txt").string();
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::ifstream out(dir / "out.txt");
  std::string want;
  std::size_t i = 0, mismatches = 0;
  while (std::getline(out, want) && i < xs.size()) {
    const std::string got = format_float(xs[i], std::nullopt, true, "");
    // The counter is raised for every mismatch, but only the first five are printed, so a
    // systematic error does not flood the log.
    if (got != want && ++mismatches <= 5)
      ADD_FAILURE() << std::hexfloat << xs[i] << ": " << got << " vs " << want;
    ++i;
  }
  // Without this count, an oracle that stopped early would let the unread values pass unnoticed.
  EXPECT_EQ(i, xs.size());
  EXPECT_EQ(mismatches, 0u);
  std::filesystem::remove_all(dir);
}

TEST(Repr, Strings) {
  struct Case {
    const char* text;
    const char* quoted;
  };
  // Quotes, backslashes and control characters are escaped, as are characters a reader could not
  // see or tell apart, such as U+00A0. The combining accent after "e" is escaped while the
  // precomposed letter is printed as it is. A single quote needs no escape inside double quotes.
  const Case cases[] = {
      {"a\t\"'\\", "\"a\\t\\\"'\\\\\""}, {"\n\r", "\"\\n\\r\""},
      {"\u00a0", "\"\\u{a0}\""},         {"\u200b", "\"\\u{200b}\""},
      {"e\u0301", "\"e\\u{301}\""},      {"\u00e9\U0001F600", "\"\u00e9\U0001F600\""},
      {"\x7f", "\"\\u{7f}\""},           {"\uE000", "\"\\u{e000}\""},
      {"\uFF9E", "\"\uFF9E\""},          {"\u00ad", "\"\\u{ad}\""},
      {"\uFDD0", "\"\\u{fdd0}\""},  // a noncharacter is unassigned
      {"\u3000", "\"\\u{3000}\""},
  };
  for (const auto& c : cases) EXPECT_EQ(repr_str(c.text), c.quoted) << c.text;
  // The explicit length is needed because a C string would end at the null byte and arrive empty.
  EXPECT_EQ(repr_str(std::string_view("\0", 1)), "\"\\u{0}\"");
  // Five characters in, eight between the quotes out.
  EXPECT_EQ(repr_str("a\t\"'\\").size(), 10u);
  EXPECT_EQ(repr_str("\xff"), "\"\uFFFD\"");  // a stray byte never reaches the output as is
}

TEST(Repr, Lists) {
  EXPECT_EQ(pretty_array_like({"1", "2", "3"}, false), "(1, 2, 3)");
  // The flag asks for a trailing comma, which tells a one-element array from a parenthesised
  // value. It applies to an empty list too, giving "(,)", so a caller printing an empty array has
  // to pass false.
  EXPECT_EQ(pretty_array_like({"1"}, true), "(1,)");
  EXPECT_EQ(pretty_array_like({}, false), "()");
  EXPECT_EQ(pretty_array_like({}, true), "(,)");
  // The limit counts items and separators but not the parentheses: 24 + 2 + 24 is 50 and stays on
  // one line, while 24 + 2 + 25 is 51 and breaks into one item per line.
  const std::string a24(24, 'a');
  EXPECT_EQ(pretty_array_like({a24, a24}, false), "(" + a24 + ", " + a24 + ")");  // exactly 50
  const std::string a25(25, 'a');
  EXPECT_EQ(pretty_array_like({a24, a25}, true), "(\n  " + a24 + ",\n  " + a25 + ",\n)");  // 51
  // A line break inside an item moves the parentheses to their own lines and indents the content,
  // yet the short items still share a line.
  EXPECT_EQ(pretty_array_like({"x\ny", "z"}, false), "(\n  x\n  y, z\n)");
  EXPECT_EQ(separated_list({"integer", "float"}, "or"), "integer or float");
  // From three items on, a comma also precedes the last word; two items are joined by the word
  // alone.
  EXPECT_EQ(separated_list({"integer", "float", "length"}, "or"), "integer, float, or length");
  EXPECT_EQ(separated_list({}, "or"), "");
  EXPECT_EQ(separated_list({"a"}, "and"), "a");
}

TEST(Repr, Labels) {
  EXPECT_EQ(repr(Value(*label_construct("intro"))), "<intro>");
  // A space cannot appear in the angle-bracket form, so the representation falls back to the
  // constructor call.
  EXPECT_EQ(repr(Value(*label_construct("hello world"))), "label(\"hello world\")");
  EXPECT_EQ(repr(Value(*label_construct("1st"))), "<1st>");
  EXPECT_EQ(label_construct("").error().view(), "label name must not be empty");
  EXPECT_TRUE(*label_construct("sec:a") == *label_construct("sec:a"));
  EXPECT_FALSE(*label_construct("a") == *label_construct("b"));
  EXPECT_EQ(label_resolve(*label_construct("a fairly long label text")),
            "a fairly long label text");
}

TEST(Repr, Collections) {
  EXPECT_EQ(repr(Arr({})), "()");
  EXPECT_EQ(repr(Arr({I(1)})), "(1,)");
  EXPECT_EQ(repr(Arr({I(1), I(2)})), "(1, 2)");
  // The colon keeps an empty dictionary distinct from an empty array, which prints as "()".
  EXPECT_EQ(repr(DictOf({})), "(:)");
  EXPECT_EQ(repr(DictOf({{"a", I(1)}})), "(a: 1)");
  EXPECT_EQ(repr(DictOf({{"a b", I(1)}, {"1x", I(2)}})), "(\"a b\": 1, \"1x\": 2)");
  // One item more than the 40 that are printed, so the last line has to count a single omitted
  // item.
  std::vector<Value> ones(41, I(1));
  std::string want = "(\n";
  for (int i = 0; i < 40; ++i) want += "  1,\n";
  want += "  .. (1 items omitted),\n)";
  EXPECT_EQ(repr(Arr(ones)), want);
  Styles styles;
  EXPECT_EQ(repr(Value(styles)), "styles(..)");
  EXPECT_EQ(repr(Value(Bytes::from("abcd"))), "bytes(4)");
  Module named;
  named.name = SharedString("m");
  EXPECT_EQ(repr(Value(named)), "<module m>");
  EXPECT_EQ(repr(Value(Module{})), "<module>");
  EXPECT_EQ(repr(Value(Args(Span::detached(), {Arg{Span{}, SharedString("k"), I(1), Span{}},
                                               Arg{Span{}, std::nullopt, S("v"), Span{}}}))),
            "arguments(k: 1, \"v\")");
  EXPECT_EQ(repr(Ver({1, 2})), "version(1, 2)");
  // The arguments are an integer and the number of decimals: -150 with 2 gives -1.50, trailing
  // zero kept, and 5 with 3 is padded to 0.005.
  EXPECT_EQ(repr(Dec(-150, 2)), "decimal(\"-1.50\")");
  EXPECT_EQ(repr(Dec(5, 3)), "decimal(\"0.005\")");
  EXPECT_EQ(repr(NativeFn(repr_function())), "repr");
  EXPECT_EQ(repr(Text("hi")), "[hi]");
}

TEST(Repr, DisplayAsContent) {
  EXPECT_TRUE(display(Value()).is<SequenceElem>());
  const Content neg = display(I(-5));
  ASSERT_TRUE(neg.is<TextElem>());
  EXPECT_EQ(neg.elem_data<TextElem>().text.text.view(), "\u22125");
  EXPECT_EQ(display(F(-1.5)).elem_data<TextElem>().text.text.view(), "\u22121.5");
  EXPECT_EQ(display(Dec(-150, 2)).elem_data<TextElem>().text.text.view(), "\u22121.50");
  // A boolean has no prose form of its own, so it is displayed as inline raw text holding its
  // representation, tagged with a language.
  const Content t = display(B(true));
  ASSERT_TRUE(t.is<RawElem>());
  EXPECT_EQ(t.elem_data<RawElem>().text.get().text.view(), "true");
  EXPECT_EQ(t.elem_data<RawElem>().block, std::optional<bool>(false));
  EXPECT_EQ(t.elem_data<RawElem>().lang, std::optional<std::optional<Str>>(Str{"mrvc"}));
  EXPECT_TRUE(display(S("a")).is<TextElem>());
  EXPECT_EQ(display(Value(*label_construct("x"))).elem_data<RawElem>().text.get().text.view(),
            "<x>");
  EXPECT_EQ(display(Ver({1, 2, 3})).elem_data<TextElem>().text.text.view(), "1.2.3");
  const Value c = Text("same");
  // Content is passed through, sharing its block, rather than being rebuilt.
  EXPECT_TRUE(display(c).shares_block_with(*c.get_if<Content>()));
}

TEST(Repr, Spanned) {
  const Span here = node(1, 5), there = node(1, 6);
  Value c = spanned(Text("x"), here);
  EXPECT_EQ(c.get_if<Content>()->span(), here);
  // A span that is already present wins, so the content keeps its first position when the value is
  // passed on.
  EXPECT_EQ(spanned(c, there).get_if<Content>()->span(), here);
  Value f = spanned(Value(Func{}), here);
  EXPECT_EQ(f.get_if<Func>()->span, here);
  // An integer has nowhere to keep a span and comes back unchanged.
  EXPECT_EQ(*spanned(I(3), here).get_if<std::int64_t>(), 3);
}

}  // namespace
}  // namespace morvane::library

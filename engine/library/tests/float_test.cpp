// Floats: the constructor and its text syntax, the tests and the sign, and bytes.

#include "morvane/library/foundations/float.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "number_support.hpp"

namespace morvane::library {
namespace {

using namespace testing;
using K = Value::Kind;

// Renders a float as the 16 hex digits of its bit pattern, so that 0.0 and -0.0 compare as
// different and a NaN can be matched, neither of which == on doubles allows. A failure becomes
// "error: " and the first diagnostic's message, so a table can hold values and errors in one
// string column. 1.0 gives "3ff0000000000000".
std::string bits(const SourceResult<Value>& r) {
  if (!r) return "error: " + std::string(r.error()[0].message.view());
  const double* d = r->get_if<double>();
  if (d == nullptr) return "not a float";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%016llx",
                static_cast<unsigned long long>(std::bit_cast<std::uint64_t>(*d)));
  return buf;
}
// Sends an expected double through the same formatter as the actual results, so both sides of a
// comparison have the same form.
std::string bits_of(double d) { return bits(Value(d)); }

TEST(Float, ConstructorTable) {
  EngineFx fx;
  // 2^53 + 1 has no exact double and rounds to the even neighbour 2^53. Text beyond the range is
  // no error: 1e400 becomes infinity, and -1e-400 becomes zero with its sign kept. U+2212 counts
  // as a minus sign, and error messages repeat the text as it was given. The two strings of about
  // a million characters check that length alone is not refused.
  const std::pair<Value, std::string> cases[] = {
      {Value(false), bits_of(0.0)},
      {Value(true), bits_of(1.0)},
      {In(4), bits_of(4.0)},
      {In((std::int64_t{1} << 53) + 1), bits_of(0x1p53)},
      {Value(Ratio{0.4}), bits_of(0.4)},
      {D("0.1"), bits_of(0.1)},
      {S("2.7"), bits_of(2.7)},
      {S("1e5"), bits_of(100000.0)},
      {S("\u22121.5"), bits_of(-1.5)},
      {S(".5"), bits_of(0.5)},
      {S("1."), bits_of(1.0)},
      {S("inf"), bits_of(INFINITY)},
      {S("-Infinity"), bits_of(-INFINITY)},
      {S("NaN"), "7ff8000000000000"},
      {S("1e400"), bits_of(INFINITY)},
      {S("-1e-400"), bits_of(-0.0)},
      {S("4.9e-324"), bits_of(4.9e-324)},
      {S("2.2250738585072011e-308"), bits_of(2.2250738585072011e-308)},
      {S(" 1"), "error: invalid float:  1"},
      {S("1_000"), "error: invalid float: 1_000"},
      {S("0x10"), "error: invalid float: 0x10"},
      {S("\u22121.5x"), "error: invalid float: \u22121.5x"},
      {S(""), "error: invalid float: "},
      {S("."), "error: invalid float: ."},
      {S("1e"), "error: invalid float: 1e"},
      {S("nan(1)"), "error: invalid float: nan(1)"},
      {S("++1"), "error: invalid float: ++1"},
      {S(std::string(1 << 20, '9')), bits_of(INFINITY)},
      {S("0." + std::string(1 << 20, '0') + "1"), bits_of(0.0)},
      {Value(Length{}),
       "error: expected float, boolean, integer, decimal, ratio, or string, found length"},
  };
  for (const auto& [v, want] : cases)
    EXPECT_EQ(bits(construct(fx.engine, K::Float, {v})), want) << repr(v);
}

TEST(Float, TestsAndSignum) {
  EngineFx fx;
  auto b = [&](const char* f, Value v) {
    return shown(type_call(fx.engine, K::Float, f, {std::move(v)}));
  };
  // An integer is accepted where the function takes a float.
  EXPECT_EQ(b("is-nan", In(0)), "false");
  EXPECT_EQ(b("is-nan", Fl(NAN)), "true");
  EXPECT_EQ(b("is-infinite", Fl(-INFINITY)), "true");
  EXPECT_EQ(b("is-infinite", Fl(NAN)), "false");
  // The sign comes from the sign bit, so the zeros give 1.0 and -1.0 rather than 0. A NaN gives
  // the NaN pattern with a clear sign bit, even when the input was negated.
  const std::pair<double, std::string> signs[] = {
      {5.0, bits_of(1.0)},   {-5.0, bits_of(-1.0)},    {0.0, bits_of(1.0)},
      {-0.0, bits_of(-1.0)}, {INFINITY, bits_of(1.0)}, {-NAN, "7ff8000000000000"}};
  for (const auto& [x, want] : signs)
    EXPECT_EQ(bits(type_call(fx.engine, K::Float, "signum", {Fl(x)})), want) << x;
  std::vector<std::string> names;
  for (const auto& [name, binding] : type_scope(Type{&builtin_type(K::Float)}))
    names.push_back(name);
  // Comparing vectors pins the order of iteration as well as the set of names.
  EXPECT_EQ(names, (std::vector<std::string>{"inf", "nan", "is-nan", "is-infinite", "signum",
                                             "from-bytes", "to-bytes"}));
  EXPECT_EQ(bits(type_scope(Type{&builtin_type(K::Float)}).get("nan")->value), "7ff8000000000000");
}

TEST(Float, Bytes) {
  EngineFx fx;
  // Writes the bytes as decimal numbers joined by commas, or the error text if the call fails.
  auto to = [&](double v, std::vector<Named> named) {
    auto r = type_call(fx.engine, K::Float, "to-bytes", {Fl(v)}, std::move(named));
    if (!r) return "error: " + std::string(r.error()[0].message.view());
    std::string out;
    // The unsigned type makes bytes above 127 print as 128 to 255 even where char is signed.
    for (unsigned char ch : r->get_if<Bytes>()->view())
      out += (out.empty() ? "" : ",") + std::to_string(ch);
    return out;
  };
  // 1.0 is 0x3ff0000000000000, and the default order is little endian, so 0xf0 and 0x3f come last
  // as 240 and 63.
  EXPECT_EQ(to(1.0, {}), "0,0,0,0,0,0,240,63");
  EXPECT_EQ(to(1.0, {{"endian", S("big")}}), "63,240,0,0,0,0,0,0");
  // Size 4 narrows to single precision first: 1.0f is 0x3f800000, which is 0,0,128,63.
  EXPECT_EQ(to(1.0, {{"size", In(4)}}), "0,0,128,63");
  EXPECT_EQ(to(0.1, {{"size", In(4)}}), "205,204,204,61");
  // 1e300 is beyond single precision and narrows to infinity, 0x7f800000.
  EXPECT_EQ(to(1e300, {{"size", In(4)}}), "0,0,128,127");
  EXPECT_EQ(to(1.0, {{"size", In(2)}}), "error: size must be either 4 or 8");
  EXPECT_EQ(to(1.0, {{"size", In(16)}}), "error: size must be either 4 or 8");
  // A negative size fails when the argument is converted, so its message differs from the one for
  // 2 and 16.
  EXPECT_EQ(to(1.0, {{"size", In(-1)}}), "error: number must be at least zero");
  auto from = [&](std::string b, std::vector<Named> named) {
    return bits(type_call(fx.engine, K::Float, "from-bytes", {Byt(b)}, std::move(named)));
  };
  // The length is given because a plain literal would end at its first zero byte.
  EXPECT_EQ(from(std::string("\0\0\0\0\0\0\xf0\x3f", 8), {}), bits_of(1.0));
  EXPECT_EQ(from(std::string("\x3f\xf0\0\0\0\0\0\0", 8), {{"endian", S("big")}}), bits_of(1.0));
  // Four bytes are read as a single and widened, which yields the double nearest to 0.1f and not
  // 0.1 itself.
  EXPECT_EQ(from("\xcd\xcc\xcc\x3d", {}), bits_of(0.10000000149011612));
  EXPECT_EQ(from("abc", {}), "error: bytes must have a length of 4 or 8");
}

TEST(Float, PositiveF64) {
  // An empty string stands for success. Both zeros and NaN fail like negative numbers, integers
  // are accepted, and a numeric string is a type error rather than being parsed.
  const std::pair<Value, std::string> cases[] = {
      {In(1), ""},
      {Fl(0.5), ""},
      {In(0), "number must be positive"},
      {Fl(-0.0), "number must be positive"},
      {In(-1), "number must be positive"},
      {Fl(NAN), "number must be positive"},
      {S("1"), "expected float, found string"},
  };
  for (const auto& [v, want] : cases) {
    auto r = Cast<PositiveF64>::from(v);
    EXPECT_EQ(r ? "" : std::string(r.error().message().view()), want) << repr(v);
  }
}

}  // namespace
}  // namespace morvane::library

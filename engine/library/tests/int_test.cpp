// Integers: the constructor with bases, the bitwise functions and shifts, and bytes.

#include "morvane/library/foundations/int.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "number_support.hpp"

namespace morvane::library {
namespace {

using namespace testing;
using K = Value::Kind;

// The two hints in the form `shown` prints them after a message. The text starts with the
// separator so that it can be appended straight to the error.
constexpr const char* kHints =
    " | value does not fit into a signed 64-bit integer | try using a floating point number";

TEST(Int, ConstructorTable) {
  EngineFx fx;
  // `base` is passed only when set. `at` is the place that `where` reports: "ok" for success,
  // otherwise the argument or the call that the error points at.
  struct Case {
    Value v;
    std::optional<std::int64_t> base;
    std::string want, at;
  };
  // A leading minus is taken off first, so "-" leaves nothing and counts as empty, "-+5" is -5,
  // and "+" is a digit error. The base is checked before the text: an empty string with base 37
  // reports the base. Floats are truncated toward zero and NaN gives 0. -2^63 as a float is
  // refused although the same number as text is accepted, and the largest double below 2^63 is
  // 2^63 - 1024 = 9223372036854774784.
  const Case cases[] = {
      {S("-9223372036854775808"), {}, "-9223372036854775808", "ok"},
      {S("9223372036854775807"), {}, "9223372036854775807", "ok"},
      {S("9223372036854775808"),
       {},
       std::string("error: integer value is too large") + kHints,
       "arg1"},
      {S("-9223372036854775809"),
       {},
       std::string("error: integer value is too small") + kHints,
       "arg1"},
      {S("-" + std::string(23, '9')),
       {},
       std::string("error: integer value is too small") + kHints,
       "arg1"},
      {S("\u22125"), {}, "-5", "ok"},
      {S("-+5"), {}, "-5", "ok"},
      {S("+5"), {}, "5", "ok"},
      {S("-"), {}, "error: string must not be empty", "arg1"},
      {S("\u2212"), {}, "error: string must not be empty", "arg1"},
      {S(""), {}, "error: string must not be empty", "arg1"},
      {S("+"), {}, "error: string contains invalid digits", "arg1"},
      {S("-+"), {}, "error: string contains invalid digits", "arg1"},
      {S(" 5"), {}, "error: string contains invalid digits", "arg1"},
      {S("1_000"), {}, "error: string contains invalid digits", "arg1"},
      {S("0x10"), {}, "error: string contains invalid digits", "arg1"},
      {S("beef"), 16, "48879", "ok"},
      {S("BEEF"), 16, "48879", "ok"},
      {S("z"), 36, "35", "ok"},
      {S("2"), 2, "error: string contains invalid digits for a base 2 integer", "arg1"},
      {S("-1000000000000000000000000000000000000000000000000000000000000000"), 2,
       "-9223372036854775808", "ok"},
      {S("1"), 1, "error: base must be between 2 and 36", "arg2"},
      {S("1"), 37, "error: base must be between 2 and 36", "arg2"},
      {S(""), 37, "error: base must be between 2 and 36", "arg2"},
      {In(5), 10, "error: base is only supported for strings", "arg2"},
      {Value(true), {}, "1", "ok"},
      {Fl(2.7), {}, "2", "ok"},
      {Fl(-2.7), {}, "-2", "ok"},
      {Fl(NAN), {}, "0", "ok"},
      {Fl(INFINITY), {}, "error: number too large", "arg1"},
      {Fl(-INFINITY), {}, "error: number too large", "arg1"},
      {Fl(-0x1p63), {}, "error: number too large", "arg1"},
      {Fl(std::nextafter(0x1p63, 0.0)), {}, "9223372036854774784", "ok"},
      {D("3.8"), {}, "3", "ok"},
      {D("-3.8"), {}, "-3", "ok"},
      {D("9223372036854775808"), {}, "error: number too large", "arg1"},
      {Value(Length{}),
       {},
       "error: expected integer, boolean, float, decimal, or string, found length",
       "arg1"},
  };
  for (const auto& c : cases) {
    std::vector<Named> named;
    // Giving a base for a non-string is an error even when it is 10, so rows without one must
    // leave the argument out rather than pass a default.
    if (c.base) named.push_back({"base", In(*c.base)});
    auto r = construct(fx.engine, K::Int, {c.v}, std::move(named));
    EXPECT_EQ(shown(r), c.want) << repr(c.v);
    EXPECT_EQ(where(r), c.at) << repr(c.v);
  }
}

TEST(Int, MillionDigitTextEnds) {
  EngineFx fx;
  auto r = construct(fx.engine, K::Int, {S(std::string(1 << 20, '7'))});
  EXPECT_EQ(shown(r), std::string("error: integer value is too large") + kHints);
  // The digits before the "x" already exceed the range, yet the invalid digit is what gets
  // reported. The range error therefore cannot be returned before the rest of the text is checked.
  auto bad = construct(fx.engine, K::Int, {S(std::string(1 << 20, '7') + "x")});
  EXPECT_EQ(shown(bad), "error: string contains invalid digits");
}

TEST(Int, ScopeOrder) {
  std::vector<std::string> names;
  for (const auto& [name, b] : type_scope(Type{&builtin_type(K::Int)})) names.push_back(name);
  const std::vector<std::string> want = {"max",        "min",        "signum",  "bit-not",
                                         "bit-and",    "bit-or",     "bit-xor", "bit-lshift",
                                         "bit-rshift", "from-bytes", "to-bytes"};
  // Both the names and their order are fixed here.
  EXPECT_EQ(names, want);
}

TEST(Int, BitsAndShifts) {
  EngineFx fx;
  // One call of the function `f`, with the shown result in `want` and the place of an error in
  // `at`.
  struct Case {
    const char* f;
    std::vector<Value> pos;
    std::vector<Named> named;
    std::string want, at;
  };
  // A left shift drops bits that leave the 64: 3 shifted by 63 keeps only its lowest bit and gives
  // the minimum. Shifting left by 64 is an error of the call, while a count of -1 or 2^32 already
  // fails as an argument. Right shifts by 64 or more succeed and leave only the fill, -1 or 0. The
  // logical form treats -8 as 2^64 - 8, and a quarter of that is 2^62 - 2 = 4611686018427387902.
  const Case cases[] = {
      {"signum", {In(-7)}, {}, "-1", "ok"},
      {"signum", {In(0)}, {}, "0", "ok"},
      {"bit-not", {In(0)}, {}, "-1", "ok"},
      {"bit-and", {In(12), In(10)}, {}, "8", "ok"},
      {"bit-or", {In(12), In(10)}, {}, "14", "ok"},
      {"bit-xor", {In(12), In(10)}, {}, "6", "ok"},
      {"bit-lshift", {In(1), In(63)}, {}, "-9223372036854775808", "ok"},
      {"bit-lshift", {In(3), In(63)}, {}, "-9223372036854775808", "ok"},
      {"bit-lshift", {In(1), In(64)}, {}, "error: the result is too large", "call"},
      {"bit-lshift", {In(1), In(-1)}, {}, "error: number must be at least zero", "arg2"},
      {"bit-lshift", {In(1), In(4294967296)}, {}, "error: number too large", "arg2"},
      {"bit-rshift", {In(-8), In(2)}, {}, "-2", "ok"},
      {"bit-rshift", {In(-8), In(2)}, {{"logical", Value(true)}}, "4611686018427387902", "ok"},
      {"bit-rshift", {In(-1), In(100)}, {}, "-1", "ok"},
      {"bit-rshift", {In(-1), In(100)}, {{"logical", Value(true)}}, "0", "ok"},
      {"bit-rshift", {In(5), In(64)}, {}, "0", "ok"},
      {"bit-rshift", {In(-1), In(63)}, {{"logical", Value(true)}}, "1", "ok"},
      {"signum", {}, {}, "error: missing argument: self", "call"},
  };
  for (const auto& c : cases) {
    auto r = type_call(fx.engine, K::Int, c.f, c.pos, c.named);
    EXPECT_EQ(shown(r), c.want) << c.f;
    EXPECT_EQ(where(r), c.at) << c.f;
  }
}

TEST(Int, Bytes) {
  EngineFx fx;
  // One call of `f`; results of to-bytes show only their length here, and their contents are
  // checked further down.
  struct Case {
    const char* f;
    std::vector<Value> pos;
    std::vector<Named> named;
    std::string want;
  };
  // The endian names are case sensitive. Without `signed: false` a lone 0xff is -1; with it the
  // byte is 255. Eight 0xff bytes give -1 even when unsigned, because the result is held in a
  // signed 64-bit integer. A final 0x01 of eight bytes is the highest byte in little endian, 2^56,
  // and the lowest in big endian. Size 0 gives no bytes, and no bytes read back as 0.
  const Case cases[] = {
      {"to-bytes", {In(10000)}, {{"endian", S("big")}}, "bytes(8)"},
      {"to-bytes", {In(10000)}, {{"size", In(4)}}, "bytes(4)"},
      {"to-bytes", {In(1)}, {{"size", In(0)}}, "bytes(0)"},
      {"to-bytes", {In(1)}, {{"endian", S("BIG")}}, "error: expected \"big\" or \"little\""},
      {"to-bytes", {In(1)}, {{"size", In(-1)}}, "error: number must be at least zero"},
      {"to-bytes",
       {In(1)},
       {{"size", In(std::int64_t{1} << 40)}},
       "error: size must be at most 1073741824 bytes"},
      {"from-bytes", {Byt("\xff")}, {}, "-1"},
      {"from-bytes", {Byt("\xff")}, {{"signed", Value(false)}}, "255"},
      {"from-bytes", {Byt(std::string("\0\0\0\0\0\0\0\x01", 8))}, {}, "72057594037927936"},
      {"from-bytes", {Byt(std::string("\0\0\0\0\0\0\0\x01", 8))}, {{"endian", S("big")}}, "1"},
      {"from-bytes", {Byt(std::string(8, '\xff'))}, {{"signed", Value(false)}}, "-1"},
      {"from-bytes",
       {Byt(std::string(9, '\x01'))},
       {},
       "error: too many bytes to convert to a 64 bit number"},
      {"from-bytes", {Byt("")}, {}, "0"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(shown(type_call(fx.engine, K::Int, c.f, c.pos, c.named)), c.want) << c.f;

  // Lists the bytes as decimal numbers joined by commas. The result is dereferenced without a
  // check, so use it only for calls that succeed.
  auto bytes_of = [&](std::int64_t v, std::vector<Named> named) {
    auto r = type_call(fx.engine, K::Int, "to-bytes", {In(v)}, std::move(named));
    std::string out;
    for (unsigned char ch : r->get_if<Bytes>()->view())
      out += (out.empty() ? "" : ",") + std::to_string(ch);
    return out;
  };
  // 10000 is 39 * 256 + 16, so big endian ends in 39,16 and the default little endian below starts
  // with 16,39.
  EXPECT_EQ(bytes_of(10000, {{"endian", S("big")}}), "0,0,0,0,0,0,39,16");
  EXPECT_EQ(bytes_of(10000, {{"size", In(4)}}), "16,39,0,0");
  // A size too small for the value keeps the low bytes and reports no error: 256 in one byte is 0.
  EXPECT_EQ(bytes_of(256, {{"size", In(1)}}), "0");
  // The value supplies eight bytes and the rest are zeros, even for a negative number; the sign is
  // not extended. The zeros sit at the high end, which is the back in little endian and the front
  // in big endian.
  EXPECT_EQ(bytes_of(-1, {{"size", In(10)}}), "255,255,255,255,255,255,255,255,0,0");
  EXPECT_EQ(bytes_of(-1, {{"size", In(10)}, {"endian", S("big")}}),
            "0,0,255,255,255,255,255,255,255,255");
}

}  // namespace
}  // namespace morvane::library

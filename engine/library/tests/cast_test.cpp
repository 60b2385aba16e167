// Cast descriptions, their joins and messages, and the scalar casts.

#include "morvane/library/foundations/cast.hpp"

#include <gtest/gtest.h>

#include "morvane/library/foundations/auto.hpp"
#include "morvane/library/foundations/label.hpp"
#include "morvane/library/foundations/repr.hpp"
#include "value_support.hpp"

namespace morvane::library {
namespace {

using namespace testing;
using K = Value::Kind;

CastInfo T(K k) { return CastInfo::of(k); }
// The value's documentation text is a filler; the messages expected below never contain it.
CastInfo V(std::string_view s) { return CastInfo::of_value(S(s), "doc"); }

std::string message(const HintedString& h) { return std::string(h.message().view()); }
// Part 0 is the message, so the hints start at index 1. An error without hints gives an empty
// list.
std::vector<std::string> hints(const HintedString& h) {
  std::vector<std::string> out;
  for (std::size_t i = 1; i < h.parts().size(); ++i) out.emplace_back(h.parts()[i].view());
  return out;
}

// Checks how joined options read in a message: two are linked by "or", three or more take commas
// with "or" before the last. With no options the message says "nothing".
TEST(CastInfo, MessagesOfJoinedDescriptions) {
  struct Case {
    CastInfo info;
    Value found;
    const char* message;
  };
  // Duplicates depend on what is joined. Two plain descriptions make a union with both kept, hence
  // "integer or integer", but adding a type to a union that already has it changes nothing.
  const Case cases[] = {
      {T(K::Int), S("x"), "expected integer, found string"},
      {T(K::Int) + T(K::Float) + T(K::Auto), S("x"),
       "expected integer, float, or auto, found string"},
      {T(K::Int) + T(K::Auto), S("x"), "expected integer or auto, found string"},
      {T(K::Int) + T(K::Int), S("x"), "expected integer or integer, found string"},
      {(T(K::Int) + T(K::Float)) + T(K::Int), S("x"), "expected integer or float, found string"},
      {T(K::Auto) + (T(K::Int) + T(K::Float)), S("x"),
       "expected auto, integer, or float, found string"},
      {(T(K::Int) + T(K::Float)) + T(K::Auto), S("x"),
       "expected integer, float, or auto, found string"},
      // An option of the found value's own type lists the options alone.
      {V("left") + V("right"), S("top"), "expected \"left\" or \"right\""},
      {V("left") + V("right"), I(3), "expected \"left\" or \"right\", found integer"},
      {CastInfo{}, I(1), "expected nothing, found integer"},
      {CastInfo::any(), I(1), "expected anything, found integer"},
      {T(K::Decimal) + T(K::Str), F(1), "expected decimal or string, found float"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(message(c.info.error(c.found)), c.message);
    EXPECT_TRUE(hints(c.info.error(c.found)).empty()) << c.message;
  }
  // Joins keep the top-level members only once where the rules say so.
  EXPECT_EQ(((T(K::Int) + T(K::Float)) + T(K::Int)).members.size(), 2u);
  // This pins the plain case next to the union one above: two equal descriptions still count as
  // two members.
  EXPECT_EQ((T(K::Int) + T(K::Int)).members.size(), 2u);
  EXPECT_EQ((T(K::Auto) + (T(K::Int) + T(K::Float))).members.front(), T(K::Auto));
  EXPECT_EQ((T(K::Int) + (T(K::Int) + T(K::Float))).members.size(), 2u);
  // A nested union stays nested and walking flattens it.
  CastInfo nested;
  // The members are set by hand so that the nesting does not depend on how + joins its operands.
  nested.members = {T(K::Bool), T(K::Int) + T(K::Float)};
  std::vector<std::string> walked;
  // The walk passes on only the leaves: two members, one of them a union, yield three names and no
  // entry for the union itself.
  nested.walk([&](const CastInfo& p) { walked.emplace_back(type_long_name(p.type)); });
  EXPECT_EQ(walked, (std::vector<std::string>{"boolean", "integer", "float"}));
}

// Each hint depends on both the accepted type and the value found: a length given an integer, a
// label given a string, and a float given a decimal.
TEST(CastInfo, TheThreeHints) {
  struct Case {
    CastInfo info;
    Value found;
    const char* message;
    const char* hint;
  };
  // The hints are built from the found value. 12 and -3 appear with a pt unit attached, sign kept.
  // "intro" can be written between angle brackets, so both spellings are offered; "a b" has a
  // space, so only the label call is.
  const Case cases[] = {
      {T(K::Length), I(12), "expected length, found integer",
       "a length needs a unit - did you mean 12pt?"},
      {T(K::Length), I(-3), "expected length, found integer",
       "a length needs a unit - did you mean -3pt?"},
      {T(K::Label), S("intro"), "expected label, found string",
       "use `<intro>` or `label(\"intro\")` to create a label"},
      {T(K::Label), S("a b"), "expected label, found string",
       "use `label(\"a b\")` to create a label"},
      {T(K::Float), Dec(15, 1), "expected float, found decimal",
       "if loss of precision is acceptable, explicitly cast the decimal to a float with `float(value)`"},
  };
  for (const auto& c : cases) {
    const HintedString e = c.info.error(c.found);
    EXPECT_EQ(message(e), c.message);
    // The whole list is compared, so an additional hint fails as surely as a missing one.
    EXPECT_EQ(hints(e), std::vector<std::string>{c.hint});
  }
  EXPECT_TRUE(hints(T(K::Int).error(I(12))).empty());  // no length part, no hint
  // The label cast itself gives the hint.
  EXPECT_EQ(hints(Cast<LabelValue>::from(S("intro")).error()).size(), 1u);
}

// Gives "ok" or the bare error message. Hints and the converted value are dropped, so an "ok" row
// proves only that the cast was accepted.
template <class X>
std::string cast_failure(const Value& v) {
  auto r = Cast<X>::from(v);
  return r ? "ok" : message(r.error());
}

TEST(Casts, IntegerWidthsAndSigns) {
  struct Case {
    std::string got;
    const char* want;
  };
  // The rows sit on each side of a limit. Negative input to an unsigned type has its own message,
  // while signed values past either end say "number too large". Zero is refused as not positive
  // for unsigned NonZero types, but only as zero for signed ones, where -1 is fine. 4294967296 is
  // 2^32, whose low 32 bits are all 0, so the range must be checked before the zero test or the
  // message would be wrong.
  const Case cases[] = {
      {cast_failure<std::uint8_t>(I(255)), "ok"},
      {cast_failure<std::uint8_t>(I(256)), "number too large"},
      {cast_failure<std::uint8_t>(I(-1)), "number must be at least zero"},
      {cast_failure<std::uint8_t>(F(1.0)), "expected integer, found float"},
      {cast_failure<std::int32_t>(I(-2147483649)), "number too large"},
      {cast_failure<std::int32_t>(I(2147483647)), "ok"},
      {cast_failure<std::int32_t>(I(-2147483648)), "ok"},
      {cast_failure<std::uint32_t>(I(4294967296)), "number too large"},
      {cast_failure<std::uint32_t>(I(-5)), "number must be at least zero"},
      {cast_failure<std::uint64_t>(I(-1)), "number must be at least zero"},
      {cast_failure<NonZero<std::uint64_t>>(I(0)), "number must be positive"},
      {cast_failure<NonZero<std::uint32_t>>(I(4294967296)), "number too large"},
      {cast_failure<NonZero<std::int64_t>>(I(-1)), "ok"},
      {cast_failure<NonZero<std::int64_t>>(I(0)), "number must not be zero"},
      {cast_failure<std::int64_t>(F(1.0)), "expected integer, found float"},
      {cast_failure<std::int64_t>(S("1")), "expected integer, found string"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
  // Past the largest int an unsigned size is a float.
  EXPECT_EQ(Cast<std::uint64_t>::into(std::uint64_t{1} << 63).kind(), K::Float);
  // 5 fits and stays an int; the value above is 2^63, one past INT64_MAX, and so cannot.
  EXPECT_EQ(Cast<std::uint64_t>::into(5).kind(), K::Int);
}

TEST(Casts, FloatsCharactersAndText) {
  // Ints widen to floats, though the float error message names only float. The reverse does not
  // hold: 1.0 is refused by the integer casts above.
  EXPECT_EQ(*Cast<double>::from(I(3)), 3.0);
  EXPECT_EQ(cast_failure<double>(S("3")), "expected float, found string");
  struct Case {
    const char* text;
    bool ok;
  };
  // A character here is one Unicode scalar value, not one visible symbol or one byte. The two-byte
  // letter and the emoji pass, but a flag made of two scalars fails just like "ab" or empty text.
  const Case chars[] = {
      {"\u00e9", true},  // one precomposed letter
      {"", false},
      {"ab", false},
      {"\U0001F1E9\U0001F1EA", false},  // a flag: two scalar values
      {"\U0001F600", true},
  };
  for (const auto& c : chars) {
    auto r = Cast<char32_t>::from(S(c.text));
    EXPECT_EQ(r.has_value(), c.ok) << c.text;
    if (!r) {
      EXPECT_EQ(message(r.error()), "expected exactly one character");
    }
  }
  EXPECT_EQ(*Cast<char32_t>::from(S("\u00e9")), U'\u00e9');
  Symbol sym;
  // The same symbol must serve as text and as a character; the second works because its text is a
  // single scalar value.
  sym.single = "\u2192";
  EXPECT_EQ(Cast<Str>::from(Value(sym))->text.view(), "\u2192");
  EXPECT_EQ(*Cast<char32_t>::from(Value(sym)), U'\u2192');
  EXPECT_EQ(cast_failure<NoneValue>(I(1)), "expected none, found integer");
  EXPECT_EQ(cast_failure<AutoValue>(I(1)), "expected auto, found integer");
  EXPECT_EQ(cast_failure<Type>(S("a")), "expected type, found string");
}

TEST(Casts, SmartAndOption) {
  using SU = Smart<std::uint64_t>;
  EXPECT_TRUE(Cast<SU>::from(Value(AutoValue{}))->is_auto());
  EXPECT_EQ(Cast<SU>::from(I(5))->custom_value(), 5u);
  // A range error comes from the inner cast and is passed on as it is. Only a type mismatch is
  // reworded to offer auto as well, as the next check shows.
  EXPECT_EQ(cast_failure<SU>(I(-1)), "number must be at least zero");
  EXPECT_EQ(cast_failure<SU>(S("x")), "expected integer or auto, found string");
  EXPECT_EQ(Cast<Smart<double>>::from(I(2))->custom_value(), 2.0);
  EXPECT_EQ(cast_failure<Smart<double>>(S("x")), "expected float or auto, found string");
  // Content takes none, strings and symbols too.
  Symbol sym;
  sym.single = "x";
  // For content, none is a real input, so the result is custom and not auto.
  for (const Value& v : {Value(), S("a"), Value(sym)})
    EXPECT_TRUE(Cast<Smart<Content>>::from(v)->is_custom());
  EXPECT_EQ(cast_failure<Smart<Content>>(I(1)), "expected content or auto, found integer");
  // Inside an optional, none means absence, so it must be tested before the content cast, which
  // would accept it too.
  EXPECT_EQ(cast_failure<std::optional<Content>>(I(1)), "expected content or none, found integer");
  EXPECT_FALSE(
      Cast<std::optional<Content>>::from(Value())->has_value());  // absent, not empty content
  using Marker = Smart<std::optional<Never>>;
  // Never offers no value of its own, so this type has just two states: auto, and custom with an
  // empty optional inside. That is why the error below lists none and auto only.
  EXPECT_TRUE(Cast<Marker>::from(Value(AutoValue{}))->is_auto());
  EXPECT_TRUE(Cast<Marker>::from(Value())->is_custom());
  EXPECT_EQ(cast_failure<Marker>(I(1)), "expected none or auto, found integer");
  // The names run from the inside out: the integer first, then none from the optional, then auto
  // from Smart.
  EXPECT_EQ(cast_failure<Smart<std::optional<std::int64_t>>>(S("x")),
            "expected integer, none, or auto, found string");
  // Back into values.
  EXPECT_EQ(Cast<SU>::into(SU()).kind(), K::Auto);
  // Both wrappers disappear on the way back: the empty optional becomes a plain none, as the
  // automatic state above becomes a plain auto.
  EXPECT_EQ(Cast<std::optional<std::int64_t>>::into(std::nullopt).kind(), K::None);
  EXPECT_EQ(smart_debug(Smart<bool>::custom(true)), "Custom(true)");
  EXPECT_EQ(smart_debug(Smart<bool>()), "Auto");
}

TEST(Casts, DerivedIsItsSource) {
  // Only the source turns back into a value: the result is the string, and the derived 5 leaves no
  // trace.
  const Derived<std::string, std::int64_t> d{"a.txt", 5};
  EXPECT_EQ(repr(into_value(d)), "\"a.txt\"");
}

// Stands in for a hasher: it offers the write calls that feed_property uses and logs each one with
// its width or kind. Comparing the logs shows what is fed and in what order, which a finished hash
// could not.
struct Recorder {
  std::vector<std::string> items;
  // Raw bytes are logged by length alone, so two different blocks of equal size look the same
  // here.
  void write(const void*, std::size_t n) { items.push_back("bytes" + std::to_string(n)); }
  void write_u8(std::uint8_t v) { items.push_back("u8:" + std::to_string(v)); }
  void write_u64(std::uint64_t v) { items.push_back("u64:" + std::to_string(v)); }
  void write_usize(std::uint64_t v) { items.push_back("usize:" + std::to_string(v)); }
  void write_isize(std::int64_t v) { items.push_back("isize:" + std::to_string(v)); }
  void write_str(std::string_view s) { items.push_back("str:" + std::string(s)); }
};

TEST(Casts, StylePropertiesHashByTypeAndVariant) {
  // Each property gets a fresh recorder, so the logs can be compared item by item from the start.
  auto feed = [](const auto& prop) {
    Recorder r;
    feed_property(r, prop);
    return r.items;
  };
  const auto auto_bool = feed(Smart<bool>());
  const auto false_bool = feed(Smart<bool>::custom(false));
  const auto zero_size = feed(Smart<std::uint64_t>::custom(0));
  // Auto and a custom false must not feed the same data, or a style left automatic could be taken
  // for one set to false.
  EXPECT_NE(auto_bool, false_bool);
  EXPECT_NE(false_bool, zero_size);  // the type identities differ
  // The first item belongs to the type and is skipped. What follows is the variant, 1 for custom,
  // and then the payload, 0 for false.
  EXPECT_EQ(std::vector<std::string>(false_bool.begin() + 1, false_bool.end()),
            (std::vector<std::string>{"isize:1", "u8:0"}));
  // Nested wrappers each feed their own variant, outermost first: 1 for the filled optional, 1 for
  // custom, then the text.
  const auto text = feed(std::optional<Smart<Str>>(Smart<Str>::custom(Str{"a"})));
  EXPECT_EQ(std::vector<std::string>(text.begin() + 1, text.end()),
            (std::vector<std::string>{"isize:1", "isize:1", "str:a"}));
  // An empty optional feeds variant 0 and no payload, so the log ends there.
  const auto never = feed(Smart<std::optional<Never>>::custom(std::nullopt));
  EXPECT_EQ(std::vector<std::string>(never.begin() + 1, never.end()),
            (std::vector<std::string>{"isize:1", "isize:0"}));
}

}  // namespace
}  // namespace morvane::library

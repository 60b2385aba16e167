// String values: index resolution, repetition, the constructor and the methods.

#include "morvane/library/foundations/str.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "morvane/library/foundations/ty.hpp"

namespace morvane::library {
namespace {

Str s(std::string_view text) { return Str{SharedString(text)}; }
// Puts text and failure into one string; the prefix tells a message from a result that happens to
// read the same.
std::string text_of(const StrResult<Str>& r) {
  return r ? std::string(r->text.view()) : "error: " + std::string(r.error().view());
}

// `kMin` has no positive counterpart in 64 bits, so code that negates an index or adds to it
// carelessly would overflow here.
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

// Indices count bytes. The text has six, with the accented letter on bytes 1 and 2, so 2 falls
// inside a character. Negative indices count from the end: -4 gives 6 - 4 = 2, the same bad spot,
// and -7 gives -1, out of bounds. Index 6, the end, is allowed. Messages name the index as it was
// passed, not the resolved one.
TEST(Str, LocateResolvesIndicesWithTheirMessages) {
  struct Case {
    std::int64_t index;
    std::string expected;  // the offset, or the message
  };
  const Case cases[] = {
      {1, "1"},
      {2, "string index 2 is not a character boundary"},
      {6, "6"},
      {7, "string index out of bounds (index: 7, len: 6)"},
      {-1, "5"},
      {-6, "0"},
      {-7, "string index out of bounds (index: -7, len: 6)"},
      {-4, "string index -4 is not a character boundary"},
      {kMin, "string index out of bounds (index: -9223372036854775808, len: 6)"},
      {kMax, "string index out of bounds (index: 9223372036854775807, len: 6)"},
  };
  for (const auto& c : cases) {
    // The escape \xA9 ends at the "l" because that is no hex digit; a letter from a to f in that
    // place would be read as part of it.
    auto r = str_locate("h\xC3\xA9llo", c.index);
    EXPECT_EQ(r ? std::to_string(*r) : std::string(r.error().view()), c.expected) << c.index;
  }
}

TEST(Str, RepeatAndConcatenation) {
  EXPECT_EQ(text_of(str_repeat(s("ab"), 3)), "ababab");
  EXPECT_EQ(text_of(str_repeat(s("ab"), 0)), "");
  // Nothing times any count is still nothing, so the huge count must neither be refused nor looped
  // over.
  EXPECT_EQ(text_of(str_repeat(s(""), std::numeric_limits<std::uint64_t>::max())), "");
  // Three bytes times this count does not fit in 64 bits, so the size check must not rely on the
  // wrapped product.
  EXPECT_EQ(text_of(str_repeat(s("abc"), 9223372036854775807ULL)),
            "error: cannot repeat this string 9223372036854775807 times");
  // Fits in 64 bits but not under the cap: still names the repetition.
  auto big = str_repeat(s("abcd"), std::uint64_t{1} << 29);
  ASSERT_FALSE(big);
  // 4 bytes times 2^29 is 2^31 bytes. Only the start of the message is compared, which leaves room
  // for text after it.
  EXPECT_TRUE(big.error().view().starts_with("cannot repeat this string 536870912 times"));

  const Str a = s("a shared text longer than fifteen");
  Str a2 = a;
  // `a2` is a copy of `a`. Appending must build a new text: if it wrote into storage the two
  // share, one of the next checks would fail.
  auto c = str_add(a2, s(" and more"));
  ASSERT_TRUE(c);
  EXPECT_EQ(a.text.view(), "a shared text longer than fifteen");
  EXPECT_EQ(a2.text.view(), "a shared text longer than fifteen");
  EXPECT_EQ(c->text.view(), "a shared text longer than fifteen and more");
}

TEST(Str, ConstructorFormatsAndRefusesBases) {
  struct Case {
    Value value;
    // An absent base differs from an explicit 10: 2.5 formats without a base, but is refused with
    // base 10.
    std::optional<std::int64_t> base;
    std::string expected;  // the text, or the message with its hints after " | "
  };
  // Negative numbers are written with the minus sign U+2212, not a hyphen. Base 1 is refused for
  // every number, but the hint about a unary form appears for 5 and not for 0 or -5, which have no
  // such form.
  const Case cases[] = {
      {Value(std::int64_t{10}), std::nullopt, "10"},
      {Value(std::int64_t{255}), 16, "ff"},
      {Value(std::int64_t{-255}), 16, "\u2212ff"},
      {Value(std::int64_t{0}), 2, "0"},
      {Value(std::int64_t{35}), 36, "z"},
      {Value(std::int64_t{5}), 1,
       "base must be between 2 and 36 | generate a unary representation with `\"1\" * 5`"},
      {Value(std::int64_t{0}), 1, "base must be between 2 and 36"},
      {Value(std::int64_t{-5}), 1, "base must be between 2 and 36"},
      {Value(std::int64_t{5}), 37, "base must be between 2 and 36"},
      {Value(std::int64_t{5}), 0, "base must be between 2 and 36"},
      {Value(s("a")), 2, "base is only supported for integers"},
      {Value(2.5), 10, "base is only supported for integers"},
      {Value(2.5), std::nullopt, "2.5"},
      {Value(-1.5), std::nullopt, "\u22121.5"},
      {Value(1e8), std::nullopt, "100000000"},
      {Value(LabelValue{utils::PicoStr::intern("intro")}), std::nullopt, "intro"},
      {Value(Type{&builtin_type(Value::Kind::Int)}), std::nullopt, "integer"},
      {Value(Type{&builtin_type(Value::Kind::Str)}), std::nullopt, "string"},
      {Value(Bytes::from("\xFF")), std::nullopt, "bytes are not valid UTF-8"},
      {Value(Bytes::from("h\xC3\xA9llo")), std::nullopt, "h\xC3\xA9llo"},
      {Value(), std::nullopt,
       "expected integer, float, decimal, version, bytes, label, type, or string, found none"},
  };
  for (const auto& c : cases) {
    std::string got;
    // Two steps can fail: this cast refuses kinds that have no text form, such as none, and
    // `str_construct` refuses bad bases and bad bytes. Both errors end up in `out`, so the loop
    // below handles them alike.
    auto in = to_str_cast(c.value);
    auto out = in ? str_construct(*in, c.base) : HintedStrResult<Str>(std::unexpected(in.error()));
    if (out) {
      got = out->text.view();
    } else {
      for (const auto& part : out.error().parts())
        got += (got.empty() ? "" : " | ") + std::string(part.view());
    }
    EXPECT_EQ(got, c.expected);
  }
}

TEST(Str, ClusterMethods) {
  // Four code points held together by the joiner U+200D; they count as one cluster.
  const std::string flag = "\U0001F3F3\uFE0F\u200D\U0001F308";
  // Two code points in three bytes: the letter on byte 0, the combining accent on bytes 1 and 2.
  const std::string e_acute = "e\u0301";
  EXPECT_EQ(text_of(str_first(s(""), std::nullopt)), "error: string is empty");
  // The default is used for an empty string only; the next line passes one too and gets the real
  // first cluster.
  EXPECT_EQ(text_of(str_first(s(""), s("x"))), "x");
  EXPECT_EQ(text_of(str_first(s("abc"), s("x"))), "a");
  EXPECT_EQ(text_of(str_last(s(""), std::nullopt)), "error: string is empty");
  EXPECT_EQ(text_of(str_first(s(flag + "x"), std::nullopt)), flag);
  EXPECT_EQ(text_of(str_last(s(flag + "x"), std::nullopt)), "x");
  EXPECT_EQ(text_of(str_last(s("x" + e_acute), std::nullopt)), e_acute);

  struct AtCase {
    std::string text;
    std::int64_t index;
    std::optional<Value> fallback;
    std::string expected;
  };
  // A default replaces an index out of bounds, not one inside a character: index 2 still fails
  // with "d" given. `Value()` is a default of none, unlike `nullopt`, which means no default.
  // Index 1 of the accented "e" lies between two code points, so it is valid and yields the accent
  // alone.
  const AtCase at_cases[] = {
      {"abc", 1, std::nullopt, "b"},
      {"abc", -1, std::nullopt, "c"},
      {"abc", 3, std::nullopt,
       "no default value was specified and string index out of bounds (index: 3, len: 3)"},
      {"abc", 3, Value(), "none"},
      {"abc", -4, Value(std::int64_t{0}), "0"},
      {"abc", kMin, std::nullopt,
       "no default value was specified and string index out of bounds (index: -9223372036854775808, len: 3)"},
      {"h\xC3\xA9llo", 2, std::nullopt, "string index 2 is not a character boundary"},
      {"h\xC3\xA9llo", 2, Value(s("d")), "string index 2 is not a character boundary"},
      {e_acute + "x", 0, std::nullopt, e_acute},
      {e_acute + "x", 1, std::nullopt, "\u0301"},
      {e_acute + "x", 3, std::nullopt, "x"},
  };
  for (const auto& c : at_cases) {
    auto r = str_at(s(c.text), c.index, c.fallback);
    std::string got;
    // The default may be of any kind, so the result is unpacked by kind; "?" marks one that no row
    // expects.
    if (!r) {
      got = r.error().view();
    } else if (const Str* t = r->get_if<Str>()) {
      got = t->text.view();
    } else if (const auto* n = r->get_if<std::int64_t>()) {
      got = std::to_string(*n);
    } else {
      got = r->kind() == Value::Kind::None ? "none" : "?";
    }
    EXPECT_EQ(got, c.expected) << c.text << " " << c.index;
  }

  auto cl = str_clusters(s(e_acute + flag + "\r\n"));
  ASSERT_TRUE(cl);
  ASSERT_EQ(cl->size(), 3u);
  EXPECT_EQ((*cl)[1].text.view(), flag);
  EXPECT_EQ((*cl)[2].text.view(), "\r\n");
  EXPECT_TRUE(str_clusters(s(""))->empty());
  EXPECT_TRUE(str_codepoints(s("")).empty());
  EXPECT_EQ(str_codepoints(s(e_acute)).size(), 2u);
  EXPECT_EQ(text_of(str_rev(s("abc"))), "cba");
  // Reversal moves whole clusters. Going by code points would put the accent on the "x".
  EXPECT_EQ(text_of(str_rev(s(e_acute + "x"))), "x" + e_acute);
  EXPECT_EQ(text_of(str_rev(s(flag + "ab"))), "ba" + flag);
}

TEST(Str, SliceTable) {
  struct Case {
    std::string text;
    std::int64_t start;
    std::optional<std::int64_t> end, count;
    std::string expected;
  };
  // `count` is added to `start` to get the end: 1 + 2 ends at 3, giving "el". With start 3 and
  // count -4 the end is -1, which counts from the back as 4, giving "l". 1 + `kMax` wraps round to
  // the lowest value, and the message shows that index. An end before the start gives an empty
  // string, not an error.
  const Case cases[] = {
      {"hello", 1, 3, std::nullopt, "el"},
      {"hello", 1, std::nullopt, std::nullopt, "ello"},
      {"hello", -3, std::nullopt, std::nullopt, "llo"},
      {"hello", 1, std::nullopt, 2, "el"},
      {"hello", 3, 1, std::nullopt, ""},
      {"hello", 1, 3, 2, "error: `end` and `count` are mutually exclusive"},
      {"hello", 9, std::nullopt, std::nullopt,
       "error: string index out of bounds (index: 9, len: 5)"},
      {"hello", 3, std::nullopt, -4, "l"},
      {"hello", 1, std::nullopt, kMax,
       "error: string index out of bounds (index: -9223372036854775808, len: 5)"},
      {"h\xC3\xA9llo", 2, std::nullopt, std::nullopt,
       "error: string index 2 is not a character boundary"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text_of(str_slice(s(c.text), c.start, c.end, c.count)), c.expected)
        << c.text << " " << c.start;
  }
}

TEST(Str, UnicodeConversions) {
  EXPECT_EQ(text_of(str_from_unicode(97)), "a");
  EXPECT_EQ(text_of(str_from_unicode(0x1F308)), "\U0001F308");
  // 55296 is the first surrogate, and 1114112 is one past the last code point, 0x10FFFF. The
  // messages give both in hex.
  EXPECT_EQ(text_of(str_from_unicode(55296)), "error: 0xd800 is not a valid codepoint");
  EXPECT_EQ(text_of(str_from_unicode(1114112)), "error: 0x110000 is not a valid codepoint");
  EXPECT_EQ(text_of(str_normalize(s("\u00E9"), NormalForm::Nfd)), "e\u0301");
  EXPECT_EQ(text_of(str_normalize(s("e\u0301"), NormalForm::Nfc)), "\u00E9");
  // The compatibility form first turns the long s into a plain "s", which then combines with the
  // accent into one character.
  EXPECT_EQ(text_of(str_normalize(s("\u017F\u0301"), NormalForm::Nfkc)), "\u015B");
  EXPECT_EQ(text_of(str_normalize(s("\uFB01"), NormalForm::Nfkd)), "fi");
  EXPECT_EQ(normal_form_from("nfkd"), NormalForm::Nfkd);
  // Form names are matched in lower case only.
  EXPECT_EQ(normal_form_from("NFC"), std::nullopt);
  // The length is in bytes: five characters, one of which takes two.
  EXPECT_EQ(str_len(s("h\xC3\xA9llo")), 6);
  EXPECT_EQ(str_len(s("")), 0);
}

// A megabyte of combining marks is one cluster; segmenting it stays linear.
TEST(Str, ClustersOfLongCombiningRun) {
  std::string text = "a";
  for (int i = 0; i < 500'000; ++i) text += "\u0301";
  auto cl = str_clusters(s(text));
  ASSERT_TRUE(cl);
  EXPECT_EQ(cl->size(), 1u);
  // The run is 1 + 500,000 * 2 bytes. The last cluster has to be all of it, and comparing sizes
  // avoids printing a megabyte on failure.
  EXPECT_EQ(text_of(str_last(s(text), std::nullopt)).size(), text.size());
}

}  // namespace
}  // namespace morvane::library

/*
 * Checks the casts from script values to font weight, style, stretch, tags and variation settings,
 * including the exact wording of errors and hints. Numbers out of range are clamped, while unknown
 * names and wrong types are refused. The variation settings are also cast back to a dictionary,
 * where tags that were spelled differently meet under one padded key.
 */
#include "morvane/library/text/casts.hpp"

#include <gtest/gtest.h>

#include "morvane/library/foundations/repr.hpp"

namespace morvane::library {
namespace {

using namespace text;

Value str(std::string_view s) { return Value(Str{SharedString(s)}); }

// Flattens an error to plain strings, the message first and its hints after it.
std::vector<std::string> parts(const HintedString& h) {
  std::vector<std::string> out;
  for (const auto& p : h.parts()) out.emplace_back(p.view());
  return out;
}

TEST(VariantCasts, WeightStyleStretch) {
  struct Case {
    Value in;
    std::optional<std::uint16_t> weight;
  };
  // Clamping has to come before narrowing to 16 bits: the low 16 bits of 2^40 are 0, which would
  // end up as 100 instead of 900. Names are matched with their case, so "Bold" is refused.
  const Case cases[] = {
      {Value(std::int64_t{950}), 900},
      {Value(std::int64_t{50}), 100},
      {Value(std::int64_t{0}), 100},
      {Value(std::int64_t{-7}), 100},
      {Value(std::int64_t{1000}), 900},
      {Value(std::int64_t{450}), 450},
      {Value(std::int64_t{1} << 40), 900},
      {str("bold"), 700},
      {str("extralight"), 200},
      {str("Bold"), std::nullopt},
      {Value(1.5), std::nullopt},
  };
  for (const auto& c : cases) {
    auto w = Cast<FontWeight>::from(c.in);
    ASSERT_EQ(w.has_value(), c.weight.has_value()) << repr(c.in);
    if (w) {
      EXPECT_EQ(w->value, *c.weight);
    }
  }
  EXPECT_EQ(
      std::string(Cast<FontWeight>::from(str("Bold")).error().message().view()),
      "expected integer, \"thin\", \"extralight\", \"light\", \"regular\", \"medium\", \"semibold\", \"bold\", "
      "\"extrabold\", or \"black\"");
  EXPECT_EQ(Cast<FontStyle>::from(str("oblique")), FontStyle::Oblique);
  EXPECT_FALSE(Cast<FontStyle>::from(str("slanted")));
  // A ratio is scaled by 1000 and held to 500 to 2000: 0.4 gives 400, raised to 500, and 3.0 gives
  // 3000, lowered to 2000.
  EXPECT_EQ(Cast<FontStretch>::from(Value(Ratio{0.4}))->value, 500);
  EXPECT_EQ(Cast<FontStretch>::from(Value(Ratio{3.0}))->value, 2000);
  EXPECT_EQ(Cast<FontStretch>::from(Value(Ratio{0.75}))->value, 750);
  EXPECT_FALSE(Cast<FontStretch>::from(Value(std::int64_t{1})));
}

TEST(TagCast, MessagesAndHints) {
  struct Case {
    const char* in;
    std::vector<std::string> error;  // empty: accepted
    const char* tag;
  };
  // Short tags are padded with spaces to four characters. The last case is also too long, yet only
  // its non-ASCII cluster is reported, so that check comes before the length.
  const Case cases[] = {
      {"wght", {}, "wght"},
      {"ab", {}, "ab  "},
      {"abc ", {}, "abc "},
      {"", {"tag must be one to four characters in length", "found 0 characters"}, nullptr},
      {"abcde", {"tag must be one to four characters in length", "found 5 characters"}, nullptr},
      {" ab", {"spaces may only appear as padding following a tag"}, nullptr},
      {"a b", {"spaces may only appear as padding following a tag"}, nullptr},
      {"    ", {"spaces may only appear as padding following a tag"}, nullptr},
      {"w\xC3\xA9ghtx",
       {"tag may contain only printable ASCII characters", "found invalid cluster `\"\xC3\xA9\"`"},
       nullptr},
  };
  for (const auto& c : cases) {
    auto t = Cast<Tag>::from(str(c.in));
    // Refused cases carry a null tag, so it may be read only in this branch.
    if (c.error.empty()) {
      ASSERT_TRUE(t) << c.in;
      EXPECT_EQ(t->text(), c.tag);
    } else {
      ASSERT_FALSE(t) << c.in;
      EXPECT_EQ(parts(t.error()), c.error) << c.in;
    }
  }
}

TEST(VariationsCast, DictionaryOrderAndHints) {
  Dict d;
  d.make_mut().entries.insert("wght", Value(std::int64_t{650}));
  // "ab" and "ab " are two dictionary keys but one tag once padded, so the cast holds three pairs
  // with a repeated tag.
  d.make_mut().entries.insert("ab", Value(1.0));
  d.make_mut().entries.insert("ab ", Value(2.0));
  auto v = Cast<FontVariations>::from(Value(d));
  ASSERT_TRUE(v);
  ASSERT_EQ(v->size(), 3u);
  // The repeated tags sit at 1 and 2, after wght: pairs keep the dictionary's order and aren't
  // sorted.
  EXPECT_EQ((*v)[1].tag, (*v)[2].tag);
  const Value back = Cast<FontVariations>::into(*v);
  const Dict* bd = back.get_if<Dict>();
  ASSERT_NE(bd, nullptr);
  ASSERT_EQ(bd->size(), 2u);  // ab and "ab " read back as one key holding the later value
  EXPECT_EQ(*bd->get("ab  "), Value(2.0));
  // The integer 650 comes back as a float.
  EXPECT_EQ(*bd->get("wght"), Value(650.0));

  Dict bad;
  bad.make_mut().entries.insert("wght", str("heavy"));
  auto e = Cast<FontVariations>::from(Value(bad));
  ASSERT_FALSE(e);
  ASSERT_EQ(e.error().parts().size(), 2u);
  EXPECT_EQ(std::string(e.error().parts()[1].view()), "occurred in tag at index 0 (`\"wght\"`)");
  EXPECT_FALSE(Cast<FontVariations>::from(Value(Array{})));
}

}  // namespace
}  // namespace morvane::library

/*
 * Checks writing direction by language code, locale tags, and filler text of an exact word count.
 */
#include "morvane/library/text/lang.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "morvane/library/layout/dir.hpp"
#include "morvane/library/text/case.hpp"

namespace morvane::library::text {
namespace {

Lang lang(std::string_view s) { return Lang::parse(s).value(); }

TEST(Lang, DirectionComparesTheWholeCode) {
  for (std::string_view rtl : {"ar", "dv", "fa", "he", "ks", "pa", "ps", "sd", "ug", "ur", "yi"})
    EXPECT_EQ(lang(rtl).dir(), kRtl) << rtl;
  // "heb" and "he " begin like the right-to-left "he" yet count as other codes, while "AR" matches
  // because letter case is folded.
  for (std::string_view ltr : {"en", "heb", "ara", "he ", "AR"})
    EXPECT_EQ(lang(ltr).dir(), ltr == "AR" ? kRtl : kLtr) << ltr;
}

TEST(Locale, TagOfLanguageAndRegion) {
  EXPECT_EQ(Locale{}.rfc_3066(), "en");
  // Whatever case comes in, the language is written in lower case and the region in upper case.
  EXPECT_EQ((Locale{lang("pt"), Region::parse("br")}).rfc_3066(), "pt-BR");
  EXPECT_EQ((Locale{lang("DEU"), Region::parse("CH")}).rfc_3066(), "deu-CH");
  EXPECT_EQ(lang("en "), lang("en ")) << "equal texts, equal codes";
  EXPECT_NE(lang("en "), Lang::kEnglish) << "the length is part of the code";
}

TEST(Lorem, SameTextForACountAndExactlyThatManyWords) {
  for (std::size_t n : {1u, 2u, 7u, 69u, 70u, 1000u, 5000u}) {
    const std::string a = lorem(n);
    EXPECT_EQ(a, lorem(n));
    // En dashes stand between spaces and are not counted.
    std::size_t dashes = 0;
    for (std::size_t at = a.find("\u2013"); at != std::string::npos; at = a.find("\u2013", at + 1))
      ++dashes;
    EXPECT_EQ(static_cast<std::size_t>(std::count(a.begin(), a.end(), ' ')) + 1 - dashes, n) << n;
    EXPECT_EQ(a.back(), '.');
    EXPECT_EQ(a.rfind("Lorem", 0), 0u);
  }
}

}  // namespace
}  // namespace morvane::library::text

/*
 * Checks locale data from three sides: the built-in locales, a file read from disk, and terms
 * resolved for a style. The lookup tests parse the same small style, whose own terms differ from
 * the locale files' wording, and pair it with a language code in a LocaleChain. The text that
 * comes back therefore shows which source answered. Tests that go on to use a parse result assert
 * it first, because the next lines dereference it.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "morvane/csl/locale.hpp"
#include "morvane/csl/style.hpp"

namespace morvane::csl {
namespace {

// A file that can't be opened gives an empty string, which parse_locale rejects, so the caller
// sees a parse error and not a read error.
std::string read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(Locales, EveryBuiltInFileLoads) {
  EXPECT_EQ(builtin_locale_codes().size(), 54u);
  for (const std::string& code : builtin_locale_codes()) {
    const Locale* l = builtin_locale(code);
    ASSERT_NE(l, nullptr) << code;
    EXPECT_GT(l->terms.size(), 100u) << code;
    EXPECT_TRUE(l->text_date.present) << code;
    EXPECT_TRUE(l->numeric_date.present) << code;
  }
}

TEST(Locales, FilesParseOnTheirOwn) {
  const std::string dir = "/usr/share/citation-style-language/locales/";
  auto l = parse_locale(read(dir + "locales-de-CH.xml"));
  ASSERT_TRUE(l.has_value()) << l.error().message;
  EXPECT_EQ(l->lang, "de-CH");
}

constexpr std::string_view kStyleWithLocale =
    R"(<style xmlns="http://purl.org/net/xbiblio/csl" class="in-text" version="1.0">
  <locale xml:lang="de"><terms><term name="and">und auch</term></terms></locale>
  <locale><terms><term name="et-al">u. a. m.</term></terms></locale>
  <citation><layout><text term="and"/></layout></citation></style>)";

struct FallbackCase {
  std::string_view code;
  std::string_view and_term;
  std::string_view et_al;
  std::string_view resolved;  // the file the chain falls to first
};

TEST(Locales, FallbackOrder) {
  auto style = parse_style(kStyleWithLocale);
  ASSERT_TRUE(style.has_value()) << style.error().message;
  // The "de" terms in the style reach both de-CH and de but not fr-FR, which answers "et" from its
  // own file. The et-al term sits in a locale without a language, so every row gets "u. a. m.".
  const FallbackCase cases[] = {
      {"de-CH", "und auch", "u. a. m.", "de-CH"},  // the style's own terms first
      {"de", "und auch", "u. a. m.", "de-DE"},
      {"xx", "and", "u. a. m.", "en-US"},
      {"fr-FR", "et", "u. a. m.", "fr-FR"},
  };
  for (const auto& c : cases) {
    LocaleChain chain(**style, c.code);
    EXPECT_EQ(chain.term_text("and"), c.and_term) << c.code;
    EXPECT_EQ(chain.term_text("et-al"), c.et_al) << c.code;
  }
  // de-CH has its own file: its closing quote differs from de-DE's.
  LocaleChain ch(**style, "de-CH");
  LocaleChain de(**style, "de");
  EXPECT_EQ(ch.term_text("open-quote"), "\u00ab");
  EXPECT_EQ(de.term_text("open-quote"), "\u201e");
  EXPECT_EQ(primary_dialect("pt"), "pt-PT");
  EXPECT_EQ(primary_dialect("zh"), "zh-CN");
  EXPECT_EQ(primary_dialect("de"), "de-DE");
}

TEST(Locales, OrdinalsByMatchRule) {
  auto style = parse_style(kStyleWithLocale);
  ASSERT_TRUE(style.has_value());
  LocaleChain en(**style, "en-US");
  // The teens break the last-digit rule: 21 gives "21st" and 101 gives "101st", but 11 and 111 end
  // in 11 and take "th".
  const std::pair<int, std::string_view> cases[] = {
      {1, "1st"},   {2, "2nd"},   {3, "3rd"},   {4, "4th"},     {11, "11th"},  {12, "12th"},
      {13, "13th"}, {21, "21st"}, {22, "22nd"}, {101, "101st"}, {111, "111th"}};
  for (const auto& [n, want] : cases) EXPECT_EQ(en.ordinal(n, std::nullopt), want) << n;
  EXPECT_EQ(en.long_ordinal(3, std::nullopt), "third");
  LocaleChain fr(**style, "fr-FR");
  // The same number takes a different suffix by gender, so a lookup that ignored the gender would
  // fail one of these two lines.
  EXPECT_EQ(fr.ordinal(1, Gender::Feminine), "1\u02b3\u1d49");
  EXPECT_EQ(fr.ordinal(1, Gender::Masculine), "1\u1d49\u02b3");
}

TEST(Locales, PunctuationInQuote) {
  auto style = parse_style(kStyleWithLocale);
  ASSERT_TRUE(style.has_value());
  EXPECT_TRUE(LocaleChain(**style, "en-US").punctuation_in_quote());
  EXPECT_FALSE(LocaleChain(**style, "en-GB").punctuation_in_quote());
}

TEST(Locales, BadInputIsAnError) {
  const std::string_view bad[] = {
      "", "<locale/>", "<style/>", "<locale xml:lang=\"en\"><oops/></locale>",
      "<locale xml:lang=\"en\"><terms><term name=\"a\" bogus=\"1\"/></terms></locale>"};
  for (auto b : bad) EXPECT_FALSE(parse_locale(b).has_value()) << b;
}

}  // namespace
}  // namespace morvane::csl

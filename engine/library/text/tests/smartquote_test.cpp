// The language quotes and the quoter, which scripts cannot reach: paragraph collection
// runs the quoter.

#include "morvane/library/text/smartquote.hpp"

#include <gtest/gtest.h>

#include "morvane/library/layout/elements.hpp"

#include <string>
#include <utility>

#include "morvane/library/foundations/styles.hpp"
#include "morvane/library/generated/foundations.hpp"
#include "morvane/library/generated/text.hpp"
#include "morvane/library/generated/smartquote.hpp"
#include "morvane/library/text/terms.hpp"

namespace morvane::library::text {
namespace {

// value() throws when the code does not parse, so a mistyped row fails its test instead of running
// under another language.
Lang lang(std::string_view s) { return Lang::parse(s).value(); }

// Joins the marks as single opening, single closing, double opening, double closing, with plain
// spaces between. Any other space in an expected string is part of a mark: the French « carries a
// narrow no-break space (U+202F) after it.
std::string four(const SmartQuotes& q) {
  return std::string(q.single_opening.view()) + " " + std::string(q.single_closing.view()) + " " +
         std::string(q.double_opening.view()) + " " + std::string(q.double_closing.view());
}

TEST(SmartQuotes, PerLanguageRegionAndAlternative) {
  struct Row {
    std::string_view lang, region;
    bool alternative;
    std::string_view quotes;
  };
  // The rows show what each input changes. de-CH and de-LI share guillemets while de-AT has the
  // low quotes, es-MX leaves the Spanish marks for those of en, and the three-letter deu is not
  // taken for de, so it gets the marks of en as well.
  const Row rows[] = {
      {"en", "", false, "‘ ’ “ ”"},
      {"de", "CH", false, "‹ › « »"},
      {"de", "CH", true, "‚ ‘ „ “"},
      {"de", "LI", false, "‹ › « »"},
      {"de", "AT", false, "‚ ‘ „ “"},
      {"de", "AT", true, "› ‹ » «"},
      {"cs", "", true, "› ‹ » «"},
      {"lv", "", true, "‚ ‘ „ “"},
      {"da", "", false, "‘ ’ “ ”"},
      {"da", "", true, "› ‹ » «"},
      {"fr", "", false, "“ ” «\u202F \u202F»"},
      {"fr", "", true, "‘ ’ “ ”"},
      {"fr", "CH", false, "‹\u202F \u202F› «\u202F \u202F»"},
      {"fi", "", true, "’ ’ » »"},
      {"bs", "", true, "’ ’ ” ”"},
      {"it", "", false, "“ ” « »"},
      {"la", "", true, "“ ” «\u202F \u202F»"},
      {"es", "", false, "“ ” « »"},
      {"es", "ES", true, "“ ” « »"},
      {"es", "MX", false, "‘ ’ “ ”"},
      {"pl", "", false, "’ ’ „ ”"},
      {"no", "", true, "‚ ‘ „ “"},
      {"ru", "", false, "„ “ « »"},
      {"uk", "", false, "“ ” « »"},
      {"el", "", false, "‘ ’ « »"},
      {"he", "", false, "’ ’ ” ”"},
      {"hr", "", false, "‘ ’ „ ”"},
      {"bg", "", false, "’ ’ „ “"},
      {"ar", "", false, "’ ‘ « »"},
      {"ar", "", true, "’ ‘ ” “"},
      {"fa", "", false, "’ ‘ ” “"},
      {"deu", "", false, "‘ ’ “ ”"},
      {"ja", "", true, "‘ ’ “ ”"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.lang) + "-" + std::string(r.region));
    // An empty region in a row means that none was given, so it becomes nullopt and is not handed
    // to the parser.
    const auto region = r.region.empty() ? std::nullopt : Region::parse(r.region);
    EXPECT_EQ(four(SmartQuotes::get(Smart<SmartQuoteDict>(), lang(r.lang), region, r.alternative)),
              r.quotes);
  }
}

TEST(SmartQuotes, UserSetsReplaceTheirKindOnly) {
  auto set = [](const char* o, const char* c) {
    return Smart<SmartQuoteSet>::custom(SmartQuoteSet{Str{SharedString(o)}, Str{SharedString(c)}});
  };
  // The dictionary takes the double set first and the single set second, the reverse of what four
  // prints. The parentheses therefore land in the last two places, and the empty second slot
  // leaves the German single marks.
  const auto doubles = Smart<SmartQuoteDict>::custom(SmartQuoteDict{set("(", ")"), {}});
  EXPECT_EQ(four(SmartQuotes::get(doubles, lang("de"), std::nullopt, false)), "‚ ‘ ( )");
  const auto singles = Smart<SmartQuoteDict>::custom(SmartQuoteDict{{}, set("[[", "]]")});
  EXPECT_EQ(four(SmartQuotes::get(singles, lang("en"), std::nullopt, true)), "[[ ]] “ ”")
      << "the alternative flag leaves user sets alone";
}

// Runs a paragraph's text through one quoter: each ' and " is a smart quote, the text
// before it gives its context.
std::string quoted(std::string_view paragraph, const SmartQuotes& quotes) {
  // One quoter serves the whole paragraph, since a mark's role depends on the quotes still open
  // before it.
  SmartQuoter q;
  std::string out;
  for (char c : paragraph) {
    if (c == '\'' || c == '"') {
      // The context comes from the output so far, not from the input. With two straight double
      // quotes in a row, the first sees nothing and opens; the second sees the “ just written and
      // closes.
      out += q.quote(quote_context(out), quotes, c == '"');
    } else {
      // Copying single bytes keeps UTF-8 intact, because no byte of a multibyte character equals
      // an ASCII quote.
      out += c;
    }
  }
  return out;
}

// The same input mark changes with what is open. In 5'10" nothing is open, so both marks after
// digits become primes, but in "1" the open double quote makes the mark after the digit a closing
// one. After a space, a newline or an opening bracket a mark opens a nested quote. After an object
// replacement character (U+FFFC) with nothing open, a single mark is an apostrophe and a double
// one opens.
TEST(SmartQuoter, ChoosesPrimeApostropheClosingOrOpening) {
  const SmartQuotes en =
      SmartQuotes::get(Smart<SmartQuoteDict>(), Lang::kEnglish, std::nullopt, false);
  const std::pair<std::string_view, std::string_view> rows[] = {
      {"it's", "it’s"},
      {"'It's'", "‘It’s’"},
      {"5'10\"", "5′10″"},
      {"\"1\"", "“1”"},
      {"'a 'b' c'", "‘a ‘b’ c’"},
      {"\"a \"b\" c\"", "“a “b” c”"},
      {"\"a (\"b\")\"", "“a (“b”)”"},
      {"'a\n'b", "‘a\n‘b"},
      {"\"\"", "“”"},
      {"'' ''", "‘’ ‘’"},
      {"\xEF\xBF\xBC'", "\xEF\xBF\xBC’"},
      {"\xEF\xBF\xBC\"", "\xEF\xBF\xBC“"},
      {"\"\xEF\xBF\xBC\"", "“\xEF\xBF\xBC”"},
      {"'٣'", "‘٣’"},
      {"x\u200D'", "x\u200D’"},
  };
  for (const auto& [in, out] : rows) EXPECT_EQ(quoted(in, en), out) << in;
  const SmartQuotes fr = SmartQuotes::get(Smart<SmartQuoteDict>(), lang("fr"), std::nullopt, false);
  EXPECT_EQ(quoted("\"oui\"", fr), "«\u202Foui\u202F»");
}

TEST(SmartQuoter, RecordsAtMostThirtyTwoOpenQuotes) {
  const SmartQuotes en =
      SmartQuotes::get(Smart<SmartQuoteDict>(), Lang::kEnglish, std::nullopt, false);
  SmartQuoter q;
  // 32 openings, alternating kinds from single, then a 33rd double one.
  for (int i = 0; i < 32; ++i) EXPECT_EQ(q.quote(U' ', en, i % 2 == 1), i % 2 == 1 ? "“" : "‘");
  EXPECT_EQ(q.nesting(), 32);
  // Bit i holds the kind of the quote opened at depth i, 1 for double. Odd depths are double here,
  // so bits 1, 3 and so on up to 31 are set.
  EXPECT_EQ(q.double_bits(), 0xAAAAAAAAu);
  EXPECT_EQ(q.quote(U' ', en, true), "“") << "still opened";
  EXPECT_EQ(q.nesting(), 32) << "not recorded";
  // The 32nd quote is double: the next closing double quote closes it.
  EXPECT_EQ(q.quote(U'x', en, true), "”");
  EXPECT_EQ(q.nesting(), 31);
  // Closing depth 31 takes bit 31 away: 0xAAAAAAAA becomes 0x2AAAAAAA.
  EXPECT_EQ(q.double_bits(), 0x2AAAAAAAu) << "the bits at and above the nesting cleared";
  // Each closes its own kind all the way down; then a closing quote has nothing to close.
  for (int i = 30; i >= 0; --i) EXPECT_EQ(q.quote(U'x', en, i % 2 == 1), i % 2 == 1 ? "”" : "’");
  EXPECT_EQ(q.nesting(), 0);
  EXPECT_EQ(q.double_bits(), 0u);
  // With nothing open, a double mark opens even after a letter, where a single one would be an
  // apostrophe as in "it's".
  EXPECT_EQ(q.quote(U'x', en, true), "“");

  // However deep the paragraph nests, the state stays the same size.
  SmartQuoter deep;
  for (int i = 0; i < 100000; ++i) deep.quote(U' ', en, i % 3 == 0);
  EXPECT_EQ(deep.nesting(), 32);
  // The innermost quote's kind is read from bit nesting - 1, so each call after the letter x
  // closes exactly that quote and the loop ends after 32 passes. Asking for the wrong kind would
  // not lower the nesting.
  while (deep.nesting() > 0)
    deep.quote(U'x', en, ((deep.double_bits() >> (deep.nesting() - 1)) & 1u) != 0);
  EXPECT_EQ(deep.nesting(), 0);
}

// Text made of nothing but ignorable characters, here a zero width space and a word joiner, counts
// as no context, just like empty text. Otherwise the last character before them is the one that
// counts.
TEST(QuoteContext, SkipsDefaultIgnorables) {
  EXPECT_EQ(quote_context(""), std::nullopt);
  EXPECT_EQ(quote_context("\u200B\u2060"), std::nullopt);
  EXPECT_EQ(quote_context("ab\u200D"), U'b');
  EXPECT_EQ(quote_context("é"), U'é');
  EXPECT_EQ(quote_context("a\xff"), U'\uFFFD') << "a broken byte stands as the replacement";
}

TEST(SmartQuotes, ReadTheirSettingsFromTheChain) {
  const StyleChain root;
  EXPECT_EQ(four(SmartQuotes::get_in(root)), "‘ ’ “ ”");
  Styles swiss;
  swiss.set(TextElem::elem(), TextElem::k_lang, lang("de"));
  swiss.set(TextElem::elem(), TextElem::k_region, Region::parse("CH"));
  const StyleChain chain = root.chain(swiss);
  EXPECT_EQ(four(SmartQuotes::get_in(chain)), "‹ › « »");
  // There is no bundle for de-CH, so the term comes from de, though the region did change the
  // quotes.
  EXPECT_EQ(localized_str_in(chain, "figure"), "Abbildung");
  EXPECT_EQ(page_local_name_in(chain), "Seite");
  Styles alternative;
  alternative.set(SmartQuoteElem::elem(), SmartQuoteElem::k_alternative, Value(true));
  // The flag is set on a link below the Swiss one, so language and region are still read from the
  // outer link.
  const StyleChain alt = chain.chain(alternative);
  EXPECT_EQ(four(SmartQuotes::get_in(alt)), "‚ ‘ „ “");

  SmartQuoteElem elem;
  SmartQuoter q;
  // A fresh element is a double quote, and with no text before it, it opens. This is the one quote
  // that the nesting check at the end counts.
  EXPECT_EQ(quote_element(q, elem, alt, std::nullopt), "„");
  elem.double_ = false;
  // The apostrophe is ’ whatever the set: this set's single closing mark is ‘. It neither opens
  // nor closes anything.
  EXPECT_EQ(quote_element(q, elem, alt, U'a'), "’");
  Styles off;
  off.set(SmartQuoteElem::elem(), SmartQuoteElem::k_enabled, Value(false));
  const StyleChain disabled = alt.chain(off);
  EXPECT_EQ(quote_element(q, elem, disabled, std::nullopt), "'");
  elem.double_ = true;
  // The straight mark comes back although a double quote is open and a letter precedes, where an
  // enabled quote would have closed.
  EXPECT_EQ(quote_element(q, elem, disabled, U'a'), "\"");
  EXPECT_EQ(q.nesting(), 1) << "a disabled quote leaves the quoter alone";
}

}  // namespace
}  // namespace morvane::library::text

/*
 * Checks the translated terms, from the raw bundle texts up to the words elements print. The first
 * tests pin the table of bundles, its line format and the keys each bundle defines; the next ones
 * pin lookup, where a region's bundle is tried first, then the language's, then English. The
 * parser is also tested on small texts of its own, and the last tests reach the same terms through
 * element types and element tables. The key list and the expected key sets must change together
 * with the bundles.
 */
#include "morvane/library/text/terms.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "morvane/library/generated/foundations.hpp"
#include "morvane/library/generated/text.hpp"
#include "morvane/library/generated/layout.hpp"
#include "morvane/library/generated/heading.hpp"
#include "morvane/library/generated/markup.hpp"

namespace morvane::library::text {
namespace {

Lang lang(std::string_view s) { return Lang::parse(s).value(); }
std::optional<Region> region(std::string_view s) { return Region::parse(s); }

// The order counts: the line format test compares every bundle's keys with this sequence.
constexpr std::string_view kKeys[] = {"figure",   "table",   "equation", "bibliography",
                                      "heading",  "outline", "raw",      "page",
                                      "footnote", "email",   "telephone"};

TEST(TermBundles, HoldTheHundredCodesInOrder) {
  const std::vector<std::string_view> codes = {
      "af",  "alt", "am",  "ar", "as",  "ast", "az",    "be",  "bg",   "bn", "bo",  "br",  "bs",
      "bua", "ca",  "ckb", "cs", "cu",  "cy",  "da",    "de",  "dsb",  "el", "en",  "eo",  "es",
      "et",  "eu",  "fa",  "fi", "fil", "fr",  "fr-CA", "fur", "ga",   "gd", "gl",  "grc", "gu",
      "ha",  "he",  "hi",  "hr", "hsb", "hu",  "hy",    "ia",  "id",   "is", "isv", "it",  "ja",
      "ka",  "km",  "kmr", "kn", "ko",  "ku",  "la",    "lb",  "lo",   "lt", "lv",  "mk",  "ml",
      "mr",  "ms",  "nb",  "nl", "nn",  "no",  "oc",    "or",  "pa",   "pl", "pms", "pt",  "pt-PT",
      "rm",  "ro",  "ru",  "se", "si",  "sk",  "sl",    "sq",  "sr",   "sv", "ta",  "te",  "th",
      "tk",  "tl",  "tr",  "ug", "uk",  "ur",  "vi",    "zh",  "zh-TW"};
  ASSERT_EQ(codes.size(), 100u);
  const auto bundles = language_bundles();
  // Must stop the test on a mismatch, since the loop below indexes bundles by the length of codes.
  ASSERT_EQ(bundles.size(), codes.size());
  for (std::size_t i = 0; i < codes.size(); ++i) EXPECT_EQ(bundles[i].code, codes[i]) << i;
  // Dereferences what find returns, so the code asked for must be in the table.
  auto text_of = [&](std::string_view code) {
    return std::ranges::find(bundles, code, &LanguageBundle::code)->text;
  };
  // Compares addresses, not contents: two separate copies of the same text would fail.
  EXPECT_EQ(text_of("kmr").data(), text_of("ku").data()) << "one text for both codes";
}

// Every line of a language's bundle is a key or its comment, in the one key order; a
// region's bundle lists only its own entries. No blank lines, no carriage returns.
TEST(TermBundles, FollowTheLineFormat) {
  for (const LanguageBundle& b : language_bundles()) {
    SCOPED_TRACE(std::string(b.code));
    // The loop below relies on this. Without a final newline the last find would give npos, and
    // npos + 1 wraps to 0, so the scan would start over without end.
    ASSERT_TRUE(b.text.ends_with('\n'));
    EXPECT_EQ(b.text.find('\r'), std::string_view::npos);
    EXPECT_EQ(b.text.find("\n\n"), std::string_view::npos);
    std::vector<std::string> keys;
    std::size_t pos = 0;
    while (pos < b.text.size()) {
      const std::size_t nl = b.text.find('\n', pos);
      const std::string_view line = b.text.substr(pos, nl - pos);
      pos = nl + 1;
      // This note carries no key. It has to be skipped before the search for " =", which would
      // fail on it.
      if (line == "# may be wrong") continue;
      // A key without a translation is kept as a comment such as "# heading =". It still counts
      // for the order, which is why the marker is cut off before the key is read.
      const bool comment = line.starts_with("# ");
      const std::string_view body = comment ? line.substr(2) : line;
      const std::size_t eq = body.find(" =");
      ASSERT_NE(eq, std::string_view::npos) << line;
      // Nothing may follow the equals sign of a commented key, so a disabled translation cannot
      // hide there.
      if (comment) {
        EXPECT_EQ(body.substr(eq), " =") << line;
      }
      keys.emplace_back(body.substr(0, eq));
    }
    const bool region_bundle = b.code.find('-') != std::string_view::npos;
    std::vector<std::string> order;
    // A language bundle is expected to list all eleven keys, translated or commented out. For a
    // region bundle the expected list is cut down to the keys it has, which still checks their
    // order and rejects repeats.
    for (std::string_view k : kKeys) {
      if (!region_bundle || std::ranges::find(keys, k) != keys.end()) order.emplace_back(k);
    }
    EXPECT_EQ(keys, order);
  }
}

// Which keys each bundle defines.
TEST(TermBundles, DefineTheirKeySets) {
  // These sets hold the keys with a translation. Commented keys do not count, as the parser skips
  // them.
  const std::set<std::string_view> all(std::begin(kKeys), std::end(kKeys));
  const std::set<std::string_view> eight = {"figure",  "table",   "equation", "bibliography",
                                            "heading", "outline", "raw",      "page"};
  const std::set<std::string_view> five = {"figure", "table", "bibliography", "outline", "page"};
  // Takes the set by value, so the shared sets stay whole for the lines that use them afterwards.
  auto without = [](std::set<std::string_view> s, std::initializer_list<std::string_view> out) {
    for (auto k : out) s.erase(k);
    return s;
  };
  std::map<std::string_view, std::set<std::string_view>> expected;
  for (auto c : {"cs", "cy", "da", "de", "en", "es", "fi", "fr", "ga", "gl", "it",
                 "lv", "nl", "pl", "pt", "ru", "sk", "sl", "sv", "vi", "zh", "zh-TW"})
    expected[c] = all;
  for (auto c : {"ca", "eo", "no"}) expected[c] = without(all, {"email", "telephone"});
  for (auto c : {"ar", "bg", "el", "et", "eu", "he", "hr", "id", "is", "ja", "la", "lt", "nb", "nn",
                 "ro", "sq", "sr", "tr", "uk"})
    expected[c] = eight;
  expected["hu"] = without(eight, {"raw"});
  expected["tl"] = without(eight, {"page"});
  for (auto c : {"af",  "am",  "as", "ast", "az",  "be", "bn",  "bo", "br", "bs",  "bua", "ckb",
                 "cu",  "dsb", "fa", "fil", "fur", "gd", "grc", "ha", "hi", "hsb", "hy",  "ia",
                 "isv", "ka",  "km", "kmr", "kn",  "ko", "ku",  "lb", "lo", "mk",  "mr",  "ms",
                 "oc",  "or",  "pa", "pms", "rm",  "se", "si",  "te", "th", "tk",  "ug",  "ur"})
    expected[c] = five;
  expected["ml"] = expected["ta"] = {"figure", "table", "outline"};
  expected["pt-PT"] = {"heading", "outline", "email"};
  expected["alt"] = {"figure", "outline"};
  expected["gu"] = {"table", "page"};
  expected["fr-CA"] = {"email"};
  // 22 + 3 + 19 + 2 + 48 + 2 + 4 = 100. A code entered in two groups would make the total fall
  // short. The check comes before the loop because expected[b.code] adds an empty set for an
  // unknown code.
  ASSERT_EQ(expected.size(), 100u);
  for (const LanguageBundle& b : language_bundles()) {
    auto map = parse_bundle_text(b.text);
    ASSERT_TRUE(map.has_value()) << b.code << ": " << map.error();
    std::set<std::string_view> keys;
    for (const auto& [k, v] : *map) {
      keys.insert(k);
      // Spaces around a value must have been trimmed by the parser.
      EXPECT_FALSE(v.starts_with(' ') || v.ends_with(' ')) << b.code << " " << k;
    }
    EXPECT_EQ(keys, expected[b.code]) << b.code;
  }
}

TEST(LocalizedStr, FallsBackToTheLanguageThenEnglish) {
  struct Row {
    std::string_view lang, region, key, term;
  };
  // Fallback works per key, not per bundle: for fr-CA the email term comes from the region's own
  // bundle, but figure comes from fr. A commented key counts as missing, so the heading for af is
  // the English "Section". The unknown code xx goes straight to English.
  const Row rows[] = {
      {"de", "", "figure", "Abbildung"},
      {"de", "AT", "figure", "Abbildung"},  // no de-AT bundle
      {"de", "", "footnote", "Fußnote"},
      {"de", "", "email", "E-Mail"},
      {"fr", "CA", "email", "Courriel"},
      {"fr", "CA", "figure", "Figure"},  // from fr
      {"pt", "PT", "heading", "Secção"},
      {"pt", "PT", "outline", "Índice"},
      {"pt", "PT", "email", "Correio Eletrónico"},
      {"pt", "PT", "page", "Página"},  // from pt
      {"pt", "", "heading", "Seção"},
      {"af", "", "heading", "Section"},  // commented out in af
      {"af", "", "figure", "Figuur"},
      {"xx", "", "page", "page"},
      {"xx", "", "figure", "Figure"},
      {"xx", "YY", "telephone", "Telephone"},
      {"zh", "TW", "figure", "圖"},
      {"zh", "TW", "table", "表"},
      {"zh", "TW", "page", "頁"},
      {"zh", "CN", "figure", "图"},
      {"zh", "", "page", "页"},
      {"ku", "", "figure", "Dimenê"},
      {"ro", "", "footnote", "Footnote"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.lang) + "-" + std::string(r.region) + " " + std::string(r.key));
    const auto reg = r.region.empty() ? std::nullopt : region(r.region);
    EXPECT_EQ(localized_str(lang(r.lang), reg, r.key), r.term);
    // The same lookup again must give the same term when it has already been loaded once.
    EXPECT_EQ(localized_str(lang(r.lang), reg, r.key), r.term) << "from the cache";
  }
}

TEST(LocalizedStr, EnglishHoldsEveryKeyAndEveryBundleParses) {
  // English is the last fallback, so a key missing here would leave other languages without any
  // term.
  for (std::string_view k : kKeys)
    EXPECT_FALSE(localized_str(Lang::kEnglish, std::nullopt, k).empty());
  for (const LanguageBundle& b : language_bundles()) {
    const std::string code(b.code);
    const auto dash = code.find('-');
    // Splits pt-PT into pt and PT. Without a dash the position is npos, and substr then takes the
    // whole code.
    const auto l = lang(code.substr(0, dash));
    const auto r = dash == std::string::npos ? std::nullopt : region(code.substr(dash + 1));
    auto parsed = parse_language_bundle(l, r);
    // Two separate results are checked: has_value says that the text parsed, and the map behind
    // the pointer says whether it holds entries.
    ASSERT_TRUE(parsed.has_value()) << code;
    EXPECT_FALSE((*parsed)->empty()) << code;
  }
  auto none = parse_language_bundle(lang("xx"), std::nullopt);
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE((*none)->empty()) << "a language without a bundle has an empty one, no error";
}

TEST(ParseBundleText, FollowsTheLineRules) {
  struct Row {
    std::string_view text;
    std::optional<std::string_view> error;
    std::vector<std::pair<std::string_view, std::string_view>> entries;
  };
  // Blank lines are accepted at the start and end of the text but not between entries. Keys and
  // values are trimmed, so " a " repeats "a" and a carriage return vanishes. The first equals sign
  // splits the line, which leaves "b = c" as a value, and an empty key is accepted while an empty
  // value is not.
  const Row rows[] = {
      {"a = 1\n\nb = 2\n", kBundleLineWithoutEquals, {}},
      {"a = 1\nb\n", kBundleLineWithoutEquals, {}},
      {"a =\n", kBundleEmptyValue, {}},
      {"a =    \n", kBundleEmptyValue, {}},
      {"a = 1\n a  = 2\n", kBundleDuplicateKey, {}},
      {"= x\n", std::nullopt, {{"", "x"}}},
      {"a = b = c\n", std::nullopt, {{"a", "b = c"}}},
      {"\n\n  a = 1\nb=2\r\n# c = 3\n   # d =\n\n\n", std::nullopt, {{"a", "1"}, {"b", "2"}}},
      {"", std::nullopt, {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.text));
    auto got = parse_bundle_text(r.text);
    // Rows with an error leave entries empty, so they stop here; there is no map to compare.
    if (r.error) {
      ASSERT_FALSE(got.has_value());
      EXPECT_EQ(got.error(), *r.error);
      continue;
    }
    ASSERT_TRUE(got.has_value()) << got.error();
    // The size check rejects extra entries, and at() throws for missing ones, so together they
    // require an exact match.
    EXPECT_EQ(got->size(), r.entries.size());
    for (const auto& [k, v] : r.entries) EXPECT_EQ(got->at(k), v);
  }
  // Pins the wording itself; the rows above compare against the constants and would not notice a
  // changed message.
  EXPECT_EQ(kBundleLineWithoutEquals, "malformed translation file: line without \"=\"");
  EXPECT_EQ(kBundleEmptyValue, "malformed translation file: empty translation value");
  EXPECT_EQ(kBundleDuplicateKey, "malformed translation file: duplicate key");
}

struct FigureLike {};

}  // namespace

// A specialization must sit in a namespace that encloses the primary template, so the unnamed
// namespace is closed before it and opened again after it.
template <>
struct LocalName<FigureLike> {
  static constexpr std::string_view key = "figure";
};

namespace {

// local_name takes a parsed language, while local_name_slot takes raw strings and tolerates bad
// ones. An invalid language falls back to English, and an invalid region is dropped while the
// language is kept, so nl with region 1 still gives the Dutch word.
TEST(LocalName, AsksForTheElementsKey) {
  EXPECT_EQ(local_name<FigureLike>(lang("de"), std::nullopt), "Abbildung");
  EXPECT_EQ(local_name_slot<FigureLike>("fr", "CA").view(), "Figure");
  EXPECT_EQ(local_name_slot<FigureLike>("not a code", std::nullopt).view(), "Figure");
  EXPECT_EQ(local_name_slot<FigureLike>("nl", "1").view(), "Figuur");
}

// The elements that print a word of their own publish it in their tables.
TEST(LocalName, InTheElementTables) {
  // The entry is a function pointer, so a null one must stop the test before the call.
  ASSERT_NE(HeadingElem::table().local_name, nullptr);
  EXPECT_EQ(HeadingElem::table().local_name("de", std::nullopt).view(), "Abschnitt");
  EXPECT_EQ(HeadingElem::table().local_name("pt", "PT").view(), "Secção");
  ASSERT_NE(PageElem::table().local_name, nullptr);
  // The pt-PT bundle has no page term, so this one comes from pt through the table as well.
  EXPECT_EQ(PageElem::table().local_name("pt", "PT").view(), "Página");
  EXPECT_EQ(PageElem::table().local_name("xx", std::nullopt).view(), "page");
  // An element without a word of its own has a null entry, which callers of the table have to
  // expect.
  EXPECT_EQ(TextElem::table().local_name, nullptr);
}

}  // namespace
}  // namespace morvane::library::text

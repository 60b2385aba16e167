// Text show rules on generated documents: random rules over random markup end with a
// result or an error, and a lone literal rule over plain pieces replaces exactly the
// leftmost non-overlapping occurrences of the joined text.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "realize_support.hpp"

namespace morvane::realize {
namespace {

using testing::realize_markup;

template <std::size_t N>
const char* pick(std::mt19937& rng, const char* const (&items)[N]) {
  return items[std::uniform_int_distribution<std::size_t>(0, N - 1)(rng)];
}

// The running text of a listing: the text items' contents, in order, with a space for
// each space item.
std::string plain_text(std::string_view listing) {
  std::string out;
  std::size_t at = 0;
  while (at < listing.size()) {
    std::size_t end = listing.find('\n', at);
    if (end == std::string_view::npos) end = listing.size();
    std::string_view line = listing.substr(at, end - at);
    at = end + 1;
    while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
    if (line == "space") out += ' ';
    if (!line.starts_with("text \"")) continue;
    line.remove_prefix(6);
    out += line.substr(0, line.find('"'));
  }
  return out;
}

// The lines of a listing that start, after their indent, with `word`.
std::size_t count_lines(std::string_view listing, std::string_view word) {
  std::size_t n = 0;
  for (std::size_t at = 0; at < listing.size();) {
    std::size_t end = listing.find('\n', at);
    if (end == std::string_view::npos) end = listing.size();
    std::string_view line = listing.substr(at, end - at);
    at = end + 1;
    while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
    if (line.starts_with(word)) ++n;
  }
  return n;
}

// What one literal rule makes of `text`: each leftmost occurrence replaced, the search
// going on after it; the replacement is never searched again.
std::string replaced(std::string_view text, std::string_view pattern, std::string_view with) {
  std::string out;
  std::size_t at = 0;
  for (std::size_t hit; (hit = text.find(pattern, at)) != std::string_view::npos;) {
    out.append(text.substr(at, hit - at));
    out.append(with);
    at = hit + pattern.size();
  }
  out.append(text.substr(at));
  return out;
}

TEST(TextRules, RandomRulesOnRandomDocumentsEndWithAResultOrAnError) {
  static const char* const kPatterns[] = {"\"a\"",
                                          "\"ab\"",
                                          "\"ba\"",
                                          "\"aa\"",
                                          "\"a b\"",
                                          "regex(\"a+\")",
                                          "regex(\"b|ab\")",
                                          "regex(\"\\\\b\")",
                                          "regex(\"a*\")",
                                          "regex(\"(a|b)b\")",
                                          "regex(\"^a\")",
                                          "regex(\"b$\")",
                                          "regex(\"[ab]{2}\")",
                                          "regex(\"\\\\w+\")",
                                          "regex(\"(?i)A\")",
                                          "regex(\"\\\\s\")"};
  static const char* const kRecipes[] = {"\"X\"",
                                         "\"aa\"",
                                         "\"\"",
                                         "strong",
                                         "upper",
                                         "it => it",
                                         "it => [#it.text!]",
                                         "it => it.text + \"b\"",
                                         "it => [*#it*]",
                                         "smallcaps",
                                         "[a#\"b\"]",
                                         "it => box(it)",
                                         "it => panic(\"recipe\")"};
  static const char* const kPieces[] = {
      "a",     "b",      "ab",   " ",       "#\"ab\"", "#\"b\"",     "*a*",
      "_b_",   "#[a]",   "\n\n", "#box[a]", "$a$",     "#strong[b]", "#text(fill: red)[ab]",
      "- a\n", "#h(1pt)"};
  std::mt19937 rng(41);
  int results = 0, failures = 0;
  for (int doc = 0; doc < 400; ++doc) {
    std::string markup;
    const int rules = std::uniform_int_distribution<int>(1, 3)(rng);
    for (int i = 0; i < rules; ++i)
      markup += std::string("#show ") + pick(rng, kPatterns) + ": " + pick(rng, kRecipes) + "\n";
    const int pieces = std::uniform_int_distribution<int>(0, 12)(rng);
    for (int i = 0; i < pieces; ++i) markup += pick(rng, kPieces);
    const auto r = realize_markup(markup);
    if (r.errors.empty()) {
      ++results;
      EXPECT_TRUE(r.tags_nest) << markup << "\n" << r.listing;
    } else {
      ++failures;
      EXPECT_TRUE(r.listing.empty()) << markup;
    }
  }
  // Panicking recipes end realization; most documents realize.
  EXPECT_GT(results, 200);
  EXPECT_GT(failures, 0);
}

TEST(TextRules, ALiteralRuleReplacesTheLeftmostOccurrencesAcrossPieces) {
  static const char* const kPatterns[] = {"a", "ab", "ba", "aa", "aba", "bb"};
  static const char* const kWith[] = {"X", "aa", "", "ba"};
  static const char* const kPieces[] = {"a", "b", "ab", "#\"ab\"", "#\"b\"", "#\"a\"", "#[a]"};
  static const char* const kPlain[] = {"a", "b", "ab", "ab", "b", "a", "a"};
  std::mt19937 rng(114);
  for (int doc = 0; doc < 300; ++doc) {
    const char* pattern = pick(rng, kPatterns);
    const char* with = pick(rng, kWith);
    std::string markup = std::string("#show \"") + pattern + "\": \"" + with + "\"\n";
    std::string text;
    const int pieces = std::uniform_int_distribution<int>(1, 10)(rng);
    for (int i = 0; i < pieces; ++i) {
      const auto k = std::uniform_int_distribution<std::size_t>(0, std::size(kPieces) - 1)(rng);
      markup += kPieces[k];
      text += kPlain[k];
    }
    const auto r = realize_markup(markup);
    ASSERT_TRUE(r.errors.empty()) << markup << "\n" << r.errors.front();
    EXPECT_EQ(plain_text(r.listing), replaced(text, pattern, with)) << markup << "\n" << r.listing;
  }
}

TEST(TextRules, PiecesCutAroundAMatchMeetTheOtherRulesAsTextsOfTheirOwn) {
  // What is left of a piece on either side of a match is a text of its own: an element
  // rule selects it by its new text, a show-set rule on text styles it as it styled the
  // piece, and a label stays on both sides.
  struct Case {
    const char* markup;
    const char* text;  // the realized running text
    const char* line;  // the start of some lines of the listing
    std::size_t lines;
  };
  static const Case kCases[] = {
      {"#show \"a\": \"X\"\n\nbab cab", "bXb cXb", "text \"b", 3},
      {"#show text.where(text: \"b\"): \"Z\"\n#show \"a\": \"X\"\n\nbab", "ZXZ", "text \"Z", 2},
      {"#show regex(\"a\"): \"X\"\n#show text.where(text: \"c\"): \"Z\"\n\ncab", "ZXb", "text \"Z",
       1},
      {"#show text: set text(fill: red)\n#show \"a\": \"X\"\n\nbab", "bXb", "styled {text.fill", 1},
      {"#show \"a\": \"X\"\n\n#[bab] <l>", "bXb", "text \"b\" <label>", 2},
  };
  for (const Case& c : kCases) {
    const auto r = realize_markup(c.markup);
    ASSERT_TRUE(r.errors.empty()) << c.markup << "\n" << r.errors.front();
    EXPECT_TRUE(r.tags_nest) << c.markup;
    EXPECT_EQ(plain_text(r.listing), c.text) << c.markup << "\n" << r.listing;
    EXPECT_EQ(count_lines(r.listing, c.line), c.lines) << c.markup << "\n" << r.listing;
  }
}

std::size_t count(std::string_view text, std::string_view word) {
  std::size_t n = 0;
  for (std::size_t at = text.find(word); at != std::string_view::npos;
       at = text.find(word, at + word.size()))
    ++n;
  return n;
}

TEST(TextRules, EachOfManyRulesReplacesItsOwnWordOnce) {
  // More rules than recipe indices whose revocations are kept for the process.
  for (const int rules : {3, 63, 64, 65, 90}) {
    std::string markup;
    std::string text;
    for (int i = 0; i < rules; ++i) {
      markup += "#show " + std::string(i % 2 == 0 ? "" : "regex(") + "\"k" + std::to_string(i) +
                "x\"" + (i % 2 == 0 ? "" : ")") + ": \"k" + std::to_string(i) + "x\"\n";
    }
    for (int i = 0; i < rules; ++i) text += "k" + std::to_string(i) + "x ";
    const auto r = realize_markup(markup + text);
    ASSERT_TRUE(r.errors.empty()) << rules << ": " << r.errors.front();
    EXPECT_EQ(plain_text(r.listing), text.substr(0, text.size() - 1)) << rules;
  }
}

TEST(TextRules, LongDocumentsShowWhatTheirRulesSelectUnderAnyStyles) {
  // Forty paragraphs are realized in stretches; the rules are read for each stretch, and
  // hold under set styles and under a text rule's output as well.
  const std::string rules =
      "#show emph: it => [E]\n#show regex(\"\\bQuarnel\\b\"): it => [#text(fill: blue)[Q] _x_]\n\n";
  std::string body;
  for (int i = 0; i < 40; ++i)
    body += "A #text(fill: red)[b _c_ Quarnel] d #[#show smallcaps: it => [S]\n#smallcaps[e]]\n\n";
  const auto r = realize_markup(rules + body);
  ASSERT_TRUE(r.errors.empty()) << r.errors.front();
  EXPECT_TRUE(r.tags_nest);
  const std::string text = plain_text(r.listing);
  EXPECT_EQ(count(text, "E"), 80u) << r.listing;
  EXPECT_EQ(count(text, "Q"), 40u);
  EXPECT_EQ(count(text, "S"), 40u);
  EXPECT_EQ(count(text, "c"), 0u);
  EXPECT_EQ(count(text, "x"), 0u);
  EXPECT_EQ(count(text, "e"), 0u);
  EXPECT_EQ(count(text, "Quarnel"), 0u);
}

}  // namespace
}  // namespace morvane::realize

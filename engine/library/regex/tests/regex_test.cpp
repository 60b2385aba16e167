// The regex program beyond what the case tables reach: patterns too large to build,
// programs shared across threads, and the matcher's view of the whole text.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <thread>
#include <vector>

#include "morvane/library/foundations/selector_regex.hpp"

namespace morvane::library {
namespace {

TEST(RegexHostile, HugePatternsEndWithAMessage) {
  const std::string literal(1'000'000, 'a');
  auto big = Regex::make(literal);
  ASSERT_FALSE(big);
  EXPECT_EQ(big.error().view(), "Compiled regex exceeds size limit of 10485760 bytes.");

  std::string alternatives;
  for (int i = 0; i < 100'000; ++i) {
    if (i > 0) alternatives += '|';
    alternatives += "w" + std::to_string(i);
  }
  auto many = Regex::make(alternatives);
  if (many) {
    EXPECT_TRUE(many->matcher().find("w99999"));
  } else {
    EXPECT_EQ(many.error().view(), "Compiled regex exceeds size limit of 10485760 bytes.");
  }

  // Deep nesting is refused before anything recurses on it.
  const std::string deep = std::string(100'000, '(') + std::string(100'000, ')');
  auto nested = Regex::make(deep);
  ASSERT_FALSE(nested);
  EXPECT_TRUE(nested.error().view().ends_with(
      "error: exceed the maximum number of nested parentheses/brackets (250)"));
  EXPECT_FALSE(Regex::make(std::string(100'000, '[')));
  EXPECT_FALSE(Regex::make("a" + std::string(100'000, '*')));
}

TEST(RegexHostile, BacktrackingEndsAtTheLimit) {
  const std::string text = std::string(100'000, 'a') + "!";
  for (const char* p : {"^(a+)+$", "(\\w+\\s?)*$", "(a|aa)+$"}) {
    auto re = Regex::make(p);
    ASSERT_TRUE(re) << p;
    RegexGroup g;
    EXPECT_EQ(re->matcher().search(text, 0, std::span<RegexGroup>(&g, 1)), RegexFound::Limit) << p;
  }
}

TEST(RegexMatcher, SearchesFromAnOffsetSeeTheWholeText) {
  auto re = Regex::make("\\bb");
  ASSERT_TRUE(re);
  RegexGroup g;
  // "ab": the b at 1 follows a letter, so no boundary there.
  EXPECT_EQ(re->matcher().search("ab b", 1, std::span<RegexGroup>(&g, 1)), RegexFound::Match);
  EXPECT_EQ(g.start, 3u);
  auto anchored = Regex::make("^b");
  ASSERT_TRUE(anchored);
  EXPECT_EQ(anchored->matcher().search("ab", 1, std::span<RegexGroup>(&g, 1)), RegexFound::None);
}

TEST(RegexMatcher, OneProgramServesThreadsAtOnce) {
  auto re = Regex::make("(\\p{L}+)(\\d*)");
  ASSERT_TRUE(re);
  std::vector<std::thread> threads;
  std::vector<int> found(8, 0);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      std::vector<RegexGroup> g(3);
      for (int i = 0; i < 2000; ++i) {
        const std::string text = "— état" + std::to_string(i);
        if (re->matcher().search(text, 0, g) == RegexFound::Match && g[1].start == 4 &&
            g[2].end == text.size())
          ++found[t];
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int n : found) EXPECT_EQ(n, 2000);
}

// A search may stop early when the text lacks bytes every match holds; it must not stop
// where a match still exists: bytes that case folds, that sit in an optional or repeated
// part, in one alternative only, or before `from`. Stopping early also spares a
// backtracking pattern its walk to the limit.
TEST(RegexMatcher, TextsWithoutTheLiteralBytesHaveNoMatch) {
  const std::string far = std::string(300, '-') + "日本語";
  const std::string many = std::string(100'000, 'a') + "!";
  struct Case {
    const char* pattern;
    std::string text;
    std::size_t from;
    std::optional<std::pair<std::size_t, std::size_t>> match;
  };
  const Case cases[] = {
      {"\\bQuarnel\\b", "de Quarnel.", 0, {{3, 10}}},
      {"\\bQuarnel\\b", "de Quarnels", 0, std::nullopt},
      {"\\bQuarnel\\b", "de quarnel", 0, std::nullopt},
      {"(?i)quarnel", "QUARNEL", 0, {{0, 7}}},
      {"(?i)k", "\u212A", 0, {{0, 3}}},
      {"ab(cd)?", "xab", 0, {{1, 3}}},
      {"a(bc)*d", "ad", 0, {{0, 2}}},
      {"(ab){2}c", "ababc", 0, {{0, 5}}},
      {"abc|xyz", "--xyz", 0, {{2, 5}}},
      {"x[y]z", "xyz", 0, {{0, 3}}},
      {"(?x) a b c", "abc", 0, {{0, 3}}},
      {"ab", "ab ab", 1, {{3, 5}}},
      {"ab", "ab", 1, std::nullopt},
      {"ab", "ab", 3, std::nullopt},
      {"日本語", far, 0, {{300, 309}}},
      {"日本語", far, 301, std::nullopt},
      {"(a|aa)+\\\\d!", many, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    auto re = Regex::make(c.pattern);
    ASSERT_TRUE(re) << c.pattern;
    RegexGroup g;
    const RegexFound found = re->matcher().search(c.text, c.from, std::span<RegexGroup>(&g, 1));
    if (!c.match) {
      EXPECT_EQ(found, RegexFound::None) << c.pattern << " in " << c.text;
      continue;
    }
    ASSERT_EQ(found, RegexFound::Match) << c.pattern << " in " << c.text;
    EXPECT_EQ(g.start, c.match->first) << c.pattern;
    EXPECT_EQ(g.end, c.match->second) << c.pattern;
  }
}

// A text that is not well-formed UTF-8 holds no match, wherever the bad bytes sit: in the
// first eight bytes, after a run of ASCII, or at the very end; well-formed texts of every
// sequence length match.
TEST(RegexMatcher, IllFormedTextsHoldNoMatch) {
  auto re = Regex::make("b");
  ASSERT_TRUE(re);
  const std::string ascii = "aaaaaaaaaaaaaaaa";
  struct Case {
    std::string text;
    bool matches;
  };
  const Case cases[] = {
      {"ab", true},
      {ascii + "b\u00e9\u65e5\U0001F600", true},
      {"\xF4\x8F\xBF\xBF" + ascii + "b", true},  // U+10FFFF
      {"\xC0\xAF"
       "b",
       false},  // overlong '/'
      {"\xE0\x80\xAF"
       "b",
       false},  // overlong, three bytes
      {"\xED\xA0\x80"
       "b",
       false},  // a surrogate
      {"\xF4\x90\x80\x80"
       "b",
       false},  // past U+10FFFF
      {"\xF8\x88\x80\x80\x80"
       "b",
       false},  // five bytes
      {ascii + "\x80"
               "b",
       false},                       // a lone continuation byte
      {ascii + "b\xE6\x97", false},  // cut short at the end
      {"b\xFF", false},
  };
  for (const Case& c : cases) {
    RegexGroup g;
    EXPECT_EQ(re->matcher().search(c.text, 0, std::span<RegexGroup>(&g, 1)),
              c.matches ? RegexFound::Match : RegexFound::None)
        << testing::PrintToString(c.text);
  }
}

TEST(RegexMatcher, CopiesShareTheProgram) {
  auto re = Regex::make("a+");
  ASSERT_TRUE(re);
  const Regex copy = *re;
  EXPECT_EQ(&copy.matcher(), &re->matcher());
  EXPECT_TRUE(copy == *re);
}

}  // namespace
}  // namespace morvane::library

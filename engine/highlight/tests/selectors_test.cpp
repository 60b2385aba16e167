/*
 * Checks how scope selectors are parsed, which scope stacks they match and how matches are ranked.
 * The ranking tests go through `rank`, which parses a selector and matches it against a stack
 * listed from the outermost scope to the innermost. Ranks are only compared with each other, never
 * with fixed numbers, so their encoding may change as long as the order holds.
 */
#include <gtest/gtest.h>

#include "morvane/highlight/highlight.hpp"

namespace morvane::highlight {
namespace {

// An empty result means that the selector parsed but did not match.
std::optional<std::uint64_t> rank(std::string_view selector, std::vector<std::string> stack) {
  auto s = parse_selectors(selector);
  EXPECT_TRUE(s.has_value()) << selector;
  return match_rank(*s, stack);
}

// A comma separates alternatives, a space the scopes of a path, and a dash standing alone starts
// an exclusion.
TEST(Selectors, ParseAlternativesPathsAndExclusions) {
  const auto s = parse_selectors("source.c string, comment - comment.block ,markup-x");
  ASSERT_TRUE(s);
  ASSERT_EQ(s->alternatives.size(), 3u);
  EXPECT_EQ(s->alternatives[0].scopes, (std::vector<std::string>{"source.c", "string"}));
  EXPECT_EQ(s->alternatives[1].scopes, (std::vector<std::string>{"comment"}));
  ASSERT_EQ(s->alternatives[1].excluded.size(), 1u);
  EXPECT_EQ(s->alternatives[1].excluded[0], (std::vector<std::string>{"comment.block"}));
  EXPECT_EQ(s->alternatives[2].scopes, (std::vector<std::string>{"markup-x"}))
      << "a dash inside a name is part of it";
  // A selector of 70000 bytes has to be refused.
  EXPECT_FALSE(parse_selectors(std::string(70000, 'a')));
}

// A name matches whole dotted parts from the left, so `comment.li` fails on `comment.line.c`.
// Paths run from outer to inner, an exclusion can be met by any scope shown in the stack, and the
// empty selector matches.
TEST(Selectors, WhatMatches) {
  struct Case {
    std::string_view selector;
    std::vector<std::string> stack;
    bool matches;
  };
  const Case cases[] = {
      {"comment", {"source.c", "comment.line.c"}, true},
      {"comment.line", {"source.c", "comment.line.c"}, true},
      {"comment.li", {"source.c", "comment.line.c"}, false},
      {"source comment", {"source.c", "comment.line.c"}, true},
      {"comment source", {"source.c", "comment.line.c"}, false},
      {"string", {"source.c", "comment.line.c"}, false},
      {"comment - source.c", {"source.c", "comment.line.c"}, false},
      {"comment - source.js", {"source.c", "comment.line.c"}, true},
      {"string, comment", {"source.c", "comment.line.c"}, true},
      {"", {"source.c"}, true},
      {"meta.mapping.key.json string.quoted.double.json",
       {"source.json", "meta.mapping.key.json", "string.quoted.double.json"},
       true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(rank(c.selector, c.stack).has_value(), c.matches) << c.selector;
}

TEST(Selectors, DeeperThenMoreSpecificRanksHigher) {
  const std::vector<std::string> stack{"source.json", "meta.mapping.value.json",
                                       "string.quoted.double.json"};
  // `string` matches the third scope and `meta.mapping` the second, so depth outweighs the number
  // of matching parts.
  EXPECT_GT(*rank("string", stack), *rank("meta.mapping", stack)) << "deeper wins";
  EXPECT_GT(*rank("string.quoted", stack), *rank("string", stack)) << "more parts win";
  EXPECT_GT(*rank("meta.mapping.value.json string.quoted.double.json", stack),
            *rank("string.quoted.double.json", stack))
      << "a path's outer scopes break the tie";
  EXPECT_GT(*rank("string", stack), *rank("", stack));
}

// `comment` is the innermost of 5001 scopes, so `comment meta` fails: no `meta` follows it.
TEST(Selectors, LongStacksStayBounded) {
  std::vector<std::string> stack(5000, "meta.block");
  stack.push_back("comment");
  EXPECT_TRUE(rank("meta comment", stack));
  EXPECT_FALSE(rank("comment meta", stack));
}

}  // namespace
}  // namespace morvane::highlight

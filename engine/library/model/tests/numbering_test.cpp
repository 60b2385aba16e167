// Numbering patterns read again and again: each reading answers for its own text, whatever
// was read before it on the thread.

#include <gtest/gtest.h>

#include <string>

#include "morvane/library/model/numbering.hpp"

namespace morvane::library {
namespace {

TEST(NumberingPatternParse, EachTextReadsAsItself) {
  const std::string long_prefix(200, '-');
  struct Case {
    std::string text;
    bool valid;
    std::size_t pieces;
    std::string suffix;
  };
  // The same patterns again, after others, after failures and after a long one.
  const Case cases[] = {
      {"1.a)", true, 2, ")"},
      {"1.a)", true, 2, ")"},
      {"i", true, 1, ""},
      {"no symbol", false, 0, ""},
      {"1.a)", true, 2, ")"},
      {"", false, 0, ""},
      {long_prefix + "1.", true, 1, "."},
      {"1.a", true, 2, ""},
      {long_prefix + "1.", true, 1, "."},
      {"no symbol", false, 0, ""},
      {"(A)", true, 1, ")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto p = NumberingPattern::parse(c.text);
    ASSERT_EQ(p.has_value(), c.valid);
    if (!c.valid) continue;
    EXPECT_EQ(p->pieces.size(), c.pieces);
    EXPECT_EQ(p->suffix, c.suffix);
    EXPECT_EQ(p->to_string(), c.text);
  }
}

TEST(NumberingPatternParse, ACopyChangedLeavesTheNextReadingAlone) {
  auto first = NumberingPattern::parse("1.1");
  ASSERT_TRUE(first.has_value());
  first->trimmed = true;
  first->suffix = "changed";
  const auto again = NumberingPattern::parse("1.1");
  ASSERT_TRUE(again.has_value());
  EXPECT_FALSE(again->trimmed);
  EXPECT_EQ(again->to_string(), "1.1");
}

}  // namespace
}  // namespace morvane::library

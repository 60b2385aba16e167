// The parser's memory running out mid-parse: the parse gives up cleanly, with nothing
// thrown through the parser and nothing leaked, and a later parse is unaffected.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "parse_clean.hpp"
#include "quarnel/html/sanitize.hpp"

namespace sz = quarnel::html;

TEST(ParseMemory, RunningOutGivesNothingAndEnoughGivesTheClean) {
  const std::string html = "<p>a <b>b</b> <table><tr><td>c<td>d</table><ul><li>e<li>f</ul>" +
                           std::string(5000, 'x') + "<div title=\"" + std::string(300000, 'y') +
                           "\">z</div></p>";
  const sz::Config& config = sz::SANITIZER.get();
  const auto full = sz::parse_clean(config, html);
  ASSERT_TRUE(full);
  EXPECT_EQ(*full, config.clean_by_parsing(html));
  // Each budget fails at another allocation: the first block, a later small one, the
  // separate block of the long attribute value.
  std::size_t failures = 0;
  std::size_t budget = 0;
  for (;; budget = budget == 0 ? 1 : budget * 2) {
    const auto got = sz::parse_clean(config, html, budget);
    if (got) {
      EXPECT_EQ(*got, *full) << budget;
      break;
    }
    ++failures;
    ASSERT_LT(budget, std::size_t{1} << 30);
  }
  EXPECT_GE(failures, 10u);
  EXPECT_EQ(sz::parse_clean(config, html), full);
}

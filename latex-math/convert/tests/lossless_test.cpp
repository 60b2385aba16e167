// The tree holds the lexer's stream on the lexer's fixtures, the fuzz corpora and random
// snippets made of the pieces that drive the parser's rules.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "../fuzz/convert_check.hpp"

namespace kelvex::convert {
namespace {

// Passes the bytes to the same check that the fuzz directory provides, so tests and fuzzing hold
// the converter to one property.
bool check(std::string_view s) {
  return fuzz::check_snippet(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
}

TEST(Lossless, FixturesAndCorpora) {
  const std::filesystem::path root = std::filesystem::path(QUARNEL_SOURCE_DIR) / "latex-math";
  std::size_t inputs = 0;
  for (const char* dir :
       {"lexer/tests/fixtures", "lexer/fuzz/lex_corpus", "convert/fuzz/convert_corpus"}) {
    for (const auto& entry : std::filesystem::directory_iterator(root / dir)) {
      // Binary mode keeps line endings and other bytes exactly as stored, which matters when the
      // text is compared byte for byte.
      std::ifstream in(entry.path(), std::ios::binary);
      std::ostringstream text;
      text << in.rdbuf();
      EXPECT_TRUE(check(text.str())) << entry.path();
      ++inputs;
    }
  }
  // Guards against passing without testing: nearly empty directories would otherwise leave the
  // loop with nothing to fail on.
  EXPECT_GT(inputs, 20u);
}

// Joins pieces without regard to balance, so groups, environments and conditionals are often left
// open or closed by the wrong partner.
TEST(Lossless, RandomSnippets) {
  static constexpr std::string_view pieces[] = {
      "{",
      "}",
      "[",
      "]",
      "(",
      ")",
      "$",
      "$$",
      "\\(",
      "\\)",
      "\\[",
      "\\]",
      "^",
      "_",
      "'",
      "&",
      "\\\\",
      " ",
      "\n",
      "%c\n",
      "x",
      "23",
      ",",
      "~",
      "\\frac",
      "\\sqrt",
      "\\over",
      "\\limits",
      "\\displaystyle",
      "\\left",
      "\\right",
      ".",
      "\\{",
      "\\begin{matrix}",
      "\\end{matrix}",
      "\\begin{array}",
      "\\end{b}",
      "\\begin",
      "\\iffalse",
      "\\ifmorvane",
      "\\ifx",
      "\\else",
      "\\fi",
      "\\item",
      "\\label",
      "\\includegraphics",
      "#1",
      "\\newcommand{\\a}[1]{#1#1}",
      "\\a",
  };
  // The fixed seed repeats the same snippets on each run with a given standard library, so a
  // failure can be reproduced.
  std::mt19937 rng(52);
  // The upper bound is inclusive, hence the minus one.
  std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
  std::uniform_int_distribution<int> length(1, 40);
  for (int i = 0; i < 3000; ++i) {
    std::string s;
    for (int n = length(rng); n > 0; --n) s += pieces[pick(rng)];
    // Stops at the first failing snippet and prints it, since later ones would add little.
    ASSERT_TRUE(check(s)) << s;
  }
}

}  // namespace
}  // namespace kelvex::convert

// Token texts concatenate to the source, on fixtures, on the fuzz corpus and on random
// snippets.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "../fuzz/lex_check.hpp"

namespace kelvex::lexer {
namespace {

std::string read_file(const std::filesystem::path& path) {
  // Binary mode keeps "\r\n" as two bytes on every platform; a text-mode read could change the
  // line breaks that the lexer has to reproduce.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Uses the same check as the fuzz code, which takes raw bytes. The size is passed along, so a zero
// byte inside the input does not cut it short.
bool check(std::string_view s) {
  return fuzz::check_lexing(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
}

TEST(Lossless, FixturesAndCorpus) {
  // Built from the source directory, so the test does not depend on where it is started. The
  // iterator below does not descend into subfolders, so new inputs belong directly in one of the
  // two folders.
  const std::filesystem::path root = std::filesystem::path(QUARNEL_SOURCE_DIR) / "latex-math/lexer";
  std::size_t inputs = 0;
  for (const char* dir : {"tests/fixtures", "fuzz/lex_corpus"}) {
    for (const auto& entry : std::filesystem::directory_iterator(root / dir)) {
      EXPECT_TRUE(check(read_file(entry.path()))) << entry.path();
      ++inputs;
    }
  }
  // Keeps the test from passing on nearly empty folders. The count covers both folders together.
  EXPECT_GT(inputs, 10u);
}

TEST(Lossless, RandomSnippets) {
  // The fragments are meant to be glued together, so tokens can form across their borders:
  // "\\begin" followed by "{align*}" makes an environment, and a lone "\\" followed by "x2" makes
  // a command. Multi-byte white space, a multi-byte letter and an invalid byte are mixed in, as
  // are macro definitions and conditionals that mostly end up incomplete.
  static constexpr std::string_view pieces[] = {"\\",
                                                "\\\\",
                                                "{",
                                                "}",
                                                "[",
                                                "]",
                                                "(",
                                                ")",
                                                "$",
                                                "%",
                                                "\r",
                                                "\n",
                                                " ",
                                                "\t",
                                                "#1",
                                                "#",
                                                "x2",
                                                "\\alpha",
                                                "\\begin",
                                                "\\end",
                                                "{align*}",
                                                "\\newcommand",
                                                "\\renewcommand",
                                                "\\newenvironment",
                                                "\\iftrue",
                                                "\\iffalse",
                                                "\\ifmorvane",
                                                "\\else",
                                                "\\fi",
                                                "\\kelvexrecurse",
                                                "\xc2\xa0",
                                                "\xce\xb1",
                                                "\xe2\x80\x83",
                                                "\xff",
                                                "\\a",
                                                "\\b",
                                                "[2]",
                                                "&",
                                                "^",
                                                "_",
                                                "*",
                                                "\\section*",
                                                "\\operatorname*"};
  // The fixed seed makes a failure repeatable with the same standard library. The distributions
  // are not specified bit for bit, so another library may build other snippets.
  std::mt19937 rng(66);
  for (int i = 0; i < 3000; ++i) {
    std::string s;
    // Both bounds are inclusive, so the empty snippet can occur as well; for the same reason the
    // index below stops at the size minus one.
    const int n = std::uniform_int_distribution<int>(0, 40)(rng);
    for (int k = 0; k < n; ++k)
      s += pieces[std::uniform_int_distribution<std::size_t>(0, std::size(pieces) - 1)(rng)];
    // Stops at the first failing snippet and prints it, so it can be kept as a fixture.
    ASSERT_TRUE(check(s)) << s;
  }
}

}  // namespace
}  // namespace kelvex::lexer

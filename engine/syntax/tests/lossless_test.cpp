// Lossless lexing: the token texts concatenate to the input, for fixture files and
// random inputs, in every mode and when the mode changes between tokens; and hostile
// inputs finish in bounded time.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "morvane/syntax/lexer.hpp"

namespace morvane::syntax {
namespace {

// relex picks from this array with a draw modulo 3, so the divisor must change with the number of
// entries.
constexpr SyntaxMode kModes[] = {SyntaxMode::Markup, SyntaxMode::Math, SyntaxMode::Code};

// Lexes the whole text, switching modes at random when `rng` is given (as the parser
// does), and returns the concatenated token texts.
std::string relex(std::string_view text, SyntaxMode mode, std::mt19937* rng = nullptr) {
  Lexer lexer(text, mode);
  std::string out;
  std::size_t last = 0;
  bool advancing = true;  // every token consumes input and ends at the cursor
  // Each token should take at least one byte, so n bytes need at most n tokens and one End. A
  // lexer that stops advancing therefore runs out of turns here instead of hanging the test, and
  // the flag records the stall.
  for (std::size_t guard = 0; guard <= text.size() + 1; ++guard) {
    // The switch comes before each token, the first included, so the mode argument is replaced at
    // once when rng is given.
    if (rng != nullptr) lexer.set_mode(kModes[(*rng)() % 3]);
    auto [kind, node] = lexer.next();
    if (kind == SyntaxKind::End) break;
    out += node.full_text().view();
    // Once false, the flag stays false. The cursor check catches a token whose length differs from
    // the distance the lexer moved.
    advancing = advancing && node.len() > 0 && lexer.cursor() == last + node.len();
    last = lexer.cursor();
  }
  EXPECT_TRUE(advancing);
  return out;
}

std::string read_file(const std::filesystem::path& path) {
  // Binary mode keeps CRLF as stored; text mode on Windows would translate it before the lexer
  // sees it.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(Lossless, FixtureFiles) {
  // QUARNEL_SOURCE_DIR must be defined by the build as a string holding the source root.
  const std::filesystem::path dir =
      std::filesystem::path(QUARNEL_SOURCE_DIR) / "engine/syntax/tests/fixtures";
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string text = read_file(entry.path());
    for (const auto mode : kModes) {
      // Comparing inside EXPECT_TRUE makes a mismatch report the path and mode, not both whole
      // texts.
      EXPECT_TRUE(relex(text, mode) == text) << entry.path() << " mode " << static_cast<int>(mode);
    }
    // Directory order is unspecified, so each file gets a new generator with the same seed; its
    // mode switches then do not depend on the files read before.
    std::mt19937 rng(11);
    EXPECT_TRUE(relex(text, SyntaxMode::Markup, &rng) == text) << entry.path();
    ++files;
  }
  // Without a minimum count, an empty fixture directory would pass with nothing checked.
  EXPECT_GE(files, 4);
}

TEST(Lossless, RandomInputs) {
  // Pieces that start constructs, plus odd bytes: NUL, invalid UTF-8, lone marks.
  const std::vector<std::string> pieces = {"*",
                                           "_",
                                           "`",
                                           "```",
                                           "$",
                                           "#",
                                           "[",
                                           "]",
                                           "(",
                                           ")",
                                           "{",
                                           "}",
                                           "<",
                                           ">",
                                           "@",
                                           "\\",
                                           "\\u{",
                                           "}",
                                           "\"",
                                           "'",
                                           "/",
                                           "//",
                                           "/*",
                                           "*/",
                                           "-",
                                           "--",
                                           ".",
                                           "..",
                                           "=",
                                           "+",
                                           ":",
                                           "~",
                                           "|",
                                           "&",
                                           "!",
                                           "^",
                                           "h",
                                           "http://",
                                           "https://",
                                           " ",
                                           "\n",
                                           "\r\n",
                                           "\t",
                                           "a",
                                           "ab",
                                           "x1",
                                           "9",
                                           "0x",
                                           "0b",
                                           "1e",
                                           "pt",
                                           "%",
                                           "中",
                                           "\u00a0",
                                           "\u2028",
                                           "\xcc\x81",
                                           "\xe2\x88\x9a",
                                           std::string(1, '\0'),
                                           "\xff",
                                           "\xc3",
                                           "\xe2\x82",
                                           "\xf0\x9f\x98\x80",
                                           "let",
                                           "none"};
  // The output of mt19937 for a given seed is fixed by the standard, and plain modulo keeps the
  // draws the same across standard libraries, which the library distributions do not promise.
  std::mt19937 rng(1234);
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    const int n = static_cast<int>(rng() % 40);
    for (int i = 0; i < n; ++i) text += pieces[rng() % pieces.size()];
    for (const auto mode : kModes) ASSERT_TRUE(relex(text, mode) == text) << "round " << round;
    // relex draws from the same generator once per token, so a change in how many tokens come out
    // shifts the texts of later rounds.
    ASSERT_TRUE(relex(text, SyntaxMode::Markup, &rng) == text) << "round " << round;
  }
}

// No clock is read here: the inputs are large enough that quadratic scanning would show as a
// stalled run. Rescanning 200,000 bytes from the start at each byte would take about 20 billion
// steps.
TEST(Lossless, HostileInputsInBoundedTime) {
  struct Case {
    const char* name;
    std::string text;
  };
  std::string nested_fields = "ab";
  for (int i = 0; i < 100000; ++i) nested_fields += ".c";
  // The two bytes are U+0301, a combining acute accent, so this is one letter with 100,000 marks,
  // a single grapheme cluster of 200,001 bytes.
  std::string marks = "x";
  for (int i = 0; i < 100000; ++i) marks += "\xcc\x81";
  const Case cases[] = {
      {"NUL bytes", std::string(100000, '\0')},
      {"lone combining marks",
       [] {
         // The same accent, but with no letter before it to attach to.
         std::string s;
         for (int i = 0; i < 200000; ++i) s += "\xcc\x81";
         return s;
       }()},
      {"letter with many marks", marks},
      {"1 MB of stars", std::string(1 << 20, '*')},
      {"100,000 nested brackets", std::string(100000, '[')},
      {"backticks", std::string(200000, '`')},
      {"unclosed block comments",
       [] {
         std::string s;
         for (int i = 0; i < 100000; ++i) s += "/*";
         return s;
       }()},
      {"link of brackets", "https://" + std::string(200000, '(')},
      {"long label", "<" + std::string(200000, 'a')},
      {"long number", std::string(200000, '9') + "e"},
      {"deep field access", nested_fields},
      {"spaces", std::string(200000, ' ')},
  };
  for (const auto& c : cases) {
    for (const auto mode : kModes) {
      ASSERT_TRUE(relex(c.text, mode) == c.text) << c.name << " mode " << static_cast<int>(mode);
    }
  }
}

}  // namespace
}  // namespace morvane::syntax

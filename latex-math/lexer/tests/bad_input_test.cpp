// Snippets built to run away: each stops at the expansion caps with the error token, and
// the work done is counted, not timed.

#include <gtest/gtest.h>

#include <string>

#include "lex_util.hpp"

namespace kelvex::lexer {
namespace {

// The last two counters are copied from the engine once lexing has ended; last_text is the last
// token that is not trivia.
struct Outcome {
  std::size_t tokens = 0;
  std::size_t limit_errors = 0;
  std::size_t expansions = 0;
  std::size_t produced = 0;
  std::string last_text;
};

Outcome run(std::string_view source) {
  auto engine = std::make_unique<MacroEngine>(commands::CommandTable::default_table());
  // The engine is moved into the lexer below, so this plain pointer is the way back to its
  // counters. It must not be used after the lexer is gone.
  const MacroEngine* stats = engine.get();
  Lexer lexer(source, commands::CommandTable::default_table(), std::move(engine));
  Outcome r;
  while (auto item = lexer.eat()) {
    ++r.tokens;
    if (item->token.kind == TokenKind::Error && item->text == kExpansionLimitMessage)
      ++r.limit_errors;
    if (!item->token.is_trivia()) r.last_text = std::string(item->text);
  }
  r.expansions = stats->expansions();
  r.produced = stats->produced_tokens();
  return r;
}

TEST(BadInput, RunawayExpansionStopsAtTheCaps) {
  // The 200,000 letters form a single Word, so ten copies add few tokens. In the wide case each
  // "x," is two tokens, so the argument has 400,000 and ten copies would need 4,000,000, above the
  // cap of 1,000,000.
  const std::string ten_copies =
      "\\newcommand{\\t}[1]{#1#1#1#1#1#1#1#1#1#1}\\t{" + std::string(200'000, 'x') + "}";
  std::string wide = "\\newcommand{\\t}[1]{#1#1#1#1#1#1#1#1#1#1}\\t{";
  for (int i = 0; i < 200'000; ++i) wide += "x,";
  wide += "}";
  const std::string cases[] = {
      "\\newcommand{\\a}{\\a}\\a",
      "\\newcommand{\\a}{\\b}\\newcommand{\\b}{\\a}\\a",
      "\\newcommand{\\a}{\\a\\a}\\a",
      "\\newcommand{\\a}{x\\a}\\a tail",
      "\\newcommand{\\d}[1]{\\d{#1#1}}\\d{x}",
      "\\newenvironment{e}{\\begin{e}}{\\end{e}}\\begin{e}\\end{e}",
      wide,
  };
  for (const std::string& source : cases) {
    const Outcome r = run(source);
    EXPECT_EQ(r.limit_errors, 1u) << source.substr(0, 60);
    EXPECT_LE(r.expansions, 10'000u);
    EXPECT_LE(r.produced, 1'000'000u);
    // A source token takes at least one byte and expansion adds at most 1,000,000, which leaves
    // one for the error token.
    EXPECT_LE(r.tokens, source.size() + 1'000'001u);
  }
  // Tokens of the snippet after the runaway use are kept.
  EXPECT_EQ(run("\\newcommand{\\a}{x\\a}\\a tail").last_text, "tail");
  // A single letter argument repeated ten times stays far below the caps.
  EXPECT_EQ(run(ten_copies).limit_errors, 0u);
}

TEST(BadInput, AMegabyteOfOpenBraces) {
  const std::string braces(1 << 20, '{');
  const Outcome plain = run(braces);
  EXPECT_EQ(plain.tokens, braces.size());
  EXPECT_EQ(plain.limit_errors, 0u);
  // The argument is never closed, and two copies of its 1,048,576 braces would pass the cap. The
  // expansion is refused as a whole, so nothing counts as produced.
  const Outcome doubled = run("\\newcommand{\\d}[1]{#1#1}\\d{" + braces);
  EXPECT_EQ(doubled.limit_errors, 1u);
  EXPECT_EQ(doubled.produced, 0u);
}

TEST(BadInput, BeginWithoutEnd) {
  EXPECT_EQ(testing::expanded_texts("\\newenvironment{e}{a}{b}\\begin{e}xyz"),
            std::vector<std::string>{});
  EXPECT_EQ(testing::expanded_texts("\\begin{e}xyz"), (std::vector<std::string>{"e", "xyz"}));
}

TEST(BadInput, TenThousandDefinitions) {
  std::string source;
  // Writes i in base 26 with the lowest digit first, using letters because a digit would end the
  // command name. 0 gives "m" and 27 gives "mbb". The last letter added is never "a", so no two
  // numbers share a name.
  const auto name = [](int i) {
    std::string n = "m";
    for (; i > 0; i /= 26) n += static_cast<char>('a' + i % 26);
    return n;
  };
  for (int i = 0; i < 10'000; ++i)
    source += "\\newcommand{\\" + name(i) + "}{" + std::to_string(i) + "}";
  source += "\\" + name(9'999);
  EXPECT_EQ(testing::expanded_texts(source), std::vector<std::string>{"9999"});
}

}  // namespace
}  // namespace kelvex::lexer

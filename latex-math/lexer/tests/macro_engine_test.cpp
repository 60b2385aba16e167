/*
 * Runs short snippets through the expanding lexer and compares the texts of the tokens that come
 * out, then tests the macro map on its own. Expected texts are written as one string and split at
 * spaces, which works because trivia is dropped and the spaces of an error message become
 * underscores. A definition that succeeds leaves no tokens, so what remains comes from its uses
 * and the text around them.
 */
#include <gtest/gtest.h>

#include <string>

#include "lex_util.hpp"

namespace kelvex::lexer {
namespace {

using testing::expanded_texts;
using testing::split;

struct Case {
  const char* source;
  const char* texts;  // space-separated, trivia left out; "!" leads an error token
};

void expect_cases(std::initializer_list<Case> cases) {
  for (const Case& c : cases) EXPECT_EQ(expanded_texts(c.source), split(c.texts)) << c.source;
}

// An argument without braces is one character of a word: "\\pair abc" takes "a" and "b" and leaves
// "c". With "[2][0]" the default fills a missing last argument, so "\\f{x}" gives "x ^ 0". A
// definition with an unusable count, such as "[10]", is dropped and its body stays in the output.
TEST(MacroEngine, CommandMacros) {
  // Defining a known name again, or renewing an unknown one, reports the name but still takes
  // effect, as "!a 2" shows; \\providecommand keeps the existing macro.
  expect_cases({
      {"\\newcommand{\\R}{\\mathbb{R}} x\\in\\R", "x \\in \\mathbb { R }"},
      {"\\newcommand{\\pair}[2]{(#1,#2)}\\pair ab", "( a , b )"},
      {"\\newcommand{\\pair}[2]{(#1,#2)}\\pair{x+1}{y}", "( x+1 , y )"},
      {"\\newcommand{\\pair}[2]{(#1,#2)}\\pair abc", "( a , b ) c"},
      {"\\newcommand{\\pair}[2]{(#1,#2)}\\pair\\alpha[", "( \\alpha , [ )"},
      {"\\newcommand{\\f}[2][0]{#1^#2}\\f{x}", "x ^ 0"},
      {"\\newcommand{\\f}[2][0]{#1^#2}\\f{x}{y}", "x ^ y"},
      {"\\newcommand{\\f}[2][0]{#1^#2}\\f", "!invalid_number_of_arguments"},
      {"\\newcommand{\\f}[10]{x}", "{ x }"},
      {"\\newcommand{\\f}[x]{x}", "{ x }"},
      {"\\newcommand{\\a}{1}\\newcommand{\\a}{2}\\a", "!a 2"},
      {"\\renewcommand{\\b}{3}\\b", "!b 3"},
      {"\\newcommand{\\a}{1}\\providecommand{\\a}{5}\\a", "1"},
      {"\\providecommand{\\a}{5}\\a", "5"},
      {"\\newcommand*{\\s}{t}\\DeclareRobustCommand{\\u}{v}\\s\\u", "t v"},
      {"\\newcommand{\\x}X\\x", "X"},
      {"\\newcommand{\\w}{#1}\\w", ""},
      {"\\newcommand{\\w}[1]{#12}\\w a", "a 2"},
      {"\\newcommand{\\w}[1]{#0#x}\\w a", "# 0 # x"},
      {"\\newcommand{\\w}[1]{\\kelvexrecurse{{#1}z}}\\w q", "{ q } z"},
      {"\\newcommand{\\w}{\\kelvexrecurse y}\\w", "y"},
      {"\\newcommand{\\a}{\\b}\\newcommand{\\b}{c}\\a", "c"},
      {"\\newcommand{\\d}{\\newcommand{\\e}{f}}\\d\\e", "f"},
      {"\\def\\a{b}\\a", "\\def \\a { b } \\a"},
      {"\\newcommand", ""},
      {"\\newcommand{x}{y}z", "x } { y } z"},
      {"\\AtBeginDocument{x}", "\\AtBeginDocument { x }"},
      {"\\begin{newcommand}x", "newcommand x"},
  });
}

// The closing code can use the arguments given at \\begin, so "{q}" appears on both sides of "x".
// Nested uses pair up by name, a wrong \\end gives an error, and a missing one gives no output at
// all. Commands and environments do not answer to each other's use.
TEST(MacroEngine, EnvironmentMacros) {
  expect_cases({
      {"\\newenvironment{box}{[}{]}\\begin{box}x\\end{box}", "[ x ]"},
      {"\\newenvironment{box}{[}{]}\\begin{box}x\\end{other}", "!unmatched_environment other"},
      {"\\newenvironment{box}{[}{]}\\begin{box}x", ""},
      {"\\newenvironment{box}[1]{<#1|}{|#1>}\\begin{box}{q}x\\end{box}", "< q | x | q >"},
      {"\\newenvironment{box}{[}{]}\\begin{box}\\begin{box}x\\end{box}\\end{box}", "[ [ x ] ]"},
      {"\\newenvironment{box}{[}{]}\\begin{box}\\begin{m}x\\end{m}\\end{box}", "[ m x m ]"},
      {"\\newenvironment{box}{[}", ""},
      {"\\newenvironment{box}{[}{]}\\renewenvironment{box}{(}{)}\\begin{box}y\\end{box}", "( y )"},
      {"\\renewenvironment{nobox}{(}{)}", "!nobox"},
      {"\\newenvironment{box}{[}{]}\\box", "\\box"},
      {"\\newcommand{\\r}{x}\\begin{r}", "r"},
  });
}

// \\iftrue disappears along with its dropped branch. \\iffalse and \\ifmorvane keep their first
// branch between markers, but the \\else part follows \\fi for the former and is dropped for the
// latter. Other conditionals pass through unchanged. A conditional nested in a dropped branch goes
// with it, including its own \\else and \\fi.
TEST(MacroEngine, Conditionals) {
  expect_cases({
      {"\\iftrue a\\else b\\fi", "a"},
      {"\\iffalse a\\else b\\fi", "\\iffalse a \\fi b"},
      {"\\ifmorvane a\\else b\\fi", "\\ifmorvane a \\fi"},
      {"\\ifmorvane a\\else b\\else c\\fi", "\\ifmorvane a c \\fi"},
      {"\\iftrue a\\else b \\iffalse c\\else d\\fi e\\fi f", "a f"},
      {"\\ifx ab c\\fi", "\\ifx ab c \\fi"},
      {"\\ifx a\\else b\\fi", "\\ifx a \\else b \\fi"},
      {"\\else\\fi", "\\else \\fi"},
      {"\\iftrue a\\else b", "a"},
      {"\\iftrue\\iftrue a\\fi\\else b\\fi c", "a c"},
  });
}

TEST(MacroEngine, MacroUseAtTheBatchBoundary) {
  // Each comma is one token, so these counts shift the use of \\m by single tokens around 169 and
  // again at 338. A use missed at the boundary would show up as "\\m" instead of "Z".
  for (int before : {167, 168, 169, 170, 338}) {
    std::string source =
        "\\newcommand{\\m}{Z}" + std::string(static_cast<std::size_t>(before), ',');
    source += "\\m";
    const auto texts = expanded_texts(source);
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(), "Z") << before;
    EXPECT_EQ(texts.size(), static_cast<std::size_t>(before + 1)) << before;
  }
}

// Holds the shared map by reference across add_macro(): its size has to stay at 20 and "x" must be
// absent from it, while the engine sees the new macro.
TEST(MacroEngine, DefaultTableIsSharedUntilTheFirstDefinition) {
  const SnapshotMap& defaults = default_macros();
  EXPECT_EQ(defaults.size(), 20u);
  MacroEngine engine(commands::CommandTable::default_table());
  EXPECT_TRUE(engine.get_macro("newcommand*"));
  EXPECT_FALSE(engine.get_macro("def"));
  engine.add_macro("x", Declare{DefinitionKind::AtEndDocument});
  EXPECT_TRUE(engine.get_macro("x"));
  EXPECT_EQ(defaults.size(), 20u);
  EXPECT_EQ(default_macros().get("x"), nullptr);
}

TEST(MacroEngine, RedefinitionsAreLogged) {
  SnapshotMap map;
  map.insert("a", Declare{});
  map.insert("a", Declare{DefinitionKind::AtEndOfClass});
  // The entries are indexed below, so the test has to stop here if there are fewer.
  ASSERT_EQ(map.log().size(), 2u);
  // A first insert logs no replaced value, while the second logs the macro it displaced. That one
  // was built with Declare{}, whose kind is NewCommand.
  EXPECT_FALSE(map.log()[0].replaced);
  ASSERT_TRUE(map.log()[1].replaced);
  EXPECT_EQ(std::get<Declare>(*map.log()[1].replaced).kind, DefinitionKind::NewCommand);
  EXPECT_EQ(std::get<Declare>(*map.get("a")).kind, DefinitionKind::AtEndOfClass);
}

}  // namespace
}  // namespace kelvex::lexer

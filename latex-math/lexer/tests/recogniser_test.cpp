/*
 * Checks the recogniser without macro expansion by lexing through RawStream. Every token is
 * compared as its kind and payload, a bar and its text, so a case fixes where each token ends as
 * well as what it is. The tests cover the general patterns, starred names that depend on the
 * command table, and malformed UTF-8.
 */
#include <gtest/gtest.h>

#include "lex_util.hpp"

namespace kelvex::lexer {
namespace {

using testing::raw_tokens;

struct Case {
  const char* source;
  std::vector<std::string> tokens;
};

// A well-formed \\begin or \\end becomes one token whose text is the bare name, without braces or
// trailing space. Otherwise the bad variant covers just the command itself, and what follows is
// lexed as ordinary tokens: "\\begin{eq2}" still yields a brace, a word and a brace.
TEST(Recogniser, Patterns) {
  // A word runs through letters, digits and signs such as "+", "." and "<", whereas a command name
  // stops at a digit, so "\\alpha2" is two tokens. The longer match wins: "$$$" is "$$" and then
  // "$". A comment ends before its line break, and adjacent line breaks merge into one token. The
  // literal with "b" on its own line is split because "b" is a hex digit and would otherwise
  // extend the escape before it.
  const Case cases[] = {
      {"a_1^{2}",
       {"Word|a", "Underscore|_", "Word|1", "Caret|^", "Open Curly|{", "Word|2", "Close Curly|}"}},
      {"x2+3.5", {"Word|x2+3.5"}},
      {"$$x$$", {"Dollar|$$", "Word|x", "Dollar|$$"}},
      {"$$$", {"Dollar|$$", "Dollar|$"}},
      {"\\\\", {"DoubleBackslash|\\\\"}},
      {"\\\\\\", {"DoubleBackslash|\\\\", "Command Generic|\\"}},
      {"\\ x", {"Command Generic|\\", "Space| ", "Word|x"}},
      {"\\alpha2", {"Command Generic|\\alpha", "Word|2"}},
      {"\\a@b", {"Command Generic|\\a@b"}},
      {"\\section*", {"Command Generic|\\section", "Asterisk|*"}},
      {"\\operatorname*{x}",
       {"Command Generic|\\operatorname*", "Open Curly|{", "Word|x", "Close Curly|}"}},
      {"\\newcommand*", {"Command Generic|\\newcommand*"}},
      {"\\begin{align*}", {"Command BeginEnv|align*"}},
      {"\\begin %c\n{x}", {"Command BeginEnv|x"}},
      {"\\begin {align*}\\end{align }", {"Command BeginEnv|align*", "Command EndEnv|align"}},
      {"\\begin x", {"Command BadBeginEnv|\\begin", "Space| ", "Word|x"}},
      {"\\begin{ align}",
       {"Command BadBeginEnv|\\begin", "Open Curly|{", "Space| ", "Word|align", "Close Curly|}"}},
      {"\\begin{eq2}",
       {"Command BadBeginEnv|\\begin", "Open Curly|{", "Word|eq2", "Close Curly|}"}},
      {"\\end{a*b}",
       {"Command BadEndEnv|\\end", "Open Curly|{", "Word|a", "Asterisk|*", "Word|b",
        "Close Curly|}"}},
      {"\\begin", {"Command BadBeginEnv|\\begin"}},
      {"\\(\\[\\)\\]",
       {"Command BeginMath|\\(", "Command BeginMath|\\[", "Command EndMath|\\)",
        "Command EndMath|\\]"}},
      {"% note\r\nx", {"Comment|% note", "LineBreak|\r\n", "Word|x"}},
      {"a\r\n\n\rb", {"Word|a", "LineBreak|\r\n\n\r", "Word|b"}},
      {"a\xc2\xa0"
       "b",
       {"Word|a", "Space|\xc2\xa0", "Word|b"}},
      {"\xce\xb1\xce\xb2", {"Word|\xce\xb1\xce\xb2"}},
      {"a\xe3\x80\x80\t b", {"Word|a", "Space|\xe3\x80\x80\t ", "Word|b"}},
      {"\\,\\{\\%\\1",
       {"Command Generic|\\,", "Command Generic|\\{", "Command Generic|\\%",
        "Command Generic|\\1"}},
      {"\\\xc3\xa9x", {"Command Generic|\\\xc3\xa9", "Word|x"}},
      {"\\\xe2\x80\x83x", {"Command Generic|\\", "Space|\xe2\x80\x83", "Word|x"}},
      {"\\left(\\right.",
       {"Command Left|\\left", "Open Paren|(", "Command Right|\\right", "Word|."}},
      {"\\iffalse\\ifx\\@ifstar\\else\\fi\\ifmorvane",
       {"Command Conditional IfFalse|\\iffalse", "Command Conditional IfX|\\ifx",
        "Command Conditional IfStar|\\@ifstar", "Command Else|\\else", "Command EndIf|\\fi",
        "Command Conditional IfMorvane|\\ifmorvane"}},
      {"\\ifodd", {"Command Generic|\\ifodd"}},
      {",~/&'\";#*@",
       {"Comma|,", "Tilde|~", "Slash|/", "Ampersand|&", "Apostrophe|'", "DoubleQuote|\"",
        "Semicolon|;", "Hash|#", "Asterisk|*", "At|@"}},
      {"a[b](c)",
       {"Word|a", "Open Bracket|[", "Word|b", "Close Bracket|]", "Open Paren|(", "Word|c",
        "Close Paren|)"}},
      {"!<=>?|`:", {"Word|!<=>?|`:"}},
      {"%", {"Comment|%"}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(raw_tokens(c.source), c.tokens) << c.source;
}

// The star joins the name when the table in use has the starred entry. The same "\\section*" is
// therefore one token with the small table and two with the default one.
TEST(Recogniser, StarredNameOnlyWhenTheTableKnowsIt) {
  const commands::CommandEntry rows[] = {{.name = "section"}, {.name = "section*"}};
  const auto table = commands::CommandTable::from_entries(rows);
  // The table is dereferenced below, so a failed build has to end the test here.
  ASSERT_TRUE(table);
  // Does what raw_tokens does, but with a table chosen by the caller. The texts are copied into
  // strings before the lexer goes away.
  const auto lex_with = [](std::string_view source, const commands::CommandTable& command_table) {
    Lexer lexer(source, command_table, std::make_unique<RawStream>());
    std::vector<std::string> out;
    while (auto item = lexer.eat())
      out.push_back(describe(item->token) + "|" + std::string(item->text));
    return out;
  };
  EXPECT_EQ(lex_with("\\section*{a}", *table),
            (std::vector<std::string>{"Command Generic|\\section*", "Open Curly|{", "Word|a",
                                      "Close Curly|}"}));
  EXPECT_EQ(lex_with("\\section*", commands::CommandTable::default_table()),
            (std::vector<std::string>{"Command Generic|\\section", "Asterisk|*"}));
  // A star after a name the table lacks even unstarred stays a token of its own.
  EXPECT_EQ(lex_with("\\chapter*", *table),
            (std::vector<std::string>{"Command Generic|\\chapter", "Asterisk|*"}));
}

// Invalid bytes are neither dropped nor replaced. A cut-off sequence after a backslash becomes the
// command's name, and a lead byte followed by a space does not swallow the space, which remains a
// token.
TEST(Recogniser, MalformedUtf8StaysInWords) {
  EXPECT_EQ(raw_tokens("a\xff\xc3"), std::vector<std::string>{"Word|a\xff\xc3"});
  EXPECT_EQ(raw_tokens("\\\xe2\x80"), std::vector<std::string>{"Command Generic|\\\xe2\x80"});
  EXPECT_EQ(raw_tokens("\xc2 x"), (std::vector<std::string>{"Word|\xc2", "Space| ", "Word|x"}));
}

}  // namespace
}  // namespace kelvex::lexer

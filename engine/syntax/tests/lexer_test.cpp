// Markup-mode tokens and the rules shared by all modes.

#include "morvane/syntax/lexer.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "morvane/syntax/parser.hpp"

#include "lex_util.hpp"

namespace morvane::syntax {
namespace {

using testing::Err;
using testing::first_error;
using testing::lex;
using testing::Tok;
using K = SyntaxKind;

struct TokCase {
  std::string text;
  std::vector<Tok> want;
};

void check(const std::vector<TokCase>& cases, SyntaxMode mode) {
  for (const auto& c : cases) EXPECT_EQ(lex(c.text, mode), c.want) << "input: " << c.text;
}

TEST(MarkupLexer, Tokens) {
  check(
      {
          {"", {}},
          {"\r\n\r\n", {{K::Parbreak, "\r\n\r\n"}}},
          {"a\u00a0b", {{K::Text, "a"}, {K::Text, "\u00a0b"}}},
          {"/* a /* b */ c */", {{K::BlockComment, "/* a /* b */ c */"}}},
          {"/*/ x", {{K::BlockComment, "/*/ x"}}},
          {"#!shebang\nx", {{K::Shebang, "#!shebang"}, {K::Space, "\n"}, {K::Text, "x"}}},
          {"a #!b", {{K::Text, "a"}, {K::Space, " "}, {K::Hash, "#"}, {K::Text, "!b"}}},
          {"a // c\nb",
           {{K::Text, "a"},
            {K::Space, " "},
            {K::LineComment, "// c"},
            {K::Space, "\n"},
            {K::Text, "b"}}},
          {"\\u{1F600}", {{K::Escape, "\\u{1F600}"}}},
          {"\\ x", {{K::Linebreak, "\\"}, {K::Space, " "}, {K::Text, "x"}}},
          {"\\", {{K::Linebreak, "\\"}}},
          {"\\ux", {{K::Escape, "\\u"}, {K::Text, "x"}}},
          {"\\#", {{K::Escape, "\\#"}}},
          {"1. item", {{K::EnumMarker, "1."}, {K::Space, " "}, {K::Text, "item"}}},
          {"1.x", {{K::Text, "1.x"}}},
          {"99999999999999999999. a", {{K::Text, "99999999999999999999. a"}}},
          {"18446744073709551615. a",
           {{K::EnumMarker, "18446744073709551615."}, {K::Space, " "}, {K::Text, "a"}}},
          {"---", {{K::Shorthand, "---"}}},
          {"--", {{K::Shorthand, "--"}}},
          {"-?", {{K::Shorthand, "-?"}}},
          {"-1", {{K::Shorthand, "-"}, {K::Text, "1"}}},
          {"- item", {{K::ListMarker, "-"}, {K::Space, " "}, {K::Text, "item"}}},
          {"+ a", {{K::EnumMarker, "+"}, {K::Space, " "}, {K::Text, "a"}}},
          {"/ t", {{K::TermMarker, "/"}, {K::Space, " "}, {K::Text, "t"}}},
          {"-//c", {{K::ListMarker, "-"}, {K::LineComment, "//c"}}},
          {"== H", {{K::HeadingMarker, "=="}, {K::Space, " "}, {K::Text, "H"}}},
          {"==x", {{K::Text, "==x"}}},
          {"a...", {{K::Text, "a"}, {K::Shorthand, "..."}}},
          {"~", {{K::Shorthand, "~"}}},
          {"snake_case", {{K::Text, "snake"}, {K::Text, "_case"}}},
          {"_emph_", {{K::Underscore, "_"}, {K::Text, "emph"}, {K::Underscore, "_"}}},
          {"2*3", {{K::Text, "2"}, {K::Text, "*3"}}},
          {"a *b", {{K::Text, "a"}, {K::Space, " "}, {K::Star, "*"}, {K::Text, "b"}}},
          {"中_文", {{K::Text, "中"}, {K::Underscore, "_"}, {K::Text, "文"}}},
          {"don't", {{K::Text, "don"}, {K::SmartQuote, "'"}, {K::Text, "t"}}},
          {"\"q\"", {{K::SmartQuote, "\""}, {K::Text, "q"}, {K::SmartQuote, "\""}}},
          {"a b", {{K::Text, "a b"}}},
          {"a (", {{K::Text, "a"}, {K::Space, " "}, {K::Text, "("}}},
          {"a ", {{K::Text, "a"}, {K::Space, " "}}},
          {"$x$ #f [a]: b",
           {{K::Dollar, "$"},
            {K::Text, "x"},
            {K::Dollar, "$"},
            {K::Space, " "},
            {K::Hash, "#"},
            {K::Text, "f"},
            {K::Space, " "},
            {K::LeftBracket, "["},
            {K::Text, "a"},
            {K::RightBracket, "]"},
            {K::Colon, ":"},
            {K::Space, " "},
            {K::Text, "b"}}},
          {"<intro>", {{K::Label, "<intro>"}}},
          {"< x", {{K::Text, "< x"}}},
          {"a<b", {{K::Text, "a"}, {K::Error, "<b"}}},
          {"see@fig", {{K::Text, "see"}, {K::RefMarker, "@fig"}}},
          {"a@ b", {{K::Text, "a@ b"}}},
          {"@intro.", {{K::RefMarker, "@intro"}, {K::Text, "."}}},
          {"@fig:a.", {{K::RefMarker, "@fig:a"}, {K::Text, "."}}},
          {"@a.b:", {{K::RefMarker, "@a.b"}, {K::Colon, ":"}}},
          {"wohttps://x.org", {{K::Text, "wo"}, {K::Link, "https://x.org"}}},
          {"http://a.b/c_(c).", {{K::Link, "http://a.b/c_(c)"}, {K::Text, "."}}},
          {"https://a.b/(x", {{K::Error, "https://a.b/(x"}}},
          {"https://a.b/x)y", {{K::Link, "https://a.b/x"}, {K::Text, ")y"}}},
          {"https://x(]", {{K::Link, "https://x("}, {K::RightBracket, "]"}}},
          {"https:// a", {{K::Link, "https://"}, {K::Space, " "}, {K::Text, "a"}}},
          {"http", {{K::Text, "http"}}},
      },
      SyntaxMode::Markup);
}

// The escape rows sit at the edges of valid codepoints: D800 is the first surrogate and 110000 is
// one past the maximum 10FFFF. An empty or non-hex body gets the same message with its characters
// copied in as written, while a missing brace is reported as unclosed.
TEST(MarkupLexer, ErrorsWithHints) {
  struct Case {
    std::string text;
    Err want;
  };
  const Case cases[] = {
      {"*/",
       {"*/",
        "unexpected end of block comment",
        {"consider escaping the `*` with a backslash or opening the block comment with `/*`"}}},
      {"\\u{D800}", {"\\u{D800}", "invalid Unicode codepoint: D800", {}}},
      {"\\u{}", {"\\u{}", "invalid Unicode codepoint: ", {}}},
      {"\\u{110000}", {"\\u{110000}", "invalid Unicode codepoint: 110000", {}}},
      {"\\u{zz}", {"\\u{zz}", "invalid Unicode codepoint: zz", {}}},
      {"\\u{12", {"\\u{12", "unclosed Unicode escape sequence", {}}},
      {"<intro", {"<intro", "unclosed label", {}}},
      {"https://a.b/(x",
       {"https://a.b/(x",
        "automatic links cannot contain unbalanced brackets, use the `link` function instead",
        {}}},
  };
  // Err compares text, message and hints together, so a row with an empty hint list also fails if
  // a hint appears.
  for (const auto& c : cases) EXPECT_EQ(first_error(c.text), c.want) << c.text;
}

TEST(MarkupLexer, NewlineFlag) {
  struct Case {
    std::string text;
    bool newline;
  };
  const Case cases[] = {
      {"\r\n", true}, {"\t", false}, {" ", false}, {"/* a\nb */", false}, {"\u2028", true}};
  for (const auto& c : cases) {
    Lexer lexer(c.text, SyntaxMode::Markup);
    auto [kind, node] = lexer.next();
    // The flag describes the token just read, so it is queried after next. The block comment spans
    // two lines yet reports false, while U+2028 counts as a newline.
    EXPECT_EQ(lexer.newline(), c.newline) << c.text;
    if (c.text == "\r\n") {
      EXPECT_EQ(kind, SyntaxKind::Space);
    }
  }
  // Code mode treats the no-break space as Space, whereas the markup table keeps it as part of the
  // text.
  Lexer code("\u00a0", SyntaxMode::Code);
  EXPECT_EQ(code.next().first, SyntaxKind::Space);
}

TEST(Lexer, ColumnJumpAndModes) {
  Lexer lexer("ab\nxyc", SyntaxMode::Markup);
  // Columns start at 0 and the index is a byte offset. Offset 3 is the x right after the newline,
  // offset 5 has x and y before it, and 100 is clamped to the end at 6, which gives 3.
  EXPECT_EQ(lexer.column(3), 0u);
  EXPECT_EQ(lexer.column(5), 2u);
  EXPECT_EQ(lexer.column(100), 3u);
  Lexer utf("é\nü", SyntaxMode::Markup);
  utf.jump(1);  // inside "é": back to its start
  EXPECT_EQ(utf.cursor(), 0u);
  utf.jump(99);
  EXPECT_EQ(utf.cursor(), 5u);
  EXPECT_EQ(syntax_mode_from_str("math"), SyntaxMode::Math);
  EXPECT_EQ(syntax_mode_from_str("Code"), std::nullopt);
}

// Counts back to the line start the slow way, for comparison.
std::size_t naive_column(std::string_view text, std::size_t index) {
  // Walks whole characters from the start of the text, so the result counts code points, not
  // bytes. The index must not exceed text.size(), since the walk cannot advance past the end.
  std::size_t count = 0;
  std::size_t pos = 0;
  while (pos < index) {
    // The lead byte gives the length of the character; the min keeps a sequence cut short at the
    // end from running past the text.
    const std::size_t len = std::min<std::size_t>(text.size() - pos, [&] {
      const auto b = static_cast<unsigned char>(text[pos]);
      return b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    }());
    // An index inside a character counts as the start of that character: in "abéc", index 3 gives
    // column 2.
    if (pos + len > index) break;
    const std::string_view c = text.substr(pos, len);
    const bool nl = (len == 1 && c[0] >= 0x0A && c[0] <= 0x0D) || c == "\u0085" || c == "\u2028" ||
                    c == "\u2029";
    count = nl ? 0 : count + 1;
    pos += len;
  }
  return count;
}

TEST(Lexer, ColumnAgreesWithCountingFromTheStartInAnyOrder) {
  const std::string text = "ab\u00e9c\r\nd\u2028xy\u00e9\u00e9\n\nz\u0085w q";
  // The queries go forward and back on one lexer, so no answer may depend on the query before it.
  // Offsets 3, 9 and 14 fall inside multi-byte characters.
  const std::size_t order[] = {text.size(), 0, 5, 3, 17, 2, 9, 8, 20, 1, 14, text.size(), 7, 12};
  Lexer lexer(text, SyntaxMode::Markup);
  for (const std::size_t i : order)
    EXPECT_EQ(lexer.column(i), naive_column(text, i)) << "index " << i;
}

TEST(Lexer, ColumnCountsALineOnceWhenAskedAlongIt) {
  const std::string line(200'000, 'a');
  Lexer lexer(line, SyntaxMode::Markup);
  // This makes 28,572 queries on one line. Recounting from the line start each time would visit
  // about 2.9 billion characters, while the limit below is 200,000 in total.
  for (std::size_t i = 0; i <= line.size(); i += 7) ASSERT_EQ(lexer.column(i), i);
  EXPECT_LE(lexer.column_work(), line.size());
}

TEST(Parser, MarkersAfterAnOpeningOnOneLineParseInLinearWork) {
  // Each block start asks for its column; counting back to the line start each time
  // made this quadratic.
  std::string text;
  // Builds 120,000 bytes without a newline, so each list marker lies further from the line start
  // than the one before.
  for (int i = 0; i < 20'000; ++i) text += "#[- a]";
  const SyntaxNode root = parse(text);
  EXPECT_EQ(root.len(), text.size());
  EXPECT_FALSE(root.erroneous());
}

TEST(LexerFunctions, Classes) {
  EXPECT_TRUE(is_ident("my-name"));
  EXPECT_TRUE(is_ident("_x"));
  EXPECT_FALSE(is_ident("-x"));
  EXPECT_FALSE(is_ident(""));
  EXPECT_FALSE(is_ident("1a"));
  EXPECT_TRUE(is_valid_label_literal_id("fig:a.b-c_d"));
  EXPECT_FALSE(is_valid_label_literal_id("a b"));
  EXPECT_FALSE(is_valid_label_literal_id(""));
  // A CRLF splits once, and a trailing newline leaves a final empty piece. Empty input likewise
  // gives one empty line, not an empty list.
  EXPECT_EQ(split_newlines("a\r\nb\n"), (std::vector<std::string_view>{"a", "b", ""}));
  EXPECT_EQ(split_newlines(""), (std::vector<std::string_view>{""}));
  EXPECT_EQ(split_newlines("a\rb\u2028c"), (std::vector<std::string_view>{"a", "b", "c"}));
  const LinkPrefix lp = link_prefix("example.org/a_(b)?!, rest");
  // The first 17 bytes are example.org/a_(b): the balanced parentheses stay in, and the
  // punctuation before the space is dropped.
  EXPECT_EQ(lp.len, 17u);
  EXPECT_TRUE(lp.balanced);
  std::size_t cursor = 0;
  EXPECT_TRUE(eat_newline("\r\nx", &cursor));
  EXPECT_EQ(cursor, 2u);
  // The cursor now stands at 2, on the x, so nothing is eaten.
  EXPECT_FALSE(eat_newline("\r\nx", &cursor));
}

}  // namespace
}  // namespace morvane::syntax

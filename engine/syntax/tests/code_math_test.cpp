// Code- and math-mode tokens.

#include <gtest/gtest.h>

#include <string>

#include "lex_util.hpp"
#include "morvane/syntax/lexer.hpp"

namespace morvane::syntax {
namespace {

using testing::Err;
using testing::first_error;
using testing::lex;
using testing::Tok;
using K = SyntaxKind;

// An input and the full sequence of tokens it must give, each as a kind with its exact source
// text.
struct TokCase {
  std::string text;
  std::vector<Tok> want;
};

// An input and the first error expected from it: the text the error covers, its message and its
// hints.
struct ErrCase {
  std::string text;
  Err want;
};

// Lexes each input to its end, so a token that takes too much or too little fails too.
// 9223372036854775807 is the largest 64-bit integer; one more becomes a Float instead of an error.
// In `1..2` the dots are a range and not part of a number, and `1.foo` is a field access on an
// integer. `a<b` opens a label that is never closed, while the space in `a < b` makes it a
// comparison.
TEST(CodeLexer, Tokens) {
  const TokCase cases[] = {
      {"my-var", {{K::Ident, "my-var"}}},
      {"x.if", {{K::Ident, "x"}, {K::Dot, "."}, {K::Ident, "if"}}},
      {"..none", {{K::Dots, ".."}, {K::None, "none"}}},
      {"_", {{K::Underscore, "_"}}},
      {"_x", {{K::Ident, "_x"}}},
      {"let in auto true false not and or as",
       {{K::Let, "let"},
        {K::Space, " "},
        {K::In, "in"},
        {K::Space, " "},
        {K::Auto, "auto"},
        {K::Space, " "},
        {K::Bool, "true"},
        {K::Space, " "},
        {K::Bool, "false"},
        {K::Space, " "},
        {K::Not, "not"},
        {K::Space, " "},
        {K::And, "and"},
        {K::Space, " "},
        {K::Or, "or"},
        {K::Space, " "},
        {K::As, "as"}}},
      {"12pt 1.5em 50% 2fr 90deg 1em",
       {{K::Numeric, "12pt"},
        {K::Space, " "},
        {K::Numeric, "1.5em"},
        {K::Space, " "},
        {K::Numeric, "50%"},
        {K::Space, " "},
        {K::Numeric, "2fr"},
        {K::Space, " "},
        {K::Numeric, "90deg"},
        {K::Space, " "},
        {K::Numeric, "1em"}}},
      {"1e5 2E-3 .5 1.",
       {{K::Float, "1e5"},
        {K::Space, " "},
        {K::Float, "2E-3"},
        {K::Space, " "},
        {K::Float, ".5"},
        {K::Space, " "},
        {K::Float, "1."}}},
      {"9223372036854775807", {{K::Int, "9223372036854775807"}}},
      {"9223372036854775808", {{K::Float, "9223372036854775808"}}},
      {"0xff 0b101 0o17",
       {{K::Int, "0xff"}, {K::Space, " "}, {K::Int, "0b101"}, {K::Space, " "}, {K::Int, "0o17"}}},
      {"1.foo", {{K::Int, "1"}, {K::Dot, "."}, {K::Ident, "foo"}}},
      {"1..2", {{K::Int, "1"}, {K::Dots, ".."}, {K::Int, "2"}}},
      {"\"a\\\"b\"", {{K::Str, "\"a\\\"b\""}}},
      {"\"a\\\\\"", {{K::Str, "\"a\\\\\""}}},
      {"a<b", {{K::Ident, "a"}, {K::Error, "<b"}}},
      {"1<2", {{K::Int, "1"}, {K::Error, "<2"}}},
      {"x<-1", {{K::Ident, "x"}, {K::Error, "<-1"}}},
      {"a < b", {{K::Ident, "a"}, {K::Space, " "}, {K::Lt, "<"}, {K::Space, " "}, {K::Ident, "b"}}},
      {"a<=b", {{K::Ident, "a"}, {K::LtEq, "<="}, {K::Ident, "b"}}},
      {"<a>", {{K::Label, "<a>"}}},
      {"=> == = != += -= \u2212= *= /= >=",
       {{K::Arrow, "=>"},
        {K::Space, " "},
        {K::EqEq, "=="},
        {K::Space, " "},
        {K::Eq, "="},
        {K::Space, " "},
        {K::ExclEq, "!="},
        {K::Space, " "},
        {K::PlusEq, "+="},
        {K::Space, " "},
        {K::HyphEq, "-="},
        {K::Space, " "},
        {K::HyphEq, "\u2212="},
        {K::Space, " "},
        {K::StarEq, "*="},
        {K::Space, " "},
        {K::SlashEq, "/="},
        {K::Space, " "},
        {K::GtEq, ">="}}},
      {"{[(,;:)]}$",
       {{K::LeftBrace, "{"},
        {K::LeftBracket, "["},
        {K::LeftParen, "("},
        {K::Comma, ","},
        {K::Semicolon, ";"},
        {K::Colon, ":"},
        {K::RightParen, ")"},
        {K::RightBracket, "]"},
        {K::RightBrace, "}"},
        {K::Dollar, "$"}}},
      {"&&", {{K::Error, "&&"}}},
      {"`r`", {{K::Raw, "`r`"}}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(lex(c.text, SyntaxMode::Code), c.want) << "input: " << c.text;
}

TEST(CodeLexer, KeywordAfterDotOrAtIsAnIdentifier) {
  // A lexer started at the word sees the character before it.
  struct Case {
    std::string text;
    std::size_t at;
    SyntaxKind want;
  };
  // One dot or an at sign before the word makes it a name, as in `x.let`. Two dots are a spread,
  // so `let` after them stays a keyword, as does `none` after a space.
  const Case cases[] = {
      {"x.let", 2, K::Ident}, {"..let", 2, K::Let}, {"@none", 1, K::Ident}, {" none", 1, K::None}};
  for (const auto& c : cases) {
    Lexer lexer(c.text, SyntaxMode::Code);
    // Starts in the middle of the text, so the lexer must look back at the text itself and cannot
    // rely on a token it has read.
    lexer.jump(c.at);
    EXPECT_EQ(lexer.next().first, c.want) << c.text;
  }
}

// Pairs each malformed input with its message and hints. Hints for prefixed numbers are computed:
// 0xff is 255, so `0xff%` suggests `255%`. In `0xffpt` the letters are taken as part of the
// number, which is then invalid as a whole. A hexadecimal number past the 64-bit range is an
// error, unlike a decimal one, which turns into a float. For `1exyz` the exponent and the suffix
// are reported separately, the second as a hint.
TEST(CodeLexer, Errors) {
  const ErrCase cases[] = {
      {"1e", {"1e", "invalid floating point number: `1e`", {}}},
      {"0xffpt", {"0xffpt", "invalid hexadecimal number: `0xffpt`", {}}},
      {"0xff%",
       {"0xff%",
        "hexadecimal numbers cannot have a suffix",
        {"try using a decimal number: `255%`"}}},
      {"0b102", {"0b102", "invalid binary number: `0b102`", {}}},
      {"0o", {"0o", "expected an octal number", {}}},
      {"0b", {"0b", "expected a binary number", {}}},
      {"0x", {"0x", "expected a hexadecimal number", {}}},
      {"0o9", {"0o9", "invalid octal number: `0o9`", {}}},
      {"0xffffffffffffffff",
       {"0xffffffffffffffff", "invalid hexadecimal number: `0xffffffffffffffff`", {}}},
      {"0b101xyz",
       {"0b101xyz", "binary numbers cannot have a suffix", {"invalid number suffix: `xyz`"}}},
      {"0o7pt",
       {"0o7pt", "octal numbers cannot have a suffix", {"try using a decimal number: `7pt`"}}},
      {"1exyz", {"1exyz", "invalid floating point number: `1e`", {"invalid number suffix: `xyz`"}}},
      {"12px", {"12px", "invalid number suffix: `px`", {}}},
      {"\"abc", {"\"abc", "unclosed string", {}}},
      {"\"a\\\"", {"\"a\\\"", "unclosed string", {}}},
      {"&", {"&", "the character `&` is not valid in code", {}}},
      {"&&", {"&&", "`&&` is not valid in code", {"in Morvane, `and` is used for logical AND"}}},
      {"||", {"||", "`||` is not valid in code", {"in Morvane, `or` is used for logical OR"}}},
      {"~=", {"~=", "`~=` is not valid in code", {"in Morvane, `!=` is used for not-equal"}}},
      {"!x",
       {"!",
        "the character `!` is not valid in code",
        {"in Morvane, `not` is used for negation",
         "or did you mean to write `!=` for not-equal?"}}},
      {"a #",
       {"#",
        "the character `#` is not valid in code",
        {"you are already in code mode", "try removing the `#`"}}},
      {"§", {"§", "the character `§` is not valid in code", {}}},
      {"<x", {"<x", "unclosed label", {}}},
  };
  // Only the first error is compared, so valid tokens before it, such as the `a` in `a #`, do not
  // matter.
  for (const auto& c : cases) EXPECT_EQ(first_error(c.text, SyntaxMode::Code), c.want) << c.text;
}

// The same characters have other hints in plain code: `!` suggests `not`, and `#` says that code
// mode is already on. Right after a markup hash, the advice about escaping that hash replaces
// them.
TEST(CodeLexer, PrecedingHashHintsWin) {
  // After the markup `#`, the parser lexes the next character in code mode.
  struct Case {
    std::string text;
    Err want;
  };
  const Case cases[] = {
      {"#%",
       {"%",
        "the character `%` is not valid in code",
        {"the preceding hash is causing this to parse in code mode",
         "try escaping the preceding hash: `\\#`"}}},
      {"a##",
       {"#",
        "the character `#` is not valid in code",
        {"the preceding hash is causing this to parse in code mode",
         "try escaping the preceding hash: `\\#`"}}},
      {"a#!",
       {"!",
        "the character `!` is not valid in code",
        {"the preceding hash is causing this to parse in code mode",
         "try escaping the preceding hash: `\\#`"}}},
  };
  for (const auto& c : cases) {
    Lexer lexer(c.text, SyntaxMode::Markup);
    SyntaxKind kind;
    // Runs in markup mode up to the first hash. Only a Hash token ends the loop, so every case
    // text must contain one; in `a##` it stops between the two.
    do kind = lexer.next().first;
    while (kind != K::Hash);
    // The mode changes on the same lexer, which keeps its place in the text and can therefore see
    // the hash just before the next token.
    lexer.set_mode(SyntaxMode::Code);
    auto [k, node] = lexer.next();
    // Stops the test unless the token is an error, since `error_node()` is dereferenced below.
    ASSERT_EQ(k, K::Error) << c.text;
    // Gathers the text, message and hints into one value, so a single comparison covers all three
    // and their order.
    Err got{std::string(node.leaf_text()), std::string(node.error_node()->message.view()), {}};
    for (const auto& h : node.error_node()->hints) got.hints.emplace_back(h.message.view());
    EXPECT_EQ(got, c.want) << c.text;
  }
}

// Shorthands take the longest match: `-->` is one token, `...` is a shorthand, but `..` is only
// two dots. Characters that begin a shorthand and do not complete one, such as `<` or `:`, are
// plain text. A combining mark stays with the character before it, so `=` with an accent is one
// text token. One letter is text, while several form an identifier; `12.` leaves its dot outside
// the number.
TEST(MathLexer, Tokens) {
  const TokCase cases[] = {
      {"->", {{K::MathShorthand, "->"}}},
      {"-", {{K::MathShorthand, "-"}}},
      {"->>", {{K::MathShorthand, "->>"}}},
      {"-->", {{K::MathShorthand, "-->"}}},
      {"<==>", {{K::MathShorthand, "<==>"}}},
      {"<<<", {{K::MathShorthand, "<<<"}}},
      {"<", {{K::MathText, "<"}}},
      {"[|x|]", {{K::LeftBrace, "[|"}, {K::MathText, "x"}, {K::RightBrace, "|]"}}},
      {"||", {{K::MathShorthand, "||"}}},
      {"|->", {{K::MathShorthand, "|->"}}},
      {"|", {{K::MathText, "|"}}},
      {"::=", {{K::MathShorthand, "::="}}},
      {":=", {{K::MathShorthand, ":="}}},
      {":", {{K::MathText, ":"}}},
      {"...", {{K::MathShorthand, "..."}}},
      {"..", {{K::Dot, "."}, {K::Dot, "."}}},
      {"==>", {{K::MathShorthand, "==>"}}},
      {"=", {{K::MathText, "="}}},
      {">=", {{K::MathShorthand, ">="}}},
      {"~~>", {{K::MathShorthand, "~~>"}}},
      {"~", {{K::MathShorthand, "~"}}},
      {"*", {{K::MathShorthand, "*"}}},
      {"!=", {{K::MathShorthand, "!="}}},
      {"!", {{K::Bang, "!"}}},
      {"12.5", {{K::MathText, "12.5"}}},
      {"12.", {{K::MathText, "12"}, {K::Dot, "."}}},
      {"alpha", {{K::MathIdent, "alpha"}}},
      {"x", {{K::MathText, "x"}}},
      {"a_b", {{K::MathText, "a"}, {K::Underscore, "_"}, {K::MathText, "b"}}},
      {"x\u0301", {{K::MathText, "x\u0301"}}},
      {"=\u0301+", {{K::MathText, "=\u0301"}, {K::MathText, "+"}}},
      {":\u20d7", {{K::MathText, ":\u20d7"}}},
      {"=+", {{K::MathText, "="}, {K::MathText, "+"}}},
      {"\u221a\u221b\u221c", {{K::Root, "\u221a"}, {K::Root, "\u221b"}, {K::Root, "\u221c"}}},
      {"x''^2", {{K::MathText, "x"}, {K::MathPrimes, "''"}, {K::Hat, "^"}, {K::MathText, "2"}}},
      {"(a)[b]{c}",
       {{K::LeftParen, "("},
        {K::MathText, "a"},
        {K::RightParen, ")"},
        {K::LeftBrace, "["},
        {K::MathText, "b"},
        {K::RightBrace, "]"},
        {K::LeftBrace, "{"},
        {K::MathText, "c"},
        {K::RightBrace, "}"}}},
      {"\u27e8x\u27e9", {{K::LeftBrace, "\u27e8"}, {K::MathText, "x"}, {K::RightBrace, "\u27e9"}}},
      {"\u23b0\u23b1", {{K::LeftBrace, "\u23b0"}, {K::RightBrace, "\u23b1"}}},
      {"&#$,;/",
       {{K::MathAlignPoint, "&"},
        {K::Hash, "#"},
        {K::Dollar, "$"},
        {K::Comma, ","},
        {K::Semicolon, ";"},
        {K::Slash, "/"}}},
      {"\"s\"", {{K::Str, "\"s\""}}},
      {"`", {{K::MathText, "`"}}},
      {"\\u{41}\\ ", {{K::Escape, "\\u{41}"}, {K::Linebreak, "\\"}, {K::Space, " "}}},
      {"\u00a0", {{K::Space, "\u00a0"}}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(lex(c.text, SyntaxMode::Math), c.want) << "input: " << c.text;
}

TEST(MathLexer, FieldAccessIsANestedNode) {
  // The opening parenthesis is there so that the chain ends in a direct call.
  Lexer lexer("a1.b.c(", SyntaxMode::Math);
  auto [kind, node] = lexer.next();
  ASSERT_EQ(kind, K::MathFieldAccess);
  EXPECT_EQ(node.full_text().view(), "a1.b.c");
  // The three children are the target, the dot and the field. Chains nest to the left: `a1.b.c` is
  // `a1.b` with the field `c`, so the target is a field access too.
  ASSERT_EQ(node.children().size(), 3u);
  const SyntaxNode& left = node.children()[0];
  EXPECT_EQ(left.kind(), K::MathFieldAccess);
  EXPECT_EQ(left.children()[0].kind(), K::MathIdent);
  EXPECT_EQ(left.children()[0].leaf_text(), "a1");
  EXPECT_EQ(left.children()[1].kind(), K::Dot);
  EXPECT_EQ(node.children()[2].kind(), K::MathIdent);
  EXPECT_EQ(node.children()[2].leaf_text(), "c");
  // The parenthesis was only looked at, not consumed, so it is the next token.
  EXPECT_EQ(lexer.next().first, K::LeftParen);
  // A lone letter is text unless it starts a field access that is called directly.
  const struct {
    std::string_view text;
    std::vector<Tok> want;
  } letters[] = {
      {"x", {{K::MathText, "x"}}},
      {"f(", {{K::MathText, "f"}, {K::LeftParen, "("}}},
      {"a.b", {{K::MathText, "a"}, {K::Dot, "."}, {K::MathText, "b"}}},
      {"a.b (",
       {{K::MathText, "a"},
        {K::Dot, "."},
        {K::MathText, "b"},
        {K::Space, " "},
        {K::LeftParen, "("}}},
      {"a.b(", {{K::MathFieldAccess, "a.b"}, {K::LeftParen, "("}}},
      {"a.bc.d(", {{K::MathFieldAccess, "a.bc.d"}, {K::LeftParen, "("}}},
      {"a.bc", {{K::MathText, "a"}, {K::Dot, "."}, {K::MathIdent, "bc"}}},
  };
  for (const auto& c : letters)
    EXPECT_EQ(lex(c.text, SyntaxMode::Math), c.want) << "input: " << c.text;
  // A field must be an identifier, so the digit ends the chain. `ab` is still an identifier by its
  // length and the dot stands alone.
  EXPECT_EQ(lex("ab.1", SyntaxMode::Math),
            (std::vector<Tok>{{K::MathIdent, "ab"}, {K::Dot, "."}, {K::MathText, "1"}}));
}

}  // namespace
}  // namespace morvane::syntax

namespace morvane::syntax {
namespace {

// Guards the cost of the look-ahead as well as its result. If every letter scanned to the end of
// the chain again, the work would grow with the square of its length.
TEST(MathLexer, OneLetterChainsWithoutACallAreScannedOnce) {
  // Each letter asks whether a call ends its chain; the answer is remembered for the
  // chain, so this lexes in linear time (quadratic would take minutes).
  std::string text = "a";
  // Each round adds a dot and a letter, so 200,000 rounds make 400,000 tokens, plus one for the
  // leading `a`.
  for (int i = 0; i < 200'000; ++i) text += ".b";
  const auto tokens = lex(text, SyntaxMode::Math);
  EXPECT_EQ(tokens.size(), 400'001u);
  // The last letter is plain text like the others, since no call follows the chain.
  EXPECT_EQ(tokens.back(), (Tok{K::MathText, "b"}));
}

}  // namespace
}  // namespace morvane::syntax

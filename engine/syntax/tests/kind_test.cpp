/*
 * Pins the numeric values, display names and identifiers of selected syntax kinds, and checks the
 * kind predicates near their boundaries. The first test walks a table with one row per kind, so a
 * renumbered or renamed kind fails on its own row. The second sets kinds that a predicate accepts
 * beside close neighbours that it must reject.
 */
#include "morvane/syntax/kind.hpp"

#include <gtest/gtest.h>

namespace morvane::syntax {
namespace {

TEST(SyntaxKind, NamesAndIdentifiers) {
  struct Case {
    SyntaxKind kind;
    int value;
    const char* name;
    const char* identifier;
  };
  const Case cases[] = {
      {SyntaxKind::End, 0, "end of tokens", "End"},
      {SyntaxKind::Error, 1, "syntax error", "Error"},
      {SyntaxKind::MathFieldAccess, 35, "math field access", "MathFieldAccess"},
      {SyntaxKind::LeftBrace, 46, "opening brace", "LeftBrace"},
      {SyntaxKind::Not, 78, "operator `not`", "Not"},
      {SyntaxKind::None, 81, "`none`", "None"},
      {SyntaxKind::As, 97, "keyword `as`", "As"},
      {SyntaxKind::Parenthesized, 107, "group", "Parenthesized"},
      {SyntaxKind::TermItem, 29, "term list item", "TermItem"},
      {SyntaxKind::LetBinding, 120, "`let` expression", "LetBinding"},
      {SyntaxKind::DestructAssignment, 136, "destructuring assignment expression",
       "DestructAssignment"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(static_cast<int>(c.kind), c.value) << c.identifier;
    EXPECT_EQ(name(c.kind), c.name);
    EXPECT_EQ(identifier(c.kind), c.identifier);
  }
  // The table holds values up to 136, above the 127 of a signed byte, so a one-byte enum has to be
  // unsigned and has room up to 255.
  EXPECT_EQ(sizeof(SyntaxKind), 1u);
}

TEST(SyntaxKind, Predicates) {
  EXPECT_TRUE(is_keyword(SyntaxKind::As));
  EXPECT_TRUE(is_keyword(SyntaxKind::Not));
  EXPECT_FALSE(is_keyword(SyntaxKind::Code));
  EXPECT_FALSE(is_keyword(SyntaxKind::Bool));
  EXPECT_FALSE(is_keyword(SyntaxKind::Bang));
  EXPECT_TRUE(is_trivia(SyntaxKind::BlockComment));
  EXPECT_TRUE(is_trivia(SyntaxKind::Parbreak));
  // Linebreak is the token a backslash makes, so unlike Parbreak it is not plain whitespace.
  EXPECT_FALSE(is_trivia(SyntaxKind::Linebreak));
  EXPECT_FALSE(is_trivia(SyntaxKind::Text));
  EXPECT_TRUE(is_grouping(SyntaxKind::RightParen));
  EXPECT_FALSE(is_grouping(SyntaxKind::Comma));
  EXPECT_TRUE(is_terminator(SyntaxKind::End));
  EXPECT_TRUE(is_terminator(SyntaxKind::RightBracket));
  EXPECT_FALSE(is_terminator(SyntaxKind::LeftBracket));
  EXPECT_TRUE(is_error(SyntaxKind::Error));
}

}  // namespace
}  // namespace morvane::syntax

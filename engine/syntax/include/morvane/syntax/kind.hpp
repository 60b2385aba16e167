/*
 * Gives tokens and tree nodes one shared byte-sized tag, so a token's kind can become its node's
 * kind without translation. Lexer::next returns it beside the node, and Node stores it in the
 * padding of its representation. The predicates are constexpr comparisons on that value alone and
 * need no tree or text.
 */
#pragma once
// The closed vocabulary of the markup language: every token and every node has one kind.

#include <cstdint>
#include <string_view>

namespace morvane::syntax {

// The order is fixed: classification predicates test contiguous ranges.
enum class SyntaxKind : std::uint8_t {
  // Value 0, and the kind a default-constructed Node or SyntaxNode carries.
  End,
  Error,
  Shebang,
  LineComment,
  BlockComment,
  Markup,
  Text,
  Space,
  Linebreak,
  Parbreak,
  Escape,
  Shorthand,
  SmartQuote,
  Strong,
  Emph,
  Raw,
  RawLang,
  RawDelim,
  RawTrimmed,
  Link,
  Label,
  Ref,
  RefMarker,
  Heading,
  HeadingMarker,
  ListItem,
  ListMarker,
  EnumItem,
  EnumMarker,
  TermItem,
  TermMarker,
  Equation,
  Math,
  MathText,
  MathIdent,
  MathFieldAccess,
  MathShorthand,
  MathAlignPoint,
  MathCall,
  MathArgs,
  MathDelimited,
  MathAttach,
  MathPrimes,
  MathFrac,
  MathRoot,
  Hash,
  LeftBrace,
  RightBrace,
  LeftBracket,
  RightBracket,
  LeftParen,
  RightParen,
  Comma,
  Semicolon,
  Colon,
  Star,
  Underscore,
  Dollar,
  Plus,
  Minus,
  Slash,
  Hat,
  Dot,
  Eq,
  EqEq,
  ExclEq,
  Lt,
  LtEq,
  Gt,
  GtEq,
  PlusEq,
  HyphEq,
  StarEq,
  SlashEq,
  Dots,
  Arrow,
  Root,
  Bang,
  Not,
  And,
  Or,
  None,
  Auto,
  Let,
  Set,
  Show,
  Context,
  If,
  Else,
  For,
  In,
  While,
  Break,
  Continue,
  Return,
  Import,
  Include,
  As,
  Code,
  Ident,
  Bool,
  Int,
  Float,
  Numeric,
  Str,
  CodeBlock,
  ContentBlock,
  Parenthesized,
  Array,
  Dict,
  Named,
  Keyed,
  Unary,
  Binary,
  FieldAccess,
  FuncCall,
  Args,
  Spread,
  Closure,
  Params,
  LetBinding,
  SetRule,
  ShowRule,
  Contextual,
  Conditional,
  WhileLoop,
  ForLoop,
  ModuleImport,
  ImportItems,
  ImportItemPath,
  RenamedImportItem,
  ModuleInclude,
  LoopBreak,
  LoopContinue,
  FuncReturn,
  Destructuring,
  DestructAssignment,
};

// Kept by hand: the last enumerator, DestructAssignment, has value 136, so the count is 137 and
// must change with the list.
inline constexpr int kSyntaxKindCount = 137;

// The human-readable name that diagnostics embed.
std::string_view name(SyntaxKind kind);
// The identifier, as debug output and internal assertions print it.
std::string_view identifier(SyntaxKind kind);

// Covers values 78 to 97, so None and Auto count as keywords while Bool, after As, does not. A
// keyword added outside these bounds would be missed.
constexpr bool is_keyword(SyntaxKind k) { return k >= SyntaxKind::Not && k <= SyntaxKind::As; }
// Holds for opening and closing delimiters alike, values 46 to 51.
constexpr bool is_grouping(SyntaxKind k) {
  return k >= SyntaxKind::LeftBrace && k <= SyntaxKind::RightParen;
}
// Parbreak is trivia but Linebreak is not, so sibling lookups that skip trivia stop at a
// Linebreak.
constexpr bool is_trivia(SyntaxKind k) {
  return k == SyntaxKind::Shebang || k == SyntaxKind::LineComment ||
         k == SyntaxKind::BlockComment || k == SyntaxKind::Space || k == SyntaxKind::Parbreak;
}
// Tested one by one because closers alternate with openers in the enum: a range from RightBrace to
// RightParen would also take in LeftBracket and LeftParen.
constexpr bool is_terminator(SyntaxKind k) {
  return k == SyntaxKind::End || k == SyntaxKind::Semicolon || k == SyntaxKind::RightBrace ||
         k == SyntaxKind::RightParen || k == SyntaxKind::RightBracket;
}
constexpr bool is_error(SyntaxKind k) { return k == SyntaxKind::Error; }

}  // namespace morvane::syntax

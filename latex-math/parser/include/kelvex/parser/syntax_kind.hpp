#pragma once
// The kinds of the syntax tree's tokens and nodes. The order is fixed: a tree stores the
// kind as its 16-bit raw value.

#include <cstdint>
#include <optional>
#include <string_view>

namespace kelvex::parser {

enum class SyntaxKind : std::uint16_t {
  ErrorTok,
  LineBreakTok,
  SpaceTok,
  CommentTok,
  LeftCurlyTok,
  RightCurlyTok,
  LeftBracketTok,
  RightBracketTok,
  LeftParenTok,
  RightParenTok,
  CommaTok,
  TildeTok,
  SlashTok,
  WordTok,
  DollarTok,
  MathOpenTok,
  MathCloseTok,
  AmpersandTok,
  HashTok,
  AsteriskTok,
  AtTok,
  UnderscoreTok,
  CaretTok,
  ApostropheTok,
  DoubleQuoteTok,
  SemicolonTok,
  SymbolTok,
  CommandTok,
  ArgumentNode,
  LeftRightClauseNode,
  NewLineTok,
  TextNode,
  CurlyNode,
  BracketNode,
  ParenNode,
  CmdNode,
  EnvNode,
  LeftRightNode,
  BeginNode,
  EndNode,
  BlockCommentNode,
  MorvaneCodeNode,
  AttachNode,
  FormulaNode,
  RootNode,
};

inline constexpr std::uint16_t kSyntaxKindCount = 45;

// None for a raw value that names no kind.
std::optional<SyntaxKind> kind_from_raw(std::uint16_t raw);
std::string_view kind_name(SyntaxKind kind);

}  // namespace kelvex::parser

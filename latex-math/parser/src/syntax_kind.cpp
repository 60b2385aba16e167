/*
 * Maps syntax kinds to their names and raw 16-bit numbers back to kinds. Both directions rest on
 * the kinds being numbered without gaps from zero, so a kind's number doubles as its index in the
 * name table.
 */
#include "kelvex/parser/syntax_kind.hpp"

#include <array>

namespace kelvex::parser {

namespace {
// The order must follow the enum's numbering. A row left out shifts every later name and leaves an
// empty one at the end, without a compile error.
constexpr std::array<std::string_view, kSyntaxKindCount> kNames = {
    "ErrorTok",       "LineBreakTok",     "SpaceTok",
    "CommentTok",     "LeftCurlyTok",     "RightCurlyTok",
    "LeftBracketTok", "RightBracketTok",  "LeftParenTok",
    "RightParenTok",  "CommaTok",         "TildeTok",
    "SlashTok",       "WordTok",          "DollarTok",
    "MathOpenTok",    "MathCloseTok",     "AmpersandTok",
    "HashTok",        "AsteriskTok",      "AtTok",
    "UnderscoreTok",  "CaretTok",         "ApostropheTok",
    "DoubleQuoteTok", "SemicolonTok",     "SymbolTok",
    "CommandTok",     "ArgumentNode",     "LeftRightClauseNode",
    "NewLineTok",     "TextNode",         "CurlyNode",
    "BracketNode",    "ParenNode",        "CmdNode",
    "EnvNode",        "LeftRightNode",    "BeginNode",
    "EndNode",        "BlockCommentNode", "MorvaneCodeNode",
    "AttachNode",     "FormulaNode",      "RootNode",
};
}  // namespace

std::optional<SyntaxKind> kind_from_raw(std::uint16_t raw) {
  if (raw >= kSyntaxKindCount) return std::nullopt;
  return static_cast<SyntaxKind>(raw);
}

// No bounds check here: an unchecked number goes through kind_from_raw first.
std::string_view kind_name(SyntaxKind kind) { return kNames[static_cast<std::size_t>(kind)]; }

}  // namespace kelvex::parser

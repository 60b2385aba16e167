#include "morvane/syntax/highlight.hpp"

#include <array>

namespace morvane::syntax {
namespace {

using T = HighlightTag;
using K = SyntaxKind;

constexpr std::array<std::string_view, 22> kScopes = {
    "comment.morvane",
    "punctuation.morvane",
    "constant.character.escape.morvane",
    "markup.bold.morvane",
    "markup.italic.morvane",
    "markup.underline.link.morvane",
    "markup.raw.morvane",
    "entity.name.label.morvane",
    "markup.other.reference.morvane",
    "markup.heading.morvane",
    "punctuation.definition.list.morvane",
    "markup.list.term.morvane",
    "punctuation.definition.math.morvane",
    "keyword.operator.math.morvane",
    "punctuation.math.morvane",
    "keyword.morvane",
    "keyword.operator.morvane",
    "constant.numeric.morvane",
    "string.quoted.double.morvane",
    "entity.name.function.morvane",
    "meta.interpolation.morvane",
    "invalid.morvane",
};

bool parent_is(const LinkedNode& n, SyntaxKind k) { return n.parent_kind() == k; }

std::optional<HighlightTag> highlight_ident(const LinkedNode& node) {
  const auto next = node.next_leaf();
  if (next && next->offset() == node.end()) {
    if (next->kind() == K::LeftBracket && parent_is(*next, K::ContentBlock)) return T::Function;
    if (next->kind() == K::LeftParen &&
        (parent_is(*next, K::MathArgs) || parent_is(*next, K::Args) || parent_is(*next, K::Params)))
      return T::Function;
  }
  if (node.kind() == K::MathIdent) return T::Interpolated;
  LinkedNode a = node;
  while (a.parent() && a.parent()->kind() == K::FieldAccess) a = *a.parent();
  const auto prev = node.prev_leaf();
  if (parent_is(a, K::ShowRule) && ((next && next->kind() == K::Colon) || (prev && prev->kind() == K::Colon)))
    return T::Function;
  if (const auto before = a.prev_leaf(); before && before->kind() == K::Hash) return T::Interpolated;
  if (prev && prev->kind() == K::Dot) {
    if (const auto target = prev->prev_leaf();
        target && (target->kind() == K::Ident || target->kind() == K::MathIdent))
      return highlight_ident(*target);
  }
  return std::nullopt;
}

std::optional<HighlightTag> highlight_hash(const LinkedNode& node) {
  const auto sibling = node.next_sibling();
  if (!sibling) return std::nullopt;
  switch (sibling->kind()) {
    case K::Ident:
    case K::None:
    case K::Auto:
    case K::Bool:
    case K::Int:
    case K::Float:
    case K::Numeric:
    case K::Str:
    case K::CodeBlock:
    case K::ContentBlock:
    case K::Parenthesized:
    case K::Array:
    case K::Dict:
    case K::FieldAccess:
    case K::FuncCall:
    case K::LetBinding:
    case K::SetRule:
    case K::ShowRule:
    case K::Contextual:
    case K::Conditional:
    case K::WhileLoop:
    case K::ForLoop:
    case K::ModuleImport:
    case K::ModuleInclude:
    case K::LoopBreak:
    case K::LoopContinue:
    case K::FuncReturn: break;
    default: return std::nullopt;
  }
  const auto leaf = sibling->leftmost_leaf();
  if (!leaf) return std::nullopt;
  return highlight(*leaf);
}

}  // namespace

std::string_view scope_name(HighlightTag tag) { return kScopes[static_cast<std::size_t>(tag)]; }

std::optional<HighlightTag> highlight(const LinkedNode& node) {
  const SyntaxKind k = node.kind();
  if (is_keyword(k)) return T::Keyword;
  switch (k) {
    case K::Error: return T::Error;
    case K::Shebang:
    case K::LineComment:
    case K::BlockComment: return T::Comment;
    case K::Markup:
      if (parent_is(node, K::TermItem) && node.next_sibling_kind() == K::Colon) return T::ListTerm;
      return std::nullopt;
    case K::Linebreak:
    case K::Escape:
    case K::Shorthand:
    case K::MathShorthand: return T::Escape;
    case K::Strong: return T::Strong;
    case K::Emph: return T::Emph;
    case K::Raw: return T::Raw;
    case K::Link: return T::Link;
    case K::Label: return T::Label;
    case K::Ref: return T::Ref;
    case K::Heading: return T::Heading;
    case K::ListMarker:
    case K::EnumMarker:
    case K::TermMarker: return T::ListMarker;
    case K::MathIdent:
    case K::Ident: return highlight_ident(node);
    case K::MathAlignPoint:
    case K::MathPrimes:
    case K::Hat:
    case K::Root: return T::MathOperator;
    case K::Hash: return highlight_hash(node);
    case K::LeftBrace:
    case K::RightBrace:
    case K::LeftBracket:
    case K::RightBracket:
    case K::Comma:
    case K::Semicolon:
    case K::Colon:
    case K::Dot: return T::Punctuation;
    case K::LeftParen:
    case K::RightParen: return parent_is(node, K::Math) ? T::MathPunctuation : T::Punctuation;
    case K::Star:
      if (parent_is(node, K::Strong)) return std::nullopt;
      return T::Operator;
    case K::Underscore:
      if (parent_is(node, K::MathAttach)) return T::MathOperator;
      return std::nullopt;
    case K::Dollar: return T::MathDelimiter;
    case K::Plus:
    case K::Minus:
    case K::EqEq:
    case K::ExclEq:
    case K::Lt:
    case K::LtEq:
    case K::Gt:
    case K::GtEq:
    case K::PlusEq:
    case K::HyphEq:
    case K::StarEq:
    case K::SlashEq:
    case K::Dots:
    case K::Arrow: return T::Operator;
    case K::Slash: return parent_is(node, K::MathFrac) ? T::MathOperator : T::Operator;
    case K::Eq:
      if (parent_is(node, K::Heading)) return std::nullopt;
      return T::Operator;
    case K::Bool: return T::Keyword;
    case K::Int:
    case K::Float:
    case K::Numeric: return T::Number;
    case K::Str: return T::String;
    default: return std::nullopt;
  }
}

}  // namespace morvane::syntax

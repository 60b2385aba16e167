#include "morvane/syntax/highlight.hpp"

#include <array>
#include <utility>
#include <vector>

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

// What an identifier's rules read off the outermost field access around it.
struct ChainTop {
  bool in_show_rule = false;
  bool after_hash = false;
};

ChainTop chain_top(const LinkedNode& node, HighlightMemo* memo) {
  std::vector<const SyntaxNode*> climbed;
  const LinkedNode* top = &node;
  while (top->parent() && top->parent()->kind() == K::FieldAccess) {
    top = top->parent();
    if (memo) {
      if (const auto it = memo->tops.find(&top->get()); it != memo->tops.end()) {
        const ChainTop known{it->second.first, it->second.second};
        for (const SyntaxNode* c : climbed) memo->tops.emplace(c, it->second);
        return known;
      }
      climbed.push_back(&top->get());
    }
  }
  ChainTop found;
  found.in_show_rule = parent_is(*top, K::ShowRule);
  const auto before = top->prev_leaf();
  found.after_hash = before && before->kind() == K::Hash;
  if (memo) {
    for (const SyntaxNode* c : climbed)
      memo->tops.emplace(c, std::pair{found.in_show_rule, found.after_hash});
  }
  return found;
}

// An identifier after a dot takes the answer of the one before the dot, so a chain is
// followed in a loop; the memo lets a walk over the whole tree answer each link once.
// One node alone still gets a memo of its own: each link climbs to the top of its chain,
// which without one costs the square of the chain's length.
std::optional<HighlightTag> highlight_ident(const LinkedNode& start, HighlightMemo* memo) {
  HighlightMemo own;
  if (!memo) memo = &own;
  std::vector<const SyntaxNode*> visited;
  std::optional<LinkedNode> hold;
  const LinkedNode* node = &start;
  std::optional<HighlightTag> answer;
  while (true) {
    if (memo) {
      if (const auto it = memo->idents.find(&node->get()); it != memo->idents.end()) {
        answer = it->second;
        break;
      }
      visited.push_back(&node->get());
    }
    const auto next = node->next_leaf();
    if (next && next->offset() == node->end()) {
      if (next->kind() == K::LeftBracket && parent_is(*next, K::ContentBlock)) {
        answer = T::Function;
        break;
      }
      if (next->kind() == K::LeftParen &&
          (parent_is(*next, K::MathArgs) || parent_is(*next, K::Args) ||
           parent_is(*next, K::Params))) {
        answer = T::Function;
        break;
      }
    }
    if (node->kind() == K::MathIdent) {
      answer = T::Interpolated;
      break;
    }
    const ChainTop top = chain_top(*node, memo);
    const auto prev = node->prev_leaf();
    if (top.in_show_rule &&
        ((next && next->kind() == K::Colon) || (prev && prev->kind() == K::Colon))) {
      answer = T::Function;
      break;
    }
    if (top.after_hash) {
      answer = T::Interpolated;
      break;
    }
    if (!prev || prev->kind() != K::Dot) break;
    auto target = prev->prev_leaf();
    if (!target || (target->kind() != K::Ident && target->kind() != K::MathIdent)) break;
    hold = std::move(target);
    node = &*hold;
  }
  if (memo) {
    for (const SyntaxNode* v : visited) memo->idents.emplace(v, answer);
  }
  return answer;
}

std::optional<HighlightTag> highlight_with(const LinkedNode& node, HighlightMemo* memo);
std::optional<std::optional<HighlightTag>> by_kind(SyntaxKind k, std::optional<SyntaxKind> parent);

std::optional<HighlightTag> highlight_hash(const LinkedNode& node, HighlightMemo* memo) {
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
    case K::FuncReturn:
      break;
    default:
      return std::nullopt;
  }
  const auto leaf = sibling->leftmost_leaf();
  // The leftmost leaf of an expression is never a hash, so this goes one level deep.
  if (!leaf || leaf->kind() == K::Hash) return std::nullopt;
  return highlight_with(*leaf, memo);
}

}  // namespace

std::string_view scope_name(HighlightTag tag) { return kScopes[static_cast<std::size_t>(tag)]; }

std::optional<std::optional<HighlightTag>> highlight_kind(SyntaxKind kind,
                                                          std::optional<SyntaxKind> parent) {
  return by_kind(kind, parent);
}

std::optional<HighlightTag> highlight(const LinkedNode& node) {
  return highlight_with(node, nullptr);
}

std::optional<HighlightTag> Highlighter::operator()(const LinkedNode& node) {
  return highlight_with(node, &memo_);
}

namespace {

std::optional<std::optional<HighlightTag>> by_kind(SyntaxKind k, std::optional<SyntaxKind> parent) {
  using Known = std::optional<std::optional<HighlightTag>>;
  const Known none{std::optional<HighlightTag>()};
  if (is_keyword(k)) return T::Keyword;
  switch (k) {
    case K::Error:
      return T::Error;
    case K::Shebang:
    case K::LineComment:
    case K::BlockComment:
      return T::Comment;
    case K::Markup:
      if (parent == K::TermItem) return std::nullopt;  // a term if a colon follows
      return none;
    case K::Linebreak:
    case K::Escape:
    case K::Shorthand:
    case K::MathShorthand:
      return T::Escape;
    case K::Strong:
      return T::Strong;
    case K::Emph:
      return T::Emph;
    case K::Raw:
      return T::Raw;
    case K::Link:
      return T::Link;
    case K::Label:
      return T::Label;
    case K::Ref:
      return T::Ref;
    case K::Heading:
      return T::Heading;
    case K::ListMarker:
    case K::EnumMarker:
    case K::TermMarker:
      return T::ListMarker;
    case K::MathIdent:
    case K::Ident:
    case K::Hash:
      return std::nullopt;
    case K::MathAlignPoint:
    case K::MathPrimes:
    case K::Hat:
    case K::Root:
      return T::MathOperator;
    case K::LeftBrace:
    case K::RightBrace:
    case K::LeftBracket:
    case K::RightBracket:
    case K::Comma:
    case K::Semicolon:
    case K::Colon:
    case K::Dot:
      return T::Punctuation;
    case K::LeftParen:
    case K::RightParen:
      return parent == K::Math ? T::MathPunctuation : T::Punctuation;
    case K::Star:
      if (parent == K::Strong) return none;
      return T::Operator;
    case K::Underscore:
      if (parent == K::MathAttach) return T::MathOperator;
      return none;
    case K::Dollar:
      return T::MathDelimiter;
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
    case K::Arrow:
      return T::Operator;
    case K::Slash:
      return parent == K::MathFrac ? T::MathOperator : T::Operator;
    case K::Eq:
      if (parent == K::Heading) return none;
      return T::Operator;
    case K::Bool:
      return T::Keyword;
    case K::Int:
    case K::Float:
    case K::Numeric:
      return T::Number;
    case K::Str:
      return T::String;
    default:
      return none;
  }
}

std::optional<HighlightTag> highlight_with(const LinkedNode& node, HighlightMemo* memo) {
  if (auto known = by_kind(node.kind(), node.parent_kind())) return *known;
  switch (node.kind()) {
    case K::Markup:
      if (node.next_sibling_kind() == K::Colon) return T::ListTerm;
      return std::nullopt;
    case K::MathIdent:
    case K::Ident:
      return highlight_ident(node, memo);
    case K::Hash:
      return highlight_hash(node, memo);
    default:
      return std::nullopt;
  }
}

}  // namespace

}  // namespace morvane::syntax

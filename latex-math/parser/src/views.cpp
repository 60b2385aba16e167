/*
 * Gives untyped tree nodes typed views for formulas, commands and environments. Each cast tests
 * the node's kind and yields nothing on a mismatch; the accessors then search the node's children
 * or token range anew on each call and store no results.
 */
#include "kelvex/parser/views.hpp"

namespace kelvex::parser {

namespace {

// The token range spans the whole subtree, so the result may lie deeper than the node's direct
// children.
std::optional<NodeRef> first_token(NodeRef node) {
  const auto toks = node.tree().tokens();
  const Element& e = node.element();
  if (e.tok_begin == e.tok_end) return std::nullopt;
  return NodeRef(&node.tree(), toks[e.tok_begin]);
}

std::optional<NodeRef> last_token(NodeRef node) {
  const auto toks = node.tree().tokens();
  const Element& e = node.element();
  // An empty range has no last token, and tok_end - 1 would then index outside the node's own
  // tokens.
  if (e.tok_begin == e.tok_end) return std::nullopt;
  return NodeRef(&node.tree(), toks[e.tok_end - 1]);
}

std::vector<NodeRef> child_nodes(NodeRef node) {
  std::vector<NodeRef> out;
  for (NodeRef c : node.children())
    if (c.is_node()) out.push_back(c);
  return out;
}

// Kind alone is not enough: ErrorTok, for one, occurs both on tokens and on nodes, so the caller
// also says which it wants.
std::optional<NodeRef> first_child_of(NodeRef node, SyntaxKind kind, bool token) {
  for (NodeRef c : node.children())
    if (c.kind() == kind && c.is_token() == token) return c;
  return std::nullopt;
}

std::optional<NodeRef> symbol_name(NodeRef node) {
  if (node.child_count() == 0) return std::nullopt;
  NodeRef c = node.child(0);
  if (c.is_token() && c.kind() == SyntaxKind::SymbolTok) return c;
  return std::nullopt;
}

}  // namespace

std::optional<FormulaItem> FormulaItem::cast(NodeRef node) {
  if (node.is_node() && node.kind() == SyntaxKind::FormulaNode) return FormulaItem(node);
  return std::nullopt;
}

bool FormulaItem::is_valid() const {
  const auto first = first_token(node_);
  const auto last = last_token(node_);
  // A formula of one token, such as a lone "$", would otherwise match itself as opener and closer.
  if (!first || !last || *first == *last) return false;
  const std::string_view a = first->token_text();
  const std::string_view b = last->token_text();
  return (a == "\\(" && b == "\\)") || (a == "\\[" && b == "\\]") || (a == "$" && b == "$") ||
         (a == "$$" && b == "$$");
}

// Looks at the opener only, so "\\(x\\]" is inline although is_valid refuses it.
bool FormulaItem::is_inline() const {
  const auto first = first_token(node_);
  return first && (first->token_text() == "\\(" || first->token_text() == "$");
}

std::optional<CmdItem> CmdItem::cast(NodeRef node) {
  if (node.is_node() && node.kind() == SyntaxKind::CmdNode) return CmdItem(node);
  return std::nullopt;
}

// Searched for rather than taken as child 0, because an infix command such as \over has its left
// argument before the command token.
std::optional<NodeRef> CmdItem::name_tok() const {
  return first_child_of(node_, SyntaxKind::CommandTok, true);
}

// Arguments come in source order, so for "a \over b" the left operand is first.
std::vector<NodeRef> CmdItem::arguments() const { return child_nodes(node_); }

std::optional<BeginItem> BeginItem::cast(NodeRef node) {
  if (node.is_node() && node.kind() == SyntaxKind::BeginNode) return BeginItem(node);
  return std::nullopt;
}

std::optional<NodeRef> BeginItem::name() const { return symbol_name(node_); }

std::vector<NodeRef> BeginItem::arguments() const { return child_nodes(node_); }

std::optional<EndItem> EndItem::cast(NodeRef node) {
  if (node.is_node() && node.kind() == SyntaxKind::EndNode) return EndItem(node);
  return std::nullopt;
}

std::optional<NodeRef> EndItem::name() const { return symbol_name(node_); }

std::optional<EnvItem> EnvItem::cast(NodeRef node) {
  if (node.is_node() && node.kind() == SyntaxKind::EnvNode) return EnvItem(node);
  return std::nullopt;
}

std::optional<BeginItem> EnvItem::begin() const {
  if (auto b = first_child_of(node_, SyntaxKind::BeginNode, false)) return BeginItem::cast(*b);
  return std::nullopt;
}

// The name is the one in \begin; it is not compared with \end, so "\begin{a} x \end{b}" gives "a".
std::optional<NodeRef> EnvItem::name_tok() const {
  if (auto b = begin()) return b->name();
  return std::nullopt;
}

std::vector<NodeRef> EnvItem::arguments() const {
  if (auto b = begin()) return b->arguments();
  return {};
}

}  // namespace kelvex::parser

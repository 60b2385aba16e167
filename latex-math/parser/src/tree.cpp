/*
 * Reads a node through its tree: a NodeRef pairs a tree pointer with an element id, and each call
 * looks the element up again, so the tree must outlive the reference.
 */
#include "kelvex/parser/tree.hpp"

namespace kelvex::parser {

const Element& NodeRef::element() const { return tree_->element(id_); }

std::string NodeRef::text() const {
  const Element& e = element();
  if (e.is_token) return std::string(e.text);
  std::string out;
  const auto toks = tree_->tokens();
  // The half-open token range covers all depths, so no recursion is needed.
  for (std::uint32_t i = e.tok_begin; i < e.tok_end; ++i) out += tree_->element(toks[i]).text;
  return out;
}

std::size_t NodeRef::child_count() const { return tree_->children_of(element()).size(); }

NodeRef NodeRef::child(std::size_t i) const {
  return NodeRef(tree_, tree_->children_of(element())[i]);
}

NodeRef::Children NodeRef::children() const {
  return Children(tree_, tree_->children_of(element()));
}

}  // namespace kelvex::parser

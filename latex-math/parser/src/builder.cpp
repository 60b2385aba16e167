/*
 * Turns a run of token, open and close calls into the flat arrays of a Tree. The id of each
 * finished element waits in pending_ until the node around it closes, which moves the ids to
 * child_ids_ and leaves the new node's id in their place. A misuse does not stop the building: the
 * first fault is kept, and finish() returns it instead of the tree.
 */
#include "builder.hpp"

#include <utility>

namespace kelvex::parser {

Builder::Builder(std::shared_ptr<const std::string> source) {
  // About one token for every two or three bytes of a typical snippet.
  const std::size_t guess = source->size() / 2 + 8;
  tree_.elements_.reserve(guess * 2);
  tree_.token_ids_.reserve(guess);
  tree_.child_ids_.reserve(guess * 2);
  pending_.reserve(32);
  open_.reserve(16);
  tree_.source_ = std::move(source);
}

void Builder::fault(const char* what) {
  if (fault_.empty()) fault_ = what;
}

void Builder::token(SyntaxKind kind, std::string_view text) {
  const auto id = static_cast<std::uint32_t>(tree_.elements_.size());
  const auto at = static_cast<std::uint32_t>(tree_.token_ids_.size());
  Element e;
  e.kind = kind;
  e.is_token = true;
  e.tok_begin = at;
  e.tok_end = at + 1;
  e.text = text;
  tree_.elements_.push_back(e);
  tree_.token_ids_.push_back(id);
  pending_.push_back(id);
}

void Builder::open_at(SyntaxKind kind, Checkpoint at) {
  // A start below the floor would take children that belong to the node outside the open one.
  const Checkpoint floor = open_.empty() ? 0 : open_.back().start;
  if (at < floor || at > checkpoint()) {
    fault("checkpoint outside the open node");
    at = checkpoint();
  }
  open_.push_back({kind, at});
}

void Builder::close() {
  if (open_.empty()) {
    fault("close without an open node");
    return;
  }
  const OpenNode node = open_.back();
  open_.pop_back();
  Element e;
  e.kind = node.kind;
  e.child_begin = static_cast<std::uint32_t>(tree_.child_ids_.size());
  // With pending_ holding a, b, c and a start of 1, b and c move out and pending_ ends as a, node.
  tree_.child_ids_.insert(tree_.child_ids_.end(), pending_.begin() + node.start, pending_.end());
  e.child_end = static_cast<std::uint32_t>(tree_.child_ids_.size());
  if (node.start < pending_.size()) {
    e.tok_begin = tree_.elements_[pending_[node.start]].tok_begin;
    e.tok_end = tree_.elements_[pending_.back()].tok_end;
  } else {
    // A node without children gets an empty range at the current end of the tokens.
    e.tok_begin = e.tok_end = static_cast<std::uint32_t>(tree_.token_ids_.size());
  }
  pending_.resize(node.start);
  pending_.push_back(static_cast<std::uint32_t>(tree_.elements_.size()));
  tree_.elements_.push_back(e);
}

std::expected<Tree, std::string> Builder::finish() {
  if (!open_.empty()) fault("nodes left open");
  if (pending_.size() != 1 || tree_.elements_[pending_[0]].is_token ||
      tree_.elements_[pending_[0]].kind != SyntaxKind::RootNode) {
    fault("not exactly one finished root");
  }
  if (!fault_.empty()) return std::unexpected("internal error: " + fault_);
  tree_.root_ = pending_[0];
  // The tree is moved out, so the builder is spent after this.
  return std::move(tree_);
}

}  // namespace kelvex::parser

#pragma once
// A syntax node seen in its context: its parent chain, its index among its siblings and
// its byte offset. Made on the way down from a root; the tree must outlive it.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "morvane/syntax/node.hpp"

namespace morvane::syntax {

class LinkedNode {
 public:
  explicit LinkedNode(const SyntaxNode& root) : node_(&root) {}
  LinkedNode(const LinkedNode&) = default;
  LinkedNode(LinkedNode&&) noexcept = default;
  LinkedNode& operator=(const LinkedNode&) = default;
  LinkedNode& operator=(LinkedNode&&) noexcept = default;
  // Releases the parent chain one link at a time: a chain as deep as the tree would
  // otherwise be released recursively.
  ~LinkedNode();

  const SyntaxNode& get() const { return *node_; }
  SyntaxKind kind() const { return node_->kind(); }
  std::size_t index() const { return index_; }
  std::uint64_t offset() const { return offset_; }
  std::uint64_t end() const { return offset_ + node_->len(); }
  const LinkedNode* parent() const { return parent_.get(); }
  std::optional<SyntaxKind> parent_kind() const {
    if (!parent_) return std::nullopt;
    return parent_->kind();
  }

  // The children, sharing one parent record.
  std::vector<LinkedNode> children() const;
  std::optional<LinkedNode> find_number(std::uint64_t number) const;
  std::optional<LinkedNode> find_range(std::uint64_t start, std::uint64_t end) const;
  // The nearest sibling that is not trivia.
  std::optional<LinkedNode> next_sibling() const;
  std::optional<LinkedNode> prev_sibling() const;
  std::optional<SyntaxKind> next_sibling_kind() const;
  // Leaves: non-trivia nodes in leaf representation (error nodes are never leaves).
  std::optional<LinkedNode> leftmost_leaf() const;
  std::optional<LinkedNode> rightmost_leaf() const;
  std::optional<LinkedNode> next_leaf() const;
  std::optional<LinkedNode> prev_leaf() const;

 private:
  LinkedNode(const SyntaxNode& node, std::shared_ptr<const LinkedNode> parent, std::size_t index,
             std::uint64_t offset)
      : node_(&node), parent_(std::move(parent)), index_(index), offset_(offset) {}
  bool is_leaf() const;
  // The descendant reached by taking these child indices from here.
  LinkedNode along(const std::vector<std::size_t>& path) const;

  const SyntaxNode* node_;
  // Mutable only so the destructor can unlink parents it alone owns.
  mutable std::shared_ptr<const LinkedNode> parent_;
  std::size_t index_ = 0;
  std::uint64_t offset_ = 0;
};

}  // namespace morvane::syntax

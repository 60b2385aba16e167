#pragma once
// The lossless syntax tree of one snippet: tokens and nodes in one arena. Tokens are stored
// in the order they were read, so a node's text is one contiguous run of them; a node built
// around children that already exist (a script's base, an infix command's left side) costs
// no copy of those children.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kelvex/parser/syntax_kind.hpp"

namespace kelvex::parser {

struct Element {
  SyntaxKind kind = SyntaxKind::ErrorTok;
  bool is_token = false;
  std::uint32_t child_begin = 0;  // nodes: a range of Tree::child_ids
  std::uint32_t child_end = 0;
  std::uint32_t tok_begin = 0;  // a range of Tree::token_ids (a token: its own place)
  std::uint32_t tok_end = 0;
  std::string_view text;  // tokens only
};

class Tree;

// A handle on one element of a tree; the tree must outlive it.
class NodeRef {
 public:
  NodeRef() = default;
  NodeRef(const Tree* tree, std::uint32_t id) : tree_(tree), id_(id) {}

  SyntaxKind kind() const { return element().kind; }
  bool is_token() const { return element().is_token; }
  bool is_node() const { return !element().is_token; }
  // A token's text; empty for a node.
  std::string_view token_text() const { return element().text; }
  // The concatenated texts of every token below.
  std::string text() const;
  std::size_t child_count() const;
  NodeRef child(std::size_t i) const;
  std::uint32_t id() const { return id_; }
  const Tree& tree() const { return *tree_; }
  const Element& element() const;

  class Children;
  Children children() const;

  friend bool operator==(const NodeRef& a, const NodeRef& b) {
    return a.tree_ == b.tree_ && a.id_ == b.id_;
  }

 private:
  const Tree* tree_ = nullptr;
  std::uint32_t id_ = 0;
};

class NodeRef::Children {
 public:
  class iterator {
   public:
    iterator(const Tree* t, const std::uint32_t* p) : t_(t), p_(p) {}
    NodeRef operator*() const { return NodeRef(t_, *p_); }
    iterator& operator++() {
      ++p_;
      return *this;
    }
    bool operator!=(const iterator& o) const { return p_ != o.p_; }

   private:
    const Tree* t_;
    const std::uint32_t* p_;
  };
  Children(const Tree* t, std::span<const std::uint32_t> ids) : t_(t), ids_(ids) {}
  iterator begin() const { return {t_, ids_.data()}; }
  iterator end() const { return {t_, ids_.data() + ids_.size()}; }
  std::size_t size() const { return ids_.size(); }

 private:
  const Tree* t_;
  std::span<const std::uint32_t> ids_;
};

class Tree {
 public:
  NodeRef root() const { return NodeRef(this, root_); }
  const Element& element(std::uint32_t id) const { return elements_[id]; }
  std::span<const std::uint32_t> children_of(const Element& e) const {
    return {child_ids_.data() + e.child_begin, e.child_end - e.child_begin};
  }
  // Every token of the tree, in source order.
  std::span<const std::uint32_t> tokens() const { return token_ids_; }
  std::size_t element_count() const { return elements_.size(); }
  std::string_view source() const { return *source_; }

 private:
  friend class Builder;
  std::shared_ptr<const std::string> source_;  // token texts are slices of it
  std::vector<Element> elements_;
  std::vector<std::uint32_t> child_ids_;
  std::vector<std::uint32_t> token_ids_;
  std::uint32_t root_ = 0;
};

}  // namespace kelvex::parser

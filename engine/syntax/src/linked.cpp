#include "morvane/syntax/linked.hpp"

#include <algorithm>
#include <vector>

namespace morvane::syntax {

LinkedNode::~LinkedNode() {
  std::shared_ptr<const LinkedNode> link = std::move(parent_);
  // A sole owner may take the next link before its node goes: each release is flat.
  while (link && link.use_count() == 1) link = std::move(link->parent_);
}

bool LinkedNode::is_leaf() const {
  return node_->node().base().tag() == Node::Tag::Leaf && !is_trivia(node_->kind());
}

std::vector<LinkedNode> LinkedNode::children() const {
  const auto kids = node_->children();
  std::vector<LinkedNode> out;
  if (kids.empty()) return out;
  out.reserve(kids.size());
  const auto shared = std::make_shared<const LinkedNode>(*this);
  std::uint64_t offset = offset_;
  for (std::size_t i = 0; i < kids.size(); ++i) {
    out.push_back(LinkedNode(kids[i], shared, i, offset));
    offset += kids[i].len();
  }
  return out;
}

std::optional<LinkedNode> LinkedNode::find_number(std::uint64_t number) const {
  // Children are numbered in increasing order and an inner node's number precedes all
  // of its descendants', so the one child that can hold `number` is the last numbered
  // at or below it.
  LinkedNode at = *this;
  while (true) {
    if (at.node_->span().number() == number) return at;
    if (at.node_->node().base().tag() != Node::Tag::Inner || at.node_->span().number() >= number)
      return std::nullopt;
    const auto kids = at.node_->children();
    const auto after = std::upper_bound(
        kids.begin(), kids.end(), number,
        [](std::uint64_t n, const SyntaxNode& kid) { return n < kid.span().number(); });
    if (after == kids.begin()) return std::nullopt;
    const auto i = static_cast<std::size_t>(after - kids.begin()) - 1;
    const std::uint64_t offset = at.offset_ + at.node_->child_offset(i);
    auto parent = std::make_shared<const LinkedNode>(std::move(at));
    at = LinkedNode(kids[i], std::move(parent), i, offset);
  }
}

std::optional<LinkedNode> LinkedNode::find_range(std::uint64_t start, std::uint64_t end_) const {
  // A loop, not recursion: the chain down to the range may be as deep as the tree.
  LinkedNode at = *this;
  while (true) {
    if (at.offset_ == start && at.end() == end_) return at;
    const auto kids = at.node_->children();
    // Only children from the one holding `start` on can hold the range; one block of
    // marks earlier covers an empty child that ends where `start` lies.
    std::size_t i = 0;
    if (kids.size() > 64 && start >= at.offset_) {
      const std::size_t holder =
          std::get<1>(at.node_->node().base().repr)->child_at(start - at.offset_);
      i = holder >= 64 ? (holder / 32 - 1) * 32 : 0;
    }
    std::uint64_t offset = at.offset_ + at.node_->child_offset(i);
    for (; i < kids.size(); ++i) {
      if (offset <= start && offset + kids[i].len() >= end_) break;
      offset += kids[i].len();
    }
    if (i == kids.size()) return std::nullopt;
    auto parent = std::make_shared<const LinkedNode>(std::move(at));
    at = LinkedNode(kids[i], std::move(parent), i, offset);
  }
}

std::optional<LinkedNode> LinkedNode::next_sibling() const {
  if (!parent_) return std::nullopt;
  const auto kids = parent_->get().children();
  std::uint64_t offset = end();
  for (std::size_t i = index_ + 1; i < kids.size(); ++i) {
    if (!is_trivia(kids[i].kind())) return LinkedNode(kids[i], parent_, i, offset);
    offset += kids[i].len();
  }
  return std::nullopt;
}

std::optional<LinkedNode> LinkedNode::prev_sibling() const {
  if (!parent_) return std::nullopt;
  const auto kids = parent_->get().children();
  std::uint64_t offset = offset_;
  for (std::size_t i = index_; i-- > 0;) {
    offset -= kids[i].len();
    if (!is_trivia(kids[i].kind())) return LinkedNode(kids[i], parent_, i, offset);
  }
  return std::nullopt;
}

std::optional<SyntaxKind> LinkedNode::next_sibling_kind() const {
  if (auto s = next_sibling()) return s->kind();
  return std::nullopt;
}

namespace {

bool leaf_node(const SyntaxNode& n) {
  return n.node().base().tag() == Node::Tag::Leaf && !is_trivia(n.kind());
}

// The first leaf in source order (or the last, `backwards`) below `root`, as the child
// indices that lead to it. A walk with an explicit path: a subtree without leaves (all
// trivia or errors) sends the search on to the next sibling, at any depth.
std::optional<std::vector<std::size_t>> leaf_path(const SyntaxNode& root, bool backwards) {
  struct Frame {
    const SyntaxNode* node;
    std::size_t tried;  // children already looked at
  };
  std::vector<Frame> frames{{&root, 0}};
  while (!frames.empty()) {
    Frame& f = frames.back();
    const auto kids = f.node->children();
    if (f.tried == kids.size()) {
      frames.pop_back();
      continue;
    }
    const std::size_t i = backwards ? kids.size() - 1 - f.tried : f.tried;
    ++f.tried;
    const SyntaxNode& c = kids[i];
    if (leaf_node(c)) {
      std::vector<std::size_t> path;
      path.reserve(frames.size());
      for (const Frame& g : frames) {
        const std::size_t n = g.node->children().size();
        path.push_back(backwards ? n - g.tried : g.tried - 1);
      }
      return path;
    }
    if (!c.children().empty()) frames.push_back({&c, 0});
  }
  return std::nullopt;
}

}  // namespace

LinkedNode LinkedNode::along(const std::vector<std::size_t>& path) const {
  LinkedNode at = *this;
  for (const std::size_t i : path) {
    const auto kids = at.node_->children();
    const std::uint64_t offset = at.offset_ + at.node_->child_offset(i);
    auto parent = std::make_shared<const LinkedNode>(std::move(at));
    at = LinkedNode(kids[i], std::move(parent), i, offset);
  }
  return at;
}

std::optional<LinkedNode> LinkedNode::leftmost_leaf() const {
  if (is_leaf()) return *this;
  if (auto path = leaf_path(*node_, false)) return along(*path);
  return std::nullopt;
}

std::optional<LinkedNode> LinkedNode::rightmost_leaf() const {
  if (is_leaf()) return *this;
  if (auto path = leaf_path(*node_, true)) return along(*path);
  return std::nullopt;
}

// Both climb the ancestors in a loop: a chain as deep as the tree must not recurse.
std::optional<LinkedNode> LinkedNode::next_leaf() const {
  for (const LinkedNode* at = this; at != nullptr; at = at->parent_.get()) {
    for (auto sibling = at->next_sibling(); sibling; sibling = sibling->next_sibling()) {
      if (auto leaf = sibling->leftmost_leaf()) return leaf;
    }
  }
  return std::nullopt;
}

std::optional<LinkedNode> LinkedNode::prev_leaf() const {
  for (const LinkedNode* at = this; at != nullptr; at = at->parent_.get()) {
    for (auto sibling = at->prev_sibling(); sibling; sibling = sibling->prev_sibling()) {
      if (auto leaf = sibling->rightmost_leaf()) return leaf;
    }
  }
  return std::nullopt;
}

}  // namespace morvane::syntax

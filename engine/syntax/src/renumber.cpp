#include <algorithm>

#include "morvane/syntax/edit.hpp"

namespace morvane::syntax {
namespace {

bool inner(const SyntaxNode& n) { return n.node().base().tag() == Node::Tag::Inner; }

// The first number past everything `n` and its subtree hold.
std::uint64_t end_of(const SyntaxNode& n) {
  if (inner(n) && n.upper() != 0) return n.upper();
  return n.span().number() + 1;
}

std::uint64_t descendants(std::span<const SyntaxNode> kids, std::size_t from, std::size_t to) {
  std::uint64_t d = 0;
  for (std::size_t k = from; k < to; ++k) d += kids[k].descendants();
  return d;
}

}  // namespace

std::expected<Renumbered, Unnumberable> number_edited(SyntaxNode& node, const SyntaxNode& old,
                                                      FileId id, std::size_t first,
                                                      std::size_t old_last, std::size_t new_last,
                                                      std::uint64_t low, std::uint64_t high,
                                                      bool fresh) {
  const auto kids = node.children();
  const auto old_kids = old.children();
  const std::size_t n = kids.size();
  auto whole = [&]() -> std::expected<Renumbered, Unnumberable> {
    if (auto done = node.numberize(id, low, high); !done) return std::unexpected(done.error());
    return Renumbered{0, n, true, true};
  };
  const Span own = old.span();
  const std::uint64_t upper = old.upper();
  if (!inner(node) || !inner(old) || own.is_detached() || own.id() != id || upper == 0 ||
      first > new_last || new_last > n || first > old_last || old_last > old_kids.size() ||
      n - new_last != old_kids.size() - old_last)
    return whole();
  const std::uint64_t added = descendants(kids, first, new_last);
  const std::uint64_t removed = descendants(old_kids, first, old_last);
  auto number = [&](std::size_t a, std::size_t b, std::uint64_t from, std::uint64_t stride,
                    bool same) -> std::expected<Renumbered, Unnumberable> {
    if (auto done = node.numberize_range(id, own, upper, a, b, from, stride); !done)
      return std::unexpected(done.error());
    return Renumbered{a, b, false, same};
  };

  // The same number of nodes in a freshly numbered node: the node's stride is the one it
  // had, and the new children take the numbers a fresh numbering gives them.
  if (fresh && added == removed) {
    const std::uint64_t stride = numbering_stride(high - low, old.descendants());
    std::uint64_t cursor = low + stride;
    if (first > 0) {
      const SyntaxNode& left = kids[first - 1];
      if (inner(left) && left.upper() != 0)
        cursor = left.upper();
      else if (!inner(left))
        cursor = left.span().number() + (stride - stride / 2);
      else
        cursor = low + stride + stride * descendants(kids, 0, first);
    }
    if (stride != 0) return number(first, new_last, cursor, stride, true);
  }

  // Numbers above everything before child `a` and below the child at `b`.
  auto floor_at = [&](std::size_t a) { return a == 0 ? own.number() + 1 : end_of(kids[a - 1]); };
  auto ceiling_at = [&](std::size_t b) { return b == n ? upper : kids[b].span().number(); };
  if (added == 0) return number(first, new_last, floor_at(first), 1, false);
  const std::uint64_t lo = floor_at(first), hi = ceiling_at(new_last);
  std::uint64_t stride = hi > lo ? (hi - lo) / added : 0;
  // Never sparser than a fresh numbering of the new node: the numbers past the new
  // children stay free for what later edits add there (typing at the end of a text most
  // of all, where the gap reaches the node's upper end), and edits that keep the number
  // of nodes keep the stride.
  stride = std::min(stride,
                    std::max<std::uint64_t>(numbering_stride(high - low, node.descendants()), 1));
  if (stride != 0) return number(first, new_last, lo, stride, false);

  // The gap is too small: ever wider ranges, each numbered within the numbers around it
  // as a node numbers its children, leaving the second half free where it can.
  std::size_t a = first, b = new_last;
  std::uint64_t d = added;
  for (std::size_t w = 1;; w *= 2) {
    const std::size_t a2 = a - std::min(a, w), b2 = std::min(n, b + w);
    d += descendants(kids, a2, a) + descendants(kids, b, b2);
    a = a2;
    b = b2;
    if (a == 0 && b == n) return whole();
    const std::uint64_t from = floor_at(a), to = ceiling_at(b);
    if (const std::uint64_t s = to > from ? numbering_stride(to - from, d) : 0; s != 0)
      return number(a, b, from, s, false);
  }
}

}  // namespace morvane::syntax

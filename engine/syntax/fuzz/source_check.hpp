#pragma once
// The property the source fuzz target checks, shared with the corpus replay test: a
// source made of any bytes holds well-formed text its tree spells out, spans lead back
// to their nodes, the leaf walk of linked nodes agrees with the tree, and highlighting a
// whole tree answers as node-by-node highlighting does. Each check is bounded so a
// megabyte of input stays quick however deep its tree is.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "morvane/syntax/highlight.hpp"
#include "morvane/syntax/linked.hpp"
#include "morvane/syntax/source.hpp"
#include "morvane/utils/utf8.hpp"

namespace morvane::syntax::fuzz {

inline bool check_source(const std::uint8_t* data, std::size_t size) {
  constexpr std::size_t kSampled = 256;     // nodes looked up by span and highlighted alone
  constexpr std::size_t kWalked = 200'000;  // leaves followed by `next_leaf`
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const Source src(FileId::from_raw(1), bytes);
  const std::string_view text = src.text();
  if (!utils::valid_utf8(text)) return false;
  if (src.root().full_text().view() != text) return false;
  if (Source(FileId::from_raw(1), bytes).hash128() != src.hash128()) return false;
  (void)src.root().errors_and_warnings();

  // Pre-order over linked nodes: leaves in source order, and every node highlighted
  // by the remembering highlighter.
  std::vector<LinkedNode> nodes;
  std::vector<std::uint64_t> leaf_offsets;
  Highlighter highlighter;
  std::vector<std::optional<HighlightTag>> tags;
  std::vector<LinkedNode> stack{LinkedNode(src.root())};
  while (!stack.empty()) {
    LinkedNode n = std::move(stack.back());
    stack.pop_back();
    const bool leaf = n.get().node().base().tag() == Node::Tag::Leaf && !is_trivia(n.kind());
    if (leaf) leaf_offsets.push_back(n.offset());
    tags.push_back(highlighter(n));
    auto kids = n.children();
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(std::move(*it));
    nodes.push_back(std::move(n));
  }

  const std::size_t stride = nodes.size() / kSampled + 1;
  for (std::size_t i = 0; i < nodes.size(); i += stride) {
    const LinkedNode& n = nodes[i];
    const auto found = src.find(n.get().span());
    if (!found || &found->get() != &n.get() || found->offset() != n.offset()) return false;
    const auto range = src.span_range(n.get().span());
    if (!range || range->start != n.offset() || range->end != n.end()) return false;
    if (highlight(n) != tags[i]) return false;
  }

  const auto first = LinkedNode(src.root()).leftmost_leaf();
  if (first.has_value() != !leaf_offsets.empty()) return false;
  std::size_t seen = 0;
  for (auto at = first; at && seen < kWalked; at = at->next_leaf(), ++seen) {
    if (at->offset() != leaf_offsets[seen]) return false;
  }
  if (seen < kWalked && seen != leaf_offsets.size()) return false;
  const auto last = LinkedNode(src.root()).rightmost_leaf();
  if (last && last->offset() != leaf_offsets.back()) return false;
  return true;
}

}  // namespace morvane::syntax::fuzz

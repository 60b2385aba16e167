/*
 * Turns the flat list of headings into a tree by level and tracks which headings are collapsed.
 * Collapsing to a level builds the tree afresh, collects the ids of headings that have children at
 * that level or deeper, and replaces the whole collapsed set with them. A level request is
 * consumed once, then applied the same way.
 */
#include "quarnel/app/outline_tree.hpp"

#include <cstddef>

namespace quarnel::app::model {

std::vector<OutlineNode> OutlineNode::tree(const std::vector<core_api::OutlineEntry>& entries) {
  const std::size_t n = entries.size();
  std::vector<std::vector<std::size_t>> kids(n);
  std::vector<std::size_t> roots;
  std::vector<std::size_t> open;  // the chain of headings the next one may nest under
  // A heading nests under the nearest earlier one with a smaller level, even if levels are
  // skipped. For levels 1, 3, 2, the 3 goes under the 1; the 2 then closes the 3 and also goes
  // under the 1.
  for (std::size_t i = 0; i < n; ++i) {
    while (!open.empty() && entries[open.back()].level >= entries[i].level) open.pop_back();
    (open.empty() ? roots : kids[open.back()]).push_back(i);
    open.push_back(i);
  }
  // Children follow their heading, so building back to front finds them ready, with no
  // recursion however deep the document nests.
  std::vector<OutlineNode> built(n);
  for (std::size_t i = n; i-- > 0;) {
    OutlineNode node{entries[i].id, entries[i].text, entries[i].level, std::nullopt};
    // A heading without children keeps nullopt, not an empty list; anchors relies on this to tell
    // leaves apart.
    if (!kids[i].empty()) {
      std::vector<OutlineNode> children;
      children.reserve(kids[i].size());
      // Moving is fine here because an index is filed under one parent or in roots, never both.
      for (std::size_t c : kids[i]) children.push_back(std::move(built[c]));
      node.children = std::move(children);
    }
    built[i] = std::move(node);
  }
  std::vector<OutlineNode> out;
  out.reserve(roots.size());
  for (std::size_t r : roots) out.push_back(std::move(built[r]));
  return out;
}

std::set<std::string> OutlineNode::anchors(const std::vector<OutlineNode>& nodes, int level) {
  std::set<std::string> out;
  std::vector<const OutlineNode*> pending;
  for (const auto& n : nodes) pending.push_back(&n);
  while (!pending.empty()) {
    const OutlineNode* n = pending.back();
    pending.pop_back();
    if (!n->children) continue;
    if (n->level >= level) out.insert(n->id);
    // Children are visited even when their parent is above the wanted level, since deeper ones may
    // still qualify.
    for (const auto& c : *n->children) pending.push_back(&c);
  }
  return out;
}

void OutlineCollapse::set_expanded(const std::string& id, bool expanded) {
  if (expanded)
    collapsed_.erase(id);
  else
    collapsed_.insert(id);
}

void OutlineCollapse::show_levels(const std::vector<core_api::OutlineEntry>& outline, int level) {
  // Level 0 expands everything. Level 2 collapses the parents at level 2 and below and leaves
  // level 1 open.
  collapsed_ = level == 0 ? std::set<std::string>{}
                          : OutlineNode::anchors(OutlineNode::tree(outline), level);
}

void OutlineCollapse::take_request(std::optional<int>& request,
                                   const std::vector<core_api::OutlineEntry>& outline) {
  if (!request) return;
  const int level = *request;
  request.reset();
  show_levels(outline, level);
}

}  // namespace quarnel::app::model

/*
 * Wraps a block and the ordered list right after it in one container when the block carries
 * markers that point at the list's items. wrap_annotated collects the candidates, target_kind
 * decides by kind and options whether each is treated as code or as text, and the markers are then
 * looked for. In code they are only detected, while in text take_text_markers replaces them with
 * raw marker nodes. The tree changes during the pass, so candidates are gathered first and checked
 * again when their turn comes.
 */
#include <string>
#include <vector>

#include "quarnel/extras/annotate.hpp"
#include "quarnel/markdown/tree_text.hpp"

namespace quarnel::extras {
namespace {

using markdown::Node;
using markdown::NodeKind;

constexpr std::string_view kContainer = "qnv-annotated";

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// The first word of an info string (its language); the title the pipeline stores after a
// space or NUL never reaches into it.
std::string_view language(std::string_view info) {
  // Leading space is skipped, so an info string of two spaces, "math", a space and a title gives
  // "math"; an empty or blank one gives an empty view.
  std::size_t start = 0;
  while (start < info.size() && is_space(info[start])) ++start;
  std::size_t end = start;
  while (end < info.size() && !is_space(info[end]) && info[end] != '\0') ++end;
  return info.substr(start, end - start);
}

// The test is called without a null check, so callers must know it is set.
bool paragraph_annotates(const Node* paragraph, AnnotateMarkerTest annotates) {
  return paragraph->kind == NodeKind::Paragraph && annotates(paragraph);
}

enum class Target { None, Code, Text };

Target target_kind(const Node* node, const AnnotateOptions& options) {
  if (node->kind == NodeKind::CodeBlock) {
    // Indented code has no info string to carry options, so only fenced blocks qualify.
    if (!options.highlight || !node->code.fenced) return Target::None;
    std::string_view lang = language(node->code.info);
    if (lang == "math" || lang == "mermaid" || lang == "vegalite" || lang == "vega-lite")
      return Target::None;
    return Target::Code;
  }
  if (!options.attr_list) return Target::None;
  switch (node->kind) {
    case NodeKind::Alert:
      return options.alert_annotates && options.alert_annotates(node) ? Target::Text : Target::None;
    case NodeKind::Paragraph:
      return options.annotate_marker && paragraph_annotates(node, options.annotate_marker)
                 ? Target::Text
                 : Target::None;
    case NodeKind::List:
      return options.annotate_marker && !marker_texts(node, options.annotate_marker).empty()
                 ? Target::Text
                 : Target::None;
    default:
      return Target::None;
  }
}

// Subtrees whose text must stay as it is. The container case covers blocks wrapped earlier in the
// same pass: their markers belong to their own list, not to that of an enclosing target.
bool skips_markers(const Node* node) {
  return node->kind == NodeKind::Link || node->kind == NodeKind::Image ||
         node->kind == NodeKind::WikiLink ||
         (node->kind == NodeKind::NamedContainer && std::string_view(node->literal) == kContainer);
}

// Turns the text markers numbered 1 to `notes` under `root` into marker nodes; true when
// at least one was taken.
bool take_text_markers(markdown::Arena& arena, Node* root, std::span<const std::string_view> lines,
                       std::uint64_t notes) {
  // Nodes are collected before any is split, because split_text changes the tree the walker is
  // moving through.
  std::vector<Node*> texts;
  markdown::Walker walker(root);
  Node* node = nullptr;
  bool entering = false;
  while (walker.next(node, entering)) {
    if (!entering) continue;
    if (node != root && skips_markers(node)) {
      walker.skip_children();
    } else if (node->kind == NodeKind::Text &&
               std::string_view(node->literal).find('(') != std::string_view::npos) {
      texts.push_back(node);
    }
  }
  bool taken = false;
  std::vector<markdown::Piece> pieces;
  for (Node* text_node : texts) {
    const std::string_view text = text_node->literal;
    pieces.clear();
    std::size_t placed = 0;
    std::size_t pos = 0;
    while ((pos = text.find('(', pos)) != std::string_view::npos) {
      // The search resumes just after this parenthesis when the candidate fails, so in "((1)" the
      // second one is still tried.
      std::size_t open = pos++;
      std::size_t digits_end = open + 1;
      // At most five digits are read: with six, the character after the fifth is a digit instead
      // of ")" and the candidate is dropped.
      while (digits_end < text.size() && digits_end - open <= 5 && text[digits_end] >= '0' &&
             text[digits_end] <= '9')
        ++digits_end;
      if (digits_end >= text.size() || text[digits_end] != ')') continue;
      std::string_view digits = text.substr(open + 1, digits_end - open - 1);
      const std::optional<std::uint64_t> number = marker_number(digits);
      // A number above the count of list items has no note to point at and stays plain text.
      if (!number || *number > notes) continue;
      std::size_t end = digits_end + 1;
      if (!markdown::written_at(lines, text_node->pos, text, open, end)) continue;
      if (open > placed)
        pieces.push_back(markdown::literal_piece(NodeKind::Text, text.substr(placed, open - placed),
                                                 placed, open));
      pieces.push_back(
          markdown::literal_piece(NodeKind::Raw, arena.intern(marker_element(*number)), open, end));
      // With "a (1) b", open is 2 and end is 5: the pieces are text 0 to 2, the marker 2 to 5 and,
      // after the loop, text 5 to 7.
      placed = pos = end;
    }
    // Without an accepted marker the node is left whole, and it does not count towards the result.
    if (pieces.empty()) continue;
    if (placed < text.size())
      pieces.push_back(
          markdown::literal_piece(NodeKind::Text, text.substr(placed), placed, text.size()));
    markdown::split_text(arena, text_node, pieces);
    taken = true;
  }
  return taken;
}

}  // namespace

// Items of a tight list with at least one direct child paragraph that passes the test, in list
// order. A null list, a loose list or an unset test gives an empty result.
std::vector<Node*> marker_texts(const Node* list, AnnotateMarkerTest annotates) {
  std::vector<Node*> items;
  if (!list || list->kind != NodeKind::List || !list->list.tight || !annotates) return items;
  for (Node* item = list->first; item; item = item->next)
    for (const Node* child = item->first; child; child = child->next)
      if (paragraph_annotates(child, annotates)) {
        items.push_back(item);
        // One match is enough; going on could list the same item twice.
        break;
      }
  return items;
}

void wrap_annotated(markdown::Arena& arena, Node* root, std::span<const std::string_view> lines,
                    const AnnotateOptions& options) {
  if (!options.highlight && !options.attr_list) return;
  // Only a block followed by an ordered list can be a target. Wrapping never gives a block
  // such a neighbour, so the blocks that lack one now are passed over for good.
  std::vector<Node*> nodes;
  // The kind comparison depends on the order of NodeKind: each kind that target_kind accepts must
  // come no later than Alert, or it is never considered.
  for (Node* n = root; n; n = markdown::next_preorder(root, n))
    if (n->kind <= NodeKind::Alert && n->next && n->next->kind == NodeKind::List &&
        n->next->list.type == markdown::ListType::Ordered)
      nodes.push_back(n);
  // Inner blocks first, so an outer target never takes the markers of an inner one.
  for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
    Node* target = *it;
    Target kind = target_kind(target, options);
    if (kind == Target::None) continue;
    Node* notes = target->next;
    // The neighbour may have changed since collection. With block A followed by ordered lists B
    // and C, B is handled first and may be wrapped with C; A is then followed by a container and
    // must be left alone.
    if (!notes || notes->kind != NodeKind::List || notes->list.type != markdown::ListType::Ordered)
      continue;
    std::uint64_t count = 0;
    for (const Node* item = notes->first; item; item = item->next) ++count;

    bool annotated = false;
    if (kind == Target::Code) {
      annotated = has_code_marker(target->literal, count);
    } else if (target->kind == NodeKind::List) {
      // The |= evaluates its right side each time, so markers in later items are converted even
      // after an earlier item had some.
      for (Node* item : marker_texts(target, options.annotate_marker))
        annotated |= take_text_markers(arena, item, lines, count);
    } else {
      annotated = take_text_markers(arena, target, lines, count);
    }
    if (!annotated) continue;

    Node* container =
        arena.make(NodeKind::NamedContainer,
                   markdown::SourcePos{target->pos.start_line, target->pos.start_column,
                                       notes->pos.end_line, notes->pos.end_column});
    container->literal = kContainer;
    // The container goes in while the target still marks the place; once detached, the target no
    // longer gives a position.
    markdown::insert_before(target, container);
    markdown::detach(target);
    markdown::detach(notes);
    markdown::append_child(container, target);
    markdown::append_child(container, notes);
  }
}

}  // namespace quarnel::extras

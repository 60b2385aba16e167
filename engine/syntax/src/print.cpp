/*
 * Renders a syntax tree as text in two forms: a compact nested line without trivia, and an
 * indented outline with byte ranges, texts and diagnostics. Both walk depth first with their own
 * stack, pushing children in reverse so that they pop in source order.
 */
#include "morvane/syntax/print.hpp"
#include "morvane/utils/display.hpp"

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <sstream>
#include <string_view>
#include <vector>

namespace morvane::syntax {
namespace {

void quote(std::string& out, std::string_view text) { out += utils::display::quoted(text); }

}  // namespace

std::string compact_tree(const SyntaxNode& root) {
  // Explicit stack: trees may be deep.
  struct Item {
    const SyntaxNode* node;
    // Marks the closing parenthesis of an inner node; such an item carries no node.
    bool close;
  };
  std::string out;
  std::vector<Item> stack{{&root, false}};
  bool first = true;
  while (!stack.empty()) {
    const Item item = stack.back();
    stack.pop_back();
    if (item.close) {
      out += ')';
      continue;
    }
    const SyntaxNode& n = *item.node;
    if (is_trivia(n.kind())) continue;
    if (!first && !out.empty() && out.back() != '(') out += ' ';
    first = false;
    if (const ErrorNode* e = n.error_node()) {
      out += 'E';
      quote(out, e->message.view());
      // An error node is shown by its message alone, without its text.
      continue;
    }
    out += identifier(n.kind());
    if (n.warned() && !n.own_warnings().empty()) out += '!';
    const auto children = n.children();
    if (n.node().base().tag() != Node::Tag::Inner) continue;
    out += '(';
    // Pushed before the children, so it pops after their whole subtrees. An inner node A with
    // leaves B and C prints as `A(B C)`, and one without children as `A()`.
    stack.push_back({nullptr, true});
    for (std::size_t i = children.size(); i-- > 0;) stack.push_back({&children[i], false});
  }
  return out;
}

void outline_tree(std::ostream& os, const SyntaxNode& root) {
  struct Item {
    const SyntaxNode* node;
    std::size_t depth;
    std::uint64_t offset;
  };
  // One line at a time, so a huge tree streams out instead of piling up in memory.
  std::string out;
  auto indent = [&out](std::size_t depth, std::size_t extra) {
    // The depth is capped, so lines in a very deep tree stop growing wider; `extra` is added after
    // the cap and still sets messages apart from their node.
    out.append(2 * std::min(depth, kMaxOutlineIndent) + extra, ' ');
  };
  std::vector<Item> stack{{&root, 0, 0}};
  auto messages = [&](std::size_t depth, std::string_view label, std::string_view message,
                      const std::vector<Hint>& hints) {
    indent(depth, 2);
    out += label;
    out += ": ";
    out += message;
    out += '\n';
    for (const auto& h : hints) {
      indent(depth, 4);
      out += "hint: ";
      out += h.message.view();
      out += '\n';
    }
  };
  while (!stack.empty()) {
    const Item item = stack.back();
    stack.pop_back();
    const SyntaxNode& n = *item.node;
    out.clear();
    indent(item.depth, 0);
    out += identifier(n.kind());
    out += ' ';
    out += std::to_string(item.offset);
    out += "..";
    out += std::to_string(item.offset + n.len());
    const Node& base = n.node().base();
    if (base.tag() != Node::Tag::Inner) {
      out += ' ';
      quote(out, n.error_node() ? n.error_node()->text.view() : n.leaf_text());
    }
    out += '\n';
    if (const ErrorNode* e = n.error_node())
      messages(item.depth, "error", e->message.view(), e->hints);
    if (n.warned()) {
      for (const Warning* w : n.own_warnings())
        messages(item.depth, "warning", w->message.view(), w->hints);
    }
    os << out;
    const auto children = n.children();
    // Start offsets are found backwards from the node's end. With a node at 10 and children of
    // lengths 3 and 4, `end` goes from 17 to 13 for the second child and to 10 for the first.
    std::uint64_t end = item.offset + n.len();
    for (std::size_t i = children.size(); i-- > 0;) {
      end -= children[i].len();
      stack.push_back({&children[i], item.depth + 1, end});
    }
  }
}

std::string outline_tree(const SyntaxNode& root) {
  std::ostringstream os;
  outline_tree(os, root);
  // Calling `str` on an rvalue lets the stream hand over its buffer instead of copying it.
  return std::move(os).str();
}

}  // namespace morvane::syntax

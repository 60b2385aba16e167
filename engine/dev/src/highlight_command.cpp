/*
 * Walks the tree in preorder with an explicit stack, so deep nesting uses heap memory rather than
 * call stack.
 */
#include "highlight_command.hpp"

#include <vector>

#include "morvane/syntax/highlight.hpp"

namespace morvane::dev {

void print_highlight(std::ostream& out, const syntax::SyntaxNode& root) {
  syntax::Highlighter highlight;
  std::vector<syntax::LinkedNode> stack{syntax::LinkedNode(root)};
  while (!stack.empty()) {
    const syntax::LinkedNode node = stack.back();
    stack.pop_back();
    if (const auto tag = highlight(node)) {
      out << node.offset() << ".." << node.end() << ' ' << syntax::identifier(node.kind());
      if (node.get().children().empty()) out << " \"" << node.get().full_text().view() << '"';
      out << ' ' << syntax::scope_name(*tag) << '\n';
    }
    const auto kids = node.children();
    // Pushed last to first, so the first child is popped next and its whole subtree prints before
    // its siblings.
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(*it);
  }
}

}  // namespace morvane::dev

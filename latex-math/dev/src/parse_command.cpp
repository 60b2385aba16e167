#include <vector>

#include "commands.hpp"
#include "kelvex/parser/parser.hpp"
#include "quote.hpp"

namespace kelvex::dev {

bool print_tree(std::ostream& out, std::ostream& err, std::string_view snippet) {
  auto tree = parser::parse(snippet);
  if (!tree) {
    err << "kelvex-dev: " << tree.error() << '\n';
    return false;
  }
  // Depth first, with an explicit stack: a tree of scripts on scripts can be deep.
  std::vector<std::pair<parser::NodeRef, std::size_t>> stack{{tree->root(), 0}};
  while (!stack.empty()) {
    const auto [node, depth] = stack.back();
    stack.pop_back();
    out << std::string(2 * depth, ' ') << parser::kind_name(node.kind()) << ' ' << depth << ' '
        << quoted(node.text()) << '\n';
    if (node.is_token()) continue;
    for (std::size_t i = node.child_count(); i-- > 0;) stack.push_back({node.child(i), depth + 1});
  }
  return true;
}

}  // namespace kelvex::dev

/*
 * Runs the lexer until its end token and prints each token as it comes. Positions are not read
 * from the nodes: `print_tokens` takes the start from the lexer's cursor, and `print_node` adds up
 * child lengths from there.
 */
#include "lex_command.hpp"
#include "morvane/utils/display.hpp"

#include <cstdio>
#include <string>

namespace morvane::dev {
namespace {

std::string quoted(std::string_view text) { return morvane::utils::display::quoted(text); }

void print_node(std::ostream& out, const syntax::SyntaxNode& node, std::size_t start, int depth) {
  const std::string indent(static_cast<std::size_t>(depth) * 2, ' ');
  out << indent << syntax::identifier(node.kind()) << ' ' << start << ".." << start + node.len();
  if (node.children().empty()) out << ' ' << quoted(node.leaf_text());
  out << '\n';
  // Diagnostics are requested once, at the token's root, and not again for its children.
  if (depth == 0) {
    const auto diags = node.errors_and_warnings();
    for (const auto* list : {&diags.errors, &diags.warnings}) {
      for (const auto& d : *list) {
        out << indent << "  " << (d.severity == syntax::Severity::Error ? "error: " : "warning: ")
            << d.message.view() << '\n';
        for (const auto& h : d.hints) out << indent << "    hint: " << h.v.view() << '\n';
      }
    }
  }
  std::size_t at = start;
  for (const auto& child : node.children()) {
    // Children lie end to end: from 10, lengths 2 and 3 give 10..12 and 12..15.
    print_node(out, child, at, depth + 1);
    at += child.len();
  }
}

}  // namespace

void print_tokens(std::ostream& out, std::string_view text, syntax::SyntaxMode mode) {
  syntax::Lexer lexer(text, mode);
  while (true) {
    // Read before `next`, which moves the cursor past the token.
    const std::size_t start = lexer.cursor();
    auto [kind, node] = lexer.next();
    if (kind == syntax::SyntaxKind::End) break;
    // Lexer-built nodes are shallow except field-access chains; print those flat.
    if (kind == syntax::SyntaxKind::MathFieldAccess) {
      out << "MathFieldAccess " << start << ".." << start + node.len() << ' '
          << quoted(node.full_text().view()) << '\n';
      continue;
    }
    print_node(out, node, start, 0);
  }
}

}  // namespace morvane::dev

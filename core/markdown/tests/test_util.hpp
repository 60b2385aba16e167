/*
 * Gives the parser tests a shared set of options, a parse and render in one call, and a text form
 * of a tree that compares as a string. html_of drops its arena on return, so only the string
 * survives; outline walks nodes the caller owns, so their arena must still be alive.
 */
#pragma once
// Helpers shared by the parser tests.

#include <string>

#include "quarnel/markdown/html.hpp"
#include "quarnel/markdown/parser.hpp"

namespace quarnel::markdown::testing {

inline Options all_extensions() {
  Options o;
  o.tables = o.strikethrough = o.autolinks = o.task_lists = o.footnotes = o.alerts = true;
  o.math_dollars = o.math_code = o.description_lists = true;
  o.front_matter_delimiter = "---";
  return o;
}

inline std::string html_of(const std::string& text, const Options& o) {
  Arena arena;
  return to_html(parse(arena, text, o), o);
}

// One line per node in pre-order: indentation, kind number and position.
inline std::string outline(Node* root) {
  std::string out;
  int depth = 0;
  Walker w(root);
  Node* n;
  bool entering;
  while (w.next(n, entering)) {
    if (!entering) {
      // Only a node with children moves the depth, on entering and on leaving, so the count
      // balances whether or not leaves are reported twice.
      if (n->first) --depth;
      continue;
    }
    out += std::string(static_cast<std::size_t>(depth) * 2, ' ');
    out += std::to_string(static_cast<int>(n->kind)) + " " + sourcepos_text(n->pos) + "\n";
    if (n->first) ++depth;
  }
  return out;
}

}  // namespace quarnel::markdown::testing

#pragma once
// A tree in one line: a node as Kind(children) without the "Node" of its kind's name, a token
// as its quoted text, led by "sym:" or "err:" for symbol and error tokens.

#include <string>

#include "kelvex/parser/tree.hpp"

namespace kelvex::parser::testing {

inline std::string quote(std::string_view s) {
  std::string out = "\"";
  for (const char c : s) {
    if (c == '\\' || c == '"') out += '\\';
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    out += c;
  }
  return out + "\"";
}

inline std::string sexpr(NodeRef n) {
  if (n.is_token()) {
    const std::string lead = n.kind() == SyntaxKind::SymbolTok  ? "sym:"
                             : n.kind() == SyntaxKind::ErrorTok ? "err:"
                                                                : "";
    return lead + quote(n.token_text());
  }
  std::string name(kind_name(n.kind()));
  if (name == "ErrorTok") name = "Error";
  if (name.ends_with("Node")) name.resize(name.size() - 4);
  std::string out = name + "(";
  bool first = true;
  for (NodeRef c : n.children()) {
    if (!first) out += ' ';
    first = false;
    out += sexpr(c);
  }
  return out + ")";
}

}  // namespace kelvex::parser::testing

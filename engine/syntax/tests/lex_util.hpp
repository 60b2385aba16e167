/*
 * Turns lexer output into plain values that test tables can compare and print. Both helpers run a
 * fresh Lexer from the start of the text and pull tokens until End: lex copies the kind and text
 * of each token, while first_error stops at the first token that carries an error node. The
 * strings are owned copies, so results stay valid after the lexer and its nodes are gone.
 */
#pragma once
// Helpers for token tables in tests.

#include <ostream>
#include <string>
#include <vector>

#include "morvane/syntax/lexer.hpp"

namespace morvane::syntax::testing {

struct Tok {
  SyntaxKind kind;
  std::string text;
  friend bool operator==(const Tok&, const Tok&) = default;
  friend std::ostream& operator<<(std::ostream& os, const Tok& t) {
    return os << identifier(t.kind) << " \"" << t.text << "\"";
  }
};

inline std::vector<Tok> lex(std::string_view text, SyntaxMode mode = SyntaxMode::Markup) {
  Lexer lexer(text, mode);
  std::vector<Tok> out;
  while (true) {
    auto [kind, node] = lexer.next();
    // End is not recorded, so empty text gives an empty vector.
    if (kind == SyntaxKind::End) break;
    out.push_back({kind, std::string(node.full_text().view())});
  }
  return out;
}

// The message and hints of the first error token (empty when there is none).
struct Err {
  std::string text;
  std::string message;
  std::vector<std::string> hints;
  friend bool operator==(const Err&, const Err&) = default;
  friend std::ostream& operator<<(std::ostream& os, const Err& e) {
    os << '"' << e.text << "\": " << e.message;
    for (const auto& h : e.hints) os << " | " << h;
    return os;
  }
};

inline Err first_error(std::string_view text, SyntaxMode mode = SyntaxMode::Markup) {
  Lexer lexer(text, mode);
  while (true) {
    auto [kind, node] = lexer.next();
    if (kind == SyntaxKind::End) return {};
    if (const ErrorNode* e = node.error_node()) {
      Err out{std::string(e->text.view()), std::string(e->message.view()), {}};
      for (const auto& h : e->hints) out.hints.emplace_back(h.message.view());
      return out;
    }
  }
}

}  // namespace morvane::syntax::testing

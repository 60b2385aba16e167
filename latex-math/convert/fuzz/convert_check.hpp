#pragma once
// The properties every snippet must keep, fuzzed or not:
// - parsing succeeds, and the tree holds every token of the lexer's stream in order, but
//   for the trivia set aside between a command and its arguments and the conditionals of
//   raw blocks;
// - the tree grows linearly with the stream;
// - conversion returns markup or one error text, in both modes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "kelvex/convert/convert.hpp"
#include "kelvex/lexer/lexer.hpp"
#include "kelvex/lexer/macro_engine.hpp"
#include "kelvex/parser/parser.hpp"

namespace kelvex::convert::fuzz {

inline bool droppable(const lexer::Token& t) {
  return t.is_trivia() ||
         (t.kind == lexer::TokenKind::Command &&
          (t.command == lexer::CommandKind::Conditional || t.command == lexer::CommandKind::EndIf));
}

// Where a token's text lies: its offset in the snippet, or for a text the macro engine
// made up, its own address (the same in every run).
struct Span {
  bool in_source;
  std::uintptr_t start;
  std::size_t size;
};

inline Span span_of(std::string_view text, std::string_view source) {
  const auto p = reinterpret_cast<std::uintptr_t>(text.data());
  const auto base = reinterpret_cast<std::uintptr_t>(source.data());
  if (p >= base && p + text.size() <= base + source.size()) return {true, p - base, text.size()};
  return {false, p, text.size()};
}

inline bool check_tree(std::string_view source, const parser::Tree& tree) {
  const auto tokens = tree.tokens();
  std::size_t ti = 0;
  lexer::Lexer lex = lexer::make_lexer(source);
  std::size_t stream = 0;
  while (auto item = lex.eat()) {
    ++stream;
    const Span want = span_of(item->text, source);
    std::uintptr_t at = want.start;
    // The tree's tokens tile the stream token (one word may be split into characters).
    while (ti < tokens.size() && at < want.start + want.size) {
      const Span got = span_of(tree.element(tokens[ti]).text, tree.source());
      if (got.in_source != want.in_source || got.start != at) break;
      at += got.size;
      ++ti;
    }
    const bool whole = at == want.start + want.size && (want.size > 0 || ti > 0);
    if (whole && at != want.start) continue;
    if (want.size == 0 && ti < tokens.size() &&
        span_of(tree.element(tokens[ti]).text, tree.source()).start == want.start) {
      ++ti;
      continue;
    }
    if (at != want.start || !droppable(item->token)) return false;
  }
  // A token is one element, and each makes at most a few nodes around it.
  return ti == tokens.size() && tree.element_count() <= 4 * (tokens.size() + stream) + 1;
}

inline bool check_snippet(const std::uint8_t* data, std::size_t size) {
  const std::string_view source(reinterpret_cast<const char*>(data), size);
  auto tree = parser::parse(source);
  if (!tree || !check_tree(source, *tree)) return false;
  for (const bool math : {true, false}) {
    auto out = convert_snippet(source, math);
    if (!out && !out.error().starts_with("error: ")) return false;
    if (!out && out.error().starts_with("error: internal error")) return false;
  }
  return true;
}

}  // namespace kelvex::convert::fuzz

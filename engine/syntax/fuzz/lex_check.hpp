#pragma once
// The property the lexer fuzz target checks, shared with the corpus replay test:
// in every mode, and with the mode switched between tokens as the parser does, every
// token consumes input and the token texts concatenate to the input.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "morvane/syntax/lexer.hpp"

namespace morvane::syntax::fuzz {

inline bool lexes_losslessly(std::string_view text, SyntaxMode mode, std::uint32_t switch_seed) {
  Lexer lexer(text, mode);
  std::string out;
  std::size_t last = 0;
  std::uint32_t state = switch_seed;
  for (std::size_t guard = 0; guard <= text.size() + 1; ++guard) {
    if (switch_seed != 0) {
      state = state * 1103515245u + 12345u;
      lexer.set_mode(static_cast<SyntaxMode>((state >> 16) % 3));
    }
    auto [kind, node] = lexer.next();
    if (kind == SyntaxKind::End) return out == text && node.len() == 0;
    if (node.len() == 0 || lexer.cursor() != last + node.len()) return false;
    out += node.full_text().view();
    (void)node.errors_and_warnings();
    last = lexer.cursor();
  }
  return false;  // more tokens than bytes: the lexer did not advance
}

inline bool check_lexing(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const auto mode : {SyntaxMode::Markup, SyntaxMode::Math, SyntaxMode::Code}) {
    if (!lexes_losslessly(text, mode, 0)) return false;
  }
  const std::uint32_t seed =
      size > 0 ? 0x9e3779b9u ^ data[0] ^ (static_cast<std::uint32_t>(size) << 8) : 1;
  return lexes_losslessly(text, SyntaxMode::Markup, seed);
}

}  // namespace morvane::syntax::fuzz

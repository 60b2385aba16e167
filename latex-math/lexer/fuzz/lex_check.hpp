#pragma once
// The properties every input must keep, fuzzed or not:
// - the recogniser's tokens are non-empty, adjacent, and cover the source, so their texts
//   concatenate to it (an environment token's text is its name, found inside its span);
// - the macro engine returns, and its output is bounded by the input and the caps.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "kelvex/lexer/lexer.hpp"
#include "kelvex/lexer/macro_engine.hpp"

namespace kelvex::lexer::fuzz {

inline bool check_recogniser(std::string_view source, std::size_t& count) {
  Recogniser rec(source, commands::CommandTable::default_table());
  std::size_t at = 0;
  count = 0;
  while (rec.lex()) {
    if (rec.start() != at || rec.end() <= rec.start() || rec.end() > source.size()) return false;
    const Token t = *rec.token();
    if (t.kind == TokenKind::Command &&
        (t.command == CommandKind::BeginEnv || t.command == CommandKind::EndEnv)) {
      const std::string_view name = rec.env_name();
      if (name.data() < rec.text().data() ||
          name.data() + name.size() > rec.text().data() + rec.text().size()) {
        return false;
      }
    }
    at = rec.end();
    ++count;
  }
  return at == source.size();
}

inline bool check_lexing(const std::uint8_t* data, std::size_t size,
                         ExpansionLimits limits = ExpansionLimits{1'000, 100'000}) {
  const std::string_view source(reinterpret_cast<const char*>(data), size);
  std::size_t raw = 0;
  if (!check_recogniser(source, raw)) return false;
  auto engine = std::make_unique<MacroEngine>(commands::CommandTable::default_table(), limits);
  const MacroEngine* stats = engine.get();
  Lexer lexer(source, commands::CommandTable::default_table(), std::move(engine));
  std::size_t out = 0;
  // Each output token is a source token, an expansion token, or one error or made-up
  // token per source token at most.
  const std::size_t bound = 2 * raw + limits.max_tokens + 1;
  while (lexer.eat()) {
    if (++out > bound) return false;
  }
  return stats->expansions() <= limits.max_expansions &&
         stats->produced_tokens() <= limits.max_tokens;
}

}  // namespace kelvex::lexer::fuzz

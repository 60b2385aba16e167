#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "kelvex/lexer/lexer.hpp"
#include "kelvex/lexer/macro_engine.hpp"

namespace kelvex::lexer::testing {

// "Kind payload|text" for every token of the recogniser alone.
inline std::vector<std::string> raw_tokens(std::string_view source) {
  Lexer lexer(source, commands::CommandTable::default_table(), std::make_unique<RawStream>());
  std::vector<std::string> out;
  while (auto item = lexer.eat())
    out.push_back(describe(item->token) + "|" + std::string(item->text));
  return out;
}

// The texts of the expanded tokens, white space and comments left out; error tokens as
// "!message" with "_" for its spaces.
inline std::vector<std::string> expanded_texts(std::string_view source) {
  Lexer lexer = make_lexer(source);
  std::vector<std::string> out;
  while (auto item = lexer.eat()) {
    if (item->token.is_trivia()) continue;
    std::string text(item->text);
    if (item->token.kind == TokenKind::Error) {
      std::replace(text.begin(), text.end(), ' ', '_');
      text.insert(0, "!");
    }
    out.push_back(std::move(text));
  }
  return out;
}

inline std::vector<std::string> split(std::string_view texts) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < texts.size()) {
    const std::size_t end = texts.find(' ', start);
    out.emplace_back(texts.substr(start, end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return out;
}

}  // namespace kelvex::lexer::testing

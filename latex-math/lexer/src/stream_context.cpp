/*
 * Hands out tokens one at a time, taking pushed-back ones before asking the recogniser for more.
 * next_token() just returns a token, while next_stream() also stores it in pending.slot, the
 * current token that the helpers inspect. A caller therefore calls next_stream() once before
 * read_until_balanced() or peek_u8_opt(), which start at the current token and leave the slot past
 * the closing one if it was there.
 */
#include "kelvex/lexer/stream_context.hpp"

#include <utility>

namespace kelvex::lexer {

StreamContext::StreamContext(std::string_view source, commands::CommandTable command_table)
    : recogniser_(source, std::move(command_table)) {}

std::optional<LexItem> StreamContext::next_token() {
  if (!pending.buffer.empty()) {
    // The buffer is a stack, so a sequence to be replayed in order has to be pushed in reverse.
    LexItem item = pending.buffer.back();
    pending.buffer.pop_back();
    return item;
  }
  if (!recogniser_.lex()) return std::nullopt;
  const Token tok = *recogniser_.token();
  // The name span is overwritten by the next "\begin"/"\end", so take it now.
  const bool env = tok.kind == TokenKind::Command &&
                   (tok.command == CommandKind::BeginEnv || tok.command == CommandKind::EndEnv);
  return LexItem{tok, env ? recogniser_.env_name() : recogniser_.text()};
}

const std::optional<LexItem>& StreamContext::next_stream() {
  pending.slot = next_token();
  return pending.slot;
}

void StreamContext::eat_if(const Token& token) {
  if (pending.slot && pending.slot->token == token) next_stream();
}

void StreamContext::skip_trivia() {
  while (pending.slot && pending.slot->token.is_trivia()) next_stream();
}

std::vector<LexItem> StreamContext::read_until_balanced(GroupKind group) {
  std::vector<LexItem> collected;
  std::size_t depth = 0;
  for (const std::optional<LexItem>* cur = &pending.slot; cur->has_value(); cur = &next_stream()) {
    const Token& t = (*cur)->token;
    // Tested before the depth changes, so the group's own closing token is not collected. Depth
    // counts curly braces alone: for Bracket, "a[b]c]" ends at the first "]".
    if (depth == 0 && t == Token::close(group)) break;
    if (t == Token::open(GroupKind::Curly)) ++depth;
    // A stray "}" inside a bracket group does not go below zero, so the group's own "]"
    // still ends it instead of the rest of the snippet being swallowed.
    if (t == Token::close(GroupKind::Curly) && depth > 0) --depth;
    collected.push_back(**cur);
  }
  eat_if(Token::close(group));
  return collected;
}

namespace {

std::optional<std::uint8_t> parse_u8(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  unsigned value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
    // Checking after every digit keeps value at 2559 or less, so a long run of digits cannot
    // overflow.
    if (value > 255) return std::nullopt;
  }
  return static_cast<std::uint8_t>(value);
}

}  // namespace

std::optional<std::uint8_t> StreamContext::peek_u8_opt(GroupKind group) {
  std::optional<std::uint8_t> count;
  if (pending.slot && pending.slot->token.kind == TokenKind::Word)
    count = parse_u8(pending.slot->text);
  // Advances at least once, so a word that is no number is consumed too: "x]z" gives no count and
  // still ends on "z".
  do {
    next_stream();
  } while (pending.slot && pending.slot->token.is_trivia());
  eat_if(Token::close(group));
  return count;
}

}  // namespace kelvex::lexer

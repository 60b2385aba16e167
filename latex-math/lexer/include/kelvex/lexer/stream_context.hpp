#pragma once
// The recogniser plus a stack of pending tokens (pushed back, or produced by macro
// expansion), and the look-aheads the macro engine reads definitions with.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "kelvex/lexer/recogniser.hpp"
#include "kelvex/lexer/token.hpp"

namespace kelvex::lexer {

// A stack of tokens (the next one is the last element) and one current-token slot.
struct LexCache {
  LexCache() { buffer.reserve(8); }
  std::vector<LexItem> buffer;
  std::optional<LexItem> slot;
};

class StreamContext {
 public:
  StreamContext(std::string_view source, commands::CommandTable command_table);

  // Pops the pending stack, or recognises the next source token. A well-formed
  // "\begin{…}" or "\end{…}" has the environment name as its text.
  std::optional<LexItem> next_token();
  // `next_token`, kept as the current raw token.
  const std::optional<LexItem>& next_stream();
  const std::optional<LexItem>& current() const { return pending.slot; }
  void set_current(LexItem item) { pending.slot = item; }
  // Moves on when the current raw token equals `token` (kind and payload, not text).
  void eat_if(const Token& token);
  void skip_trivia();
  // Tokens up to the closing token of kind `group` at brace depth 0, which is consumed.
  // Only braces nest. The end of the source ends the collection without an error.
  std::vector<LexItem> read_until_balanced(GroupKind group);
  // The count of a definition such as the "2" of "[2]": 0 to 255 or none. Moves past the
  // following trivia and consumes the closing token when it is there.
  std::optional<std::uint8_t> peek_u8_opt(GroupKind group);
  // Pushed tokens come back last-in first-out.
  void push_pending(const LexItem& item) { pending.buffer.push_back(item); }

  const commands::CommandTable& command_table() const { return recogniser_.command_table(); }
  std::string_view source() const { return recogniser_.source(); }

  LexCache out;      // tokens ready for the parser; the slot is its current token
  LexCache pending;  // the pending stack; the slot is the current raw token

 private:
  Recogniser recogniser_;
};

}  // namespace kelvex::lexer

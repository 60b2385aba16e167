/*
 * Keeps one token ready ahead of the parser. Taking it fetches the next, first from the ready
 * buffer and, once that is empty, by a bump of the token stream.
 */
#include "kelvex/lexer/lexer.hpp"

#include <algorithm>
#include <utility>

#include "kelvex/lexer/macro_engine.hpp"

namespace kelvex::lexer {

void RawStream::bump(StreamContext& ctx) {
  auto& out = ctx.out.buffer;
  while (out.size() < kRefillBatch) {
    auto item = ctx.next_token();
    if (!item) break;
    out.push_back(*item);
  }
  // The buffer is a stack whose last element comes next, so the batch read in source order is
  // turned round.
  std::reverse(out.begin(), out.end());
  if (out.empty()) {
    ctx.out.slot.reset();
  } else {
    ctx.out.slot = out.back();
    out.pop_back();
  }
}

Lexer::Lexer(std::string_view source, commands::CommandTable command_table,
             std::unique_ptr<TokenStream> bumper)
    : ctx_(source, std::move(command_table)), bumper_(std::move(bumper)) {
  fetch();
}

void Lexer::fetch() {
  if (!ctx_.out.buffer.empty()) {
    ctx_.out.slot = ctx_.out.buffer.back();
    ctx_.out.buffer.pop_back();
  } else {
    bumper_->bump(ctx_);
  }
}

std::optional<LexItem> Lexer::eat() {
  // Taking past the end is the caller's fault; it gets none rather than a stop.
  if (!ctx_.out.slot) return std::nullopt;
  std::optional<LexItem> taken = std::exchange(ctx_.out.slot, std::nullopt);
  fetch();
  return taken;
}

Lexer make_lexer(std::string_view source, commands::CommandTable command_table) {
  // The engine gets its own copy of the table first, because the next line moves the table away.
  auto engine = std::make_unique<MacroEngine>(command_table);
  return Lexer(source, std::move(command_table), std::move(engine));
}

}  // namespace kelvex::lexer

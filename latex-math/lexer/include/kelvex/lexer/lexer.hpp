#pragma once
// The lexer front the parser reads: a stream context and the processor that refills its
// output cache in batches (the macro engine, or the recogniser alone for raw output).

#include <memory>
#include <optional>
#include <string_view>

#include "kelvex/lexer/stream_context.hpp"

namespace kelvex::lexer {

// The number of tokens one refill prepares before handing control back to the parser.
inline constexpr std::size_t kRefillBatch = 169;

class TokenStream {
 public:
  virtual ~TokenStream() = default;
  // Called with the output buffer empty; leaves the next token in the output slot (none
  // only at the end of all input) and the following ones in the buffer, in reverse order.
  virtual void bump(StreamContext& ctx) = 0;
};

// The recogniser's tokens, unchanged.
class RawStream final : public TokenStream {
 public:
  void bump(StreamContext& ctx) override;
};

class Lexer {
 public:
  Lexer(std::string_view source, commands::CommandTable command_table,
        std::unique_ptr<TokenStream> bumper);

  const std::optional<LexItem>& peek() const { return ctx_.out.slot; }
  // Takes the current token and makes the next one current; none once the input is used up.
  std::optional<LexItem> eat();

  TokenStream& bumper() { return *bumper_; }

 private:
  void fetch();

  StreamContext ctx_;
  std::unique_ptr<TokenStream> bumper_;
};

// A lexer whose tokens have been through the macro engine.
Lexer make_lexer(std::string_view source,
                 commands::CommandTable command_table = commands::CommandTable::default_table());

}  // namespace kelvex::lexer

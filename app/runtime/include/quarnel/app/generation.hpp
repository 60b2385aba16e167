#pragma once
// Tells whether an asynchronous result still belongs to the newest request: take next()
// when a request starts, carry the token through the work, and drop the result silently
// unless is_current(token) still holds when it comes back.

#include <cstdint>

namespace quarnel::app::runtime {

class Generation {
 public:
  struct Token {
    std::uint64_t value = 0;
    friend bool operator==(Token, Token) = default;
  };

  // Wraps around modulo 2^64: unsigned arithmetic never traps.
  Token next() { return Token{++value_}; }
  bool is_current(Token token) const { return token.value == value_; }
  std::uint64_t value() const { return value_; }

  // For tests of the wrap-around only.
  static Generation starting_at(std::uint64_t value) {
    Generation g;
    g.value_ = value;
    return g;
  }

 private:
  std::uint64_t value_ = 0;
};

}  // namespace quarnel::app::runtime

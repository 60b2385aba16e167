// libFuzzer target for the lexer.

#include <cstdint>
#include <cstdlib>

#include "lex_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!morvane::syntax::fuzz::check_lexing(data, size)) std::abort();
  return 0;
}

// libFuzzer target for the lexer with the macro engine.

#include <cstdint>
#include <cstdlib>

#include "lex_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!kelvex::lexer::fuzz::check_lexing(data, size)) std::abort();
  return 0;
}

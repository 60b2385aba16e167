// libFuzzer target for the parser.

#include <cstdint>
#include <cstdlib>

#include "parse_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!morvane::syntax::fuzz::check_parsing(data, size)) std::abort();
  return 0;
}

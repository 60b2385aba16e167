// libFuzzer target for parsing and converting a snippet.

#include <cstdint>
#include <cstdlib>

#include "convert_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!kelvex::convert::fuzz::check_snippet(data, size)) std::abort();
  return 0;
}

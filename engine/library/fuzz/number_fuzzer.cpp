// libFuzzer target for the number parsers and the decimal operations.

#include <cstdint>
#include <cstdlib>

#include "number_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!morvane::library::fuzz::check_numbers(data, size)) std::abort();
  return 0;
}

// libFuzzer target for the value operators.

#include <cstdint>
#include <cstdlib>

#include "value_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!morvane::library::fuzz::check_values(data, size)) std::abort();
  return 0;
}

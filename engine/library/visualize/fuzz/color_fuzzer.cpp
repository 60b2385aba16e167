// libFuzzer target for colours.

#include <cstdint>
#include <cstdlib>

#include "color_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Aborting turns a false result into a crash that the fuzzer reports.
  if (!morvane::library::fuzz::check_color(data, size)) std::abort();
  return 0;
}

// libFuzzer target over font bytes.

#include <cstdint>
#include <cstdlib>

#include "font_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!morvane::library::text::fuzz::check_font(data, size)) std::abort();
  return 0;
}

// libFuzzer target over font bytes (built by engine/library/fuzz/run-fuzz.sh with
// TARGET=font).

#include <cstdint>
#include <cstdlib>

#include "font_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!morvane::library::text::fuzz::check_font(data, size)) std::abort();
  return 0;
}

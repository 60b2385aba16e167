// libFuzzer target for the text and bytes operations.

#include <cstdint>
#include <cstdlib>

#include "text_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!morvane::library::fuzz::check_text(data, size)) std::abort();
  return 0;
}

// libFuzzer target for the glob matcher.

#include <cstdint>
#include <cstdlib>

#include "glob_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!kelvex::glob::fuzz::check_glob(data, size)) std::abort();
  return 0;
}

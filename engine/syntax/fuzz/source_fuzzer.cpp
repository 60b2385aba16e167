// libFuzzer target for sources, linked nodes and highlighting (built by run-fuzz.sh).

#include <cstdint>
#include <cstdlib>

#include "source_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!morvane::syntax::fuzz::check_source(data, size)) std::abort();
  return 0;
}

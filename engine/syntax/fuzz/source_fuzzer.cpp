// libFuzzer target for sources, linked nodes and highlighting. Its inputs go up to a
// megabyte (source_fuzzer.flags), where deep trees and dense errors show.

#include <cstdint>
#include <cstdlib>

#include "source_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!morvane::syntax::fuzz::check_source(data, size)) std::abort();
  return 0;
}

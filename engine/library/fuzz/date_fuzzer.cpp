// libFuzzer target for display patterns and the arithmetic of datetimes with durations.

#include <cstdint>
#include <cstdlib>

#include "date_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!morvane::library::fuzz::check_dates(data, size)) std::abort();
  return 0;
}

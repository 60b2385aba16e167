// libFuzzer target over locale files: any bytes give a locale or an error.

#include <cstdint>
#include <string_view>

#include "morvane/csl/locale.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto locale = morvane::csl::parse_locale(bytes);
  if (locale && locale->lang.empty()) __builtin_trap();
  return 0;
}

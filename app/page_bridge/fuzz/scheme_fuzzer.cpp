// libFuzzer target: any bytes as a request URL of the preview scheme.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "scheme_fuzz_one.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  quarnel::app::page_bridge::fuzz::scheme_fuzz_one(
      std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}

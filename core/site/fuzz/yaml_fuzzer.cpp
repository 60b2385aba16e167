// Any bytes as a site configuration in YAML: settings or an error value, within the guard's
// limits, never a crash, a hang or undefined behaviour.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "quarnel/site/site.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)quarnel::site::parse_yaml(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}

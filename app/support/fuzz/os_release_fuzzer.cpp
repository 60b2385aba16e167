// Any os-release text gives a description, never an empty one.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "quarnel/app/support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (quarnel::app::support::os_pretty_name(text).empty()) __builtin_trap();
  (void)quarnel::app::support::is_https_with_host(text);
  return 0;
}

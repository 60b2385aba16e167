// Forge timestamps.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "quarnel/app/forge_hosts.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto date = quarnel::app::forge::parse_forge_date(text);
  // The shortest form with seconds and a zone, "2024-05-01T10:00:00Z", has 20 characters; testing
  // the size first keeps text[10] in range.
  if (date && (text.size() < 20 || text[10] != 'T')) __builtin_trap();
  return 0;
}

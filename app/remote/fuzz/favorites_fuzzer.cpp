// The stored favorites: whatever the value holds, reading never fails loudly, and what it
// reads writes back to a text that reads the same favorites and carries the same others.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "quarnel/app/favorites.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace format = quarnel::app::remote::favorites_format;
  const auto read = format::read(std::string_view(reinterpret_cast<const char*>(data), size));
  if (read.set_aside) return 0;
  const auto text = format::write(read.items, read.unreadable);
  if (!text) __builtin_trap();
  const auto again = format::read(*text);
  if (again.set_aside || again.items.size() != read.items.size() ||
      again.unreadable.size() != read.unreadable.size())
    __builtin_trap();
  return 0;
}

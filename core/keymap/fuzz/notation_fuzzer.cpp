// libFuzzer target: any bytes as a key notation, and the keys written back.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "quarnel/keymap/keymap.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace keymap = quarnel::keymap;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto k = keymap::parse_notation(text)) {
    (void)keymap::format_notation(*k, true);
    (void)keymap::format_notation(*k, false);
    for (const auto& key : *k) (void)key.display();
  }
  (void)keymap::parse_token(text);
  return 0;
}

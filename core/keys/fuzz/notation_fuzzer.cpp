// libFuzzer target: any bytes as a key notation, and the keys written back.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "quarnel/keys/keymap.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace keys = quarnel::keys;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto k = keys::parse_notation(text)) {
        (void)keys::format_notation(*k, true);
        (void)keys::format_notation(*k, false);
        for (const auto& key : *k) (void)key.display();
    }
    (void)keys::parse_token(text);
    return 0;
}

// Any bytes through the TOML adapter: an error value or a document, never a crash or UB.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "quarnel/toml/toml.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (const auto doc = quarnel::toml::parse(text)) {
    auto doc_copy = doc;
    const quarnel::toml::Value& root = *doc_copy;
    for (const auto& key : root.keys) (void)root.find(key);
  }
  (void)quarnel::toml::basic_string(text);
  return 0;
}

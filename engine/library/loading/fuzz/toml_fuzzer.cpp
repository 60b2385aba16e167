// libFuzzer target for the TOML reader: any bytes give a dictionary or an error, and a
// dictionary written back reads again.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "morvane/library/loading/toml.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace morvane;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto value = library::decode_toml(bytes);
  if (!value) return 0;
  const auto* dict = value->get_if<library::Dict>();
  if (dict == nullptr) std::abort();
  for (const bool pretty : {true, false}) {
    const auto text = library::encode_toml(*dict, pretty);
    if (text && !library::decode_toml(*text)) std::abort();
  }
  return 0;
}

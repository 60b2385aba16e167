// libFuzzer target for the YAML reader: any bytes give a value or an error, and a value
// written back reads again.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "morvane/library/loading/yaml.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace morvane;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto value = library::decode_yaml(bytes);
  if (!value) return 0;
  if (!library::decode_yaml(library::encode_yaml(*value))) std::abort();
  return 0;
}

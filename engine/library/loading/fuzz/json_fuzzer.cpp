// libFuzzer target for the JSON reader: any bytes give a value or an error, and a value
// written in either layout reads back.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "morvane/library/loading/json.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace morvane;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto value = library::decode_json(bytes);
  if (!value) {
    if (value.error().message.view().empty()) std::abort();
    return 0;
  }
  for (const bool pretty : {true, false}) {
    if (!library::decode_json(library::encode_json(*value, pretty))) std::abort();
  }
  return 0;
}

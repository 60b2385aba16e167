// libFuzzer target for the XML reader: any bytes give the top-level nodes or an error.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "morvane/library/loading/xml.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace morvane;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto value = library::decode_xml(bytes);
  if (value && value->kind() != library::Value::Kind::Array) std::abort();
  return 0;
}

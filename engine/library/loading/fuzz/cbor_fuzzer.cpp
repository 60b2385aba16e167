// libFuzzer target for the CBOR decoder: any bytes give a value or an error, and a value
// encoded again decodes to an equal encoding.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "morvane/library/loading/cbor.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace morvane;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto value = library::decode_cbor(bytes);
  if (!value) return 0;
  const std::string once = library::encode_cbor(*value);
  const auto again = library::decode_cbor(once);
  if (!again || library::encode_cbor(*again) != once) std::abort();
  return 0;
}

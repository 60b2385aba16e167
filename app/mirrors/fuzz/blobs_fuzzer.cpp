// A copy's blob map: what reads back writes back and reads the same.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "quarnel/app/mirror_records.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using quarnel::app::mirrors::MirrorJson;
  auto blobs =
      MirrorJson::decode_blobs(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!blobs) return 0;
  blobs->version = 1;  // always written as 1
  (void)blobs->bytes();
  const auto text = MirrorJson::encode(*blobs);
  if (!text || MirrorJson::decode_blobs(*text) != blobs) __builtin_trap();
  return 0;
}

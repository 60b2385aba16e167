// A copy's metadata file: what reads back writes back and reads the same.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "quarnel/app/mirror_records.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using quarnel::app::mirrors::MirrorJson;
  auto meta =
      MirrorJson::decode_metadata(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!meta) return 0;
  meta->version = 1;  // always written as 1
  const auto text = MirrorJson::encode(*meta);
  if (!text || MirrorJson::decode_metadata(*text) != meta) __builtin_trap();
  return 0;
}

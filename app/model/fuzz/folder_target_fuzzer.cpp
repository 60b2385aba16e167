// libFuzzer target: any bytes as a stored folder window. A target that decodes must code
// back to text that decodes to the same target.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "quarnel/app/folder_target.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto target = quarnel::app::model::decode_folder_target(text);
  if (!target) return 0;
  auto again = quarnel::app::model::decode_folder_target(quarnel::app::model::encode(*target));
  if (!again || !(*again == *target)) std::abort();
  return 0;
}

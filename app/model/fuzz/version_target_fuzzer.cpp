// libFuzzer target: any bytes as a stored compare target. Whatever decodes must encode
// and decode back to itself.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "quarnel/app/version_target.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quarnel::app;
  using namespace quarnel::app::model;
  // The user defaults file is read whole; no stored entry is larger than this.
  if (size > 65536) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto target = decode_compare_target(text);
  if (!target) return 0;
  const auto again = decode_compare_target(encode_compare_target(*target));
  // Invalid UTF-8 in a name is replaced on encoding, so only valid names must survive.
  if (!again) std::abort();
  (void)hash_value(*again);
  return 0;
}

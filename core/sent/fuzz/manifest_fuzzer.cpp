// libFuzzer target: any bytes as a sent copy's manifest, and writing back what reads.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "quarnel/sent/manifest.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto m = quarnel::sent::SentManifest::parse(bytes);
  if (!m) {
    (void)m.error().message();
    return 0;
  }
  // What this version writes, it must read back as the same manifest.
  const std::string text = (*m).to_json();
  auto again = quarnel::sent::SentManifest::parse(text);
  if (!again || (*again).to_json() != text ||
      !quarnel::sent::same_files((*again).files, (*m).files))
    __builtin_trap();
  return 0;
}

// libFuzzer target over an attached file's first bytes: the compressed-type sniffer
// answers one of its types or nothing, and reads no byte past the data.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "context.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto mime = morvane::pdf::sniff_compressed(bytes);
  if (mime && (mime->find('/') == std::string_view::npos || mime->empty())) std::abort();
  return 0;
}

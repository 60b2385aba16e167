// libFuzzer target over CSL YAML: any bytes give entries or an error, and the entries
// written as CSL-JSON read back.

#include <cstdint>
#include <string_view>

#include "morvane/csl/biblatex.hpp"
#include "morvane/csl/yaml.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto entries = morvane::csl::read_csl_yaml(bytes);
  if (!entries) {
    if (entries.error().at && entries.error().at->byte > size) __builtin_trap();
    return 0;
  }
  if (!morvane::csl::read_csl_json(morvane::csl::write_csl_json(*entries))) __builtin_trap();
  return 0;
}

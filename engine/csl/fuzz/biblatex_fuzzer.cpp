// libFuzzer target over BibLaTeX: any bytes give entries or errors inside the text, and
// the entries written as CSL-JSON read back.

#include <cstdint>
#include <string_view>

#include "morvane/csl/biblatex.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto entries = morvane::csl::read_biblatex(bytes);
  if (!entries) {
    for (const auto& e : entries.error())
      if (e.start > e.end || e.end > size) __builtin_trap();
    return 0;
  }
  if (!morvane::csl::read_csl_json(morvane::csl::write_csl_json(*entries))) __builtin_trap();
  return 0;
}

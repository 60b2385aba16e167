// libFuzzer target over syntax definitions and the text they highlight: the input up to
// the first NUL byte is compiled as a definition, the rest highlighted line by line with
// it. Every token must lie inside its line and follow the one before.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "morvane/highlight/highlight.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t nul = input.find('\0');
  auto syntax = morvane::highlight::compile_syntax(input.substr(0, nul));
  if (!syntax || nul == std::string_view::npos) return 0;
  morvane::highlight::LineHighlighter h(*syntax);
  std::string_view text = input.substr(nul + 1);
  while (true) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    std::size_t at = 0;
    for (const auto& t : h.line(line)) {
      if (t.start != at || t.end <= t.start || t.end > line.size()) std::abort();
      at = t.end;
    }
    if (at != line.size()) std::abort();
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return 0;
}

// libFuzzer target over theme files: any bytes read as a property list give a theme or
// an error, and a theme gives a style for every stack.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "morvane/highlight/highlight.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto theme = morvane::highlight::read_theme(bytes);
  if (!theme) return 0;
  const std::vector<std::string> stacks[] = {
      {}, {"source.c", "comment.line.c"}, {"text.html", "meta.tag", "string.quoted.double"}};
  for (const auto& stack : stacks) (void)morvane::highlight::style_for(*theme, stack);
  return 0;
}

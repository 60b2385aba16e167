// libFuzzer target over scope selectors: the first line is a selector list, each further
// line a scope of the stack it is matched against, outermost first.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "morvane/highlight/highlight.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::size_t nl = text.find('\n');
  const std::string_view selector = text.substr(0, nl);
  std::vector<std::string> stack;
  if (nl != std::string_view::npos) {
    std::string_view rest = text.substr(nl + 1);
    while (!rest.empty()) {
      const std::size_t end = rest.find('\n');
      stack.emplace_back(rest.substr(0, end));
      if (end == std::string_view::npos) break;
      rest.remove_prefix(end + 1);
    }
  }
  auto parsed = morvane::highlight::parse_selectors(selector);
  if (!parsed) return 0;
  if (parsed->alternatives.empty()) std::abort();
  const auto rank = morvane::highlight::match_rank(*parsed, stack);
  // A selector that matches a stack matches it with one more scope inside too.
  if (rank) {
    stack.emplace_back("zz.inner");
    if (!morvane::highlight::match_rank(*parsed, stack)) {
      // Only an exclusion can refuse the longer stack.
      bool excludes = false;
      for (const auto& alt : parsed->alternatives) excludes = excludes || !alt.excluded.empty();
      if (!excludes) std::abort();
    }
  }
  return 0;
}

// libFuzzer target for symbol values: lines of "modifiers<TAB>value" build a symbol with
// the constructor, then the lines after a "--" line are applied as modifiers one by one.
// Whatever comes in, construction reports its problems, and a built symbol keeps a
// selectable text, a repr and equality with itself.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "morvane/library/foundations/symbol.hpp"
#include "morvane/utils/utf8.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace morvane::library;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // Script strings are valid UTF-8, so other bytes are not a case to look at.
  if (!morvane::utils::valid_utf8(text)) return 0;
  std::vector<SymbolVariantArg> variants;
  std::vector<std::string> modifiers;
  bool applying = false;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(start, end - start);
    if (line == "--") {
      applying = true;
    } else if (applying) {
      modifiers.emplace_back(line);
    } else {
      const std::size_t tab = line.find('\t');
      if (tab == std::string_view::npos) {
        variants.push_back(SymbolVariantArg{"", std::string(line), Span::detached()});
      } else {
        variants.push_back(SymbolVariantArg{std::string(line.substr(0, tab)),
                                            std::string(line.substr(tab + 1)), Span::detached()});
      }
    }
    start = end + 1;
  }
  auto made = symbol_construct(Span::detached(), variants);
  if (!made) {
    if (made.error().empty()) __builtin_trap();  // a refusal always says why
    return 0;
  }
  Symbol s = *made;
  WarningSink sink = WarningSink::none();
  for (const auto& m : modifiers) {
    auto next = symbol_modified(s, m, sink);
    if (!next) break;
    s = std::move(*next);
    if (symbol_get(s).empty()) __builtin_trap();  // a modified symbol always has a candidate
  }
  if (symbol_get(s).empty() || !symbol_equal(s, s)) __builtin_trap();
  (void)symbol_repr(s);
  return 0;
}

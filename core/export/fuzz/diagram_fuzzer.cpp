// libFuzzer target: any bytes as a cache file, as a drawing's SVG, as exported HTML with a
// diagram block, and as text with character references.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "quarnel/export/diagram_cache.hpp"
#include "quarnel/export/diagram_inline.hpp"
#include "quarnel/export/htmlpost.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace ex = quarnel::exports;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  (void)ex::diagrams::parse_cache_json(bytes);
  (void)ex::htmlpost::unescape(bytes);
  (void)ex::htmlpost::attr_range(bytes, "src");
  (void)ex::html::detail::filter_styles(bytes, std::string("qnv-d1"));
  (void)ex::html::detail::place_svg(bytes, "qnv-d1");
  ex::DiagramMap drawings;
  drawings[ex::html::diagram_key("graph TD; A-->B\n")] = {std::string(bytes), std::nullopt, 1, 1};
  std::string page = "<p id=\"qnv-d1\">";
  page.append(bytes);
  page += "</p><pre data-lang=\"mermaid\"><code>graph TD; A--&gt;B\n</code></pre>";
  (void)ex::html::inline_diagrams(page, drawings, std::nullopt);
  return 0;
}

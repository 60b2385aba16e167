// Any bytes rendered as Markdown or AsciiDoc, then the HTML cleaned again by the preview's
// configurations: a second cleaning changes nothing, and the one-pass cleaner writes what
// the parser road writes. The first byte picks the format, the style and the dialect.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "quarnel/html/sanitize.hpp"
#include "quarnel/render/render.hpp"
#include "quarnel/structure/dialect.hpp"
#include "quarnel/testing/fuzz.hpp"

using quarnel::testing::fuzz_fail;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace sz = quarnel::html;
  using namespace quarnel;
  if (size == 0) return 0;
  const std::uint8_t pick = data[0];
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  const util::format::Format format =
      pick & 1 ? util::format::Format::AsciiDoc : util::format::Format::Markdown;
  const render::Style style = (pick >> 1) % 4 == 1   ? render::Style::Html
                              : (pick >> 1) % 4 == 2 ? render::Style::Epub
                                                     : render::Style::Preview;
  structure::dialect::Dialect dialect;
  if (pick & 8) {
    dialect.tabbed = dialect.details = dialect.emoji = dialect.icons = true;
    dialect.attr_list = dialect.md_in_html = dialect.keys = true;
    dialect.superfences = dialect.highlight = true;
  }
  dialect.site = (pick & 16) != 0;
  const render::RenderResult r = render::render_styled(text, format, dialect, style);
  if (!sz::within_parse_budget(r.html)) return 0;
  for (const sz::Shared* config : {&sz::SANITIZER, &sz::MATERIAL_SANITIZER}) {
    const std::string once = config->clean(r.html);
    const std::string twice = config->clean(once);
    if (twice != once) fuzz_fail("cleaning the render twice changed the text", text, once, twice);
    const std::string parsed = config->get().clean_by_parsing(r.html);
    if (parsed != once)
      fuzz_fail("the one-pass cleaner and the parser road differ", text, once, parsed);
  }
  return 0;
}

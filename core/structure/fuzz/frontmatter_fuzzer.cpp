// libFuzzer target for the front-matter reader: any bytes as the top of a Markdown document
// through the block finder, the entry reader, the table options and the hold for a block
// still being typed. The block lies inside the text, and holding keeps every line break.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "quarnel/structure/frontmatter.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace fm = quarnel::structure::frontmatter;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (const auto block = fm::block(text)) {
    if (block->data() < text.data() || block->data() + block->size() > text.data() + text.size())
      std::abort();
    const auto entries = fm::entries(*block);
    const auto map = fm::parse(*block);
    for (const fm::Entry& e : entries) {
      if (!e.list && !map.contains(e.key)) std::abort();
      (void)fm::unquote(e.value);
    }
    (void)quarnel::structure::tables::front_matter_block(*block);
  }
  (void)quarnel::structure::tables::front_matter(text);
  const std::string held = fm::hold_unclosed(text);
  if (!fm::is_unclosed(text) && held != text) std::abort();
  if (std::count(held.begin(), held.end(), '\n') != std::count(text.begin(), text.end(), '\n'))
    std::abort();
  return 0;
}

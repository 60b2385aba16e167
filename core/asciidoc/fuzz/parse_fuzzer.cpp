// libFuzzer target: any bytes as an AsciiDoc document; the tree is walked and its titles
// and inline content written as HTML.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "quarnel/asciidoc/parser.hpp"

namespace {

using namespace quarnel::asciidoc;

// Depths stay within the parser's limits, or the walks above it would not be bounded.
void walk_inlines(const Inlines& inlines, unsigned depth) {
  if (depth > kMaxInlineDepth + 2) std::abort();
  for (const Inline& n : inlines) walk_inlines(n.children, depth + 1);
}

void walk(const Blocks& blocks, unsigned depth) {
  if (depth > 2 * kMaxBlockDepth + 8) std::abort();
  for (const Block& b : blocks) {
    walk_inlines(b.inlines, 0);
    if (b.details().marker) walk_inlines(*b.details().marker, 0);
    (void)to_html(b.inlines);
    if (b.table) {
      for (const Row& r : b.table->body)
        for (const Cell& c : r.cells) walk_inlines(c.inlines, 0);
    }
    walk(b.children, depth + 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Document d = parse(std::string_view(reinterpret_cast<const char*>(data), size));
  walk(d.blocks, 0);
  return 0;
}

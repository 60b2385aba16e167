// Raw text: its synthesized lines joined by line breaks, and for a block, aligned in a
// block of its own. A raw line shows its body.

#include "morvane/layout/text_rules.hpp"
#include "morvane/library/foundations/content_ops.hpp"
#include "morvane/library/generated/layout.hpp"
#include "morvane/library/generated/raw.hpp"
#include "morvane/library/generated/text.hpp"
#include "morvane/library/layout/elements.hpp"

namespace morvane::layout::rules {

// Shows raw text by interleaving its lines with line breaks, and returns that content as it is for
// inline raw text or aligned inside a packed block otherwise.
RuleResult RAW_RULE(const Content& elem, Engine&, const StyleChain& styles) {
  const auto& raw = elem.elem_data<library::RawElem>();
  std::vector<Content> items;
  if (raw.lines) {
    // n lines need n - 1 breaks, so twice the count is always enough: 3 lines make 5 items in room
    // for 6.
    items.reserve(raw.lines->size() * 2);
    for (const Content& line : *raw.lines) {
      // Testing for earlier items puts breaks only between lines, never before the first or after
      // the last.
      if (!items.empty()) items.push_back(library::LinebreakElem::shared());
      items.push_back(line);
    }
  }
  // A single line is passed on without a sequence around it, and absent or empty lines give empty
  // content.
  Content joined = items.empty()       ? Content::empty()
                   : items.size() == 1 ? std::move(items.front())
                                       : library::sequence(std::move(items));
  if (!raw.get_block(styles)) return joined;
  Content aligned = library::styled(
      std::move(joined),
      library::Style(library::Property{
          library::AlignElem::elem(), library::AlignElem::k_alignment,
          library::Block::of<library::Alignment>(library::Alignment::of(raw.get_align(styles)))}));
  Content block = library::packed_block(std::move(aligned));
  // The block is built here, so without a span of its own it takes the element's.
  if (block.span().is_detached()) block.set_span(elem.span());
  return block;
}

RuleResult RAW_LINE_RULE(const Content& elem, Engine&, const StyleChain&) {
  return elem.elem_data<library::RawLine>().body;
}

}  // namespace morvane::layout::rules

// Outlines: the title and the entries; an entry as a link to its element around its
// prefix and inner part, indented by level (the library's indented layout).

#include "morvane/layout/layout.hpp"
#include "morvane/layout/structure_rules.hpp"
#include "morvane/library/foundations/call.hpp"
#include "morvane/library/foundations/content_ops.hpp"
#include "morvane/library/generated/layout.hpp"
#include "morvane/library/generated/link.hpp"
#include "morvane/library/generated/outline.hpp"
#include "morvane/library/model/outline.hpp"
#include "morvane/library/pdf/pdf.hpp"
#include "morvane/library/text/style.hpp"

namespace morvane::layout::rules {

RuleResult OUTLINE_RULE(const Content& elem, Engine& engine, const StyleChain& styles) {
  auto title = library::outline_realize_title(elem, styles);
  auto entries = library::outline_realize_flat(elem, engine, styles);
  if (!entries) return std::unexpected(std::move(entries.error()));
  // The title stays out of the body: a tagged outline's TOC holds only its entries.
  // Located at the outline, so that what is said of its TOC points there.
  Content body =
      library::pdf::outline_body(library::sequence(std::move(*entries)).spanned(elem.span()));
  if (!title) return body;
  return library::sequence({std::move(*title), std::move(body)});
}

RuleResult OUTLINE_ENTRY_RULE(const Content& elem, Engine& engine, const StyleChain& styles) {
  const library::Span span = elem.span();
  auto loc = library::outline_entry_location(elem);
  if (!loc) return std::unexpected(library::at_span(loc.error(), span));
  auto prefix = library::outline_entry_prefix(elem, engine, styles, span);
  if (!prefix) return std::unexpected(std::move(prefix.error()));
  auto inner = library::outline_entry_inner(elem, engine, styles, span);
  if (!inner) return std::unexpected(std::move(inner.error()));
  auto block = library::outline_entry_indented(elem, engine, styles, span, std::move(*prefix),
                                               std::move(*inner), library::Length{0, 0.5});
  if (!block) return block;
  library::DirectLinkElem link;
  link.loc = *loc;
  link.body = std::move(*block);
  return Content::make(std::move(link)).spanned(span);
}

RuleResult PREFIX_INFO_RULE(const Content&, Engine&, const StyleChain&) { return Content::empty(); }

}  // namespace morvane::layout::rules

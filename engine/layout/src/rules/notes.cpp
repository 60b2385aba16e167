// References and footnotes: a reference realizes into a link, a citation or a footnote
// marker; a footnote into its number in a superscript; an entry into a block of its
// indent, its number and its note. The numbers are marked as labels for tagged output.

#include "morvane/layout/structure_rules.hpp"
#include "morvane/library/foundations/content_ops.hpp"
#include "morvane/library/generated/footnote.hpp"
#include "morvane/library/generated/layout.hpp"
#include "morvane/library/generated/text.hpp"
#include "morvane/library/model/footnote.hpp"
#include "morvane/library/model/reference.hpp"
#include "morvane/library/pdf/pdf.hpp"

namespace morvane::layout::rules {

RuleResult REF_RULE(const Content& elem, Engine& engine, const StyleChain& styles) {
  return library::ref_realize(elem, engine, styles);
}

RuleResult FOOTNOTE_RULE(const Content& elem, Engine& engine, const StyleChain& styles) {
  auto link = library::footnote_realize(elem, engine, styles);
  if (!link) return link;
  library::SuperElem sup;
  sup.body = std::move(*link);
  return library::pdf::label(Content::make(std::move(sup)).spanned(elem.span()));
}

RuleResult FOOTNOTE_ENTRY_RULE(const Content& elem, Engine& engine, const StyleChain& styles) {
  auto parts = library::footnote_entry_realize(elem, engine, styles);
  if (!parts) return std::unexpected(std::move(parts.error()));
  const auto& entry = elem.elem_data<library::FootnoteEntry>();
  library::HElem indent;
  indent.amount = library::Spacing::rel(library::Rel{{}, entry.get_indent(styles)});
  // A block, so that a note longer than the space left breaks over columns and pages.
  library::BlockElem block;
  block.body = std::optional<library::BlockBody>(library::BlockBody{
      library::sequence({Content::make(std::move(indent)),
                         library::pdf::label(std::move(parts->first)), std::move(parts->second)})});
  return Content::make(std::move(block)).spanned(elem.span());
}

}  // namespace morvane::layout::rules

// Headings, quotes and dividers, assembled from other elements.

#include "morvane/layout/structure_rules.hpp"
#include "morvane/library/foundations/content_ops.hpp"
#include "morvane/library/generated/divider.hpp"
#include "morvane/library/generated/layout.hpp"
#include "morvane/library/generated/markup.hpp"
#include "morvane/library/generated/model.hpp"
#include "morvane/library/generated/quote.hpp"
#include "morvane/library/generated/shapes.hpp"
#include "morvane/library/generated/text.hpp"
#include "morvane/library/layout/elements.hpp"
#include "morvane/library/model/quote.hpp"

namespace morvane::layout::rules {

namespace {

Content spanned_if_detached(Content c, library::Span span) {
  if (c.span().is_detached()) c.set_span(span);
  return c;
}

}  // namespace

RuleResult QUOTE_RULE(const Content& elem, Engine&, const StyleChain& styles) {
  const auto& quote = elem.elem_data<library::QuoteElem>();
  const bool block = quote.get_block(styles);
  const library::Smart<bool> quotes = quote.get_quotes(styles);
  Content realized = quote.body;
  const bool quoting = quotes.is_custom() ? quotes.custom_value() : !block;
  if (quoting) {
    realized = library::quote_quoted(
        library::sequence({library::shared_hole(), std::move(realized), library::shared_hole()}),
        styles);
  }
  const std::optional<library::Attribution> attribution = quote.get_attribution(styles);

  if (block) {
    std::vector<Content> parts;
    parts.push_back(spanned_if_detached(library::packed_block(std::move(realized)), elem.span()));
    if (attribution) {
      library::VElem v;
      v.amount = library::Spacing::rel(library::Rel{library::Ratio{0}, library::Length{0, 0.9}});
      v.weak = true;
      parts.push_back(Content::make(std::move(v)));
      const Content aligned =
          library::styled(attribution->realize(elem.span()),
                          library::Style(library::Property{
                              library::AlignElem::elem(), library::AlignElem::k_alignment,
                              library::Block::of<library::Alignment>(
                                  library::Alignment::of(library::HAlignment::End))}));
      parts.push_back(library::packed_block(aligned));
    }
    library::PadElem pad;
    pad.body = library::sequence(std::move(parts));
    return Content::make(std::move(pad));
  }

  if (attribution) {
    if (const auto* label = std::get_if<library::LabelValue>(&attribution->v)) {
      library::CiteElem cite;
      cite.key = *label;
      return library::sequence({std::move(realized), Content::make(library::SpaceElem{}),
                                Content::make(std::move(cite)).spanned(elem.span())});
    }
  }
  return realized;
}

RuleResult HEADING_RULE(const Content& elem, Engine&, const StyleChain&) {
  return library::packed_block(elem.elem_data<library::HeadingElem>().body);
}

RuleResult DIVIDER_RULE(const Content& elem, Engine&, const StyleChain&) {
  return Content::make(library::LineElem{}).spanned(elem.span());
}

}  // namespace morvane::layout::rules

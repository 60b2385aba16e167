// Figures and captions: the body and the caption stacked with the gap between them in
// one block, floated when the figure has a placement; a caption shows its number.

#include "morvane/layout/structure_rules.hpp"
#include "morvane/library/foundations/content_ops.hpp"
#include "morvane/library/generated/figure.hpp"
#include "morvane/library/generated/par.hpp"
#include "morvane/library/generated/layout.hpp"
#include "morvane/library/layout/elements.hpp"
#include "morvane/library/model/figure_caps.hpp"

namespace morvane::layout::rules {

// Parts are put in reading order: caption, gap, body when the caption sits on top, else body, gap,
// caption. A figure without a caption gets no gap, only its body.
RuleResult FIGURE_RULE(const Content& elem, Engine&, const StyleChain& styles) {
  const auto& figure = elem.elem_data<library::FigureElem>();
  const auto placement = figure.get_placement(styles);
  const library::PlacementScope scope = figure.get_scope(styles);
  // Checked before anything is built. A placement of auto passes, because the optional then holds
  // a value; only a figure with no placement at all is refused the parent scope.
  if (!placement && scope == library::PlacementScope::Parent) {
    auto error = library::SourceDiagnostic::error(
        elem.span(), "parent-scoped placement is only available for floating figures");
    error.hint("you can enable floating placement with `figure(placement: auto, ..)`");
    return std::unexpected(library::Diagnostics({std::move(error)}));
  }
  std::vector<Content> parts;
  const auto caption = figure.get_caption(styles);
  const bool top = caption && caption->elem.elem_data<library::FigureCaption>().get_position(
                                  styles) == library::OuterVAlignment::Top;
  if (caption && top) parts.push_back(caption->elem);
  if (caption) {
    library::VElem gap;
    gap.amount = library::Spacing::rel(library::Rel{library::Ratio{0}, figure.get_gap(styles)});
    gap.weak = true;
    if (top) parts.push_back(Content::make(std::move(gap)));
    parts.push_back(figure.body);
    if (!top) parts.push_back(Content::make(std::move(gap)));
  } else {
    parts.push_back(figure.body);
  }
  if (caption && !top) parts.push_back(caption->elem);
  // Ends any paragraph the parts leave open, still inside the block packed next.
  parts.push_back(Content::make(library::ParbreakElem{}));
  Content block = library::packed_block(library::sequence(std::move(parts)));
  // Without a placement the block stays in the flow, and the scope read above plays no further
  // part.
  if (!placement) return block;
  library::PlaceElem place;
  // The placement is a smart value inside an optional. Auto leaves the alignment automatic, while
  // a given vertical alignment is joined with centre: top becomes centre and top.
  place.alignment = placement->is_custom()
                        ? library::Smart<library::Alignment>::custom(library::Alignment::both(
                              library::HAlignment::Center, placement->custom_value()))
                        : library::Smart<library::Alignment>();
  place.scope = scope;
  place.float_ = true;
  place.body = std::move(block);
  return Content::make(std::move(place)).spanned(elem.span());
}

// The library builds the caption's content and this rule only packs it into a block; an error from
// there is passed on unchanged.
RuleResult CAPTION_RULE(const Content& elem, Engine& engine, const StyleChain& styles) {
  auto realized = library::caption_realize(elem, engine, styles);
  if (!realized) return std::unexpected(std::move(realized.error()));
  return library::packed_block(std::move(*realized));
}

}  // namespace morvane::layout::rules

// Links: a link resolves its target and describes it, then marks its body as linked;
// markers show their bodies, direct links link theirs to a location.

#include "morvane/layout/structure_rules.hpp"
#include "morvane/library/generated/link.hpp"
#include "morvane/library/model/link.hpp"

namespace morvane::layout::rules {

RuleResult LINK_RULE(const Content& elem, Engine& engine, const StyleChain& styles) {
  const auto& link = elem.elem_data<library::LinkElem>();
  auto dest = link.dest.resolve_early(engine, elem.span());
  if (!dest) {
    // A label is not found before the first layout has placed it. The error waits for the
    // last attempt as before, but the body is shown meanwhile: dropped, it would leave the
    // attempt's pages without it, and the next attempt, with it, would move every page
    // after and need one attempt more to settle.
    engine.delay(std::unexpected(std::move(dest.error())));
    return link.body;
  }
  auto alt = dest->alt_text(engine, styles, elem.span());
  if (!alt) return std::unexpected(std::move(alt.error()));
  return library::linked(link.body, std::move(*dest),
                         library::Str{library::SharedString(std::move(*alt))});
}

RuleResult LINK_MARKER_RULE(const Content& elem, Engine&, const StyleChain&) {
  return elem.elem_data<library::LinkMarker>().body.value_or(Content::empty());
}

RuleResult DIRECT_LINK_RULE(const Content& elem, Engine&, const StyleChain&) {
  const auto& link = elem.elem_data<library::DirectLinkElem>();
  return library::linked(link.body.value_or(Content::empty()),
                         library::Destination{link.loc.value_or(library::Location{})},
                         link.alt.value_or(std::nullopt));
}

}  // namespace morvane::layout::rules

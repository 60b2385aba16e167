// Strong emphasis, emphasis and the divider: their capability tables and the divider's
// own styles.

#include "morvane/library/model/emphasis.hpp"

#include "morvane/library/generated/divider.hpp"
#include "morvane/library/generated/emph.hpp"
#include "morvane/library/generated/layout.hpp"
#include "morvane/library/generated/shapes.hpp"
#include "morvane/library/generated/strong.hpp"
#include "morvane/library/visualize/stroke.hpp"

namespace morvane::library {

// The Locatable and Tagged tables are default-built with no functions given: for these elements
// the specialization itself is the answer.
template <>
const Locatable& capability_of<Locatable, StrongElem>() {
  static const Locatable cap;
  return cap;
}
template <>
const Tagged& capability_of<Tagged, StrongElem>() {
  static const Tagged cap;
  return cap;
}
template <>
const Locatable& capability_of<Locatable, EmphElem>() {
  static const Locatable cap;
  return cap;
}
template <>
const Tagged& capability_of<Tagged, EmphElem>() {
  static const Tagged cap;
  return cap;
}
template <>
const ShowSet& capability_of<ShowSet, DividerElem>() {
  static const ShowSet cap{&divider_show_set};
  return cap;
}

// Sets styles on the block and line elements, not on the divider itself, so they affect the block
// and the line a divider is shown with.
Styles divider_show_set(const Content&, const StyleChain&) {
  Styles out;
  const auto push = [&](Element elem, std::uint8_t field, Value v) {
    out.list.push_back(Style{elem, field, std::move(v), Span::detached(), {}});
  };
  // The second number of Length is in em, so the gap follows the text size: 20pt above and below
  // at 10pt text.
  const Value two_em =
      Cast<Smart<Spacing>>::into(Smart<Spacing>::custom(Spacing::rel(Rel{Ratio{}, Length{0, 2}})));
  push(BlockElem::elem(), BlockElem::k_above, two_em);
  push(BlockElem::elem(), BlockElem::k_below, two_em);
  push(LineElem::elem(), LineElem::k_length, Value(Rel{Ratio{1}, Length{}}));
  // Only the thickness is given, 0.05em or 0.5pt at 10pt text; the stroke's other parts keep their
  // default state.
  Stroke thin;
  thin.thickness = Smart<Length>::custom(Length{0, 0.05});
  push(LineElem::elem(), LineElem::k_stroke, Cast<Stroke>::into(thin));
  return out;
}

}  // namespace morvane::library

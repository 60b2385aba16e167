// The paged target's rule table, in the order realization's map holds it. Each row is
// one registration; rows whose element or routine is not built yet are marked where they
// join, so that adding one keeps the order.

#include "morvane/layout/rules.hpp"
#include "morvane/library/generated/layout.hpp"
#include "morvane/library/foundations/target.hpp"
#include "morvane/library/generated/shapes.hpp"

namespace morvane::layout::rules {

using library::Target;

void register_rules(library::NativeRuleMap& map) {
  const Target paged = Target::Paged;
  // strong, emph, list, enum, terms, link-marker, link, direct-link, divider, title,
  // heading, figure, caption, quote, footnote, footnote entry, outline, outline entry,
  // ref, cite-group, bibliography, csl-light, csl-indent, table, table cell, sub, super,
  // underline, overline, strike, highlight, smallcaps, raw, raw line: join here.

  // align
  map.register_rule(library::AlignElem::elem(), paged, ALIGN_RULE);

  // pad: joins here.

  // columns
  map.register_rule(library::ColumnsElem::elem(), paged, COLUMNS_RULE);

  // stack, grid, grid cell, move, scale, rotate, skew, repeat: join here.

  // hide
  map.register_rule(library::HideElem::elem(), paged, HIDE_RULE);

  // layout
  map.register_rule(library::LayoutElem::elem(), paged, LAYOUT_RULE);

  // image, line: join here.

  // rect
  map.register_rule(library::RectElem::elem(), paged, RECT_RULE);

  // square
  map.register_rule(library::SquareElem::elem(), paged, SQUARE_RULE);

  // ellipse
  map.register_rule(library::EllipseElem::elem(), paged, ELLIPSE_RULE);

  // circle
  map.register_rule(library::CircleElem::elem(), paged, CIRCLE_RULE);

  // polygon, curve, equation, attach, artifact, pdf marker tag: join here.
}

}  // namespace morvane::layout::rules

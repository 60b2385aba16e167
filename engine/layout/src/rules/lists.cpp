// Bullet and numbered lists become breakable blocks around their layout routines.

#include "morvane/layout/lists.hpp"
#include "morvane/layout/structure_rules.hpp"
#include "morvane/library/foundations/content_ops.hpp"
#include "morvane/library/generated/enum.hpp"
#include "morvane/library/generated/layout.hpp"
#include "morvane/library/generated/list.hpp"
#include "morvane/library/generated/par.hpp"

namespace morvane::layout::rules {

namespace {

// The weak spacing before a tight list, which realization keeps only after a paragraph.
Content leading_space(const library::Smart<library::Length>& spacing, const StyleChain& styles) {
  const library::Length amount =
      spacing.is_custom() ? spacing.custom_value() : library::ParElem{}.get_leading(styles);
  library::VElem v;
  v.amount = library::Spacing::rel(library::Rel{library::Ratio{0}, amount});
  v.weak = true;
  v.attach = true;
  return Content::make(std::move(v));
}

Content list_block(const Content& elem, library::BlockMultiCallback::Fn f, bool tight,
                   const library::Smart<library::Length>& spacing, const StyleChain& styles) {
  Content block = block_multi(elem, f).spanned(elem.span());
  if (!tight) return block;
  return library::sequence({leading_space(spacing, styles), std::move(block)});
}

}  // namespace

RuleResult LIST_RULE(const Content& elem, Engine&, const StyleChain& styles) {
  const auto& list = elem.elem_data<library::ListElem>();
  return list_block(elem, lists::layout_list, list.get_tight(styles), list.get_spacing(styles),
                    styles);
}

RuleResult ENUM_RULE(const Content& elem, Engine&, const StyleChain& styles) {
  const auto& list = elem.elem_data<library::EnumElem>();
  return list_block(elem, lists::layout_enum, list.get_tight(styles), list.get_spacing(styles),
                    styles);
}

}  // namespace morvane::layout::rules

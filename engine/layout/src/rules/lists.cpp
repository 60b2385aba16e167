// Bullet and numbered lists become breakable blocks around their layout routines; term
// lists are built from a stack of their items.

#include "morvane/layout/lists.hpp"
#include "morvane/layout/structure_rules.hpp"
#include "morvane/library/foundations/content_ops.hpp"
#include "morvane/library/generated/enum.hpp"
#include "morvane/library/generated/foundations.hpp"
#include "morvane/library/generated/layout.hpp"
#include "morvane/library/generated/list.hpp"
#include "morvane/library/generated/strong.hpp"
#include "morvane/library/generated/terms.hpp"
#include "morvane/library/model/list.hpp"
#include "morvane/library/model/par.hpp"
#include "morvane/library/text/style.hpp"
#include "morvane/library/generated/par.hpp"

namespace morvane::layout::rules {

namespace {

// The weak spacing before a tight list, which realization keeps only after a paragraph.
Content leading_space(const library::Smart<library::Length>& spacing, const StyleChain& styles) {
  // A spacing set on the list wins; automatic spacing falls back to the paragraph leading, so the
  // list starts as far below the text as one line from the next.
  const library::Length amount =
      spacing.is_custom() ? spacing.custom_value() : library::ParElem{}.get_leading(styles);
  library::VElem v;
  v.amount = library::Spacing::rel(library::Rel{library::Ratio{0}, amount});
  v.weak = true;
  v.attach = true;
  return Content::make(std::move(v));
}

// Shared by bullet and numbered lists, which differ only in the routine f. A loose list is
// returned as the bare block; a tight one comes as a sequence with the leading space in front of
// it.
Content list_block(const Content& elem, library::BlockMultiCallback::Fn f, bool tight,
                   const library::Smart<library::Length>& spacing, const StyleChain& styles) {
  Content block = block_multi(elem, f).spanned(elem.span());
  if (!tight) return block;
  return library::sequence({leading_space(spacing, styles), std::move(block)});
}

library::Rel rel_of(library::Length l) { return library::Rel{library::Ratio{0}, l}; }

// Puts one item together as pull-back, strong term, separator, description and, when loose, a
// paragraph break. A child that is not a term item becomes the description of an empty term, so it
// keeps its place in the list.
Content term_item(const Content& child, const std::optional<Content>& pull_back,
                  const Content& separator, bool tight) {
  const auto* item =
      child.is<library::TermItem>() ? &child.elem_data<library::TermItem>() : nullptr;
  std::vector<Content> parts;
  parts.reserve(5);
  if (pull_back) parts.push_back(*pull_back);
  library::StrongElem strong;
  strong.body = item ? item->term : Content::empty();
  // The marks nest: the term is the label and the separator an artifact, and both lie inside the
  // body mark put around the whole item below.
  parts.push_back(
      lists::mark_item(Content::make(std::move(strong)), lists::ItemMark::TermsItemLabel));
  parts.push_back(lists::mark_item(separator, lists::ItemMark::Artifact));
  parts.push_back(item ? item->description : child);
  if (!tight) parts.push_back(library::shared_parbreak());
  Content out =
      lists::mark_item(library::sequence(std::move(parts)), lists::ItemMark::TermsItemBody);
  // Only a detached result takes the child's span, so a span it already has is kept.
  if (out.span().is_detached()) out.set_span(child.span());
  // The item's own tags go around it, so that the item is found where it stands.
  if (item != nullptr && item->tags) {
    const Content& tags = *item->tags;
    const auto* seq =
        tags.is<library::SequenceElem>() ? &tags.elem_data<library::SequenceElem>() : nullptr;
    // Exactly two children are expected, one to stand before the item and one after; tags of
    // another shape are not added.
    if (seq != nullptr && seq->children.size() == 2) {
      // Read before out is moved into the new sequence, which then gets the same span back.
      const library::Span span = out.span();
      out = library::sequence({seq->children[0], std::move(out), seq->children[1]});
      out.set_span(span);
    }
  }
  return out;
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

// The hanging indent comes from two opposite moves: the whole stack is padded by indent plus
// hanging, and each item starts with a space of minus hanging. With an indent of 1em and a hanging
// indent of 2em, the padding is 3em, first lines start at 1em and later lines at 3em.
RuleResult TERMS_RULE(const Content& elem, Engine&, const StyleChain& styles) {
  const auto& terms = elem.elem_data<library::TermsElem>();
  const bool tight = terms.get_tight(styles);
  const Content separator = terms.get_separator(styles);
  const library::Length indent = terms.get_indent(styles);
  const library::Length hanging = terms.get_hanging_indent(styles);
  const library::Smart<library::Length> spacing = terms.get_spacing(styles);
  const library::Length gap = library::list_item_gap(tight, spacing, styles);

  std::optional<Content> pull_back;
  // With no hanging indent the items get no pull-back at all, rather than a space of zero width.
  if (!library::is_zero(hanging)) {
    library::HElem h;
    h.amount = library::Spacing::rel(rel_of(library::Length{-hanging.abs, -hanging.em}));
    pull_back = Content::make(std::move(h));
  }
  library::StackElem stack;
  stack.spacing = std::optional<library::Spacing>(library::Spacing::rel(rel_of(gap)));
  stack.children.reserve(terms.children.size());
  for (const Content& child : terms.children)
    stack.children.push_back(library::StackChild{term_item(child, pull_back, separator, tight)});
  Content stacked = Content::make(std::move(stack)).spanned(elem.span());

  // The absolute and em parts are added separately, so 10pt and 2em stay a length of both until
  // the font size is known.
  const library::Rel amount =
      rel_of(library::Length{indent.abs + hanging.abs, indent.em + hanging.em});
  library::PadElem pad;
  // All sides start at zero, and the switch then gives the amount to the one where text begins:
  // left for left-to-right, right for right-to-left, top or bottom for vertical directions.
  pad.left = pad.top = pad.right = pad.bottom = library::Rel{};
  switch (library::text::text_dir(styles).kind) {
    case library::Dir::Kind::Ltr:
      pad.left = amount;
      break;
    case library::Dir::Kind::Rtl:
      pad.right = amount;
      break;
    case library::Dir::Kind::Ttb:
      pad.top = amount;
      break;
    case library::Dir::Kind::Btt:
      pad.bottom = amount;
      break;
  }
  pad.body = std::move(stacked);
  // The style covers the padded stack with its items, while the leading space of a tight list is
  // added outside it.
  Content content = library::TermsElem::set_inside_terms(Content::make(std::move(pad)), true);
  if (!tight) return content;
  return library::sequence({leading_space(spacing, styles), std::move(content)});
}

}  // namespace morvane::layout::rules

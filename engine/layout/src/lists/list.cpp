// Bullet and numbered lists: each item's label and body, built from the list's settings,
// for the item layouter.

#include "../flow/flow_internal.hpp"
#include "morvane/layout/lists.hpp"
#include "morvane/library/foundations/content_ops.hpp"
#include "morvane/library/generated/enum.hpp"
#include "morvane/library/generated/foundations.hpp"
#include "morvane/library/generated/layout.hpp"
#include "morvane/library/generated/list.hpp"
#include "morvane/library/generated/text.hpp"
#include "morvane/library/model/enum.hpp"
#include "morvane/library/model/list.hpp"
#include "morvane/library/model/par.hpp"
#include "morvane/library/pdf/pdf.hpp"
#include "morvane/timing/timing.hpp"

namespace morvane::layout::lists {

using library::Alignment;
using library::Block;
using library::Property;
using library::Style;

// Four marks map to their own pdf wrapper. Artifact breaks out of the switch instead, so the
// return below it handles both that mark and a value that matches no case, which keeps the
// function from ending without a result.
Content mark_item(Content content, ItemMark mark) {
  namespace pdf = library::pdf;
  switch (mark) {
    case ItemMark::ListItemLabel:
      return pdf::list_item_label(std::move(content));
    case ItemMark::ListItemBody:
      return pdf::list_item_body(std::move(content));
    case ItemMark::TermsItemLabel:
      return pdf::terms_item_label(std::move(content));
    case ItemMark::TermsItemBody:
      return pdf::terms_item_body(std::move(content));
    case ItemMark::Artifact:
      break;
  }
  return pdf::artifact(std::move(content), pdf::ArtifactKind::Other);
}

namespace {

// The alignment is set as a style around the content, not by an align element, so whatever is laid
// out inside reads it from its style chain.
Content aligned(Content c, Alignment a) {
  return library::styled(std::move(c),
                         Style(Property{library::AlignElem::elem(), library::AlignElem::k_alignment,
                                        Block::of<Alignment>(a)}));
}

// A wide list's text always forms paragraphs.
Content loosened(Content body, bool tight) {
  // A tight body goes back unchanged. A wide one gets the shared paragraph break after it, which
  // turns even a single line of text into a paragraph.
  if (tight) return body;
  return library::sequence({std::move(body), library::shared_parbreak()});
}

// Children may be items or plain content: an item gives its body, any other child stands for its
// own body. The result refers into `child`, so it is valid only while that child lives; the
// callers copy it at once by passing it to loosened by value.
template <class Item>
const Content& body_of(const Content& child) {
  return child.is<Item>() ? child.elem_data<Item>().body : child;
}

template <class Item>
Content tags_of(const Content& child) {
  // An item without tags and a child that is no item give the same result, empty content, so the
  // layouter gets a value in both cases.
  return child.is<Item>() ? child.elem_data<Item>().tags.value_or(Content::empty())
                          : Content::empty();
}

// A body marked for tagged output. Its styles go on the chain it is laid out under, not
// on a wrapper, so the mark keeps the span such a wrapper would have had: a styled
// body's own, none for any other.
Content marked_body(Content body) {
  // The span has to be read before the next statement moves the body away.
  const library::Span span =
      body.is<library::StyledElem>() ? body.span() : library::Span::detached();
  Content marked = mark_item(std::move(body), ItemMark::ListItemBody);
  marked.set_span(span);
  return marked;
}

// Gathers the settings both list kinds share. `gutter` is taken as it comes, since the callers
// have already worked it out with list_item_gap, while the two indents are still relative to the
// text and are resolved here against the list's own styles.
ItemsConfig config_of(library::Span span, library::Length gutter, library::Length indent,
                      library::Length body_indent, Alignment align, const StyleChain& styles) {
  ItemsConfig config;
  config.span = span;
  config.gutter = gutter;
  config.indent = resolve_length(indent, styles);
  config.body_indent = resolve_length(body_indent, styles);
  // Labels and bodies share a baseline only when the alignment names no vertical part: a purely
  // horizontal one gives true, one that also says top or bottom gives false.
  config.baseline = !align.y().has_value();
  config.rtl = text_rtl(styles);
  return config;
}

}  // namespace

SourceResult<library::Fragment> layout_list(const Content& elem, library::Engine& engine,
                                            const library::Locator& locator,
                                            const StyleChain& styles,
                                            const library::Regions& regions) {
  const timing::TimingScope scope("layout_list", elem.span());
  const auto& list = elem.elem_data<library::ListElem>();
  // Read once because it decides two things below: whether the bodies get a paragraph break and
  // which gap lies between the items.
  const bool tight = list.get_tight(styles);
  const Alignment align = list.get_marker_align(styles);
  const library::Depth depth = library::ListElem::get_depth(styles);
  auto marker = list.get_marker(styles).resolve(engine, styles, depth.v);
  // The marker is the one step here that can fail before the items are laid out, so an error
  // leaves before any of them is built.
  if (!marker) return std::unexpected(std::move(marker.error()));
  // One marked label for every item, so the item layouter sees them as one.
  const Content label = mark_item(aligned(std::move(*marker), align), ItemMark::ListItemLabel);

  // The bodies' one depth style is chained once for all of them, not wrapped around each.
  const library::Styles nested(library::ListElem::style_depth(library::Depth{1}));
  // This chain refers to `nested` and `styles` instead of owning them, so `nested` must stay a
  // named local that outlives it.
  const StyleChain body_styles = styles.chain(nested);

  std::vector<ItemContent> items;
  items.reserve(list.children.size());
  for (const Content& child : list.children) {
    Content body = loosened(body_of<library::ListItem>(child), tight);
    items.push_back(
        ItemContent{label, marked_body(std::move(body)), tags_of<library::ListItem>(child)});
  }
  ItemsConfig config =
      config_of(elem.span(), library::list_item_gap(tight, list.get_spacing(styles), styles),
                list.get_indent(styles), list.get_body_indent(styles), align, styles);
  // Only the address is stored. `body_styles` has to live until layout_items has returned, which
  // it does as a local of this function.
  config.body_styles = &body_styles;
  return layout_items(std::move(config), std::move(items), engine, locator, styles, regions);
}

// Follows layout_list, but label and style differ from item to item: each body is laid out under
// its own number, so there is no common body chain and config.body_styles stays unset.
SourceResult<library::Fragment> layout_enum(const Content& elem, library::Engine& engine,
                                            const library::Locator& locator,
                                            const StyleChain& styles,
                                            const library::Regions& regions) {
  const timing::TimingScope scope("layout_enum", elem.span());
  const auto& list = elem.elem_data<library::EnumElem>();
  const bool tight = list.get_tight(styles);
  const Alignment align = list.get_number_align(styles);
  // All numbers are worked out before the loop. `shown` holds the content to display and `values`
  // the numbers themselves, both indexed by the child's position.
  auto numbers = library::enum_item_numbers(engine, list, styles, elem.span());
  if (!numbers) return std::unexpected(std::move(numbers.error()));
  const Style no_overhang(
      Property{library::TextElem::elem(), library::TextElem::k_overhang, Block::of<bool>(false)});

  // Each body's number among its parents, kept here while the items are laid out.
  std::vector<library::Styles> parents;
  // The reservation is required, not just quicker: each item keeps a pointer to its entry, and a
  // reallocation would leave the earlier pointers dangling. One entry is added per child, so the
  // reserved size is never exceeded.
  parents.reserve(list.children.size());
  std::vector<ItemContent> items;
  items.reserve(list.children.size());
  for (std::size_t i = 0; i < list.children.size(); ++i) {
    Content label = library::styled(aligned(std::move(numbers->shown[i]), align), no_overhang);
    Content body = loosened(body_of<library::EnumItem>(list.children[i]), tight);
    // For an item numbered 3 this style holds the parents {3}, which a list nested in the body can
    // read from its chain.
    parents.emplace_back(
        library::EnumElem::style_parents(library::EnumParents{{numbers->values[i]}}));
    items.push_back(ItemContent{mark_item(std::move(label), ItemMark::ListItemLabel),
                                marked_body(std::move(body)),
                                tags_of<library::EnumItem>(list.children[i]), &parents.back()});
  }
  ItemsConfig config =
      config_of(elem.span(), library::list_item_gap(tight, list.get_spacing(styles), styles),
                list.get_indent(styles), list.get_body_indent(styles), align, styles);
  // `parents` is destroyed when this function returns, so the items pointing into it must not be
  // kept beyond this call.
  return layout_items(std::move(config), std::move(items), engine, locator, styles, regions);
}

}  // namespace morvane::layout::lists

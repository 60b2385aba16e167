#pragma once
// Bullet and numbered lists: a label (marker or number) beside each item's body, the
// labels in a column as wide as the widest, the items stacked with a gutter between them
// and broken over regions by the stack layouter.

#include <cstdint>
#include <optional>
#include <vector>

#include "morvane/layout/layout.hpp"
#include "morvane/library/introspection/locator.hpp"
#include "morvane/library/layout/containers.hpp"

namespace morvane::layout::lists {

// One item: its label, aligned already, and its styled body.
struct ItemContent {
  Content label;
  Content body;
  // The item's own start and end tags, laid out before its label and after its body.
  Content tags{};
  // Styles of this body alone, chained under the bodies' chain; kept by the caller.
  const library::Styles* body_styles = nullptr;
};

// What the list routines hand the item layouter; it sets the measured widths.
struct ItemsConfig {
  std::optional<Abs> body_width;  // set when the bodies are measured
  library::Span span = library::Span::detached();
  library::Length gutter;  // between two items, resolved by the stack
  Abs indent;              // before each label
  Abs body_indent;         // between the label column and the bodies
  Abs label_width;         // set from the widest label
  bool baseline = true;    // labels sit on their body's first baseline
  bool rtl = false;
  // What the bodies are laid out under, when it is more than the list's own chain.
  const StyleChain* body_styles = nullptr;
};

// The parts of list and term items, marked for the structure of tagged output. A term's
// separator is an artifact, not part of the text.
enum class ItemMark : std::uint8_t {
  ListItemLabel,
  ListItemBody,
  TermsItemLabel,
  TermsItemBody,
  Artifact
};
Content mark_item(Content content, ItemMark mark);

// The block routines of bullet and numbered lists.
SourceResult<library::Fragment> layout_list(const Content& elem, library::Engine& engine,
                                            const library::Locator& locator,
                                            const StyleChain& styles,
                                            const library::Regions& regions);
SourceResult<library::Fragment> layout_enum(const Content& elem, library::Engine& engine,
                                            const library::Locator& locator,
                                            const StyleChain& styles,
                                            const library::Regions& regions);

// Lays the items out; a failing label or body fails the whole list.
SourceResult<library::Fragment> layout_items(ItemsConfig config, std::vector<ItemContent> items,
                                             library::Engine& engine,
                                             const library::Locator& locator,
                                             const StyleChain& styles,
                                             const library::Regions& regions);

// How many item layouts ran in this process, for checking that unchanged lists are reused.
std::size_t item_layouts();

}  // namespace morvane::layout::lists

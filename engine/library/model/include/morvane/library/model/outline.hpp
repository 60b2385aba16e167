#pragma once
// Outlines: how entries are indented, the nested tree of entries that outlines and PDF
// bookmarks share, and the steps that list, nest and show an outline's entries.

#include <cstddef>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "morvane/library/foundations/cast.hpp"
#include "morvane/library/foundations/content.hpp"
#include "morvane/library/foundations/func.hpp"
#include "morvane/library/foundations/locatable.hpp"
#include "morvane/library/foundations/styles.hpp"
#include "morvane/library/foundations/value.hpp"
#include "morvane/library/layout/abs.hpp"
#include "morvane/library/model/heading.hpp"
#include "morvane/library/model/link.hpp"

namespace morvane::library {

class Engine;
class Args;

// The indent per level, or a function of the level (counted from 0) that gives it.
struct OutlineIndent {
  std::variant<Rel, Func> v;
};
bool operator==(const OutlineIndent& a, const OutlineIndent& b);
template <>
struct Cast<OutlineIndent> {
  static Value into(const OutlineIndent& i);
  static bool castable(const Value& v);
  static HintedStrResult<OutlineIndent> from(const Value& v);
  static CastInfo info();
};
void hash_value(utils::StableHasher& h, const OutlineIndent& i);
void debug_value(std::string& out, const OutlineIndent& i);
void hash_value(utils::StableHasher& h, const LocatableSelector& s);
void debug_value(std::string& out, const LocatableSelector& s);
namespace gen {
using morvane::library::debug_value;
}  // namespace gen

// A node of a nested outline: an entry, its level and the entries under it.
template <class E>
struct OutlineNode {
  E entry;
  std::size_t level = 1;
  std::vector<OutlineNode> children;
};

// One listed element: the entry, its level, and whether it is shown.
template <class E>
struct OutlineItem {
  E entry;
  std::size_t level = 1;
  bool included = true;
};

// An entry becomes the child of the nearest earlier shown entry of a lower level, but
// never descends below the level of an entry left out after that one: an entry whose
// real parent is hidden does not become the child of the parent's preceding sibling.
template <class E>
std::vector<OutlineNode<E>> build_outline_tree(std::span<const OutlineItem<E>> items) {
  std::vector<OutlineNode<E>> roots;
  std::optional<std::size_t> last_skipped;
  for (const auto& item : items) {
    if (!item.included) {
      if (!last_skipped || item.level < *last_skipped) last_skipped = item.level;
      continue;
    }
    const std::size_t bound =
        last_skipped && *last_skipped < item.level ? *last_skipped : item.level;
    std::vector<OutlineNode<E>>* list = &roots;
    // Each step goes one level down the tree built so far, so this ends.
    while (!list->empty() && list->back().level < bound) list = &list->back().children;
    list->push_back(OutlineNode<E>{item.entry, item.level, {}});
    last_skipped.reset();
  }
  return roots;
}

LocatableSelector outline_default_target();
const std::optional<Content>& outline_default_fill();
Scope outline_scope();
SourceResult<Content> prefix_info_construct(Engine& engine, Args& args);

// The title heading, or nothing when the title is none.
std::optional<Content> outline_realize_title(const Content& outline, const StyleChain& styles);
// The listed elements as (entry, level, included), in document order; an element that
// cannot be outlined is the error "cannot outline" and its name.
SourceResult<std::vector<OutlineItem<Content>>> outline_realize_iter(const Content& outline,
                                                                     Engine& engine,
                                                                     const StyleChain& styles);
SourceResult<std::vector<Content>> outline_realize_flat(const Content& outline, Engine& engine,
                                                        const StyleChain& styles);

// The parts of an entry's line: the numbering prefix (none when unnumbered), and the
// body, fill and page number.
SourceResult<std::optional<Content>> outline_entry_prefix(const Content& entry, Engine& engine,
                                                          const StyleChain& styles, Span span);
SourceResult<Content> outline_entry_inner(const Content& entry, Engine& engine,
                                          const StyleChain& styles, Span span);
// The page number of the entry's element, as the page's numbering (or "1") shows it.
SourceResult<Content> outline_entry_page(const Content& entry, Engine& engine,
                                         const StyleChain& styles, Span span);
// The entry as a block indented by its level, the prefix hanging before the inner part;
// called outside an outline, the error "must be called within the context of an outline".
// `prefix_width`: the prefix's width as laid out without line numbering, when the caller
// found it; the prefix is laid out for it otherwise.
SourceResult<Content> outline_entry_indented(const Content& entry, Engine& engine,
                                             const StyleChain& styles, Span span,
                                             std::optional<Content> prefix, Content inner,
                                             Length gap,
                                             std::optional<Abs> prefix_width = std::nullopt);
// The style a prefix is measured under: its lines carry no line numbers.
const Style& outline_prefix_unnumbered();
// The entry's functions: indented, prefix, inner, body, page.
Scope outline_entry_scope();
// The entry's location target: the listed element's location.
StrResult<Location> outline_entry_location(const Content& entry);

// The widest prefix of each level that the entries of the outline at `key` recorded, by
// level − 1; an empty slot where no entry of that level had a prefix.
std::vector<std::optional<Abs>> outline_prefix_widths(Engine& engine, Location key, Span span);

}  // namespace morvane::library

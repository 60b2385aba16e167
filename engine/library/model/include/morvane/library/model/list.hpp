#pragma once
// Bullet lists: the marker setting with its resolution by nesting depth, the casts of
// list children, and the styling every kind of list item shares.

#include <cstdint>
#include <variant>
#include <vector>

#include "morvane/library/diag.hpp"
#include "morvane/library/foundations/cast.hpp"
#include "morvane/library/foundations/content.hpp"
#include "morvane/library/foundations/func.hpp"
#include "morvane/library/foundations/style_entry.hpp"
#include "morvane/library/foundations/styles.hpp"
#include "morvane/library/layout/align.hpp"
#include "morvane/library/visualize/shape_fields.hpp"

namespace morvane::library {

class Engine;

// Markers by nesting depth (never empty, cycling) or a function of the depth.
struct ListMarker {
  std::variant<std::vector<Content>, Func> v;
  // "•", "‣", "–", built once.
  static const ListMarker& standard();
  // The marker at `depth`: an entry, or what the function returns for it, as content.
  SourceResult<Content> resolve(Engine& engine, const StyleChain& styles, std::size_t depth) const;
  friend bool operator==(const ListMarker& a, const ListMarker& b);
};

template <>
struct Cast<ListMarker> {
  static Value into(const ListMarker& m);
  static bool castable(const Value& v);
  static HintedStrResult<ListMarker> from(const Value& v);
  static CastInfo info();
};
void hash_value(utils::StableHasher& h, const ListMarker& m);

// The item's content fields styled in place (the body; a term and its description), on an
// owned copy, so the styles apply inside the item rather than around it. Anything that is
// not a list item is styled around.
Content list_item_styled(Content item, Styles styles);

// The gap between a list's items: its spacing when it is a length, else the paragraph
// leading for a tight list and the paragraph spacing for a wide one.
Length list_item_gap(bool tight, const Smart<Length>& spacing, const StyleChain& styles);

SourceResult<Content> list_construct(Engine& engine, Args& args);
Scope list_scope();

}  // namespace morvane::library

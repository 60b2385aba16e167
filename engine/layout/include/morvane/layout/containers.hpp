#pragma once
// Blocks, unbreakable into one region or breakable across several: sized from their
// width, height and inset, their body laid out, then filled, stroked, clipped and
// labelled. Inline boxes share the unbreakable pod and the resolution of outset and
// radius.

#include <bit>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "morvane/library/diag.hpp"
#include "morvane/library/engine.hpp"
#include "morvane/library/foundations/content.hpp"
#include "morvane/library/foundations/styles.hpp"
#include "morvane/library/introspection/locator.hpp"
#include "morvane/library/layout/containers.hpp"
#include "morvane/library/layout/frame.hpp"
#include "morvane/library/layout/sides.hpp"
#include "morvane/library/visualize/shape_fields.hpp"

namespace morvane::layout {

// The one region a block or box body gets: relative sizes against the base, auto and
// fractions taking the base, the inset taken off relative to the container's own size.
// An axis expands when its size is given and finite.
library::Region unbreakable_pod(const library::Sizing& width, const library::Sizing& height,
                                const library::Sides<library::RelAbs>& inset,
                                const library::StyleChain& styles, library::Size base);

// The regions a breakable block's body gets; the heights live in `buffer`.
library::Regions breakable_pod(const library::Sizing& width, const library::Sizing& height,
                               const library::Sides<library::RelAbs>& inset,
                               const library::StyleChain& styles, const library::Regions& regions,
                               std::vector<library::Abs>& buffer);

// A fixed height spread over the regions: the first height and those of the regions
// after it; the last region overflows when the regions end first.
std::pair<library::Abs, std::vector<library::Abs>> distribute_height(library::Abs height,
                                                                     library::Regions regions);

SourceResult<library::Frame> layout_single_block(const library::Content& elem,
                                                 library::Engine& engine,
                                                 const library::Locator& locator,
                                                 const library::StyleChain& styles,
                                                 library::Region region);
SourceResult<library::Fragment> layout_multi_block(const library::Content& elem,
                                                   library::Engine& engine,
                                                   const library::Locator& locator,
                                                   const library::StyleChain& styles,
                                                   const library::Regions& regions);

// The chain to read the fields of `elem` from: `styles` when it sets any field of that
// element, otherwise the empty root, on which each getter gives the element's own value
// or the default at once instead of walking the whole chain again for every field. Only
// fields of `elem` may be read from the result; lengths still resolve against `styles`.
const library::StyleChain& field_chain(const library::StyleChain& styles, library::Element elem);
// Whether `styles` may set a field of `elem`: it holds a property of the element, or it is
// a reader standing in for a chain, whose answers do not come from its entries.
bool sets_fields(const library::StyleChain& styles, library::Element elem);
// The chain with nothing set, which outlives every layout.
inline const library::StyleChain kEmptyChain;
inline const library::StyleChain& empty_chain() { return kEmptyChain; }
// A field that does not fold, read from `fields` (see `field_chain`): the own value, else
// on the empty chain the default without a lookup, else what `get` reads from the chain.
// `own` is the stored field: an optional or a field kept out of line.
template <class Own, class T, class Get>
T plain_field(const Own& own, const library::StyleChain& fields, const T& fallback, Get&& get) {
  if (own) return *own;
  if (&fields == &empty_chain()) return fallback;
  return get();
}

// No length holds an em part: the value resolves alike under every chain.
bool em_free(const library::Sides<std::optional<library::Rel>>& s);
bool em_free(const library::Corners<std::optional<library::Rel>>& c);
// The same value to the last bit (0 and -0 differ), so it resolves to the same lengths.
inline bool same_bits(const std::optional<library::Rel>& a, const std::optional<library::Rel>& b) {
  if (!a || !b) return !a && !b;
  return std::bit_cast<std::uint64_t>(a->rel.v) == std::bit_cast<std::uint64_t>(b->rel.v) &&
         std::bit_cast<std::uint64_t>(a->abs.abs) == std::bit_cast<std::uint64_t>(b->abs.abs) &&
         std::bit_cast<std::uint64_t>(a->abs.em) == std::bit_cast<std::uint64_t>(b->abs.em);
}
inline bool same_bits(const library::Sides<std::optional<library::Rel>>& a,
                      const library::Sides<std::optional<library::Rel>>& b) {
  return same_bits(a.left, b.left) && same_bits(a.top, b.top) && same_bits(a.right, b.right) &&
         same_bits(a.bottom, b.bottom);
}
inline bool same_bits(const library::Corners<std::optional<library::Rel>>& a,
                      const library::Corners<std::optional<library::Rel>>& b) {
  return same_bits(a.top_left, b.top_left) && same_bits(a.top_right, b.top_right) &&
         same_bits(a.bottom_right, b.bottom_right) && same_bits(a.bottom_left, b.bottom_left);
}

// Outset and radius, computed on first use only: most containers neither paint nor clip.
// The fields are read from `fields` (see `field_chain`), resolved against `styles`.
template <class Elem>
class LazyFrameStyle {
 public:
  LazyFrameStyle(const Elem& elem, const library::StyleChain& styles)
      : LazyFrameStyle(elem, styles, styles) {}
  LazyFrameStyle(const Elem& elem, const library::StyleChain& styles,
                 const library::StyleChain& fields)
      : elem_(elem), styles_(styles), fields_(fields) {}
  const library::Sides<library::RelAbs>& outset();
  const library::Corners<library::RelAbs>& radius();

 private:
  const Elem& elem_;
  const library::StyleChain& styles_;
  const library::StyleChain& fields_;
  std::optional<library::Sides<library::RelAbs>> outset_;
  std::optional<library::Corners<library::RelAbs>> radius_;
};

// Per side and corner: unset counts as zero, lengths resolved against the text size.
library::Sides<library::RelAbs> resolve_sides(const library::Sides<std::optional<library::Rel>>& s,
                                              const library::StyleChain& styles);
library::Corners<library::RelAbs> resolve_corners(
    const library::Corners<std::optional<library::Rel>>& c, const library::StyleChain& styles);
// Per side: unset and none give no stroke, a stroke is completed from the default one.
library::Sides<std::optional<library::FixedStroke>> resolve_strokes(
    const library::Sides<std::optional<std::optional<library::Stroke>>>& s,
    const library::StyleChain& styles);

template <class Elem>
const library::Sides<library::RelAbs>& LazyFrameStyle<Elem>::outset() {
  if (!outset_) outset_ = resolve_sides(elem_.get_outset(fields_), styles_);
  return *outset_;
}
template <class Elem>
const library::Corners<library::RelAbs>& LazyFrameStyle<Elem>::radius() {
  if (!radius_) radius_ = resolve_corners(elem_.get_radius(fields_), styles_);
  return *radius_;
}

}  // namespace morvane::layout

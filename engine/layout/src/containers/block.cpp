// Block layout: the pods a block's body is laid out in, the body itself (content or a
// layout routine), and what the block adds around it.

#include <algorithm>
#include <cmath>
#include <typeinfo>

#include "../flow/flow_internal.hpp"
#include "morvane/layout/containers.hpp"
#include "morvane/layout/inset.hpp"
#include "morvane/layout/layout.hpp"
#include "morvane/layout/shapes.hpp"
#include "morvane/library/generated/layout.hpp"
#include "morvane/timing/timing.hpp"

namespace morvane::layout {

using library::Axes;
using library::Corners;
using library::FixedStroke;
using library::Fragment;
using library::Region;
using library::Regions;
using library::Sides;
using library::Sizing;

// True when some property in the chain targets `elem`. A chain of a derived type counts as setting
// fields without being walked, so callers then read every field through the chain rather than take
// the defaults.
bool sets_fields(const StyleChain& styles, library::Element elem) {
  if (typeid(styles) != typeid(StyleChain)) return true;
  return styles.walk([&](const library::Style& s) {
    const library::Property* p = s.property();
    return p != nullptr && p->elem == elem;
  });
}

// The chain to read field values from, not to resolve them with: lengths are still resolved
// against the real `styles`, since an em part needs the text size found there. The result refers
// to the argument or to the shared empty chain, so it must not outlive `styles`.
const StyleChain& field_chain(const StyleChain& styles, library::Element elem) {
  return sets_fields(styles, elem) ? styles : empty_chain();
}

// An unset side becomes an empty `RelAbs`. Ratios stay unresolved here, because the extent they
// refer to is known only once the pod or frame is.
Sides<RelAbs> resolve_sides(const Sides<std::optional<library::Rel>>& s, const StyleChain& styles) {
  return s.map(
      [&](const std::optional<library::Rel>& r) { return r ? resolve_rel(*r, styles) : RelAbs{}; });
}

Corners<RelAbs> resolve_corners(const Corners<std::optional<library::Rel>>& c,
                                const StyleChain& styles) {
  return c.map(
      [&](const std::optional<library::Rel>& r) { return r ? resolve_rel(*r, styles) : RelAbs{}; });
}

// The outer optional is a side left unset, the inner one a side set to none; both give no stroke.
// A stroke that is there gets its missing parts from the defaults.
Sides<std::optional<FixedStroke>> resolve_strokes(
    const Sides<std::optional<std::optional<library::Stroke>>>& s, const StyleChain& styles) {
  return s.map([&](const std::optional<std::optional<library::Stroke>>& side) {
    std::optional<FixedStroke> out;
    if (side && *side)
      out = library::unwrap_or_default(library::resolve(**side, [&] { return text_size(styles); }));
    return out;
  });
}

// Only the absolute part matters: a ratio is kept as it is and needs no text size. So 5pt + 10%
// passes and 0.5em does not.
bool em_free(const Sides<std::optional<library::Rel>>& s) {
  const auto free = [](const std::optional<library::Rel>& r) { return !r || r->abs.em == 0; };
  return free(s.left) && free(s.top) && free(s.right) && free(s.bottom);
}

bool em_free(const Corners<std::optional<library::Rel>>& c) {
  const auto free = [](const std::optional<library::Rel>& r) { return !r || r->abs.em == 0; };
  return free(c.top_left) && free(c.top_right) && free(c.bottom_right) && free(c.bottom_left);
}

namespace {

// The resolved defaults of the block fields a laid out block reads, for blocks that set
// none of them under a chain that sets none either. Lengths without an em part resolve
// alike under every chain (the text size is asked for em parts only); a default with one,
// or with a stroke, is left out and resolved each time.
// Every side unset or none: folded onto a default without strokes, no stroke results.
bool no_stroke(const Sides<std::optional<std::optional<library::Stroke>>>& s) {
  const auto none = [](const std::optional<std::optional<library::Stroke>>& side) {
    return !side || !*side;
  };
  return none(s.left) && none(s.top) && none(s.right) && none(s.bottom);
}

// An empty `inset` means that the default could not be resolved ahead, and the caller resolves it
// under its own chain.
struct BlockDefaults {
  std::optional<Sides<RelAbs>> inset;
  bool no_stroke = false;
};

// Built once, on first use, and shared by all later layouts. Resolving against the empty chain is
// right only because `em_free` has been checked first.
const BlockDefaults& block_defaults() {
  static const BlockDefaults defaults = [] {
    using library::BlockElem;
    BlockDefaults d;
    if (em_free(BlockElem::default_inset()))
      d.inset = resolve_sides(BlockElem::default_inset(), empty_chain());
    d.no_stroke = no_stroke(BlockElem::default_stroke());
    return d;
  }();
  return defaults;
}

bool is_auto(const Sizing& s) { return std::holds_alternative<std::monostate>(s.v); }

// A relative size against the base; auto and fractions take the base.
Abs sized(const Sizing& s, Abs base, const StyleChain& styles) {
  if (const auto* r = std::get_if<library::Rel>(&s.v))
    return relative_to(resolve_rel(*r, styles), base);
  return base;
}

Sizing width_sizing(const library::Smart<library::Rel>& w) {
  return w.is_auto() ? Sizing::automatic() : Sizing::rel(w.custom_value());
}

bool any_stroke(const Sides<std::optional<FixedStroke>>& s) {
  return s.left || s.top || s.right || s.bottom;
}

// The vertical inset resolved against the height, taken off it.
Abs shrink_height(Abs h, const Sides<RelAbs>& inset) {
  // Both sides are taken from the same `h`, so their order does not matter: 10% above and below a
  // height of 100 leaves 80, not 81.
  return h - inset.top.relative_to(h) - inset.bottom.relative_to(h);
}

}  // namespace

// The pod is the room inside the inset. A width of 50% in a base of 200 gives 100, and insets of
// 10 on both sides leave 80. An axis expands only when its size is not auto and came out finite; a
// fraction counts as sized and takes the whole base.
Region unbreakable_pod(const Sizing& width, const Sizing& height, const Sides<RelAbs>& inset,
                       const StyleChain& styles, Size base) {
  Size size{sized(width, base.x, styles), sized(height, base.y, styles)};
  if (!library::is_zero(inset)) size = shrink_by_inset(size, inset);
  return Region{size, Axes<bool>{!is_auto(width) && size.x.is_finite(),
                                 !is_auto(height) && size.y.is_finite()}};
}

// Splits a fixed height into the part for the current region and the parts for the later ones. A
// height of 250 over regions of 100, then 120 each, gives 100 and {120, 30}. `regions` is a copy,
// since the loop advances it.
std::pair<Abs, std::vector<Abs>> distribute_height(Abs height, Regions regions) {
  std::vector<Abs> heights;
  if (height <= Abs::zero()) return {height, {}};
  // Endless regions would be needed; callers take the regions as they come instead.
  if (!height.is_finite()) return {regions.size.y, {}};
  Abs remaining = height;
  for (;;) {
    // A region of negative height counts as having no room, so `remaining` never grows.
    const Abs limited = regions.size.y.max(Abs::zero()).min(remaining);
    heights.push_back(limited);
    remaining -= limited;
    // A remainder within the epsilon is rounding and must not open another region.
    if (remaining.to_raw() <= Abs::kEpsilon) break;
    const bool can_break = !regions.later_heights.empty() || regions.final_height.has_value();
    // With no region left, or with regions that stay without room, the whole rest goes into the
    // last part and overflows there: 250 in a single region of 100 gives one part of 250. Without
    // the second condition, a repeating region of zero height would keep the loop going forever.
    if (!can_break || (!regions.may_progress() && limited.to_raw() <= Abs::kEpsilon)) {
      heights.back() += remaining;
      break;
    }
    regions.next();
  }
  const Abs first = heights.front();
  heights.erase(heights.begin());
  return {first, std::move(heights)};
}

// Like `unbreakable_pod`, but over several regions. The later heights are written to `buffer`,
// which `layout_multi_block` keeps for as long as it uses the pod.
Regions breakable_pod(const Sizing& width, const Sizing& height, const Sides<RelAbs>& inset,
                      const StyleChain& styles, const Regions& regions, std::vector<Abs>& buffer) {
  const Size base = regions.base();
  Regions pod;
  Abs first;
  buffer.clear();
  const auto* fixed = std::get_if<library::Rel>(&height.v);
  const Abs resolved = fixed ? relative_to(resolve_rel(*fixed, styles), base.y) : Abs::zero();
  // An endless height cannot be spread over regions: the block takes them as they come.
  const bool spread = fixed && resolved.is_finite();
  // A spread height leaves `final_height` unset: the parts already add up to the whole height, so
  // no region follows the last one.
  if (spread) {
    pod.full_height = resolved;
    auto [f, backlog] = distribute_height(resolved, regions);
    first = f;
    buffer = std::move(backlog);
  } else {
    first = regions.size.y;
    pod.full_height = regions.full_height;
    buffer.assign(regions.later_heights.begin(), regions.later_heights.end());
    pod.final_height = regions.final_height;
  }
  Abs w = sized(width, base.x, styles);
  // A relative width is measured against the base, while auto and fractional widths take what the
  // current region offers.
  if (!std::holds_alternative<library::Rel>(width.v)) w = regions.size.x;
  pod.size = Size{w, first};
  if (!library::is_zero(inset)) {
    pod.size = shrink_by_inset(pod.size, inset);
    pod.full_height = shrink_height(pod.full_height, inset);
    // The inset comes off each region's height, since each frame gets its own inset back later.
    // With 10 above and below, parts of 100, 120 and 30 become 80, 100 and 10.
    for (Abs& h : buffer) h = shrink_height(h, inset);
    if (pod.final_height) pod.final_height = shrink_height(*pod.final_height, inset);
  }
  pod.later_heights = buffer;
  // A fixed but endless height does not expand vertically: it took the regions' own heights, which
  // are not the size it asked for.
  pod.axis_flags = Axes<bool>{!is_auto(width) && pod.size.x.is_finite(),
                              !is_auto(height) && pod.size.y.is_finite() && (spread || !fixed)};
  return pod;
}

namespace {

// An axis that does not expand keeps the extent the body came out with. Content stays at the start
// of both axes.
void set_extent(Frame& frame, Axes<bool> expand, Size target) {
  const Size size{expand.x ? target.x : frame.width(), expand.y ? target.y : frame.height()};
  frame.resize(size, {library::ResolvedAlignment::Start, library::ResolvedAlignment::Start});
}

}  // namespace

SourceResult<Frame> layout_single_block(const Content& content, library::Engine& engine,
                                        const library::Locator& locator, const StyleChain& styles,
                                        Region region) {
  const timing::TimingScope scope("block", content.span());
  const auto& elem = content.elem_data<library::BlockElem>();
  const bool own_chain = sets_fields(styles, library::BlockElem::elem());
  const StyleChain& fields = own_chain ? styles : empty_chain();
  const BlockDefaults* defaults = own_chain ? nullptr : &block_defaults();
  // Realized elements hold the values of their fields; one equal to the default folds
  // onto it unchanged.
  const Sides<RelAbs> inset =
      defaults && defaults->inset &&
              (!elem.inset || same_bits(*elem.inset, library::BlockElem::default_inset()))
          ? *defaults->inset
          : resolve_sides(elem.get_inset(fields), styles);
  using library::BlockElem;
  const Region pod =
      unbreakable_pod(width_sizing(plain_field(elem.width, fields, BlockElem::default_width(),
                                               [&] { return elem.get_width(fields); })),
                      plain_field(elem.height, fields, BlockElem::default_height(),
                                  [&] { return elem.get_height(fields); }),
                      inset, styles, region.size);
  // Holds a body that comes from the chain rather than from the element; it is declared out here
  // so that it lives as long as `body`.
  std::optional<std::optional<library::BlockBody>> chained;
  const auto& body = own_or_styled(elem.body, chained, [&] { return elem.get_body(fields); });
  Frame frame;
  bool explicit_body = true;
  if (!body) {
    frame = Frame::hard(Size{});
  } else if (const auto* c = std::get_if<Content>(&body->v)) {
    auto laid = layout_frame(engine, *c, locator, styles, pod);
    if (!laid) return laid;
    frame = std::move(*laid);
  } else if (const auto* single = std::get_if<library::BlockSingleCallback>(&body->v)) {
    // The frame of a layout routine keeps the hardness the routine gave it; only an empty or
    // content body is made hard below.
    explicit_body = false;
    auto laid = single->call(engine, locator, styles, pod);
    if (!laid) return laid;
    frame = std::move(*laid);
  } else {
    explicit_body = false;
    const auto& multi = std::get<library::BlockMultiCallback>(body->v);
    Regions one;
    one.size = pod.size;
    one.full_height = pod.size.y;
    // The routine is also told to fill an axis that the surrounding region expands, even if the
    // block's own size there is auto. The extent set afterwards follows the block's own flags
    // alone.
    one.axis_flags = Axes<bool>{(pod.expand.x || region.expand.x) && pod.size.x.is_finite(),
                                (pod.expand.y || region.expand.y) && pod.size.y.is_finite()};
    auto frag = multi.call(engine, locator, styles, one);
    if (!frag) return std::unexpected(std::move(frag.error()));
    auto one_frame = std::move(*frag).into_frame();
    if (!one_frame) return std::unexpected(library::at_span(one_frame.error(), content.span()));
    frame = std::move(*one_frame);
  }
  if (explicit_body) frame.set_hardness(library::FrameHardness::Hard);
  // The pod's size excludes the inset, so the extent must be set before the inset is added. The
  // other way round, the frame would be cut back to its inner size.
  set_extent(frame, pod.expand, pod.size);
  if (!library::is_zero(inset)) grow_by_inset(frame, inset);

  const std::optional<library::Paint> fill = plain_field(
      elem.fill, fields, BlockElem::default_fill(), [&] { return elem.get_fill(fields); });
  const Sides<std::optional<FixedStroke>> stroke =
      defaults && defaults->no_stroke && (!elem.stroke || no_stroke(*elem.stroke))
          ? Sides<std::optional<FixedStroke>>{}
          : resolve_strokes(elem.get_stroke(fields), styles);
  // Radius and outset are asked for only where the block clips or paints, with the frame already
  // at its full size.
  LazyFrameStyle<library::BlockElem> lazy(elem, styles, fields);
  if (plain_field(elem.clip, fields, BlockElem::default_clip(),
                  [&] { return elem.get_clip(fields); }))
    frame.clip(shapes::clip_rect(frame.size(), lazy.radius(), stroke, lazy.outset()));
  if (fill || any_stroke(stroke))
    shapes::fill_and_stroke(frame, fill, stroke, lazy.outset(), lazy.radius(), content.span());
  if (const auto label = content.label())
    frame.label(library::LabelValue{utils::PicoStr::from_raw(label->raw)});
  return frame;
}

SourceResult<Fragment> layout_multi_block(const Content& content, library::Engine& engine,
                                          const library::Locator& locator, const StyleChain& styles,
                                          const Regions& regions) {
  const timing::TimingScope scope("block", content.span());
  const auto& elem = content.elem_data<library::BlockElem>();
  const StyleChain& fields = field_chain(styles, library::BlockElem::elem());
  const Sides<RelAbs> inset = resolve_sides(elem.get_inset(fields), styles);
  std::vector<Abs> heights;
  Regions pod = breakable_pod(width_sizing(elem.get_width(fields)), elem.get_height(fields), inset,
                              styles, regions, heights);
  const auto body = elem.get_body(fields);
  Fragment frag;
  bool explicit_body = true;
  if (!body) {
    frag.frames.push_back(Frame::hard(Size{}));
    // A block without a body still takes up its height in each region: parts of 100, 120 and 30
    // need three empty frames, which get their sizes in the loop below.
    if (pod.axis_flags.y)
      for (std::size_t i = 0; i < pod.later_heights.size(); ++i)
        frag.frames.push_back(Frame::hard(Size{}));
  } else if (const auto* c = std::get_if<Content>(&body->v)) {
    auto laid = layout_fragment(engine, *c, locator, styles, pod);
    if (!laid) return laid;
    frag = std::move(*laid);
    const auto& f = frag.frames;
    const bool uneven =
        f.size() >= 2 && std::adjacent_find(f.begin(), f.end(), [](const Frame& a, const Frame& b) {
                           return !a.width().approx_eq(b.width());
                         }) != f.end();
    // With an auto width, each region's frame is as wide as its own content. Frames of 80 and 120
    // would give a block of changing width, so the body is laid out again with both at 120.
    if (!pod.axis_flags.x && uneven) {
      Abs widest;
      for (const Frame& fr : f) widest.set_max(fr.width());
      Regions wide = pod;
      wide.size.x = widest;
      wide.axis_flags.x = true;
      auto again = layout_fragment(engine, *c, locator, styles, wide);
      if (!again) return again;
      frag = std::move(*again);
    }
  } else if (const auto* single = std::get_if<library::BlockSingleCallback>(&body->v)) {
    explicit_body = false;
    // A routine that makes a single frame cannot break, so it is offered the full height rather
    // than that of the first region.
    auto laid = single->call(engine, locator, styles,
                             Region{Size{pod.size.x, pod.full_height}, pod.axis_flags});
    if (!laid) return std::unexpected(std::move(laid.error()));
    frag = Fragment::frame(std::move(*laid));
  } else {
    explicit_body = false;
    const auto& multi = std::get<library::BlockMultiCallback>(body->v);
    Regions inner = pod;
    inner.axis_flags =
        Axes<bool>{(pod.axis_flags.x || regions.axis_flags.x) && pod.size.x.is_finite(),
                   (pod.axis_flags.y || regions.axis_flags.y) && pod.size.y.is_finite()};
    auto laid = multi.call(engine, locator, styles, inner);
    if (!laid) return laid;
    frag = std::move(*laid);
  }

  const std::optional<library::Paint> fill = elem.get_fill(fields);
  const Sides<std::optional<FixedStroke>> stroke = resolve_strokes(elem.get_stroke(fields), styles);
  const bool clip = elem.get_clip(fields);
  const bool paint = fill || any_stroke(stroke);
  auto& frames = frag.frames;
  // An empty first frame followed by one with content means that the body began only in a later
  // region. The first frame then gets neither paint nor label, so no empty box is left behind.
  const bool skip_first =
      !frames.empty() && frames.front().is_empty() &&
      std::any_of(frames.begin() + 1, frames.end(), [](const Frame& f) { return !f.is_empty(); });
  LazyFrameStyle<library::BlockElem> lazy(elem, styles, fields);
  // Each frame is matched with the region it was laid out in: the first with the pod's size, frame
  // 2 with `later_heights[1]`, and those past the list with the repeating final height. If there
  // is none, the remaining frames stay as they are.
  for (std::size_t i = 0; i < frames.size(); ++i) {
    Size r;
    if (i == 0) {
      r = pod.size;
    } else if (i - 1 < pod.later_heights.size()) {
      r = Size{pod.size.x, pod.later_heights[i - 1]};
    } else if (pod.final_height) {
      r = Size{pod.size.x, *pod.final_height};
    } else {
      break;
    }
    Frame& frame = frames[i];
    if (explicit_body) frame.set_hardness(library::FrameHardness::Hard);
    set_extent(frame, pod.axis_flags, r);
    if (!library::is_zero(inset)) grow_by_inset(frame, inset);
    if (clip) frame.clip(shapes::clip_rect(frame.size(), lazy.radius(), stroke, lazy.outset()));
    if (paint && (i > 0 || !skip_first))
      shapes::fill_and_stroke(frame, fill, stroke, lazy.outset(), lazy.radius(), content.span());
  }
  if (const auto label = content.label()) {
    for (std::size_t i = skip_first ? 1 : 0; i < frames.size(); ++i)
      frames[i].label(library::LabelValue{utils::PicoStr::from_raw(label->raw)});
  }
  return frag;
}

}  // namespace morvane::layout

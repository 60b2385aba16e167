// The layout of the flow's block and placed children, each through its one-entry cell,
// and the resumption of breakable blocks region by region from one full layout.

#include <atomic>
#include <bit>

#include "flow_internal.hpp"
#include "morvane/layout/containers.hpp"
#include "morvane/layout/modifiers.hpp"
#include "morvane/library/generated/foundations.hpp"
#include "morvane/library/generated/layout.hpp"
#include "morvane/library/generated/shapes.hpp"
#include "morvane/memo/cache.hpp"
#include "morvane/memo/memoize.hpp"

namespace morvane::layout {

using library::Fragment;
using library::Regions;

namespace {

std::atomic<std::size_t> g_child_layouts{0};

void write_abs(utils::StableHasher& h, Abs a) {
  const double v = a.to_raw();
  h.write_u64(std::bit_cast<std::uint64_t>(v == 0 ? 0.0 : v));
}

utils::Hash128 key_of(Size base) {
  utils::StableHasher h;
  write_abs(h, base.x);
  write_abs(h, base.y);
  return h.finish128();
}

utils::Hash128 key_of(const library::Region& r) {
  utils::StableHasher h;
  write_abs(h, r.size.x);
  write_abs(h, r.size.y);
  h.write_u8(r.expand.x);
  h.write_u8(r.expand.y);
  return h.finish128();
}

// Lays out under the chain's frame modifiers and applies them to the result. A link
// goes onto the child's frame once: content inside does not repeat it.
template <class F>
SourceResult<Frame> modified(const StyleChain& styles, F&& lay) {
  const FrameModifiers m = FrameModifiers::get_in(styles);
  auto frame = m.link_destination ? lay(styles.chain(FrameModifiers::unlinked())) : lay(styles);
  if (frame && !m.is_empty()) modify_frame(*frame, m, std::nullopt);
  return frame;
}

bool holds_items(const Fragment& f) {
  for (const Frame& frame : f.frames)
    if (!frame.is_empty()) return true;
  return false;
}

using library::Introspector;
using library::Route;
using library::Sink;
using library::Traced;
using library::World;

// Block layouts are memoised across flows and compile attempts: equal blocks with equal
// styles in equal space are laid out once, while what they asked of the world, the
// introspector, the route and the locator answers as before. The body's route adds no
// level, so nesting depth counts only the flows.
template <class R, class Lay>
R memoized(library::Engine& engine, const Content& elem, const library::Locator& locator,
           const StyleChain& styles, utils::Hash128 space, Lay&& lay) {
  static auto& cache = memo::Cache<R, memo::Tracked<World>, memo::Tracked<Introspector>,
                                   memo::Tracked<Traced>, memo::Tracked<Route>,
                                   memo::Tracked<library::Locator>, memo::TrackedMut<Sink>>::make();
  utils::StableHasher h;
  h.write_u128(engine.library->hash128());
  h.write_u128(elem.hash128());
  h.write_u128(styles.hash128());
  h.write_u128(space);
  // Siblings differ in their place: keyed apart, a lookup never walks the entries of
  // every equal sibling.
  h.write_u128(locator.local());
  const library::Library* library = engine.library;
  const Route route_value = engine.route;
  return memo::memoize(
      cache, h.finish128(),
      [&](memo::Tracked<World> world, memo::Tracked<Introspector> introspector,
          memo::Tracked<Traced> traced, memo::Tracked<Route> outer,
          memo::Tracked<library::Locator> loc, memo::TrackedMut<Sink> sink) -> R {
        g_child_layouts.fetch_add(1, std::memory_order_relaxed);
        Route route = Route::nested(outer);
        route.decrease();
        library::Engine inner(world, library, introspector, traced, sink, route);
        const library::LocatorLink link{loc};
        return lay(inner, library::Locator(utils::Hash128{}, &link));
      },
      engine.world, engine.introspector, engine.traced, route_value.track(),
      memo::Tracked<library::Locator>(locator), engine.sink);
}

bool empty_body(const std::optional<Content>& body) {
  return !body || (body->is<library::SequenceElem>() &&
                   body->elem_data<library::SequenceElem>().children.empty());
}

template <class E>
bool empty_shape_body(const Content& shape, const StyleChain& styles) {
  const E& e = shape.elem_data<E>();
  std::optional<std::optional<Content>> chained;
  return empty_body(own_or_styled(e.body, chained, [&] { return e.get_body(styles); }));
}

}  // namespace

namespace {

utils::Hash128 hash_regions(const Regions& r) {
  utils::StableHasher h;
  write_abs(h, r.size.x);
  write_abs(h, r.size.y);
  h.write_u8(r.axis_flags.x);
  h.write_u8(r.axis_flags.y);
  write_abs(h, r.full_height);
  h.write_usize(r.later_heights.size());
  for (Abs a : r.later_heights) write_abs(h, a);
  h.write_u8(r.final_height.has_value());
  if (r.final_height) write_abs(h, *r.final_height);
  return h.finish128();
}

// The regions last hashed on this thread and their key: a column asks for the key of the
// same regions for block after block, and hashing costs far more than comparing.
struct LastRegions {
  Size size;
  Axes<bool> axis_flags;
  Abs full_height;
  std::vector<Abs> later_heights;
  std::optional<Abs> final_height;
  utils::Hash128 key;
  bool set = false;

  bool same(const Regions& r) const {
    return set && size == r.size && axis_flags == r.axis_flags && full_height == r.full_height &&
           final_height == r.final_height && std::ranges::equal(later_heights, r.later_heights);
  }
};

thread_local LastRegions t_last_regions;

}  // namespace

utils::Hash128 key_of(const Regions& r) {
  LastRegions& last = t_last_regions;
  if (last.same(r)) return last.key;
  last.key = hash_regions(r);
  last.size = r.size;
  last.axis_flags = r.axis_flags;
  last.full_height = r.full_height;
  last.later_heights.assign(r.later_heights.begin(), r.later_heights.end());
  last.final_height = r.final_height;
  last.set = true;
  return last.key;
}

// Such a block costs less to lay out than hashing the element and styles it would be
// memoised under, so it is laid out directly. Anything with a body to flow goes through
// the memo.
bool lays_out_no_content(const Content& elem, const StyleChain& styles) {
  const auto& block = elem.elem_data<library::BlockElem>();
  std::optional<std::optional<library::BlockBody>> chained;
  const auto& body = own_or_styled(block.body, chained, [&] { return block.get_body(styles); });
  if (!body) return true;
  if (const auto* c = std::get_if<Content>(&body->v)) return empty_body(*c);
  const auto* single = std::get_if<library::BlockSingleCallback>(&body->v);
  if (single == nullptr) return false;
  const Content& shape = single->captured;
  if (shape.is<library::RectElem>()) return empty_shape_body<library::RectElem>(shape, styles);
  if (shape.is<library::SquareElem>()) return empty_shape_body<library::SquareElem>(shape, styles);
  if (shape.is<library::EllipseElem>())
    return empty_shape_body<library::EllipseElem>(shape, styles);
  if (shape.is<library::CircleElem>()) return empty_shape_body<library::CircleElem>(shape, styles);
  return shape.is<library::LineElem>();
}

namespace {

SourceResult<Frame> layout_directly(library::Engine& engine, const Content& elem,
                                    const library::Locator& locator, const StyleChain& styles,
                                    library::Region region) {
  g_child_layouts.fetch_add(1, std::memory_order_relaxed);
  return modified(styles, [&](const StyleChain& s) {
    return layout_single_block(elem, engine, locator, s, region);
  });
}

SourceResult<Frame> layout_memoized(library::Engine& engine, const Content& elem,
                                    const library::Locator& locator, const StyleChain& styles,
                                    library::Region region) {
  return memoized<SourceResult<Frame>>(engine, elem, locator, styles, key_of(region),
                                       [&](library::Engine& inner, const library::Locator& here) {
                                         return modified(styles, [&](const StyleChain& s) {
                                           return layout_single_block(elem, inner, here, s, region);
                                         });
                                       });
}

}  // namespace

SourceResult<Frame> layout_single_impl(library::Engine& engine, const Content& elem,
                                       const library::Locator& locator, const StyleChain& styles,
                                       library::Region region) {
  if (lays_out_no_content(elem, styles))
    return layout_directly(engine, elem, locator, styles, region);
  return layout_memoized(engine, elem, locator, styles, region);
}

SourceResult<Fragment> layout_multi_directly(library::Engine& engine, const Content& elem,
                                             const library::Locator& locator,
                                             const StyleChain& styles, const Regions& regions) {
  const FrameModifiers m = FrameModifiers::get_in(styles);
  auto frag = m.link_destination
                  ? layout_multi_block(elem, engine, locator,
                                       styles.chain(FrameModifiers::unlinked()), regions)
                  : layout_multi_block(elem, engine, locator, styles, regions);
  if (frag && !m.is_empty())
    for (Frame& f : frag->frames) modify_frame(f, m, std::nullopt);
  return frag;
}

SourceResult<Fragment> layout_multi_impl(library::Engine& engine, const Content& elem,
                                         const library::Locator& locator, const StyleChain& styles,
                                         const Regions& regions) {
  return memoized<SourceResult<Fragment>>(
      engine, elem, locator, styles, key_of(regions),
      [&](library::Engine& inner, const library::Locator& here) {
        return layout_multi_directly(inner, elem, here, styles, regions);
      });
}

std::size_t child_layouts() { return g_child_layouts.load(std::memory_order_relaxed); }

SourceResult<Frame> PlacedChild::layout(library::Engine& engine, Size base) const {
  return cell.get_or_init(key_of(base), [&]() -> SourceResult<Frame> {
    g_child_layouts.fetch_add(1, std::memory_order_relaxed);
    const auto& place = elem->elem_data<library::PlaceElem>();
    const auto own = place.get_alignment(styles);
    library::Alignment alignment = library::Alignment::of(library::HAlignment::Center);
    if (own.is_custom()) alignment = own.custom_value();
    library::Styles align;
    align.set(library::AlignElem::elem(), library::AlignElem::k_alignment, alignment);
    const StyleChain chain = styles.chain(align);
    auto frame = modified(chain, [&](const StyleChain& s) {
      return layout_frame(engine, place.body, locator, s,
                          library::Region{base, library::Axes<bool>{false, false}});
    });
    if (frame && float_ && location) frame->set_parent(library::GroupParent{*location, false});
    return frame;
  });
}

SourceResult<Frame> SingleChild::layout(library::Engine& engine, library::Region region) const {
  region.expand.y = region.expand.y && alone;
  // Laying out a block without content again costs less than keeping its frame: a kept
  // frame shares its items with the one handed out, so placing that one copies them
  // instead of moving them.
  if (no_content) {
    if (!plain) return layout_directly(engine, *elem, locator, styles, region);
    g_child_layouts.fetch_add(1, std::memory_order_relaxed);
    return layout_single_block(*elem, engine, locator, styles, region);
  }
  return cell.get_or_init(key_of(region), [&]() -> SourceResult<Frame> {
    return layout_memoized(engine, *elem, locator, styles, region);
  });
}

const SourceResult<Fragment>* MultiChild::layout_kept(library::Engine& engine,
                                                      const Regions& regions_in) const {
  Regions regions = regions_in;
  regions.axis_flags.y = regions.axis_flags.y && alone;
  if (any_height && !regions.axis_flags.y && regions.size.y < regions.full_height) {
    Regions tall = regions;
    tall.size.y = regions.full_height;
    const auto* whole = cell.get_or_init_kept(key_of(tall), [&]() -> SourceResult<Fragment> {
      return layout_multi_impl(engine, *elem, locator, styles, tall);
    });
    if (whole == nullptr) return nullptr;
    // Every line it places fits the shorter space too, with room to spare.
    if (*whole && (*whole)->frames.size() == 1 &&
        (*whole)->frames.front().height() <= regions.size.y)
      return whole;
  }
  return cell.get_or_init_kept(key_of(regions), [&]() -> SourceResult<Fragment> {
    return layout_multi_impl(engine, *elem, locator, styles, regions);
  });
}

SourceResult<std::pair<Frame, std::optional<MultiRemainder>>> MultiChild::layout(
    library::Engine& engine, const Regions& regions) const {
  const SourceResult<Fragment>* kept = layout_kept(engine, regions);
  if (kept == nullptr) return std::unexpected(cell.entered_from_within().error());
  const SourceResult<Fragment>& frag = *kept;
  if (!frag) return std::unexpected(frag.error());
  if (frag->frames.empty())
    return std::unexpected(
        library::at_span(library::internal_error("a breakable block gave no frame"), elem->span()));
  std::optional<MultiRemainder> rest;
  if (frag->frames.size() > 1) {
    rest = MultiRemainder{holds_items(*frag),  this, regions.size.y,
                          regions.full_height, {},   regions.later_heights.size()};
  }
  return std::pair{frag->frames.front(), std::move(rest)};
}

SourceResult<std::pair<Frame, std::optional<MultiRemainder>>> MultiRemainder::layout(
    library::Engine& engine, const Regions& regions) && {
  committed.push_back(regions.size.y);
  std::vector<Abs> backlog = committed;
  backlog.insert(backlog.end(), regions.later_heights.begin(), regions.later_heights.end());
  // Without this the backlog would grow with every region the block resumes in, and the
  // full layout could never be taken from the cell again.
  while (backlog.size() > min_backlog_len && regions.final_height &&
         backlog.back() == *regions.final_height)
    backlog.pop_back();
  Regions pod;
  pod.size = Size{regions.size.x, first};
  pod.axis_flags = regions.axis_flags;
  pod.full_height = full;
  pod.later_heights = backlog;
  pod.final_height = regions.final_height;
  const SourceResult<Fragment>* kept = child->layout_kept(engine, pod);
  if (kept == nullptr) return std::unexpected(child->cell.entered_from_within().error());
  const SourceResult<Fragment>& frag = *kept;
  if (!frag) return std::unexpected(frag.error());
  const std::size_t skip = committed.size();
  if (frag->frames.size() <= skip)
    return std::unexpected(library::at_span(
        library::internal_error("a resumed block has no frame left for its region"),
        child->elem->span()));
  min_backlog_len = std::max(min_backlog_len, backlog.size());
  Frame frame = frag->frames[skip];
  std::optional<MultiRemainder> rest;
  if (frag->frames.size() > skip + 1) rest = std::move(*this);
  return std::pair{std::move(frame), std::move(rest)};
}

}  // namespace morvane::layout

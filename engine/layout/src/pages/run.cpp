// One run of pages with uniform settings: the geometry once, the flow over the body,
// and the marginals for every page.

#include <algorithm>
#include <bit>
#include <cmath>
#include <new>

#include "../flow/flow_internal.hpp"
#include "morvane/layout/layout.hpp"
#include "morvane/library/pdf/pdf.hpp"
#include "morvane/library/foundations/element_support.hpp"
#include "morvane/library/generated/foundations.hpp"
#include "morvane/library/generated/layout.hpp"
#include "morvane/library/generated/text.hpp"
#include "morvane/library/introspection/counter.hpp"
#include "morvane/library/layout/elements.hpp"
#include "morvane/memo/cache.hpp"
#include "morvane/memo/memoize.hpp"
#include "morvane/parallel/pool.hpp"
#include "morvane/timing/timing.hpp"

namespace morvane::layout {

using library::Abs;
using library::Axes;
using library::Diagnostics;
using library::PageElem;
using library::Sides;

namespace {

Abs not_nan(Abs a) { return std::isnan(a.to_raw()) ? Abs::zero() : a; }

Abs side_or(const std::optional<library::Smart<library::Rel>>& side, Abs fallback,
            const StyleChain& styles, Abs whole) {
  if (!side || side->is_auto()) return fallback;
  return relative_to(resolve_rel(side->custom_value(), styles), whole);
}

// The page number as the header or footer shows it by default.
Content numbering_marginal(
    const library::Numbering& numbering,
    const library::SpecificAlignment<library::HAlignment, library::OuterVAlignment>& align) {
  bool both = std::holds_alternative<library::Func>(numbering.v);
  if (const auto* p = std::get_if<library::NumberingPattern>(&numbering.v))
    both = p->pieces.size() >= 2;
  Content display = Content::make(library::CounterDisplayElem{
      std::make_shared<const library::Counter>(library::Counter{library::CounterKey::page()}),
      numbering, both});
  if (align.kind == library::Alignment::Kind::V) return display;
  return library::gen::styled_one(
      std::move(display),
      library::Style(library::Property{
          library::AlignElem::elem(), library::AlignElem::k_alignment,
          library::Block::of<library::Alignment>(library::Alignment::of(align.h))}));
}

void write_raw(utils::StableHasher& h, Abs a) {
  h.write_u64(std::bit_cast<std::uint64_t>(a.to_raw()));
}

// A header, footer, background or foreground, cached: a recompile lays out the same
// marginals on the same pages again. Its place is that of a locator `local` under a
// place resolving to `up`, rebuilt in the body so that every location below it comes
// out as it would without the cache.
SourceResult<Frame> layout_marginal_cached(library::Engine& engine, const Content& content,
                                           utils::Hash128 content_hash, utils::Hash128 local,
                                           utils::Hash128 up, const StyleChain& styles,
                                           utils::Hash128 styles_hash, library::Region region) {
  using library::Introspector;
  using library::Route;
  using library::Sink;
  using library::Traced;
  using library::World;
  using Result = SourceResult<Frame>;
  static auto& cache =
      memo::Cache<Result, memo::Tracked<World>, memo::Tracked<Introspector>, memo::Tracked<Traced>,
                  memo::Tracked<Route>, memo::TrackedMut<Sink>>::make();
  utils::StableHasher h;
  h.write_u128(engine.library->hash128());
  h.write_u128(content_hash);
  h.write_u128(styles_hash);
  h.write_u128(local);
  h.write_u128(up);
  write_raw(h, region.size.x);
  write_raw(h, region.size.y);
  h.write_u8(region.expand.x);
  h.write_u8(region.expand.y);
  const library::Library* library = engine.library;
  const Route route_value = engine.route;
  return memo::memoize(
      cache, h.finish128(),
      [&](memo::Tracked<World> world, memo::Tracked<Introspector> introspector,
          memo::Tracked<Traced> traced, memo::Tracked<Route> route, memo::TrackedMut<Sink> sink) {
        library::Engine inner(world, library, introspector, traced, sink, Route::nested(route));
        inner.route.decrease();
        const library::Locator above(up, nullptr);
        const library::LocatorLink link{memo::Tracked<library::Locator>(above)};
        return layout_frame(inner, content, library::Locator(local, &link), styles, region);
      },
      engine.world, engine.introspector, engine.traced, route_value.track(), engine.sink);
}

// A header, footer, background or foreground as every page of the run lays it out:
// aligned once, so that its hash and that of the run's styles are taken once for the
// run rather than once a page.
struct Marginal {
  std::optional<Content> content;
  Content aligned;
  utils::Hash128 aligned_hash;
  utils::Hash128 styles_hash;
};

Marginal marginal(std::optional<Content> content, library::Alignment align,
                  const StyleChain& styles) {
  Marginal out;
  if (content) {
    out.aligned = library::gen::styled_one(
        *content, library::Style(library::Property{library::AlignElem::elem(),
                                                   library::AlignElem::k_alignment,
                                                   library::Block::of<library::Alignment>(align)}));
    out.aligned_hash = out.aligned.hash128();
    out.styles_hash = styles.hash128();
  }
  out.content = std::move(content);
  return out;
}

// The place of a page's marginal, taken from the run's locator in page order: none for
// a marginal the run does not have.
std::optional<library::Locator> marginal_place(library::SplitLocator& locator,
                                               const Marginal& marginal) {
  if (!marginal.content) return std::nullopt;
  return locator.next(marginal.content->span());
}

SourceResult<std::optional<Frame>> layout_marginal(library::Engine& engine,
                                                   const std::optional<library::Locator>& place,
                                                   const Marginal& marginal,
                                                   const StyleChain& styles, Size area) {
  if (!marginal.content || !place) return std::optional<Frame>();
  const Content& aligned = marginal.aligned;
  const library::Locator& loc = *place;
  // A negative area (an ascent above the margin) is laid out as no room at all.
  const Size room{area.x.max(Abs::zero()), area.y.max(Abs::zero())};
  const library::Region region{room, Axes<bool>{true, true}};
  // Below a measurement the place is the measured element's: laid out as it comes.
  const library::Resolved up =
      loc.outer() != nullptr ? loc.outer()->resolve() : library::Resolved::key(utils::Hash128{});
  if (loc.outer() == nullptr || up.kind == library::Resolved::Kind::Measure) {
    auto frame = layout_frame(engine, aligned, loc, styles, region);
    if (!frame) return std::unexpected(std::move(frame.error()));
    return std::optional<Frame>(std::move(*frame));
  }
  auto frame = layout_marginal_cached(engine, aligned, marginal.aligned_hash, loc.local(), up.value,
                                      styles, marginal.styles_hash, region);
  if (!frame) return std::unexpected(std::move(frame.error()));
  return std::optional<Frame>(std::move(*frame));
}

}  // namespace

namespace {

std::atomic<std::size_t> g_runs_laid_out{0};

SourceResult<std::vector<LayoutedPage>> layout_page_run_impl(
    library::Engine& run, std::span<const library::RealizedPair> pairs,
    const memo::Tracked<library::Locator>& locator, const StyleChain& initial, utils::Hash128 key);

}  // namespace

std::size_t page_runs_laid_out() { return g_runs_laid_out.load(); }

namespace {

// Each content writes its parts into the run's hasher rather than finishing a hash of
// its own (most of a long run's key went into those). Neighbours mostly share their
// chain object: its hash is taken once for them.
void hash_pairs(utils::StableHasher& h, std::span<const library::RealizedPair> pairs) {
  const StyleChain* last = nullptr;
  utils::Hash128 last_hash{};
  for (const auto& p : pairs) {
    p.content->hash(h);
    if (last == nullptr || !p.styles.same(*last)) {
      last = &p.styles;
      last_hash = p.styles.hash128();
    }
    h.write_u128(last_hash);
  }
}

// What a run's layout depends on of its pairs and styles. A long run, a whole document's
// body, is hashed in slices on the pool, and the key is that of the slices' hashes: every
// attempt at the document takes it again before the run can be looked up.
utils::Hash128 pairs_hash_of(std::span<const library::RealizedPair> pairs,
                             const StyleChain& initial) {
  constexpr std::size_t kPairsPerSlice = 512;
  utils::StableHasher h;
  h.write_usize(pairs.size());
  if (pairs.size() <= kPairsPerSlice) {
    hash_pairs(h, pairs);
  } else {
    const std::size_t slices = (pairs.size() + kPairsPerSlice - 1) / kPairsPerSlice;
    const auto hashes = page_run_pool().map(slices, [&](std::size_t i) {
      utils::StableHasher slice;
      const std::size_t begin = i * kPairsPerSlice;
      hash_pairs(slice, pairs.subspan(begin, std::min(kPairsPerSlice, pairs.size() - begin)));
      return slice.finish128();
    });
    for (const auto& s : hashes) h.write_u128(s);
  }
  h.write_u128(initial.hash128());
  return h.finish128();
}

SourceResult<std::vector<LayoutedPage>> layout_page_run_keyed(
    library::Engine& engine, std::span<const library::RealizedPair> pairs,
    const library::Locator& locator, const StyleChain& initial, utils::Hash128 pairs_hash) {
  const timing::TimingScope scope("page run");
  const std::atomic<bool>* cancel = engine.world.untracked().cancellation();
  if (cancel != nullptr && cancel->load(std::memory_order_relaxed))
    return std::unexpected(Diagnostics({library::SourceDiagnostic::error(
        library::Span::detached(), "compilation was cancelled")}));
  using library::Introspector;
  using library::Route;
  using library::Sink;
  using library::Traced;
  using library::World;
  using Result = SourceResult<std::vector<LayoutedPage>>;
  static auto& cache = memo::Cache<Result, memo::Tracked<World>, memo::Tracked<Introspector>,
                                   memo::Tracked<Traced>, memo::Tracked<Route>,
                                   memo::Tracked<library::Locator>, memo::TrackedMut<Sink>>::make();
  utils::StableHasher h;
  h.write_u128(engine.library->hash128());
  h.write_u128(pairs_hash);
  const utils::Hash128 key = h.finish128();
  const library::Library* library = engine.library;
  const Route route_value = engine.route;
  return memo::memoize(
      cache, key,
      [&](memo::Tracked<World> world, memo::Tracked<Introspector> introspector,
          memo::Tracked<Traced> traced, memo::Tracked<Route> outer,
          memo::Tracked<library::Locator> loc, memo::TrackedMut<Sink> sink) {
        library::Engine run(world, library, introspector, traced, sink, Route::nested(outer));
        return layout_page_run_impl(run, pairs, loc, initial, key);
      },
      engine.world, engine.introspector, engine.traced, route_value.track(),
      memo::Tracked<library::Locator>(locator), engine.sink);
}

}  // namespace

SourceResult<std::vector<LayoutedPage>> layout_page_run(
    library::Engine& engine, std::span<const library::RealizedPair> pairs,
    const library::Locator& locator, const StyleChain& initial) {
  return layout_page_run_keyed(engine, pairs, locator, initial, pairs_hash_of(pairs, initial));
}

SourceResult<std::vector<LayoutedPage>> layout_page_run(library::Engine& engine, const Item& run) {
  utils::Hash128 hash = run.pairs_hash.get();
  if (hash == utils::Hash128{}) {
    hash = pairs_hash_of(run.pairs, run.initial);
    run.pairs_hash.set(hash);
  }
  return layout_page_run_keyed(engine, run.pairs, run.locator, run.initial, hash);
}

namespace {

// A run's body: its pages' frames, and the page counter's updates in each, taken with
// the frames so that the document's second attempt, reusing them, walks them no more.
struct Body {
  library::Fragment fragment;
  std::vector<std::vector<Content>> updates;  // per frame
};

// The body of a page run, cached apart from the run: the marginals read the page
// counter, whose answers differ between a document's first and second attempt while
// the body's flow asks nothing of them. The flow is given a fresh split of the run's
// locator and takes two children of it, which the caller takes again after a reuse.
SourceResult<Body> layout_body(library::Engine& run, std::span<const library::RealizedPair> pairs,
                               const memo::Tracked<library::Locator>& locator,
                               const StyleChain& styles, const library::Regions& regions,
                               std::size_t columns, RelAbs gutter, utils::Hash128 run_key) {
  using library::Introspector;
  using library::Route;
  using library::Sink;
  using library::Traced;
  using library::World;
  using Result = SourceResult<Body>;
  static auto& cache = memo::Cache<Result, memo::Tracked<World>, memo::Tracked<Introspector>,
                                   memo::Tracked<Traced>, memo::Tracked<Route>,
                                   memo::Tracked<library::Locator>, memo::TrackedMut<Sink>>::make();
  // The run's key fixes the pairs and the styles, and so the regions, columns and gutter.
  utils::StableHasher h;
  h.write_str("page run body");
  h.write_u128(run_key);
  const library::Library* library = run.library;
  const Route route_value = run.route;
  return memo::memoize(
      cache, h.finish128(),
      [&](memo::Tracked<World> world, memo::Tracked<Introspector> introspector,
          memo::Tracked<Traced> traced, memo::Tracked<Route> route,
          memo::Tracked<library::Locator> loc, memo::TrackedMut<Sink> sink) {
        // As the run's own engine: no nesting level of its own.
        library::Engine body(world, library, introspector, traced, sink, Route::nested(route));
        body.route.decrease();
        const library::LocatorLink link{loc};
        library::SplitLocator split(library::Locator(utils::Hash128{}, &link));
        auto flow =
            layout_flow(body, pairs, split, styles, regions, columns, gutter, FlowLevel::PageBody);
        if (!flow) return Result(std::unexpected(std::move(flow.error())));
        Body out{std::move(*flow), {}};
        out.updates.resize(out.fragment.frames.size());
        // A walk over every item of every page, bound by memory rather than work: the
        // pages go to the workers a few at a time, each filling only its own list.
        constexpr std::size_t kFramesPerTask = 4;
        page_run_pool().for_each_batched(
            out.fragment.frames.size(), kFramesPerTask,
            [&](std::size_t k) { page_counter_starts(out.fragment.frames[k], out.updates[k]); });
        return Result(std::move(out));
      },
      run.world, run.introspector, run.traced, route_value.track(), locator, run.sink);
}

SourceResult<std::vector<LayoutedPage>> layout_page_run_impl(
    library::Engine& run, std::span<const library::RealizedPair> pairs,
    const memo::Tracked<library::Locator>& locator, const StyleChain& initial, utils::Hash128 key) {
  g_runs_laid_out.fetch_add(1, std::memory_order_relaxed);
  const library::LocatorLink link{locator};
  library::SplitLocator split(library::Locator(utils::Hash128{}, &link));

  StyleChain styles = initial;
  if (!pairs.empty()) {
    std::vector<std::pair<const Content*, const StyleChain*>> refs;
    refs.reserve(pairs.size());
    for (const auto& p : pairs) refs.emplace_back(p.content, &p.styles);
    if (auto trunk = StyleChain::trunk_from_pairs(refs)) styles = *trunk;
  }

  // Size.
  const auto dimension = [&](const library::Smart<library::Length>& v) {
    return v.is_auto() ? Abs::inf() : resolve_length(v.custom_value(), styles);
  };
  const Abs width = dimension(PageElem::get_width(styles));
  const Abs height = dimension(PageElem::get_height(styles));
  Size size{width, height};
  if (PageElem::get_flipped(styles)) size = Size{height, width};
  const Abs min = width.min(height);
  const Abs default_margin = min.is_finite() ? Abs::raw(min.to_raw() * 2.5 / 21) : Abs::mm(25);

  // Margins.
  LayoutedPage proto;
  const library::PageMargin margin = PageElem::get_margin(styles);
  if (margin.is_auto()) {
    proto.margin = Sides<Abs>::splat(default_margin);
  } else {
    const auto& m = margin.custom_value();
    proto.margin.left = side_or(m.sides.left, default_margin, styles, size.x);
    proto.margin.right = side_or(m.sides.right, default_margin, styles, size.x);
    proto.margin.top = side_or(m.sides.top, default_margin, styles, size.y);
    proto.margin.bottom = side_or(m.sides.bottom, default_margin, styles, size.y);
    proto.two_sided = m.two_sided.value_or(false);
  }

  // Bleed.
  const library::Margin<library::Rel> bleed = PageElem::get_bleed(styles);
  const auto bleed_side = [&](const std::optional<library::Rel>& r, Abs whole) {
    return r ? relative_to(resolve_rel(*r, styles), whole) : Abs::zero();
  };
  proto.bleed.left = bleed_side(bleed.sides.left, size.x);
  proto.bleed.right = bleed_side(bleed.sides.right, size.x);
  proto.bleed.top = bleed_side(bleed.sides.top, size.y);
  proto.bleed.bottom = bleed_side(bleed.sides.bottom, size.y);
  proto.bleed_two_sided = bleed.two_sided.value_or(false);

  // Other settings.
  proto.fill = PageElem::get_fill(styles);
  proto.numbering = PageElem::get_numbering(styles);
  const auto supplement = PageElem::get_supplement(styles);
  if (supplement.is_auto()) {
    proto.supplement = Content::make(library::TextElem{
        library::Str{library::SharedString(library::page_local_name_in(styles))}});
  } else {
    proto.supplement = supplement.custom_value().value_or(Content::empty());
  }
  const auto binding = PageElem::get_binding(styles);
  proto.binding = binding.is_auto() ? (text_rtl(styles) ? library::PageBinding::Right
                                                        : library::PageBinding::Left)
                                    : binding.custom_value();
  const auto ascent_rel = PageElem::get_header_ascent(styles);
  const auto descent_rel = PageElem::get_footer_descent(styles);
  const Abs ascent = relative_to(resolve_rel(ascent_rel, styles), proto.margin.top);
  const Abs descent = relative_to(resolve_rel(descent_rel, styles), proto.margin.bottom);

  // Marginal contents.
  const auto number_align = PageElem::get_number_align(styles);
  std::optional<Content> number;
  if (proto.numbering) number = numbering_marginal(*proto.numbering, number_align);
  const bool number_on_top = number_align.kind != library::Alignment::Kind::H &&
                             number_align.v == library::OuterVAlignment::Top;
  const auto pick = [&](const library::Smart<std::optional<Content>>& v, bool mine) {
    if (v.is_auto()) return mine ? number : std::optional<Content>();
    return v.custom_value();
  };
  // Headers and footers repeat on every page: page furniture for tagged output.
  std::optional<Content> header = pick(PageElem::get_header(styles), number_on_top);
  std::optional<Content> footer = pick(PageElem::get_footer(styles), !number_on_top);
  if (header)
    header = library::pdf::artifact(std::move(*header), library::pdf::ArtifactKind::Header);
  if (footer)
    footer = library::pdf::artifact(std::move(*footer), library::pdf::ArtifactKind::Footer);
  const std::optional<Content> background = PageElem::get_background(styles);
  const std::optional<Content> foreground = PageElem::get_foreground(styles);

  // Body.
  const Size area{not_nan(size.x - (proto.margin.left + proto.margin.right)),
                  not_nan(size.y - (proto.margin.top + proto.margin.bottom))};
  library::Regions regions;
  regions.size = area;
  regions.full_height = area.y;
  regions.final_height = area.y;
  regions.axis_flags = Axes<bool>{area.x.is_finite(), area.y.is_finite()};
  const std::size_t columns = PageElem::get_columns(styles).v;
  const library::ColumnsElem column_elem{};
  const RelAbs gutter = resolve_rel(column_elem.get_gutter(styles), styles);
  auto flow = layout_body(run, pairs, locator, styles, regions, columns, gutter, key);
  if (!flow) return std::unexpected(std::move(flow.error()));
  (void)flow_locators(split, FlowLevel::PageBody);

  const Abs header_h = not_nan(proto.margin.top - ascent);
  const Abs footer_h = not_nan(proto.margin.bottom - descent);
  const library::Alignment centred =
      library::Alignment::both(library::HAlignment::Center, library::VAlignment::Horizon);
  const Marginal header_m = marginal(std::move(header), library::kBottom, styles);
  const Marginal footer_m = marginal(std::move(footer), library::kTop, styles);
  const Marginal background_m = marginal(background, centred, styles);
  const Marginal foreground_m = marginal(foreground, centred, styles);
  auto& frames = flow->fragment.frames;
  // The places of the pages' marginals, in the order a layout page after page takes them.
  struct Places {
    std::optional<library::Locator> header, footer, background, foreground;
  };
  std::vector<Places> places;
  places.reserve(frames.size());
  for (std::size_t k = 0; k < frames.size(); ++k)
    places.push_back({marginal_place(split, header_m), marginal_place(split, footer_m),
                      marginal_place(split, background_m), marginal_place(split, foreground_m)});
  // Each page's marginals (the page number among them) on the workers, a few pages to a
  // task: what they report is gathered per page and joins the run's reports in page order,
  // up to the first page that fails, as when the pages are laid out one after another.
  struct Laid {
    SourceResult<LayoutedPage> page;
    library::Sink sink;
  };
  std::vector<Laid> laid(frames.size());
  constexpr std::size_t kPagesPerTask = 4;
  page_run_pool().for_each_batched(frames.size(), kPagesPerTask, [&](std::size_t k) {
    Laid& out = laid[k];
    memo::TrackedMut<library::Sink> tracked(out.sink);
    library::Engine task(run.world, run.library, run.introspector, run.traced, tracked, run.route);
    Frame& inner = frames[k];
    const Places& at = places[k];
    LayoutedPage page = proto;
    const Abs w = inner.width();
    const Size full{
        w + proto.margin.left + proto.margin.right + proto.bleed.left + proto.bleed.right,
        inner.height() + proto.margin.top + proto.margin.bottom + proto.bleed.top +
            proto.bleed.bottom};
    page.inner = std::move(inner);
    auto h = layout_marginal(task, at.header, header_m, styles, Size{w, header_h});
    if (!h) {
      out.page = std::unexpected(std::move(h.error()));
      return;
    }
    page.header = std::move(*h);
    auto f = layout_marginal(task, at.footer, footer_m, styles, Size{w, footer_h});
    if (!f) {
      out.page = std::unexpected(std::move(f.error()));
      return;
    }
    page.footer = std::move(*f);
    auto b = layout_marginal(task, at.background, background_m, styles, full);
    if (!b) {
      out.page = std::unexpected(std::move(b.error()));
      return;
    }
    page.background = std::move(*b);
    auto g = layout_marginal(task, at.foreground, foreground_m, styles, full);
    if (!g) {
      out.page = std::unexpected(std::move(g.error()));
      return;
    }
    page.foreground = std::move(*g);
    for (const std::optional<Frame>* m : {&page.background, &page.header}) {
      if (*m) page_counter_starts(**m, page.starts);
    }
    page.starts.insert(page.starts.end(), flow->updates[k].begin(), flow->updates[k].end());
    for (const std::optional<Frame>* m : {&page.footer, &page.foreground}) {
      if (*m) page_counter_starts(**m, page.starts);
    }
    out.page = std::move(page);
  });
  std::vector<LayoutedPage> pages;
  pages.reserve(laid.size());
  for (Laid& l : laid) {
    library::sink_extend(run.sink, std::move(l.sink));
    if (!l.page) return std::unexpected(std::move(l.page.error()));
    pages.push_back(std::move(*l.page));
  }
  return pages;
}

}  // namespace

}  // namespace morvane::layout

/*
 * Lays out one paragraph, or loose inline content, into a frame per line, and caches the result.
 * layout_paragraph hashes the plain inputs into a key and runs layout_paragraph_impl on a miss.
 * That function prepares the content, breaks it into lines at the width left by the hanging
 * indent, reports the lines to an observer if one is set, and has finalize build the frames. An
 * error in preparation ends the run before any line is broken. The observer and the paragraph
 * counter are process-wide atomics.
 */
#include <atomic>
#include <cmath>

#include "morvane/layout/layout.hpp"
#include "morvane/layout/lines.hpp"
#include "morvane/library/generated/par.hpp"
#include "morvane/library/library.hpp"
#include "morvane/library/text/style.hpp"
#include "morvane/memo/cache.hpp"
#include "morvane/memo/memoize.hpp"
#include "morvane/timing/timing.hpp"

namespace morvane::layout {

namespace par {

namespace {

// Null means that nobody is watching. Callers load it once into a local, so that a concurrent
// set_line_observer(nullptr) cannot empty it between the test and the call.
std::atomic<LineObserver> g_observer{nullptr};

std::optional<ParSituation> situation_of(ParagraphPlace place) {
  switch (place) {
    case ParagraphPlace::First:
      return ParSituation::First;
    case ParagraphPlace::Consecutive:
      return ParSituation::Consecutive;
    case ParagraphPlace::Other:
      return ParSituation::Other;
    // Ends as nullopt, for which configure sets neither a first-line nor a hanging indent.
    case ParagraphPlace::None:
      break;
  }
  return std::nullopt;
}

// Inline content that is no paragraph element: collected and prepared as a paragraph's
// body would be, with the chain's paragraph settings and no place, so no indent.
library::SourceResult<std::unique_ptr<PreparedPar>> prepare_inline(library::Engine& engine,
                                                                   const Content& body,
                                                                   const library::Locator& locator,
                                                                   const StyleChain& styles,
                                                                   library::Size region) {
  const library::Library* lib = engine.library;
  if (lib == nullptr || lib->routines.realize == nullptr)
    library::throw_internal("realization is not installed");
  // Held on the heap so that the arenas, children and config used by later steps keep their
  // addresses when the result is returned.
  auto out = std::make_unique<PreparedPar>();
  library::SplitLocator split(locator);
  auto pairs = lib->routines.realize(library::RealizationKind{library::RealizeParagraph{}}, engine,
                                     split, out->arenas, body, styles);
  if (!pairs) return std::unexpected(std::move(pairs.error()));
  out->children = std::move(*pairs);
  // Has to come after realization, since configure compares the children's styles, and before
  // collect and prepare, which both take the finished config.
  out->config = configure(ParSettings::of(styles), out->children, styles, std::nullopt);
  auto collected = collect(engine, out->children, split.next(body.span()), region, out->config);
  if (!collected) return std::unexpected(std::move(collected.error()));
  out->collected = std::move(*collected);
  // Segments and spans are moved into the preparation, while the text stays behind in
  // out->collected.
  out->prep = prepare(engine, out->config, out->collected.text, std::move(out->collected.segments),
                      std::move(out->collected.spans));
  return out;
}

}  // namespace

library::SourceResult<std::unique_ptr<PreparedPar>> prepare_any(
    library::Engine& engine, const Content& par, const library::Locator& locator,
    const StyleChain& styles, library::Size region, ParagraphPlace place) {
  // Only a paragraph element makes use of `place`; for other content it is ignored.
  if (par.is<library::ParElem>())
    return prepare_par(engine, par, locator, styles, region, situation_of(place));
  return prepare_inline(engine, par, locator, styles, region);
}

void set_line_observer(LineObserver observer) { g_observer.store(observer); }

bool observing_lines() { return g_observer.load() != nullptr; }

void observe_lines(const PreparedPar& prepared, const std::vector<Line>& lines, Abs width) {
  if (const LineObserver observe = g_observer.load()) observe(prepared, lines, width);
}

// The width lines break in: the region's less the hanging indent.
Abs break_width(const PreparedPar& prepared, library::Size region) {
  // A region 200 wide with a hanging indent of 20 breaks lines at 180. An infinite region stays
  // infinite, but infinity less infinity is NaN, which becomes 0.
  const double w = (region.x - prepared.config.hanging_indent).to_raw();
  return Abs::raw(std::isnan(w) ? 0.0 : w);
}

}  // namespace par

namespace {

// Counts the layouts that were really computed; a paragraph answered from the cache does not raise
// it. Relaxed order is enough for adding, as no other data is published through the counter.
std::atomic<std::size_t> g_paragraphs_laid_out{0};

SourceResult<std::vector<Frame>> layout_paragraph_impl(library::Engine& engine, const Content& par,
                                                       const library::Locator& locator,
                                                       const StyleChain& styles, Size region,
                                                       bool expand, ParagraphPlace place) {
  g_paragraphs_laid_out.fetch_add(1, std::memory_order_relaxed);
  auto prepared = par::prepare_any(engine, par, locator, styles, region, place);
  if (!prepared) return std::unexpected(std::move(prepared.error()));
  // `p` refers into `prepared`, which therefore has to live until finalize has returned.
  const par::Preparation& p = (*prepared)->prep;
  const Abs width = par::break_width(**prepared, region);
  const std::vector<par::Line> lines = par::linebreak(engine, p, width);
  // A paragraph answered from the cache does not get here, so an observer hears only of lines
  // broken while it is set.
  if (const par::LineObserver observe = par::g_observer.load()) observe(**prepared, lines, width);
  return par::finalize(engine, p, lines, region, expand, locator);
}

}  // namespace

namespace par {
std::size_t paragraphs_laid_out() { return g_paragraphs_laid_out.load(); }
}  // namespace par

// Whole paragraphs are cached: the same paragraph in the same place, styles and region
// is laid out once, and its warnings come again from the cache.
SourceResult<std::vector<Frame>> layout_paragraph(library::Engine& engine, const Content& par,
                                                  const library::Locator& locator,
                                                  const StyleChain& styles, Size region,
                                                  bool expand, ParagraphPlace place) {
  using library::Introspector;
  using library::Route;
  using library::Sink;
  using library::Traced;
  using library::World;
  using Result = SourceResult<std::vector<Frame>>;
  static auto& cache = memo::Cache<Result, memo::Tracked<World>, memo::Tracked<Introspector>,
                                   memo::Tracked<Traced>, memo::Tracked<Route>,
                                   memo::Tracked<library::Locator>, memo::TrackedMut<Sink>>::make();
  // The key must take in each plain input that can change the frames; a parameter left out would
  // let one result stand in for another. The tracked handles are passed to memoize separately and
  // are not hashed here.
  utils::StableHasher h;
  h.write_u128(engine.library->hash128());
  h.write_u128(par.hash128());
  h.write_u128(styles.hash128());
  using utils::hash_value;
  hash_value(h, region.x.to_raw());
  hash_value(h, region.y.to_raw());
  h.write_u8(expand ? 1 : 0);
  // The place decides about the first-line indent, so equal content in different places needs
  // separate entries.
  h.write_u8(static_cast<std::uint8_t>(place));
  const library::Library* library = engine.library;
  const Route route_value = engine.route;
  return memo::memoize(
      cache, h.finish128(),
      [&](memo::Tracked<World> world, memo::Tracked<Introspector> introspector,
          memo::Tracked<Traced> traced, memo::Tracked<Route> outer,
          memo::Tracked<library::Locator> loc, memo::TrackedMut<Sink> sink) {
        // Built from the handles given to this callback rather than from the outer `engine`, so
        // that what the layout looks up and the warnings it raises pass through the cache's own
        // handles.
        library::Engine run(world, library, introspector, traced, sink, Route::nested(outer));
        // The locator made below holds the address of `link`, which must stay alive until the
        // layout returns.
        const library::LocatorLink link{loc};
        return layout_paragraph_impl(run, par, library::Locator(utils::Hash128{}, &link), styles,
                                     region, expand, place);
      },
      engine.world, engine.introspector, engine.traced, route_value.track(),
      memo::Tracked<library::Locator>(locator), engine.sink);
}

}  // namespace morvane::layout

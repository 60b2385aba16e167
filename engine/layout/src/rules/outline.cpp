// Outlines: the title and the entries; an entry as a link to its element around its
// prefix and inner part, indented by level (the library's indented layout).

#include <atomic>
#include <span>

#include "../flow/flow_internal.hpp"
#include "morvane/layout/layout.hpp"
#include "morvane/layout/lines.hpp"
#include "morvane/layout/structure_rules.hpp"
#include "morvane/library/foundations/call.hpp"
#include "morvane/library/foundations/content_ops.hpp"
#include "morvane/library/foundations/recipe.hpp"
#include "morvane/library/foundations/selector.hpp"
#include "morvane/library/generated/layout.hpp"
#include "morvane/library/generated/link.hpp"
#include "morvane/library/generated/outline.hpp"
#include "morvane/library/generated/text.hpp"
#include "morvane/library/model/outline.hpp"
#include "morvane/library/pdf/pdf.hpp"
#include "morvane/library/text/style.hpp"
#include "morvane/memo/cache.hpp"
#include "morvane/memo/memoize.hpp"
#include "morvane/parallel/pool.hpp"

namespace morvane::layout::rules {

namespace {

// `make(inner)` memoized under `key` over the engine's tracked inputs, run with an engine
// of its own nested in the caller's route. Each caller has its own cache (one per `F`).
template <class T, class F>
T memoized_in(Engine& engine, utils::Hash128 key, F&& make) {
  using library::Introspector;
  using library::Route;
  using library::Sink;
  using library::Traced;
  using library::World;
  static auto& cache =
      memo::Cache<T, memo::Tracked<World>, memo::Tracked<Introspector>, memo::Tracked<Traced>,
                  memo::Tracked<Route>, memo::TrackedMut<Sink>>::make();
  const library::Library* library = engine.library;
  const Route route_value = engine.route;
  return memo::memoize(
      cache, key,
      [&](memo::Tracked<World> world, memo::Tracked<Introspector> introspector,
          memo::Tracked<Traced> traced, memo::Tracked<Route> outer,
          memo::TrackedMut<Sink> sink) -> T {
        library::Engine inner(world, library, introspector, traced, sink, Route::nested(outer));
        return make(inner);
      },
      engine.world, engine.introspector, engine.traced, route_value.track(), engine.sink);
}

// The width of a prefix that is one run of text, as the entry's own measurement would lay
// it out (its lines unnumbered), found without laying it out; none when layout must
// decide. Nothing in such a text is locatable, so equal prefixes in equal styles are
// measured once, across compile attempts, while the tracked inputs answer as before.
std::optional<SourceResult<library::Abs>> text_prefix_width(Engine& engine, const Content& prefix,
                                                            const StyleChain& styles) {
  if (!prefix.is<library::TextElem>()) return std::nullopt;
  const StyleChain chain = styles.chain(unnumbered_lines());
  utils::StableHasher h;
  h.write_str("outline prefix width");
  h.write_u128(engine.library->hash128());
  h.write_u128(prefix.hash128());
  h.write_u128(chain.hash128());
  return memoized_in<std::optional<SourceResult<library::Abs>>>(
      engine, h.finish128(), [&](Engine& inner) { return lone_text_width(inner, prefix, chain); });
}

// The entry as the built-in rule shows it: a link to its element around the indented
// prefix and inner part.
RuleResult show_entry(const Content& elem, Engine& engine, const StyleChain& styles) {
  const library::Span span = elem.span();
  auto loc = library::outline_entry_location(elem);
  if (!loc) return std::unexpected(library::at_span(loc.error(), span));
  auto prefix = library::outline_entry_prefix(elem, engine, styles, span);
  if (!prefix) return std::unexpected(std::move(prefix.error()));
  auto inner = library::outline_entry_inner(elem, engine, styles, span);
  if (!inner) return std::unexpected(std::move(inner.error()));
  std::optional<library::Abs> width;
  if (*prefix) {
    if (auto found = text_prefix_width(engine, **prefix, styles)) {
      if (!*found) return std::unexpected(std::move(found->error()));
      width = **found;
    }
  }
  auto block = library::outline_entry_indented(elem, engine, styles, span, std::move(*prefix),
                                               std::move(*inner), library::Length{0, 0.5}, width);
  if (!block) return block;
  library::DirectLinkElem link;
  link.loc = *loc;
  link.body = std::move(*block);
  return Content::make(std::move(link)).spanned(span);
}

// The shown entry through a cache, keyed by what the rule reads of the entry: its level,
// its element, its fill as the styles resolve it and its span. The entry the realization
// shows is prepared (located, its fill copied from the styles) and the one its outline
// made is not, yet both key alike: the outline shows its entries ahead, on the workers,
// and realization then finds them. The shown content is hashed there too, as its link
// and block are keyed by their hashes when they are placed.
RuleResult show_entry_cached(const Content& elem, Engine& engine, const StyleChain& styles) {
  const auto& entry = elem.elem_data<library::OutlineEntry>();
  const auto fill = entry.get_fill(styles);
  utils::StableHasher h;
  h.write_str("shown outline entry");
  h.write_u128(engine.library->hash128());
  h.write_u64(entry.level.v);
  h.write_u128(entry.element.hash128());
  h.write_u8(fill ? 1 : 0);
  if (fill) h.write_u128(fill->hash128());
  h.write_u64(elem.span().into_raw());
  h.write_u128(styles.hash128());
  return memoized_in<RuleResult>(engine, h.finish128(), [&](Engine& inner) {
    // As the caller's own engine: the rule adds no nesting level of its own.
    inner.route.decrease();
    auto shown = show_entry(elem, inner, styles);
    if (shown) (void)shown->hash128();
    return shown;
  });
}

// Whether a show rule of the chain may select an outline entry: then the built-in rule
// may not be what shows it, and showing entries ahead could be work for nothing.
bool entry_rule_may_be_replaced(const StyleChain& styles) {
  bool found = false;
  styles.walk([&](const library::Style& s) {
    const library::Recipe* r = s.recipe();
    if (r == nullptr) return false;
    const auto* sel = r->selector ? library::dyn_cast<library::Selector>(*r->selector) : nullptr;
    if (sel != nullptr && sel->kind() == library::Selector::Kind::Elem &&
        sel->node().elem != &library::OutlineEntry::table())
      return false;
    found = true;
    return true;
  });
  return found;
}

// Below this many entries the workers are not worth waking.
constexpr std::size_t kEntriesAhead = 16;

// Shows the entries on the workers, each as the realization will ask for it (under the
// outline's styles, which its body keeps), so that their realization, one after another,
// finds them made. What a task reads and reports stays with its cached result and is
// passed on where the realization uses it; the task's own records are dropped.
void show_entries_ahead(std::span<const Content> entries, Engine& engine,
                        const StyleChain& styles) {
  if (entries.size() < kEntriesAhead || page_run_pool().workers() < 2 || par::observing_lines() ||
      entry_rule_may_be_replaced(styles))
    return;
  const std::atomic<bool>* cancel = engine.world.untracked().cancellation();
  page_run_pool().for_each_batched(entries.size(), 8, [&](std::size_t i) {
    if (cancel != nullptr && cancel->load(std::memory_order_relaxed)) return;
    AheadEngine ahead(engine, engine.route);
    library::Engine& task = ahead.engine;
    (void)show_entry_cached(entries[i], task, styles);
  });
}

}  // namespace

RuleResult OUTLINE_RULE(const Content& elem, Engine& engine, const StyleChain& styles) {
  auto title = library::outline_realize_title(elem, styles);
  auto entries = library::outline_realize_flat(elem, engine, styles);
  if (!entries) return std::unexpected(std::move(entries.error()));
  show_entries_ahead(*entries, engine, styles);
  // The title stays out of the body: a tagged outline's TOC holds only its entries.
  // Located at the outline, so that what is said of its TOC points there.
  Content body =
      library::pdf::outline_body(library::sequence(std::move(*entries)).spanned(elem.span()));
  if (!title) return body;
  return library::sequence({std::move(*title), std::move(body)});
}

RuleResult OUTLINE_ENTRY_RULE(const Content& elem, Engine& engine, const StyleChain& styles) {
  return show_entry_cached(elem, engine, styles);
}

RuleResult PREFIX_INFO_RULE(const Content&, Engine&, const StyleChain&) { return Content::empty(); }

}  // namespace morvane::layout::rules

#include <algorithm>
#include <deque>
#include <new>
#include <variant>

#include "morvane/layout/introspector.hpp"
#include "morvane/layout/layout.hpp"
#include "morvane/library/arena.hpp"
#include "morvane/library/foundations/call.hpp"
#include "morvane/library/generated/layout.hpp"
#include "morvane/library/introspection/tag.hpp"
#include "morvane/memo/cache.hpp"
#include "morvane/memo/memoize.hpp"
#include "morvane/parallel/pool.hpp"
#include "morvane/timing/timing.hpp"

namespace morvane::layout {

using library::Diagnostics;
using library::RealizedPair;
using library::SourceDiagnostic;
using library::TagItem;

namespace {

std::atomic<parallel::Pool*> g_pool{nullptr};

Diagnostics one_error(std::string_view message) {
  return Diagnostics({SourceDiagnostic::error(library::Span::detached(), message)});
}

// A page of a run whose frame needs nothing from the pages before it: no parity-dependent
// place and no tags held back for it. It is built and walked for the introspector on the
// worker that laid the run out, while its frames are at hand; the join only numbers it.
struct BuiltPage {
  std::vector<Content> starts;  // the laid-out page's, for numbering
  Page page;
  PageTags walk;
};

// What one page run leaves: its pages or errors, and everything it reported.
struct RunSlot {
  SourceResult<std::vector<LayoutedPage>> result;
  library::Sink sink;
  // Per laid-out page, the page built from it; none when the join builds it.
  std::vector<std::optional<BuiltPage>> built;
};

// A large body stays a group: its items are shared with the page-run cache, and
// splicing them into the page would copy every one.
bool body_is_group(const LayoutedPage& lp) { return lp.inner.item_count() > 5; }

// `first_holds`: tags may be held back for the run's first page, which goes first into
// its frame and so decides how the frame's first parts are placed.
RunSlot run_task(library::Engine& engine, const Item& item, bool first_holds) {
  RunSlot slot{std::vector<LayoutedPage>{}, library::Sink(), {}};
  memo::TrackedMut<library::Sink> tracked(slot.sink);
  library::Engine task(engine.world, engine.library, engine.introspector, engine.traced, tracked,
                       engine.route);
  try {
    slot.result = layout_page_run(task, item.pairs, item.locator, item.initial);
    if (slot.result) {
      std::vector<LayoutedPage>& laid = *slot.result;
      slot.built.resize(laid.size());
      for (std::size_t k = 0; k < laid.size(); ++k) {
        LayoutedPage& lp = laid[k];
        if (lp.two_sided || lp.bleed_two_sided || (k == 0 && first_holds)) continue;
        BuiltPage& b = slot.built[k].emplace();
        b.starts = std::move(lp.starts);
        NumberedPage numbered;
        numbered.page = &lp;
        b.page = build_page(std::move(numbered));
        b.walk = walk_page_tags(b.page.frame);
      }
    }
  } catch (const std::bad_alloc&) {
    slot.result = std::unexpected(one_error("out of memory"));
    slot.built.clear();
  }
  return slot;
}

}  // namespace

void set_page_run_pool(parallel::Pool* pool) { g_pool.store(pool, std::memory_order_release); }

parallel::Pool& page_run_pool() {
  parallel::Pool* p = g_pool.load(std::memory_order_acquire);
  return p != nullptr ? *p : parallel::Pool::global();
}

std::optional<library::Paint> Page::fill_or_transparent() const {
  if (fill.is_auto() || !fill.custom_value()) return std::nullopt;
  return *fill.custom_value();
}

PagedDocument PagedDocument::make(std::vector<Page> pages, library::DocumentInfo info) {
  PagedDocument doc;
  auto shared = std::make_shared<const std::vector<Page>>(std::move(pages));
  doc.introspector = std::make_shared<const PagedIntrospector>(*shared);
  doc.pages = std::move(shared);
  doc.info = std::move(info);
  return doc;
}

PagedDocument PagedDocument::make(std::vector<Page> pages, std::span<const PageTags> walked,
                                  library::DocumentInfo info) {
  PagedDocument doc;
  // Moving the vector keeps every frame's items where the walks point.
  auto shared = std::make_shared<const std::vector<Page>>(std::move(pages));
  doc.introspector = std::make_shared<const PagedIntrospector>(*shared, walked);
  doc.pages = std::move(shared);
  doc.info = std::move(info);
  return doc;
}

namespace {

SourceResult<PagedDocument> layout_document_common(library::Engine& engine, const Content& content,
                                                   library::SplitLocator& locator,
                                                   const StyleChain& styles) {
  // The document styles: the whole chain as one list, the first page's initial styles.
  // The styles the document is laid out in count as applied outside its content.
  const library::Styles doc_styles = styles.to_map().outside();
  const StyleChain doc_chain(doc_styles);
  library::DocumentInfo info;
  info.populate(doc_chain);
  info.populate_locale(doc_chain);

  const auto routines = library::routines();
  if (routines.realize == nullptr)
    return std::unexpected(one_error("realization is not installed"));
  library::Arenas arenas;
  const Content& root = arenas.content.alloc(content);
  auto pairs = routines.realize(library::RealizationKind{library::RealizeDocument{&info}}, engine,
                                locator, arenas, root, doc_chain);
  if (!pairs) return std::unexpected(std::move(pairs.error()));

  const std::vector<Item> items = collect(*pairs, locator, doc_chain);

  // A run's first page takes the tags held back since the run before it (every run
  // lays out at least one page).
  std::vector<const Item*> runs;
  std::vector<char> first_holds;
  bool tags_since_run = false;
  for (const Item& item : items) {
    if (item.kind == Item::Kind::Tags) tags_since_run = true;
    if (item.kind != Item::Kind::Run) continue;
    runs.push_back(&item);
    first_holds.push_back(tags_since_run ? 1 : 0);
    tags_since_run = false;
  }
  std::vector<RunSlot> slots = page_run_pool().map(
      runs.size(), [&](std::size_t i) { return run_task(engine, *runs[i], first_holds[i] != 0); });
  for (RunSlot& slot : slots) library::sink_extend(engine.sink, std::move(slot.sink));

  // Numbering is a walk in page order. Most pages come built from their runs; the rest,
  // whose frames depend on their physical number or held tags, are built here.
  std::size_t laid_pages = 0;
  for (const RunSlot& slot : slots)
    if (slot.result) laid_pages += slot.result->size();
  std::vector<Page> pages;
  std::vector<PageTags> walked;
  pages.reserve(laid_pages);
  walked.reserve(laid_pages);
  struct Unbuilt {
    std::size_t at;
    NumberedPage page;
  };
  std::vector<Unbuilt> unbuilt;
  const auto leave_unbuilt = [&](NumberedPage page) {
    unbuilt.push_back({pages.size(), std::move(page)});
    pages.emplace_back();
    walked.emplace_back();
  };
  std::deque<LayoutedPage> blanks;  // stable addresses for `unbuilt`
  std::vector<TagItem> held;
  library::ManualPageCounter counter;
  std::size_t next_run = 0;
  for (const Item& item : items) {
    switch (item.kind) {
      case Item::Kind::Run: {
        RunSlot& slot = slots[next_run++];
        auto& result = slot.result;
        if (!result) return std::unexpected(std::move(result.error()));
        for (std::size_t k = 0; k < result->size(); ++k) {
          LayoutedPage& lp = (*result)[k];
          std::optional<BuiltPage>& built = slot.built[k];
          auto page = number_page(engine, counter, held, built ? built->starts : lp.starts);
          if (!page) return std::unexpected(std::move(page.error()));
          if (!built) {
            page->page = &lp;
            leave_unbuilt(std::move(*page));
            continue;
          }
          built->page.number = page->number;
          if (!page->held.empty()) {
            // Not reached while every run lays out a page: then held tags are foreseen.
            for (auto t = page->held.rbegin(); t != page->held.rend(); ++t)
              built->page.frame.prepend({}, library::FrameItem{std::move(*t)});
            built->walk = walk_page_tags(built->page.frame);
          }
          pages.push_back(std::move(built->page));
          walked.push_back(std::move(built->walk));
        }
        break;
      }
      case Item::Kind::Parity: {
        const bool even = pages.size() % 2 == 0;
        if ((item.parity == library::Parity::Even) != even) break;
        auto blank = layout_page_run(engine, {}, item.locator, item.initial);
        if (!blank) return std::unexpected(std::move(blank.error()));
        blanks.push_back(std::move(blank->front()));
        auto page = number_page(engine, counter, held, blanks.back().starts);
        if (!page) return std::unexpected(std::move(page.error()));
        page->page = &blanks.back();
        leave_unbuilt(std::move(*page));
        break;
      }
      case Item::Kind::Tags:
        for (const RealizedPair& p : item.pairs) {
          for (TagItem& t : tags_within(*p.content)) held.push_back(std::move(t));
        }
        break;
    }
  }

  // Tags after the last page land at its bottom-left corner.
  if (!held.empty() && !pages.empty()) {
    if (!unbuilt.empty() && unbuilt.back().at + 1 == pages.size()) {
      unbuilt.back().page.trailing = std::move(held);
    } else {
      Frame& frame = pages.back().frame;
      const library::Point corner{Abs::zero(), frame.height()};
      for (TagItem& t : held) frame.push(corner, library::FrameItem{std::move(t)});
      walked.back() = walk_page_tags(frame);
    }
  }

  // A page is built and walked in a microsecond or two: tasks take a few pages each.
  constexpr std::size_t kPagesPerTask = 16;
  const auto build = [&](Unbuilt& u) {
    pages[u.at] = build_page(std::move(u.page));
    walked[u.at] = walk_page_tags(pages[u.at].frame);
  };
  if (unbuilt.size() <= kPagesPerTask) {
    for (Unbuilt& u : unbuilt) build(u);
  } else {
    (void)page_run_pool().map(
        (unbuilt.size() + kPagesPerTask - 1) / kPagesPerTask, [&](std::size_t task) {
          const std::size_t end = std::min(unbuilt.size(), (task + 1) * kPagesPerTask);
          for (std::size_t i = task * kPagesPerTask; i < end; ++i) build(unbuilt[i]);
          return true;
        });
  }
  return PagedDocument::make(std::move(pages), walked, std::move(info));
}

}  // namespace

SourceResult<PagedDocument> layout_document(library::Engine& engine, const Content& content,
                                            const StyleChain& styles) {
  const timing::TimingScope scope("layout document");
  using library::Introspector;
  using library::Route;
  using library::Sink;
  using library::Traced;
  using library::World;
  static auto& cache =
      memo::Cache<SourceResult<PagedDocument>, memo::Tracked<World>, memo::Tracked<Introspector>,
                  memo::Tracked<Traced>, memo::Tracked<Route>, memo::TrackedMut<Sink>>::make();
  utils::StableHasher h;
  h.write_u128(engine.library->hash128());
  h.write_u128(content.hash128());
  h.write_u128(styles.hash128());
  const library::Library* library = engine.library;
  const Route route_value = engine.route;
  return memo::memoize(
      cache, h.finish128(),
      [&](memo::Tracked<World> world, memo::Tracked<Introspector> introspector,
          memo::Tracked<Traced> traced, memo::Tracked<Route> route, memo::TrackedMut<Sink> sink) {
        // The document adds no nesting level of its own.
        library::Engine inner(world, library, introspector, traced, sink, Route::nested(route));
        inner.route.decrease();
        library::SplitLocator locator;
        return layout_document_common(inner, content, locator, styles);
      },
      engine.world, engine.introspector, engine.traced, route_value.track(), engine.sink);
}

void start_tag_elements(const Frame& frame, std::vector<Content>& out) {
  std::vector<std::pair<const Frame*, std::size_t>> open{{&frame, 0}};
  while (!open.empty()) {
    auto& [f, i] = open.back();
    const auto items = f->items();
    if (i == items.size()) {
      open.pop_back();
      continue;
    }
    const auto& item = items[i++].second;
    if (const auto* g = std::get_if<library::FrameGroup>(&item.v)) {
      open.emplace_back(&g->frame, 0);
    } else if (const auto* t = std::get_if<TagItem>(&item.v);
               t != nullptr && t->kind == TagItem::Kind::Start) {
      out.push_back(t->element);
    }
  }
}

SourceResult<NumberedPage> number_page(library::Engine& engine, library::ManualPageCounter& counter,
                                       std::vector<TagItem>& held,
                                       std::span<const Content> page_starts) {
  NumberedPage out;
  out.physical = counter.physical();
  // The page counter's updates are among the page's start tags, in item order: the held
  // tags come first, then those the run gathered.
  if (held.empty()) {
    if (auto visited = counter.visit(engine, page_starts); !visited)
      return std::unexpected(std::move(visited.error()));
  } else {
    std::vector<Content> starts;
    starts.reserve(held.size() + page_starts.size());
    for (const TagItem& t : held)
      if (t.kind == TagItem::Kind::Start) starts.push_back(t.element);
    starts.insert(starts.end(), page_starts.begin(), page_starts.end());
    if (auto visited = counter.visit(engine, starts); !visited)
      return std::unexpected(std::move(visited.error()));
  }
  out.number = counter.logical();
  counter.step();
  out.held = std::move(held);
  held.clear();
  return out;
}

Page build_page(NumberedPage numbered) {
  using library::PageBinding;
  // Taken over whole, so what the page does not keep is freed here, on the worker.
  LayoutedPage lp = std::move(*numbered.page);
  const std::uint64_t p = numbered.physical;
  const bool exchange = (lp.binding == PageBinding::Left && p % 2 == 0) ||
                        (lp.binding == PageBinding::Right && p % 2 == 1);
  const Abs x0 = lp.two_sided && exchange ? lp.margin.right : lp.margin.left;
  library::Sides<Abs> bleed = lp.bleed;
  if (lp.bleed_two_sided && exchange) std::swap(bleed.left, bleed.right);
  const auto finite = [](Abs a) { return a.is_finite() ? a : Abs::zero(); };
  const Abs mx = finite(lp.margin.left + lp.margin.right);
  const Abs my = finite(lp.margin.top + lp.margin.bottom);
  const Size size{lp.inner.width() + mx, lp.inner.height() + my};
  Frame frame = Frame::hard(size);

  for (TagItem& t : numbered.held) frame.push({}, library::FrameItem{std::move(t)});
  const library::Point bleed_at{finite(-bleed.left), finite(-bleed.top)};
  if (lp.background) frame.push_frame(bleed_at, std::move(*lp.background));
  if (lp.header) frame.push_frame({x0, Abs::zero()}, std::move(*lp.header));
  if (body_is_group(lp)) {
    frame.push({x0, lp.margin.top}, library::FrameItem{library::FrameGroup{
                                        std::move(lp.inner), library::Transform::identity(),
                                        std::nullopt, std::nullopt, std::nullopt}});
  } else {
    frame.push_frame({x0, lp.margin.top}, std::move(lp.inner));
  }
  if (lp.footer) {
    const Abs h = lp.footer->height();
    frame.push_frame({x0, size.y - h}, std::move(*lp.footer));
  }
  if (lp.foreground) frame.push_frame(bleed_at, std::move(*lp.foreground));
  const library::Point corner{Abs::zero(), frame.height()};
  for (TagItem& t : numbered.trailing) frame.push(corner, library::FrameItem{std::move(t)});

  Page page;
  page.number = numbered.number;
  page.frame = std::move(frame);
  page.fill = std::move(lp.fill);
  page.numbering = std::move(lp.numbering);
  page.supplement = std::move(lp.supplement);
  page.bleed = bleed;
  return page;
}

}  // namespace morvane::layout

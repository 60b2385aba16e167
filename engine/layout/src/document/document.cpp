#include <algorithm>
#include <deque>
#include <memory>
#include <new>
#include <variant>

#include "morvane/layout/introspector.hpp"
#include "morvane/layout/layout.hpp"
#include "morvane/layout/lines.hpp"
#include "morvane/library/arena.hpp"
#include "morvane/library/foundations/call.hpp"
#include "morvane/library/generated/foundations.hpp"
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

// A page of a run whose frame needs nothing from the pages before it (no place that
// depends on its parity, no tags held back for it): built and walked for the introspector
// on the worker that laid the run out, while its frames are at hand.
struct RunPage {
  Page page;
  PageTags walk;
};

// What one page run leaves: its pages or errors, and everything it reported. What the
// numbering in page order reads is kept apart, so that it touches little of the pages.
struct RunSlot {
  SourceResult<std::vector<RunPage>> pages;
  library::Sink sink;
  // The pages whose start tags update the page counter, in order, with those updates.
  std::vector<std::pair<std::size_t, std::vector<Content>>> updates;
  // The other pages, left as laid out for the join to build once their physical numbers
  // are known, and where they are in the run (their entries in `pages` stay empty).
  std::vector<LayoutedPage> laid_pages;
  std::vector<std::size_t> laid;
};

// A large body stays a group: its items are shared with the page-run cache, and
// splicing them into the page would copy every one.
bool body_is_group(const LayoutedPage& lp) { return lp.inner.item_count() > 5; }

bool updates_page_counter(const Content& elem) {
  return elem.is<library::CounterUpdateElem>() &&
         elem.elem_data<library::CounterUpdateElem>().key.kind == library::CounterKey::Kind::Page;
}

// `first_holds`: tags may be held back for the run's first page, which goes first into
// its frame and so decides how the frame's first parts are placed.
RunSlot run_task(library::Engine& engine, const Item& item, bool first_holds) {
  RunSlot slot{std::vector<RunPage>{}, library::Sink(), {}, {}, {}};
  memo::TrackedMut<library::Sink> tracked(slot.sink);
  library::Engine task(engine.world, engine.library, engine.introspector, engine.traced, tracked,
                       engine.route);
  try {
    auto laid = layout_page_run(task, item);
    if (!laid) {
      slot.pages = std::unexpected(std::move(laid.error()));
      return slot;
    }
    std::vector<RunPage>& pages = *slot.pages;
    pages.resize(laid->size());
    std::vector<std::size_t> built;
    built.reserve(laid->size());
    for (std::size_t k = 0; k < laid->size(); ++k) {
      LayoutedPage& lp = (*laid)[k];
      std::vector<Content> updates;
      for (const Content& elem : lp.starts)
        if (updates_page_counter(elem)) updates.push_back(elem);
      if (!updates.empty()) slot.updates.emplace_back(k, std::move(updates));
      if (lp.two_sided || lp.bleed_two_sided || (k == 0 && first_holds)) {
        slot.laid_pages.push_back(std::move(lp));
        slot.laid.push_back(k);
        continue;
      }
      built.push_back(k);
    }
    // Each page is built and walked on its own, a walk over all its items: a long run's
    // pages go to the workers a few at a time rather than one after another here.
    constexpr std::size_t kPagesPerTask = 4;
    page_run_pool().for_each_batched(built.size(), kPagesPerTask, [&](std::size_t b) {
      const std::size_t k = built[b];
      NumberedPage numbered;
      numbered.page = &(*laid)[k];
      pages[k].page = build_page(std::move(numbered));
      pages[k].walk = walk_page_tags(pages[k].page.frame);
    });
  } catch (const std::bad_alloc&) {
    slot.pages = std::unexpected(one_error("out of memory"));
    slot.updates.clear();
    slot.laid_pages.clear();
    slot.laid.clear();
  }
  return slot;
}

}  // namespace

void set_page_run_pool(parallel::Pool* pool) { g_pool.store(pool, std::memory_order_release); }

parallel::Pool& page_run_pool() {
  // An observer of lines sees every layout in the order one worker makes it: on more, a
  // paragraph laid out in several runs or widths would be seen last in whichever width
  // its thread finished in.
  if (par::observing_lines()) {
    static parallel::Pool one(1);
    return one;
  }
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

PagedDocument PagedDocument::make(std::vector<Page> pages, std::span<PageTags> walked,
                                  library::DocumentInfo info) {
  PagedDocument doc;
  // Moving the vector keeps every frame's items where the walks point.
  auto shared = std::make_shared<const std::vector<Page>>(std::move(pages));
  doc.introspector = std::make_shared<const PagedIntrospector>(*shared, walked);
  doc.pages = std::move(shared);
  doc.info = std::move(info);
  return doc;
}

PagedDocument PagedDocument::make(std::vector<Page> pages, std::span<PageTags> walked,
                                  library::DocumentInfo info,
                                  const library::Introspector& previous) {
  const auto* paged = dynamic_cast<const PagedIntrospector*>(&previous);
  if (paged == nullptr || !paged->built_from(pages, walked))
    return make(std::move(pages), walked, std::move(info));
  // One not owned by a document (nothing shares it) is built again.
  std::shared_ptr<const PagedIntrospector> kept = paged->weak_from_this().lock();
  if (!kept) return make(std::move(pages), walked, std::move(info));
  PagedDocument doc;
  doc.pages = std::make_shared<const std::vector<Page>>(std::move(pages));
  doc.introspector = std::move(kept);
  doc.info = std::move(info);
  return doc;
}

namespace {

// The document realized and cut into runs, with everything its pairs point into. Kept
// in a cache of its own: the second attempt at a document, and a recompile whose page
// runs read other answers, find it there and keep the cached hashes of its contents.
struct Realized {
  library::Styles doc_styles;
  library::DocumentInfo info;
  library::Arenas arenas;
  std::vector<RealizedPair> pairs;
  std::vector<Item> items;
};

using RealizedResult = SourceResult<std::shared_ptr<const Realized>>;

RealizedResult realize_document(library::Engine& engine, const Content& content,
                                const StyleChain& styles) {
  // The document styles: the whole chain as one list, the first page's initial styles.
  // The styles the document is laid out in count as applied outside its content.
  auto out = std::make_shared<Realized>();
  out->doc_styles = styles.to_map().outside();
  const StyleChain doc_chain(out->doc_styles);
  out->info.populate(doc_chain);
  out->info.populate_locale(doc_chain);

  const auto routines = library::routines();
  if (routines.realize == nullptr)
    return std::unexpected(one_error("realization is not installed"));
  library::SplitLocator locator;
  const Content& root = out->arenas.content.alloc(content);
  auto pairs = routines.realize(library::RealizationKind{library::RealizeDocument{&out->info}},
                                engine, locator, out->arenas, root, doc_chain);
  if (!pairs) return std::unexpected(std::move(pairs.error()));
  out->pairs = std::move(*pairs);
  out->items = collect(out->pairs, locator, doc_chain);
  return std::shared_ptr<const Realized>(std::move(out));
}

RealizedResult realize_document_cached(library::Engine& engine, const Content& content,
                                       const StyleChain& styles) {
  using library::Introspector;
  using library::Route;
  using library::Sink;
  using library::Traced;
  using library::World;
  static auto& cache =
      memo::Cache<RealizedResult, memo::Tracked<World>, memo::Tracked<Introspector>,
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
        // As the caller's own engine: no nesting level of its own.
        library::Engine inner(world, library, introspector, traced, sink, Route::nested(route));
        inner.route.decrease();
        return realize_document(inner, content, styles);
      },
      engine.world, engine.introspector, engine.traced, route_value.track(), engine.sink);
}

SourceResult<PagedDocument> layout_document_common(library::Engine& engine, const Content& content,
                                                   const StyleChain& styles) {
  auto realized = realize_document_cached(engine, content, styles);
  if (!realized) return std::unexpected(std::move(realized.error()));
  // Shared with the cache: its pairs are only read from here on.
  const std::shared_ptr<const Realized> keep = std::move(*realized);
  library::DocumentInfo info = keep->info;
  const std::vector<Item>& items = keep->items;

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

  // Numbering is a walk in page order: it gives every page its numbers and held tags, and
  // lays out the blank pages parity asks for. Placing the pages in the document, building
  // those left as laid out and freeing what the runs leave over then goes on the workers.
  std::vector<std::size_t> first_page(slots.size());  // per run, in the document
  std::vector<std::uint64_t> numbers;
  struct Unbuilt {
    std::size_t at;
    NumberedPage page;
    bool blank = false;
  };
  std::vector<Unbuilt> unbuilt;                        // in page order
  std::vector<std::size_t> run_unbuilt(slots.size());  // per run, its first in `unbuilt`
  std::vector<std::pair<std::size_t, std::vector<TagItem>>> late_held;
  std::deque<LayoutedPage> blanks;  // stable addresses for `unbuilt`
  std::vector<TagItem> held;
  library::ManualPageCounter counter;
  std::size_t next_run = 0;
  for (const Item& item : items) {
    switch (item.kind) {
      case Item::Kind::Run: {
        const std::size_t r = next_run++;
        RunSlot& slot = slots[r];
        if (!slot.pages) return std::unexpected(std::move(slot.pages.error()));
        first_page[r] = numbers.size();
        run_unbuilt[r] = unbuilt.size();
        std::size_t next_update = 0, next_laid = 0;
        for (std::size_t k = 0; k < slot.pages->size(); ++k) {
          std::span<const Content> updates;
          if (next_update < slot.updates.size() && slot.updates[next_update].first == k)
            updates = slot.updates[next_update++].second;
          const bool laid = next_laid < slot.laid.size() && slot.laid[next_laid] == k;
          if (laid) ++next_laid;
          if (!laid && held.empty() && updates.empty()) {
            numbers.push_back(counter.logical());
            counter.step();
            continue;
          }
          auto page = number_page(engine, counter, held, updates);
          if (!page) return std::unexpected(std::move(page.error()));
          numbers.push_back(page->number);
          if (laid) {
            page->page = &slot.laid_pages[next_laid - 1];
            unbuilt.push_back({numbers.size() - 1, std::move(*page), false});
          } else if (!page->held.empty()) {
            // Not reached while every run lays out a page: then held tags are foreseen.
            late_held.emplace_back(numbers.size() - 1, std::move(page->held));
          }
        }
        break;
      }
      case Item::Kind::Parity: {
        const bool even = numbers.size() % 2 == 0;
        if ((item.parity == library::Parity::Even) != even) break;
        auto blank = layout_page_run(engine, {}, item.locator, item.initial);
        if (!blank) return std::unexpected(std::move(blank.error()));
        blanks.push_back(std::move(blank->front()));
        std::vector<Content> updates;
        for (const Content& elem : blanks.back().starts)
          if (updates_page_counter(elem)) updates.push_back(elem);
        auto page = number_page(engine, counter, held, updates);
        if (!page) return std::unexpected(std::move(page.error()));
        numbers.push_back(page->number);
        page->page = &blanks.back();
        unbuilt.push_back({numbers.size() - 1, std::move(*page), true});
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
  std::vector<TagItem> trailing;
  if (!held.empty() && !numbers.empty()) {
    if (!unbuilt.empty() && unbuilt.back().at + 1 == numbers.size()) {
      unbuilt.back().page.trailing = std::move(held);
    } else {
      trailing = std::move(held);
    }
  }

  std::vector<Page> pages(numbers.size());
  std::vector<PageTags> walked(numbers.size());
  const auto build = [&](Unbuilt& u) {
    pages[u.at] = build_page(std::move(u.page));
    walked[u.at] = walk_page_tags(pages[u.at].frame);
  };
  // One task per run, and one more for the blank pages if there are any: a document of
  // one run and no blank page then builds on this thread, waking no worker for nothing.
  const bool any_blank = std::ranges::any_of(unbuilt, [](const Unbuilt& u) { return u.blank; });
  (void)page_run_pool().map(slots.size() + (any_blank ? 1 : 0), [&](std::size_t r) {
    if (r == slots.size()) {
      for (Unbuilt& u : unbuilt)
        if (u.blank) build(u);
      return true;
    }
    RunSlot& slot = slots[r];
    std::vector<RunPage>& run = *slot.pages;
    std::size_t next_unbuilt = run_unbuilt[r];
    for (std::size_t k = 0; k < run.size(); ++k) {
      if (next_unbuilt < run_unbuilt[r] + slot.laid.size() &&
          unbuilt[next_unbuilt].at == first_page[r] + k) {
        build(unbuilt[next_unbuilt++]);
        continue;
      }
      const std::size_t at = first_page[r] + k;
      pages[at] = std::move(run[k].page);
      pages[at].number = numbers[at];
      walked[at] = std::move(run[k].walk);
    }
    // What the run leaves over is freed here, not one run after another on the join.
    std::vector<RunPage>().swap(run);
    std::vector<std::pair<std::size_t, std::vector<Content>>>().swap(slot.updates);
    std::vector<LayoutedPage>().swap(slot.laid_pages);
    return true;
  });

  // A frame that takes more tags is walked again: its walk points into the items.
  for (auto& [at, tags] : late_held) {
    for (auto t = tags.rbegin(); t != tags.rend(); ++t)
      pages[at].frame.prepend({}, library::FrameItem{std::move(*t)});
    walked[at] = walk_page_tags(pages[at].frame);
  }
  if (!trailing.empty()) {
    Frame& frame = pages.back().frame;
    const library::Point corner{Abs::zero(), frame.height()};
    for (TagItem& t : trailing) frame.push(corner, library::FrameItem{std::move(t)});
    walked.back() = walk_page_tags(frame);
  }
  // The second attempt at a document mostly lays out the pages the first did: it then
  // answers as the introspector it was given, which is kept rather than built again. Its
  // identity is no answer the caches record: the one it stands for would equal it.
  return PagedDocument::make(std::move(pages), walked, std::move(info),
                             engine.introspector.untracked());
}

// A new document is hashed whole for the caches' keys before anything else asks for its
// hash: the children of its long sequence, each a walk over a part of the text, are
// hashed on the workers first, and the key then only combines their hashes. Set rules
// wrap the rest of the markup after them, so the sequence is found down the last child
// of the short ones. Blocks shared by several children are hashed by whichever thread
// comes first; another one computing it too stores the same number.
void hash_children_ahead(const Content& content) {
  constexpr std::size_t kLong = 64, kPerTask = 16;
  constexpr int kDepth = 16;
  const Content* c = &content;
  for (int depth = 0; depth < kDepth && c->inner().hash.get() == utils::Hash128{}; ++depth) {
    if (c->is<library::StyledElem>()) {
      c = &c->elem_data<library::StyledElem>().child;
      continue;
    }
    if (!c->is<library::SequenceElem>()) return;
    const std::vector<Content>& children = c->elem_data<library::SequenceElem>().children;
    if (children.size() >= kLong) {
      page_run_pool().for_each_batched(children.size(), kPerTask,
                                       [&](std::size_t i) { (void)children[i].elem_hash(); });
      return;
    }
    if (children.empty()) return;
    c = &children.back();
  }
}

}  // namespace

SourceResult<PagedDocument> layout_document(library::Engine& engine, const Content& content,
                                            const StyleChain& styles) {
  const timing::TimingScope scope("layout document");
  hash_children_ahead(content);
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
        return layout_document_common(inner, content, styles);
      },
      engine.world, engine.introspector, engine.traced, route_value.track(), engine.sink);
}

void page_counter_starts(const Frame& frame, std::vector<Content>& out) {
  // Each level's items, taken once when it opens, and how far the walk is in them.
  using Items = decltype(frame.items());
  std::vector<std::pair<Items, std::size_t>> open{{frame.items(), 0}};
  while (!open.empty()) {
    auto& [items, i] = open.back();
    if (i == items.size()) {
      open.pop_back();
      continue;
    }
    const auto& item = items[i++].second;
    if (const auto* g = std::get_if<library::FrameGroup>(&item.v)) {
      open.emplace_back(g->frame.items(), 0);
    } else if (const auto* t = std::get_if<TagItem>(&item.v); t != nullptr &&
                                                              t->kind == TagItem::Kind::Start &&
                                                              updates_page_counter(t->element)) {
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

// The children of a long sequence in a document, realized a stretch at a time through a
// cache: a recompile after an edit realizes again only the stretches whose children,
// styles or starting state changed, and reuses the others' pairs.
//
// A stretch starts where no grouping is open and ends after a paragraph break that
// closes every grouping, so that what it realizes depends on nothing before it but the
// state a stretch reads: the chain, the flags of the walk and the locator's counts of
// the keys it locates. Those counts are asked through a tracked handle, which lets the
// cache check them; the introspector, the world and the route are tracked as everywhere
// else, and the diagnostics it leaves are pushes the cache makes again.

#include <memory>
#include <unordered_map>
#include <utility>

#include "morvane/library/foundations/context.hpp"
#include "morvane/library/generated/bibliography.hpp"
#include "morvane/library/generated/enum.hpp"
#include "morvane/library/generated/foundations.hpp"
#include "morvane/library/generated/list.hpp"
#include "morvane/library/generated/outline.hpp"
#include "morvane/library/generated/par.hpp"
#include "morvane/library/generated/terms.hpp"
#include "morvane/library/generated/text.hpp"
#include "morvane/library/introspection/introspector.hpp"
#include "morvane/library/introspection/locator.hpp"
#include "morvane/library/library.hpp"
#include "morvane/memo/cache.hpp"
#include "morvane/memo/memoize.hpp"
#include "state.hpp"

namespace morvane::realize {

namespace {

using library::Diagnostics;
using library::Route;
using library::Sink;
using utils::Hash128;

// Below this many children a sequence is walked as it is: the cache would cost more
// than it saves.
constexpr std::size_t kMinChildren = 32;

bool is_item(const Content& c) {
  return c.is<library::ListItem>() || c.is<library::EnumItem>() || c.is<library::TermItem>();
}

// Whether what `c` shows reads the laid-out document as a whole, and so may change from
// one layout attempt to the next while the content around it stays as it was: an
// outline reads every heading's page, a context whatever its function asks.
bool reads_document(const Content& c) {
  return c.is<library::ContextElem>() || c.is<library::OutlineElem>() ||
         c.is<library::BibliographyElem>();
}

// Where the stretch from `i` ends: after the next paragraph break that ends every
// grouping. A list goes on over paragraph breaks until something other than its items
// comes, so a break after an item does not end a stretch: the stretch takes what comes
// next too, and with it the end of the list.
//
// A stretch also ends after a child that reads the document, so that a change in its
// answers realizes again only what comes before it in its stretch, not the rest of a
// long run without paragraph breaks (headings and their text, say, under an outline).
// Ending it before such a child too would leave an inline one's paragraph open, and a
// stretch cannot start in an open grouping: the rest of the paragraph would be walked
// outside any stretch in every realization.
std::size_t stretch_end(std::span<const Content> children, std::size_t i) {
  const Content* last = nullptr;  // the last child that is not a space or a break
  for (std::size_t k = i; k < children.size(); ++k) {
    const Content& c = children[k];
    if (reads_document(c)) return k + 1;
    if (c.is<library::ParbreakElem>()) {
      if (last == nullptr || !is_item(*last)) return k + 1;
      continue;
    }
    if (!c.is<library::SpaceElem>()) last = &c;
  }
  return children.size();
}

// A copy of the chain a sequence's stretches start from, link by link from the root (the
// last is the chain), made once for every stretch of the sequence realized anew: the
// chain holds the document's styles, and a copy each cost a stretch several kibibytes.
struct BaseChain {
  library::Arenas arenas{1, 4};
  std::vector<const StyleChain*> links;
};

// What one stretch left: its pairs (pointing into its own arenas, chained on the copy of
// the chain it started from), the walk's state after it, the counts it took from the
// locator, and the document settings it met.
struct Stretch {
  // Declared first, so that it goes after the arenas whose chains it ends.
  std::shared_ptr<const BaseChain> base;
  // A stretch is mostly one paragraph and its break, and a long document has tens of
  // thousands: first chunks of a layout's size would leave most of two kibibytes unused
  // in each.
  library::Arenas arenas{4, 4};
  std::vector<RealizedPair> pairs;
  std::array<Grouping, 3> groupings{};
  std::size_t open = 0;
  bool outside = false;
  bool after_par = false;
  bool saw_parbreak = false;
  std::vector<std::pair<Hash128, std::uint64_t>> counts;
  std::vector<InfoUpdate> info;
};

using StretchResult = SourceResult<std::shared_ptr<const Stretch>>;

// Copies `chain` into `arenas`, link by link, so that the stretch does not point into the
// realization it was first made in.
std::vector<const StyleChain*> copy_chain(library::Arenas& arenas, const StyleChain& chain) {
  std::vector<const StyleChain*> links;
  for (const StyleChain* l = &chain; l != nullptr; l = l->tail()) links.push_back(l);
  std::pmr::polymorphic_allocator<StyleChain> alloc(&arenas.bump);
  std::vector<const StyleChain*> out;
  out.reserve(links.size());
  for (auto l = links.rbegin(); l != links.rend(); ++l) {
    const auto head = (*l)->head();
    const Styles& list =
        arenas.styles.alloc(Styles(std::vector<library::Style>(head.begin(), head.end())));
    const StyleChain link = out.empty() ? StyleChain(list) : StyleChain(list).with_tail(out.back());
    out.push_back(alloc.new_object<StyleChain>(link));
  }
  return out;
}

// Chains made on a stretch's copy of its starting chain, moved onto the chain the
// stretch is now used under: the copy's links become the chain's own, and every link
// above them a new one, once per link, so that chains that shared a link still share
// one (layout tells runs of pairs apart by their links).
class Rebase {
 public:
  Rebase(State& s, const std::vector<const StyleChain*>& from, const StyleChain& onto)
      : s_(s), from_(from) {
    onto_.resize(from.size());
    // The chain itself may be a temporary of the caller's: what points at it gets a copy.
    const StyleChain* l = &onto;
    for (std::size_t k = from.size(); k-- > 0; l = l->tail()) onto_[k] = l;
    onto_.back() = &s.store_chain(onto);
  }

  StyleChain value(const StyleChain& c) {
    for (std::size_t k = 0; k < from_.size(); ++k)
      if (c.same(*from_[k])) return *onto_[k];
    return c.with_tail(node(c.tail()));
  }

 private:
  const StyleChain* node(const StyleChain* n) {
    if (n == nullptr) return nullptr;
    for (std::size_t k = 0; k < from_.size(); ++k)
      if (n == from_[k]) return onto_[k];
    const auto found = made_.find(n);
    if (found != made_.end()) return found->second;
    const StyleChain* out = &s_.store_chain(value(*n));
    made_.emplace(n, out);
    return out;
  }

  State& s_;
  const std::vector<const StyleChain*>& from_;
  std::vector<const StyleChain*> onto_;
  std::unordered_map<const StyleChain*, const StyleChain*> made_;
};

StretchResult realize_stretch(library::Engine& engine, const library::RealizationKind& kind,
                              std::span<const Content> children, const StyleChain& styles,
                              const memo::Tracked<library::SplitLocator>& base, bool outside,
                              bool after_par, bool saw_parbreak,
                              std::shared_ptr<const BaseChain>& copied,
                              std::vector<RealizedPair>& scratch) {
  auto out = std::make_shared<Stretch>();
  if (!copied) {
    auto made = std::make_shared<BaseChain>();
    made->links = copy_chain(made->arenas, styles);
    copied = std::move(made);
  }
  out->base = copied;
  library::SplitLocator locator = library::SplitLocator::continuing(base);
  // The document's settings are the caller's to note: the stretch only lists them.
  scratch.clear();
  State s{library::RealizationKind{library::RealizeDocument{nullptr}},
          std::move(scratch),
          engine,
          locator,
          out->arenas,
          rules_of(kind)};
  s.outside = outside;
  s.after_par = after_par;
  s.saw_parbreak = saw_parbreak;
  s.info_updates = &out->info;
  const StyleChain& chain = *out->base->links.back();
  // Every child is shown under the one chain: its rules are read once.
  s.known_rules = rules_by_element(chain);
  for (const Content& child : children) {
    // Held by the stretch: its pairs point at them after this document's content is gone.
    const Content& own = s.store(Content(child));
    if (auto r = visit(s, own, chain); !r) return std::unexpected(std::move(r.error()));
  }
  // The stretch keeps its pairs as long as the cache does: exactly as many as it made,
  // while the buffer they were gathered in goes on to the next stretch.
  out->pairs.assign(s.sink.begin(), s.sink.end());
  scratch = std::move(s.sink);
  out->groupings = s.groupings;
  out->open = s.open;
  out->outside = s.outside;
  out->after_par = s.after_par;
  out->saw_parbreak = s.saw_parbreak;
  out->counts = locator.counts();
  return std::shared_ptr<const Stretch>(std::move(out));
}

StretchResult realize_stretch_cached(State& s, std::span<const Content> children,
                                     const StyleChain& styles, Hash128 styles_hash,
                                     std::shared_ptr<const BaseChain>& copied,
                                     std::vector<RealizedPair>& scratch) {
  using library::Introspector;
  using library::Traced;
  using library::World;
  static auto& cache =
      memo::Cache<StretchResult, memo::Tracked<World>, memo::Tracked<Introspector>,
                  memo::Tracked<Traced>, memo::Tracked<Route>, memo::Tracked<library::SplitLocator>,
                  memo::TrackedMut<Sink>>::make();
  utils::StableHasher h;
  h.write_str("realized stretch");
  h.write_u128(s.engine.library->hash128());
  h.write_usize(s.kind.v.index());
  h.write_u128(s.locator.local());
  h.write_u8(static_cast<std::uint8_t>(s.outside | (s.after_par << 1) | (s.saw_parbreak << 2)));
  h.write_u128(styles_hash);
  h.write_usize(children.size());
  for (const Content& c : children) c.hash(h);
  const library::Library* library = s.engine.library;
  const Route route_value = s.engine.route;
  const library::RealizationKind& kind = s.kind;
  const bool outside = s.outside, after_par = s.after_par, saw_parbreak = s.saw_parbreak;
  return memo::memoize(
      cache, h.finish128(),
      [&](memo::Tracked<World> world, memo::Tracked<Introspector> introspector,
          memo::Tracked<Traced> traced, memo::Tracked<Route> route,
          memo::Tracked<library::SplitLocator> locator, memo::TrackedMut<Sink> sink) {
        // As the caller's own engine: no nesting level of its own.
        library::Engine inner(world, library, introspector, traced, sink, Route::nested(route));
        inner.route.decrease();
        return realize_stretch(inner, kind, children, styles, locator, outside, after_par,
                               saw_parbreak, copied, scratch);
      },
      s.engine.world, s.engine.introspector, s.engine.traced, route_value.track(),
      memo::Tracked<library::SplitLocator>(s.locator), s.engine.sink);
}

void apply(State& s, const std::shared_ptr<const Stretch>& stretch, const StyleChain& styles) {
  const std::size_t offset = s.sink.size();
  Rebase rebase(s, stretch->base->links, styles);
  for (const RealizedPair& p : stretch->pairs)
    s.sink.push_back(RealizedPair{p.content, rebase.value(p.styles)});
  for (std::size_t g = 0; g < stretch->open; ++g) {
    Grouping grouping = stretch->groupings[g];
    grouping.start += offset;
    s.groupings[g] = grouping;
  }
  s.open = stretch->open;
  s.outside = stretch->outside;
  s.after_par = stretch->after_par;
  s.saw_parbreak = stretch->saw_parbreak;
  for (const auto& [key, count] : stretch->counts) s.locator.set_count(key, count);
  for (const InfoUpdate& u : stretch->info) note_document_styles(s, u);
  s.arenas.kept.push_back(stretch);
}

}  // namespace

SourceResult<void> visit_children(State& s, std::span<const Content> children,
                                  const StyleChain& styles) {
  const bool reusable = children.size() >= kMinChildren && s.is_document() && s.locator.is_root();
  if (!reusable) {
    for (const Content& child : children)
      if (auto r = visit(s, child, styles); !r) return r;
    return {};
  }
  const Hash128 styles_hash = styles.hash128();
  std::shared_ptr<const BaseChain> copied;  // made at the first stretch realized anew
  std::vector<RealizedPair> scratch;        // the sink of each stretch realized anew
  std::size_t i = 0;
  while (i < children.size()) {
    if (s.open != 0) {
      if (auto r = visit(s, children[i], styles); !r) return r;
      ++i;
      continue;
    }
    const std::size_t end = stretch_end(children, i);
    auto stretch = realize_stretch_cached(s, children.subspan(i, end - i), styles, styles_hash,
                                          copied, scratch);
    if (!stretch) return std::unexpected(std::move(stretch.error()));
    apply(s, *stretch, styles);
    i = end;
  }
  return {};
}

}  // namespace morvane::realize

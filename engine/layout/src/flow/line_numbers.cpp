// Line numbers in the margins of the root flow's columns: every numbered line carries a
// marker; once a column is finished, each marker gets a number beside its line, counted by
// a counter keyed by the marker element, so the numbering runs on from column to column.

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <cmath>
#include <memory>
#include <mutex>
#include <optional>
#include <variant>

#include "flow_internal.hpp"
#include "morvane/layout/layout.hpp"
#include "morvane/layout/structure_rules.hpp"
#include "morvane/library/arena.hpp"
#include "morvane/library/foundations/call.hpp"
#include "morvane/library/foundations/content_ops.hpp"
#include "morvane/library/generated/foundations.hpp"
#include "morvane/library/generated/par.hpp"
#include "morvane/library/generated/text.hpp"
#include "morvane/library/introspection/counter.hpp"
#include "morvane/library/introspection/tag.hpp"
#include "morvane/library/pdf/pdf.hpp"
#include "morvane/library/realization.hpp"
#include "morvane/memo/cache.hpp"
#include "morvane/memo/memoize.hpp"
#include "morvane/parallel/pool.hpp"

namespace morvane::layout {

using library::FrameItem;
using library::Point;
using library::Regions;
using library::RelAbs;
using library::Span;
using library::TagItem;

namespace {

const std::shared_ptr<const library::Counter>& line_counter() {
  static const std::shared_ptr<const library::Counter> counter = [] {
    library::CounterKey key;
    key.kind = library::CounterKey::Kind::Selector;
    key.selector = library::Selector::elem(library::ParLineMarker::elem());
    return std::make_shared<const library::Counter>(library::Counter{std::move(key)});
  }();
  return counter;
}

struct Found {
  Abs y;
  const library::ParLineMarker* marker;
};

// Every marker start tag in the frame and its groups, with its vertical position.
void find_markers(std::vector<Found>& out, const Frame& frame, Abs offset) {
  for (const auto& [p, item] : frame.items()) {
    if (const auto* g = std::get_if<library::FrameGroup>(&item.v)) {
      find_markers(out, g->frame, offset + p.y);
    } else if (const auto* t = std::get_if<TagItem>(&item.v)) {
      if (t->kind == TagItem::Kind::Start && t->element.is<library::ParLineMarker>())
        out.push_back(Found{offset + p.y, &t->element.elem_data<library::ParLineMarker>()});
    }
  }
}

// Start or end as the sides they are in the text's direction: true for the left side.
bool on_left(library::OuterHAlignment side, bool rtl) {
  switch (side) {
    case library::OuterHAlignment::Left:
      return true;
    case library::OuterHAlignment::Right:
      return false;
    case library::OuterHAlignment::Start:
      return !rtl;
    case library::OuterHAlignment::End:
      return rtl;
  }
  return true;
}

// How far into the spare width of the number column a number moves: 0 left, 0.5 center,
// 1 right.
double align_factor(library::HAlignment a, bool rtl) {
  switch (a) {
    case library::HAlignment::Left:
      return 0;
    case library::HAlignment::Center:
      return 0.5;
    case library::HAlignment::Right:
      return 1;
    case library::HAlignment::Start:
      return rtl ? 1 : 0;
    case library::HAlignment::End:
      return rtl ? 0 : 1;
  }
  return 0;
}

// A number's frame as its line takes it: a soft frame of its size, without a baseline,
// the number raised so that its baseline sits at the top. A soft number's own items move
// (in place where they are its own), a hard one goes in as a group.
Frame on_baseline(Frame n) {
  const Point up{Abs::zero(), -n.baseline().value_or(n.height())};
  Frame out = Frame::soft(n.size());
  if (n.hardness() == library::FrameHardness::Soft) {
    n.translate_visual(up);
    out.push_frame(Point{}, std::move(n));
  } else {
    out.push_frame(up, std::move(n));
  }
  return out;
}

// A number's layout as the first number of its kind came out, set on its baseline, and
// whether its tags are exactly the tags its realization made, in order: then another
// number realized into the same pairs but for their tags is this frame with its own tags
// put in. The line of the number that made it takes this very frame, so the two share
// its items.
struct NumberLayout {
  Frame frame;
  bool retaggable = false;
};

void collect_tags(const Frame& frame, std::vector<const TagItem*>& out, bool& plain) {
  for (const auto& [p, item] : frame.items()) {
    if (const auto* g = std::get_if<library::FrameGroup>(&item.v)) {
      // A group's parent is a location of its own, which no tag carries.
      if (g->parent) plain = false;
      collect_tags(g->frame, out, plain);
    } else if (const auto* t = std::get_if<TagItem>(&item.v)) {
      out.push_back(t);
    }
  }
}

Frame retag(const Frame& frame, std::span<const TagItem> tags, std::size_t& next) {
  Frame out = Frame::soft(frame.size());
  out.set_hardness(frame.hardness());
  if (frame.baseline()) out.set_baseline(*frame.baseline());
  out.reserve(frame.item_count());
  for (const auto& [p, item] : frame.items()) {
    if (const auto* g = std::get_if<library::FrameGroup>(&item.v)) {
      library::FrameGroup group = *g;
      group.frame = retag(g->frame, tags, next);
      out.push(p, FrameItem{std::move(group)});
    } else if (std::holds_alternative<TagItem>(item.v)) {
      out.push(p, FrameItem{tags[next++]});
    } else {
      out.push(p, item);
    }
  }
  return out;
}

// A number realized as tags around one text, as a pattern's is: the flow would give the
// text's one line, the tags before it at its top and those after it at its foot.
std::optional<SourceResult<Frame>> lone_number(library::Engine& engine,
                                               std::span<const library::RealizedPair> pairs,
                                               const library::Locator& locator,
                                               std::optional<utils::Hash128> chain) {
  std::size_t lead = 0, trail = pairs.size();
  while (lead < trail && pairs[lead].content->is<library::TagElem>()) ++lead;
  while (trail > lead && pairs[trail - 1].content->is<library::TagElem>()) --trail;
  if (trail != lead + 1) return std::nullopt;
  auto line =
      rules::lone_text_line(engine, *pairs[lead].content, pairs[lead].styles, locator, chain);
  if (!line) return std::nullopt;
  if (!*line) return std::unexpected(std::move(line->error()));
  Frame text = std::move(**line);
  Frame out = Frame::soft(text.size());
  if (text.baseline()) out.set_baseline(*text.baseline());
  out.reserve(pairs.size());
  for (std::size_t i = 0; i < lead; ++i) out.push(Point{}, FrameItem{*lone_tag(*pairs[i].content)});
  const Abs foot = text.height();
  out.push_frame(Point{}, std::move(text));
  for (std::size_t i = trail; i < pairs.size(); ++i)
    out.push(Point{Abs::zero(), foot}, FrameItem{*lone_tag(*pairs[i].content)});
  return out;
}

// What realizing a number gives but for its locations and its text: realization walks
// the whole style chain for each element of a number, where every number of one
// numbering under one chain realizes into the same tags around one text. The marks are
// the tags in order, each start tag's element as realization prepared it; the text sits
// at `text_at`, made by the display whose start tag is mark `display`.
struct NumberShape {
  struct Mark {
    bool start = false;
    Content element;  // Start: the element, its location to be replaced
    utils::Hash128 key{};
    library::TagFlags flags;
    std::size_t start_of = 0;  // End: the mark of its start
  };
  std::vector<Mark> marks;
  std::size_t text_at = 0;
  std::size_t display = kNone;
  bool block = false;
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  // The styles realization put above the number's chain, outermost link first, and the
  // hash of the chain they make.
  std::vector<library::Styles> links;
  utils::Hash128 chain_hash{};
};

// A number realized from its shape: its tags, one per mark, as a frame holds them, and
// its text. Most numbers of a known shape are then taken from the memo by their text and
// need no pairs; `pack` makes them for the rest.
struct ShapedNumber {
  std::vector<StyleChain> chains;
  std::vector<TagItem> tags;
  Content text;
  std::vector<Content> contents;
  std::vector<library::RealizedPair> pairs;

  const StyleChain& chain() const { return chains.back(); }

  // The pairs realization would give: the tags as realization packs them, the text at
  // the shape's place.
  const std::vector<library::RealizedPair>& pack(const NumberShape& shape) {
    if (!pairs.empty()) return pairs;
    contents.reserve(tags.size() + 1);
    for (std::size_t i = 0; i <= shape.marks.size(); ++i) {
      if (i == shape.text_at) contents.push_back(text);
      if (i == shape.marks.size()) break;
      const NumberShape::Mark& m = shape.marks[i];
      const TagItem& t = tags[i];
      contents.push_back(
          library::TagElem::packed(m.start ? library::Tag::start(t.element, m.flags)
                                           : library::Tag::end(t.location, t.key, m.flags)));
    }
    pairs.reserve(contents.size());
    for (const Content& c : contents) pairs.push_back(library::RealizedPair{&c, chain()});
    return pairs;
  }
};

// Whether a show rule of the chain might select one of the number's elements or its text,
// so that numbers of one shape could realize apart.
bool rules_may_reach_number(const StyleChain& styles, const NumberShape& shape) {
  std::vector<const library::ContentVtable*> kinds;
  for (const NumberShape::Mark& m : shape.marks)
    if (m.start) kinds.push_back(&m.element.elem().table());
  return rules::rules_may_reach_text(styles, kinds);
}

// A number of `shape` realized at `split`: each start tag's element takes the location
// realization would hand it, in the same order, and the display shows the counter at its
// own. None where the display fails or gives no plain text, which the realization of the
// number treats otherwise.
std::optional<ShapedNumber> realize_shaped(library::Engine& engine, const NumberShape& shape,
                                           library::SplitLocator& split, const StyleChain& styles) {
  ShapedNumber out;
  out.chains.reserve(shape.links.size() + 1);
  out.chains.push_back(styles);
  for (const library::Styles& link : shape.links)
    out.chains.push_back(out.chains.back().chain(link));
  const StyleChain& chain = out.chains.back();
  out.tags.resize(shape.marks.size());
  std::optional<Content> text;
  for (std::size_t i = 0; i < shape.marks.size(); ++i) {
    const NumberShape::Mark& m = shape.marks[i];
    TagItem& t = out.tags[i];
    t.indexed = m.flags.indexed;
    if (!m.start) {
      t.kind = TagItem::Kind::End;
      t.location = out.tags[m.start_of].location;
      t.key = m.key;
      continue;
    }
    t.kind = TagItem::Kind::Start;
    t.location = split.next_location(engine, m.key, m.element.span());
    Content elem = m.element;
    elem.set_location(t.location);
    t.element = elem;
    if (i != shape.display) continue;
    elem.mark_prepared();
    const library::NativeShowRule* rule =
        engine.library->rules.get(library::target_from_styles(chain), elem);
    if (rule == nullptr) return std::nullopt;
    auto shown = rule->apply(elem, engine, chain);
    if (!shown) return std::nullopt;
    text = std::move(*shown).spanned(elem.span());
  }
  if (!text || !text->is<library::TextElem>() ||
      text->elem_data<library::TextElem>().text.text.view().empty())
    return std::nullopt;
  out.text = std::move(*text);
  return out;
}

// Whether two pairs' contents are tags alike in what introspection reads of them (or no
// tags at all): kind, location, key, flags, and the element's own location.
bool same_marks(const Content& a, const Content& b) {
  if (a.is<library::TagElem>() != b.is<library::TagElem>()) return false;
  if (!a.is<library::TagElem>()) return true;
  const library::Tag& x = a.elem_data<library::TagElem>().tag;
  const library::Tag& y = b.elem_data<library::TagElem>().tag;
  if (x.kind != y.kind || !(x.flags == y.flags)) return false;
  if (x.kind == library::Tag::Kind::End) return x.location == y.location && x.key == y.key;
  return x.element.location() == y.element.location() &&
         x.element.is_prepared() == y.element.is_prepared() &&
         x.element.hash128() == y.element.hash128();
}

// The shape of a realized number, checked by realizing the same number from it: none
// where the number is not tags around one text under one chain, or where any pair comes
// out otherwise.
std::optional<NumberShape> shape_of(library::Engine& engine,
                                    std::span<const library::RealizedPair> pairs, bool block,
                                    const library::Locator& locator, const StyleChain& styles) {
  if (pairs.empty()) return std::nullopt;
  NumberShape shape;
  shape.block = block;
  shape.text_at = pairs.size();
  std::vector<std::pair<library::Location, std::size_t>> open;
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    if (!pairs[i].styles.same(pairs[0].styles)) return std::nullopt;
    const Content& c = *pairs[i].content;
    if (!c.is<library::TagElem>()) {
      if (shape.text_at != pairs.size() || !c.is<library::TextElem>()) return std::nullopt;
      shape.text_at = i;
      continue;
    }
    const library::Tag& t = c.elem_data<library::TagElem>().tag;
    NumberShape::Mark m;
    m.flags = t.flags;
    if (t.kind == library::Tag::Kind::Start) {
      if (!t.element.location()) return std::nullopt;
      m.start = true;
      m.element = t.element;
      if (t.element.is<library::CounterDisplayElem>()) {
        if (shape.display != NumberShape::kNone) return std::nullopt;
        shape.display = shape.marks.size();
      }
      open.emplace_back(*t.element.location(), shape.marks.size());
    } else {
      if (open.empty() || open.back().first != t.location) return std::nullopt;
      m.key = t.key;
      m.start_of = open.back().second;
      shape.marks[m.start_of].key = t.key;
      open.pop_back();
    }
    shape.marks.push_back(std::move(m));
  }
  // The text is the display's and follows its start tag.
  if (!open.empty() || shape.display == NumberShape::kNone || shape.text_at != shape.display + 1)
    return std::nullopt;
  std::vector<const StyleChain*> links;
  for (const StyleChain* link = &pairs[0].styles; link != nullptr && link != &styles;
       link = link->tail()) {
    if (link->same(styles)) break;
    if (link->tail() == nullptr) return std::nullopt;
    links.push_back(link);
  }
  for (auto it = links.rbegin(); it != links.rend(); ++it) {
    const auto head = (*it)->head();
    shape.links.emplace_back(std::vector<library::Style>(head.begin(), head.end()));
  }
  if (rules_may_reach_number(pairs[0].styles, shape)) return std::nullopt;
  shape.chain_hash = pairs[0].styles.hash128();
  library::Sink sink;
  memo::TrackedMut<library::Sink> tracked(sink);
  library::Engine check(engine.world, engine.library, engine.introspector, engine.traced, tracked,
                        engine.route);
  library::SplitLocator split(locator);
  auto again = realize_shaped(check, shape, split, styles);
  if (!again) return std::nullopt;
  const auto& repacked = again->pack(shape);
  if (repacked.size() != pairs.size()) return std::nullopt;
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    const library::RealizedPair& a = repacked[i];
    if (!(*a.content == *pairs[i].content) || !same_marks(*a.content, *pairs[i].content) ||
        a.styles.hash128() != pairs[i].styles.hash128())
      return std::nullopt;
  }
  return shape;
}

// The shapes found so far, by number content and chain; none where a number of the key
// was found not to have one. A document has a handful of numberings and chains; edits
// that bring new ones push out the oldest.
struct KnownShape {
  bool decided = false;
  std::shared_ptr<const NumberShape> shape;
};

struct ShapeTable {
  std::mutex mutex;
  std::vector<std::pair<utils::Hash128, std::shared_ptr<const NumberShape>>> entries;
  std::size_t next = 0;  // the entry a full table gives up for the next one
};

ShapeTable& shape_table() {
  static ShapeTable table;
  return table;
}

constexpr std::size_t kMaxShapes = 64;

KnownShape known_shape(utils::Hash128 key) {
  ShapeTable& t = shape_table();
  const std::lock_guard lock(t.mutex);
  for (const auto& [k, shape] : t.entries)
    if (k == key) return KnownShape{true, shape};
  return KnownShape{};
}

void learn_shape(utils::Hash128 key, std::optional<NumberShape> shape) {
  ShapeTable& t = shape_table();
  const std::lock_guard lock(t.mutex);
  for (const auto& entry : t.entries)
    if (entry.first == key) return;
  auto learnt =
      std::make_pair(key, shape ? std::make_shared<const NumberShape>(std::move(*shape)) : nullptr);
  if (t.entries.size() < kMaxShapes) {
    t.entries.push_back(std::move(learnt));
  } else {
    t.entries[t.next] = std::move(learnt);
    t.next = (t.next + 1) % kMaxShapes;
  }
}

// The numbers of one content under one chain share a shape.
utils::Hash128 shape_key_of(const library::Library& library, utils::Hash128 made_of,
                            utils::Hash128 chain) {
  utils::StableHasher kind;
  kind.write_u128(library.hash128());
  kind.write_u128(made_of);
  kind.write_u128(chain);
  return kind.finish128();
}

// `layout_frame` for a small region (a number's), with the flow's part shared
// between contents that realize alike: line numbers differ in their locations and
// mostly not in their text, and the flow of a short number costs more than realizing it.
// `made_of` stands for the content: equal for contents that are equal; `chain` is the
// hash of `styles`, the same for every number of a column. `decided`, when it is, is what
// the table knows of their shape, asked once for many numbers. The number comes set on
// its baseline (`on_baseline`).
SourceResult<Frame> layout_number(library::Engine& engine, const Content& content,
                                  utils::Hash128 made_of, const library::Locator& locator,
                                  const StyleChain& styles, utils::Hash128 chain,
                                  library::Region region, const KnownShape* decided) {
  using library::Introspector;
  using library::Route;
  using library::Sink;
  using library::Traced;
  using library::World;
  using Result = SourceResult<NumberLayout>;
  library::Engine inner(engine.world, engine.library, engine.introspector, engine.traced,
                        engine.sink, Route::nested(engine.route.track()));
  if (auto depth = inner.route.check_layout_depth(); !depth)
    return std::unexpected(library::at_span(depth.error(), content.span()));
  const auto routines = library::routines();
  if (routines.realize == nullptr)
    return std::unexpected(
        library::at_span(library::internal_error("realization is not installed"), content.span()));
  const utils::Hash128 shape_key = shape_key_of(*engine.library, made_of, chain);
  KnownShape asked;
  const KnownShape& known =
      decided != nullptr && decided->decided ? *decided : (asked = known_shape(shape_key));
  library::SplitLocator split(locator);
  std::optional<ShapedNumber> shaped;
  bool block = true;
  if (known.shape) {
    // The display's warnings and introspections are kept only when the shape holds.
    library::Sink sink;
    memo::TrackedMut<library::Sink> tracked(sink);
    library::Engine e(inner.world, inner.library, inner.introspector, inner.traced, tracked,
                      inner.route);
    shaped = realize_shaped(e, *known.shape, split, styles);
    if (shaped) {
      library::sink_extend(inner.sink, std::move(sink));
      block = known.shape->block;
    } else {
      split = library::SplitLocator(locator);
    }
  }
  library::Arenas arenas;
  SourceResult<std::vector<library::RealizedPair>> realized{};
  if (!shaped) {
    realized = routines.realize(library::RealizationKind{library::RealizeFragment{&block}}, inner,
                                split, arenas, content, styles);
    if (!realized) return std::unexpected(std::move(realized.error()));
    if (!known.decided) learn_shape(shape_key, shape_of(inner, *realized, block, locator, styles));
  }

  utils::StableHasher h;
  h.write_u128(engine.library->hash128());
  h.write_u128(chain);
  h.write_u64(std::bit_cast<std::uint64_t>(region.size.x.to_raw()));
  h.write_u64(std::bit_cast<std::uint64_t>(region.size.y.to_raw()));
  h.write_u8(region.expand.x);
  h.write_u8(region.expand.y);
  h.write_u8(block);
  // The number's tags: a shaped number's own, else those of its realization.
  std::vector<TagItem> realized_tags;
  std::span<const TagItem> tags;
  if (shaped) {
    // As the loop below hashes the pairs `pack` would make: the marks, and the text with
    // the chain every number of the shape realizes under.
    const NumberShape& shape = *known.shape;
    for (std::size_t i = 0; i <= shape.marks.size(); ++i) {
      if (i == shape.text_at) {
        h.write_u8(0);
        h.write_u128(shaped->text.hash128());
        h.write_u128(shape.chain_hash);
      }
      if (i < shape.marks.size()) h.write_u8(shape.marks[i].start ? 1 : 2);
    }
    tags = shaped->tags;
  } else {
    realized_tags.reserve(realized->size());
    const StyleChain* last = nullptr;
    for (const auto& p : *realized) {
      if (p.content->is<library::TagElem>()) {
        const library::Tag& t = p.content->elem_data<library::TagElem>().tag;
        h.write_u8(t.kind == library::Tag::Kind::Start ? 1 : 2);
        realized_tags.push_back(*lone_tag(*p.content));
        continue;
      }
      h.write_u8(0);
      h.write_u128(p.content->hash128());
      if (last == nullptr || !p.styles.same(*last)) {
        last = &p.styles;
        h.write_u128(p.styles.hash128());
      } else {
        h.write_u8(0);
      }
    }
    tags = realized_tags;
  }
  // Only a number laid out afresh needs its pairs.
  const auto pairs_of = [&]() -> const std::vector<library::RealizedPair>& {
    return shaped ? shaped->pack(*known.shape) : *realized;
  };

  // Every number of an attempt that shows a count it did not show before misses and is
  // put in: one cache, and so one lock, for them all kept the threads that lay a page's
  // numbers side by side waiting on each other. A key always finds its own part.
  using NumberCache =
      memo::Cache<Result, memo::Tracked<World>, memo::Tracked<Introspector>, memo::Tracked<Traced>,
                  memo::Tracked<Route>, memo::TrackedMut<Sink>>;
  constexpr std::size_t kParts = 16;
  static const std::array<NumberCache*, kParts> caches = [] {
    std::array<NumberCache*, kParts> out{};
    for (NumberCache*& c : out) c = &NumberCache::make();
    return out;
  }();
  const utils::Hash128 key = h.finish128();
  NumberCache& cache = *caches[(key.hi >> 40) % kParts];
  const library::Library* library = engine.library;
  const Route route_value = inner.route;
  const FlowLevel level = block ? FlowLevel::Block : FlowLevel::Inline;
  const auto lay = [&](library::Engine& e) -> SourceResult<Frame> {
    // A pattern's number is tags around its text: one line, shaped without realizing the
    // text again or running a flow.
    if (!block)
      if (auto quick = lone_number(
              e, pairs_of(), locator,
              shaped ? std::optional<utils::Hash128>(known.shape->chain_hash) : std::nullopt))
        return std::move(*quick);
    Regions regions;
    regions.size = region.size;
    regions.full_height = region.size.y;
    regions.axis_flags = region.expand;
    auto frag = layout_flow(e, pairs_of(), split, styles, regions, 1, RelAbs{}, level);
    if (!frag) return std::unexpected(std::move(frag.error()));
    auto frame = std::move(*frag).into_frame();
    if (!frame) return std::unexpected(library::at_span(frame.error(), content.span()));
    return std::move(*frame);
  };
  bool ran = false;
  Result shared = memo::memoize(
      cache, key,
      [&](memo::Tracked<World> world, memo::Tracked<Introspector> introspector,
          memo::Tracked<Traced> traced, memo::Tracked<Route> outer,
          memo::TrackedMut<Sink> sink) -> Result {
        ran = true;
        Route route = Route::nested(outer);
        route.decrease();
        library::Engine e(world, library, introspector, traced, sink, route);
        auto laid = lay(e);
        if (!laid) return std::unexpected(std::move(laid.error()));
        Frame frame = on_baseline(std::move(*laid));
        std::vector<const TagItem*> found;
        bool plain = true;
        collect_tags(frame, found, plain);
        bool same = plain && found.size() == tags.size();
        for (std::size_t i = 0; same && i < found.size(); ++i) same = *found[i] == tags[i];
        return NumberLayout{std::move(frame), same};
      },
      inner.world, inner.introspector, inner.traced, route_value.track(), inner.sink);
  if (!shared) return std::unexpected(std::move(shared.error()));
  // Laid out here and now: the frame is this content's own.
  const auto lay_here = [&]() -> SourceResult<Frame> {
    auto frame = lay(inner);
    if (!frame) return std::unexpected(std::move(frame.error()));
    return on_baseline(std::move(*frame));
  };
  if (ran) return std::move(shared->frame);
  if (!shared->retaggable) return lay_here();
  std::size_t next = 0;
  Frame out = retag(shared->frame, tags, next);
  if (next != tags.size()) return lay_here();
  return out;
}

library::Region unbounded() {
  return library::Region{Size{Abs::inf(), Abs::inf()}, Axes<bool>{false, false}};
}

// The questions a task of numbers asks of the introspector, recorded apart and handed to
// the engine's recorder at once when the task ends: every number asks after its count,
// and the threads numbering a page's columns side by side all record into that one.
struct AskedApart {
  explicit AskedApart(const library::Engine& engine)
      : outer(engine.introspector),
        here(engine.introspector.untracked(), outer.recorder() != nullptr ? &asked : nullptr) {}
  AskedApart(const AskedApart&) = delete;
  AskedApart& operator=(const AskedApart&) = delete;
  ~AskedApart() {
    if (outer.recorder() != nullptr) outer.recorder()->record_all(asked.take_finished());
  }

  memo::Tracked<library::Introspector> outer;
  memo::ReadRecorder<library::Introspector> asked;
  memo::Tracked<library::Introspector> here;
};

}  // namespace

void ask_line_counter_ahead(library::Engine& engine) {
  library::Sink sink;
  memo::TrackedMut<library::Sink> tracked(sink);
  library::Engine task(engine.world, engine.library, engine.introspector, engine.traced, tracked,
                       engine.route);
  const library::Counter& counter = *line_counter();
  (void)library::counter_sequence(counter, counter.select(task.introspector, library::Location{}),
                                  task);
}

bool holds_line_markers(const Frame& frame) {
  return holds_tag(frame, [](const TagItem& t) {
    return t.kind == TagItem::Kind::Start && t.element.is<library::ParLineMarker>();
  });
}

SourceResult<ColumnNumbers> number_column(library::Engine& engine, const FlowConfig& config,
                                          const StyleChain& styles, const library::Locator& locator,
                                          std::size_t column, const Frame& frame) {
  library::SplitLocator split(locator);
  const utils::Hash128 empty = utils::StableHasher().finish128();
  ColumnNumbers out;

  if (column == 0 &&
      library::ParLine::get_numbering_scope(styles) == library::LineNumberingScope::Page) {
    library::CounterUpdate reset;
    reset.kind = library::CounterUpdate::Kind::Set;
    reset.state = library::CounterState{{0}};
    auto r = layout_frame(engine, line_counter()->update(Span::detached(), std::move(reset)),
                          split.next_inner(empty), styles,
                          library::Region{Size{}, Axes<bool>{false, false}});
    if (!r) return std::unexpected(std::move(r.error()));
    out.reset = std::move(*r);
  }

  std::vector<Found> found;
  find_markers(found, frame, Abs::zero());
  if (found.empty()) return out;
  std::stable_sort(found.begin(), found.end(),
                   [](const Found& a, const Found& b) { return a.y < b.y; });

  struct Number {
    Abs y;
    const library::ParLineMarker* marker;
    Frame frame;
  };
  const auto number_of = [](const library::ParLineMarker& marker) {
    library::CounterUpdate step;
    step.kind = library::CounterUpdate::Kind::Step;
    step.level = 1;
    std::vector<Content> parts;
    parts.push_back(line_counter()->update(Span::detached(), std::move(step)));
    parts.push_back(Content::make(library::CounterDisplayElem{
        line_counter(), marker.numbering.value_or(library::Numbering{}), false}));
    // The number's own line is not numbered.
    return library::styled(library::pdf::artifact(library::sequence(std::move(parts)),
                                                  library::pdf::ArtifactKind::LineNumber),
                           library::Style{library::ParLine::elem(),
                                          library::ParLine::k_numbering,
                                          library::Value(),
                                          Span::detached(),
                                          {}});
  };
  // A number's content is made of its marker's numbering alone.
  const auto made_of = [](const library::ParLineMarker& marker) {
    utils::StableHasher h;
    h.write_u8(marker.numbering ? 1 : 0);
    if (marker.numbering) marker.numbering->hash(h);
    return h.finish128();
  };
  // Numbers of one numbering have one content, made once for the column: the numbers
  // laid out from a known shape never look into it.
  struct Made {
    utils::Hash128 key;
    Content content;
    KnownShape shape{};
  };
  std::vector<Made> made;
  std::vector<std::size_t> made_for;
  made_for.reserve(found.size());
  for (const Found& f : found) {
    const utils::Hash128 key = made_of(*f.marker);
    std::size_t at = 0;
    while (at < made.size() && made[at].key != key) ++at;
    if (at == made.size()) made.push_back(Made{key, number_of(*f.marker), {}});
    made_for.push_back(at);
  }
  const utils::Hash128 chain = styles.hash128();
  std::vector<Number> numbers;
  Abs widest;
  std::optional<Abs> last_bottom;
  // Each number comes set on its baseline.
  const auto add = [&](const Found& f, Frame n) {
    last_bottom = std::max(f.y + n.height(), f.y + Abs::pt(1));
    widest.set_max(n.width());
    numbers.push_back(Number{f.y, f.marker, std::move(n)});
  };
  // Lines closer together than a number is tall share the number of the first, so which
  // lines get one depends on the heights of the numbers above, and each number takes the
  // next locator. The first number is laid out alone; then the lines the ones after would
  // go to are guessed as though every number were as tall as the last, those numbers are
  // laid out side by side on the pool and taken in order while the guess holds, and the
  // rest is guessed again from where it failed. When guesses keep failing early, the
  // numbers are laid out one by one.
  std::vector<library::Locator> locators;
  locators.reserve(found.size());
  for (std::size_t i = 0; i < found.size(); ++i) locators.push_back(split.next_inner(empty));
  constexpr std::size_t kWorthGuessing = 8;
  bool guess = true;
  std::vector<std::size_t> guessed;
  std::size_t i = 0;
  while (i < found.size()) {
    if (last_bottom && found[i].y < *last_bottom) {
      ++i;
      continue;
    }
    const std::size_t next = numbers.size();
    guessed.clear();
    if (guess && !numbers.empty()) {
      const Abs tall = numbers.back().frame.height();
      std::optional<Abs> bottom;
      for (std::size_t k = i; k < found.size(); ++k) {
        if (bottom && found[k].y < *bottom) continue;
        bottom = std::max(found[k].y + tall, found[k].y + Abs::pt(1));
        guessed.push_back(k);
      }
    }
    if (guessed.size() <= 1) {
      const Made& m = made[made_for[i]];
      auto laid = layout_number(engine, m.content, m.key, locators[next], styles, chain,
                                unbounded(), nullptr);
      if (!laid) return std::unexpected(std::move(laid.error()));
      add(found[i], std::move(*laid));
      ++i;
      continue;
    }
    struct Laid {
      SourceResult<Frame> frame;
      library::Sink sink;
    };
    // A number costs little more than handing it to a worker: a few to a task.
    constexpr std::size_t kPerTask = 12;
    std::vector<Laid> laid(guessed.size(), Laid{Frame(), library::Sink()});
    // The shapes the table has decided by now are looked up once for the batch, not by
    // each number under the table's lock.
    for (Made& m : made)
      if (!m.shape.decided) m.shape = known_shape(shape_key_of(*engine.library, m.key, chain));
    const std::size_t tasks = (guessed.size() + kPerTask - 1) / kPerTask;
    (void)page_run_pool().map(tasks, [&](std::size_t t) {
      const AskedApart apart(engine);
      const std::size_t end = std::min(guessed.size(), (t + 1) * kPerTask);
      for (std::size_t j = t * kPerTask; j < end; ++j) {
        memo::TrackedMut<library::Sink> tracked(laid[j].sink);
        library::Engine task(engine.world, engine.library, apart.here, engine.traced, tracked,
                             engine.route);
        const Made& m = made[made_for[guessed[j]]];
        laid[j].frame = layout_number(task, m.content, m.key, locators[next + j], styles, chain,
                                      unbounded(), &m.shape);
      }
      return true;
    });
    std::size_t taken = 0;
    std::size_t k = i;
    for (; k < found.size() && taken < guessed.size(); ++k) {
      const bool shared = last_bottom && found[k].y < *last_bottom;
      // The guess fails at a line that shares a number it was given one for, or at one
      // that gets a number it was not given.
      if (shared == (guessed[taken] == k)) break;
      if (shared) continue;
      library::sink_extend(engine.sink, std::move(laid[taken].sink));
      if (!laid[taken].frame) return std::unexpected(std::move(laid[taken].frame.error()));
      add(found[k], std::move(*laid[taken].frame));
      ++taken;
    }
    i = k;
    guess = taken == guessed.size() || taken >= kWorthGuessing;
  }

  for (Number& n : numbers) {
    const library::OuterHAlignment margin =
        config.columns >= 2 && column + 1 == config.columns
            ? library::OuterHAlignment::End
            : n.marker->number_margin.value_or(library::OuterHAlignment::Start);
    const bool left = on_left(margin, config.rtl);
    const library::Smart<library::Length> set_clearance =
        n.marker->number_clearance.value_or(library::Smart<library::Length>());
    const Abs clearance = set_clearance.is_auto()
                              ? config.line_number_clearance.value_or(Abs::zero())
                              : resolve_length(set_clearance.custom_value(), styles);
    const Abs x = left ? -widest - clearance : frame.width() + clearance;
    const library::Smart<library::HAlignment> set_align =
        n.marker->number_align.value_or(library::Smart<library::HAlignment>());
    // By default numbers stand flush towards the text.
    const double factor = set_align.is_auto() ? (left ? 1.0 : 0.0)
                                              : align_factor(set_align.custom_value(), config.rtl);
    Abs shift = Abs::raw((widest - n.frame.width()).to_raw() * factor);
    if (!shift.is_finite()) shift = Abs::zero();
    out.numbers.emplace_back(Point{x + shift, n.y}, std::move(n.frame));
  }
  return out;
}

void put_line_numbers(Frame& frame, ColumnNumbers numbers) {
  if (numbers.reset) {
    // Ahead of everything in the column, so the page's first number counts from it.
    library::FrameGroup group;
    group.frame = std::move(*numbers.reset);
    frame.prepend(Point{}, FrameItem{std::move(group)});
  }
  // Room for them all at once: a column's frame holds many items, and growing it once per
  // few numbers moved them all again and again.
  std::size_t more = 0;
  for (const auto& [at, number] : numbers.numbers)
    more += number.dissolves_when_pushed() ? number.item_count() : 1;
  frame.reserve(more);
  for (auto& [at, number] : numbers.numbers) frame.push_frame(at, std::move(number));
}

SourceResult<void> layout_line_numbers(library::Engine& engine, const FlowConfig& config,
                                       const StyleChain& styles, const library::Locator& locator,
                                       std::size_t column, Frame& frame) {
  auto numbers = number_column(engine, config, styles, locator, column, frame);
  if (!numbers) return std::unexpected(std::move(numbers.error()));
  put_line_numbers(frame, std::move(*numbers));
  return {};
}

void ColumnNumberer::hand(std::size_t region, const library::Locator& locator, std::size_t column,
                          const Frame& frame) {
  {
    const std::lock_guard lock(mutex_);
    jobs_.push_back(Job{region, locator, column, frame, ColumnNumbers{}, library::Sink()});
  }
  ready_.notify_one();
}

void ColumnNumberer::close() {
  {
    const std::lock_guard lock(mutex_);
    closed_ = true;
  }
  ready_.notify_one();
}

void ColumnNumberer::number(Job& job) {
  const std::atomic<bool>* cancel = engine_.world.untracked().cancellation();
  if (cancel == nullptr || !cancel->load(std::memory_order_relaxed)) {
    memo::TrackedMut<library::Sink> tracked(job.sink);
    const AskedApart apart(engine_);
    library::Engine task(engine_.world, engine_.library, apart.here, engine_.traced, tracked,
                         engine_.route);
    job.result = number_column(task, config_, styles_, job.locator, job.column, job.frame);
  }
  // The region's frame then takes its numbers without copying its items.
  job.frame = Frame();
}

bool ColumnNumberer::number_waiting(bool wait) {
  std::vector<Job*> batch;
  bool ask = false;
  {
    std::unique_lock lock(mutex_);
    // Never for long: the thread waiting here may have taken this task while it waited for
    // a map of its own, one that the flow's thread is waiting for in turn. Columns left
    // when it gives up are numbered once the flow is done.
    const auto ready = [&] { return taken_ < jobs_.size() || closed_; };
    if (wait && !ready_.wait_for(lock, std::chrono::milliseconds(5), ready)) return false;
    if (taken_ == jobs_.size()) return false;
    // The counter's run is asked once, as when every column is numbered at the end.
    ask = !asked_ && jobs_.size() > 1;
    asked_ = asked_ || ask;
    for (; taken_ < jobs_.size(); ++taken_) batch.push_back(&jobs_[taken_]);
  }
  if (ask) ask_line_counter_ahead(engine_);
  // Columns that came while others were numbered are numbered side by side.
  if (batch.size() == 1) {
    number(*batch.front());
  } else {
    page_run_pool().for_each_batched(batch.size(), 1, [&](std::size_t i) { number(*batch[i]); });
  }
  return true;
}

void ColumnNumberer::run() {
  while (number_waiting(true)) {
  }
}

SourceResult<void> ColumnNumberer::finish(std::vector<Frame>& frames) {
  (void)number_waiting(false);
  const std::atomic<bool>* cancel = engine_.world.untracked().cancellation();
  if (cancel != nullptr && cancel->load(std::memory_order_relaxed))
    return std::unexpected(library::Diagnostics({library::SourceDiagnostic::error(
        Span::detached(), library::SharedString("compilation was cancelled"))}));
  for (Job& job : jobs_) {
    library::sink_extend(engine_.sink, std::move(job.sink));
    if (!job.result) return std::unexpected(std::move(job.result.error()));
  }
  // Every column is its own region's frame, which nothing else holds now.
  page_run_pool().for_each_batched(jobs_.size(), 1, [&](std::size_t i) {
    put_line_numbers(frames[jobs_[i].region], std::move(*jobs_[i].result));
  });
  jobs_.clear();
  return {};
}

}  // namespace morvane::layout

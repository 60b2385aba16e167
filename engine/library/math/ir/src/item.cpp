/*
 * Builds math items, gives their parts and lists memory, and takes whole trees of them apart
 * again. The make functions read size and crampedness from the style chain and wrap what they are
 * given in a component. Lists and parts draw on a region of shared blocks when they have one and
 * on the heap otherwise, so growing and releasing must ask which. Teardown skips trees whose
 * region is marked plain, recurses through shallow ones and works through deep ones from a list;
 * `holds_beyond` is the walk that tells whether a tree owns anything outside a region. Stretch
 * requests are also settled here.
 */
#include "morvane/library/math/ir/item.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <type_traits>

#include <boost/container/small_vector.hpp>

#include "morvane/library/generated/layout.hpp"
#include "morvane/library/generated/math.hpp"
#include "morvane/parallel/stack.hpp"

namespace morvane::library::math::ir {

namespace {

// A product of lengths that is not finite counts as zero.
double finite_or_zero(double v) { return std::isfinite(v) ? v : 0.0; }

}  // namespace

// Size and crampedness come from the chain, the class and span from the caller; the remaining
// properties keep the values they are constructed with.
MathProperties MathProperties::make(const StyleChain& styles, std::optional<MathClass> cls,
                                    Span span) {
  MathProperties p;
  p.span = span;
  // One walk for both fields, each the innermost as its own lookup would find it.
  const Element eq = EquationElem::elem();
  const Block* size = nullptr;
  const Block* cramped = nullptr;
  styles.walk([&](const Style& s) {
    const Property* prop = s.property();
    if (prop == nullptr || prop->elem != eq) return false;
    // The null tests keep the first entry met for each field, so one found later in the walk
    // cannot replace it.
    if (prop->field == EquationElem::k_size && size == nullptr) size = &prop->value;
    if (prop->field == EquationElem::k_cramped && cramped == nullptr) cramped = &prop->value;
    return size != nullptr && cramped != nullptr;
  });
  // A field the walk did not find takes the element's default, so a chain that sets neither still
  // gives complete properties.
  p.cramped = cramped ? style_detail::read<bool>(*cramped, eq, EquationElem::k_cramped)
                      : EquationElem::default_cramped();
  p.size = size ? style_detail::read<MathSize>(*size, eq, EquationElem::k_size)
                : EquationElem::default_size();
  p.class_ = cls;
  return p;
}

// A request of exactly 100% with no length added counts as no request. 120% is returned, and so is
// 100% plus 2pt.
std::optional<Rel> Stretch::resolve_requested(Axis a) const {
  const auto& info = axis(a);
  if (!info || !info->requested) return std::nullopt;
  const Rel& r = *info->requested;
  if (r.rel.v == 1.0 && r.abs.abs == 0 && r.abs.em == 0) return std::nullopt;
  return r;
}

// Folds the outer size into the target, on a copy, so `s` keeps its unresolved form. An axis
// without a request or without an outer size comes back unchanged.
std::optional<StretchInfo> Stretch::resolve(const Stretch& s, Axis a) {
  std::optional<StretchInfo> info = s.axis(a);
  if (!info || !info->outer) return info;
  const RelAbs outer = *info->outer;
  // With `base` set, the outer size replaces the target altogether instead of scaling it.
  if (info->base) {
    info->target = outer;
  } else {
    // The target is taken relative to the outer size. An outer size of 50% + 10pt and a target of
    // 120% + 4pt give 60% and 0.5 * 4 + 10 = 12pt. An infinite ratio times zero is not a number
    // and counts as zero, which leaves the outer length alone.
    const double ratio = finite_or_zero(outer.rel.v * info->target.rel.v);
    const double addend =
        finite_or_zero(outer.rel.v * info->target.abs.to_raw()) + outer.abs.to_raw();
    info->target = RelAbs{Ratio{ratio}, Abs::raw(std::isnan(addend) ? 0.0 : addend)};
  }
  // With the outer size cleared, resolving the result again returns it early instead of scaling it
  // twice.
  info->outer.reset();
  return info;
}

namespace parts {

void* Region::refill(std::size_t bytes, std::size_t align) {
  // A part larger than a quarter block gets its own piece of the arenas; the rest share
  // blocks that double up to a bound, so a large equation takes few of them.
  constexpr std::size_t kFirst = 16384;
  // Shared blocks take 16384 bytes, then 32768, and so on up to 1048576, where they stay.
  constexpr std::size_t kMost = std::size_t{1} << 20;
  const std::size_t block = block_ == 0 ? kFirst : block_;
  // The current block stays open here, as `next_` and `end_` are untouched. Before the first
  // shared block this applies above 4096 bytes.
  if (bytes > block / 4) return blocks_->allocate(bytes, align);
  void* at = blocks_->allocate(block, alignof(std::max_align_t));
  // What was left of the previous block is given up. The request is at most a quarter of the new
  // one, which is what lets the retry below find room instead of coming back here.
  next_ = reinterpret_cast<std::uintptr_t>(at);
  end_ = next_ + block;
  block_ = std::min(block * 2, kMost);
  return allocate(bytes, align);
}

void* Region::allocate_aligned(std::size_t bytes, std::size_t align) {
  // Rounds up to the next multiple of `align`, which must be a power of two for the mask to work:
  // from 1001 with an alignment of 16, 1016 is masked down to 1008.
  const std::uintptr_t at = (next_ + (align - 1)) & ~(std::uintptr_t{align} - 1);
  bytes = to_grain(bytes);
  // Rounding up can pass the end of the block, and `end_ - at` would then wrap to a huge number,
  // so that is tested first. Comparing with the room left also avoids a sum that could overflow.
  if (at > end_ || bytes > end_ - at) return refill(bytes, align);
  next_ = at + bytes;
  return reinterpret_cast<void*>(at);  // NOLINT: the address lies in a block
}

}  // namespace parts

// `n` must be at least the current size, since all items are copied into the new room. The length
// test comes before any change, so a list that would grow too long throws and stays as it was.
void ItemList::regrow(std::size_t n) {
  if (n > std::numeric_limits<std::uint32_t>::max())
    throw std::length_error("an item list too long");
  auto* fresh = static_cast<MathItem*>(
      region_ != nullptr ? region_->allocate(n * sizeof(MathItem), alignof(MathItem))
                         : ::operator new(n * sizeof(MathItem)));
  // The items move as their bytes: the old room holds nothing left to tear down.
  if (size_ != 0)
    std::memcpy(static_cast<void*>(fresh), static_cast<const void*>(data_),
                std::size_t{size_} * sizeof(MathItem));
  // Old room in a region is not handed back; it stays taken until the region's memory goes. Only
  // the heap's is deleted, and without running destructors, because the items now live in the new
  // room.
  if (region_ == nullptr && data_ != nullptr) ::operator delete(data_);
  data_ = fresh;
  cap_ = static_cast<std::uint32_t>(n);
}

// Capacities run 4, 8, 16 and so on. `item` must not lie in this list, whose old room may be gone
// by the time it is moved from.
MathItem& ItemList::push_grown(MathItem&& item) {
  // Widened before doubling: 2147483648 * 2 would wrap to zero in 32 bits, while here it reaches
  // the length test in `regrow`.
  regrow(cap_ == 0 ? 4 : std::size_t{cap_} * 2);
  ::new (static_cast<void*>(data_ + size_)) MathItem(std::move(item));
  return data_[size_++];
}

// The items are destroyed even when a region holds them, as they may own memory elsewhere. The
// list is left empty with no capacity, so it can be filled again from the start.
void ItemList::release() noexcept {
  std::destroy(data_, data_ + size_);
  // A region frees its memory all at once, with the arenas.
  if (region_ == nullptr) ::operator delete(data_);
  data_ = nullptr;
  size_ = 0;
  cap_ = 0;
}

const Stretch& GlyphStretch::none() {
  static const Stretch empty;
  return empty;
}

// The kind is noted where it now lies in `v`, because `c` has already been moved from.
MathItem::MathItem(Component c) : v(std::move(c)) {
  std::visit([](auto& k) { parts::noted(k); }, std::get<Component>(v).kind);
}
// A tag is noted as owning something, which matches `holds_beyond` answering true for every tag.
MathItem::MathItem(TagItem t) : v(std::move(t)) { parts::note_owning(); }
namespace {

using Pending = boost::container::small_vector<MathItem, 8>;

[[gnu::always_inline]] inline bool has_children(const Component& c);

// Whether destroying the item would destroy items below it.
bool interior(const MathItem& i) {
  const Component* c = i.component();
  return c != nullptr && has_children(*c);
}

// Only children with children of their own move out; leaves are destroyed where they
// are, one level down.
void take(MathItem& i, Pending& out) {
  if (interior(i)) out.push_back(std::move(i));
}
void take(std::optional<MathItem>& i, Pending& out) {
  if (i) take(*i, out);
}
void take(Part<MathItem>& i, Pending& out) {
  if (i) take(*i, out);
}
void take(ItemList& l, Pending& out) {
  for (MathItem& i : l) take(i, out);
}
void take(RowList& rows, Pending& out) {
  for (AlignedRow& r : rows) take(r.segments, out);
}

// Moves the interior items a component holds into `out`; what stays has no children.
void take_children(Component& c, Pending& out) {
  // A kind that matches no branch is left alone. A new kind with children needs a branch here and
  // a case in `has_children`, or its subtree would come apart by recursion however deep it is.
  std::visit(
      [&](auto& k) {
        using K = std::decay_t<decltype(k)>;
        if constexpr (std::is_same_v<K, GroupKind>) {
          take(k.items, out);
        } else if constexpr (std::is_same_v<K, MultilineItem>) {
          take(k.rows, out);
        } else if constexpr (std::is_same_v<K, Part<RadicalItem>>) {
          if (k) take(k->radicand, out), take(k->index, out), take(k->sign, out);
        } else if constexpr (std::is_same_v<K, Part<FencedItem>>) {
          if (!k) return;
          take(k->open, out);
          take(k->close, out);
          // Only a body the fence owns by itself is taken. A shared one may still be in use by
          // other segments of the same group and goes with the last of them.
          if (auto* own = std::get_if<Part<MathItem>>(&k->body); own && *own) {
            take(**own, out);
          }
        } else if constexpr (std::is_same_v<K, Part<FractionItem>>) {
          if (k) take(k->num, out), take(k->denom, out);
        } else if constexpr (std::is_same_v<K, Part<SkewedFractionItem>>) {
          if (k) take(k->num, out), take(k->denom, out), take(k->slash, out);
        } else if constexpr (std::is_same_v<K, Part<TableItem>>) {
          if (k) {
            for (auto& row : k->rows) take(row, out);
          }
        } else if constexpr (std::is_same_v<K, Part<ScriptsItem>>) {
          if (!k) return;
          take(k->base, out);
          // The six script positions are optional, and the overload for parts passes over those
          // that are null.
          for (auto* a : {&k->t, &k->b, &k->tl, &k->bl, &k->tr, &k->br}) take(*a, out);
        } else if constexpr (std::is_same_v<K, Part<AccentItem>>) {
          if (k) take(k->base, out), take(k->accent, out);
        } else if constexpr (std::is_same_v<K, Part<CancelItem>>) {
          if (k) take(k->body, out);
        } else if constexpr (std::is_same_v<K, Part<LineItem>>) {
          if (k) take(k->body, out);
        } else if constexpr (std::is_same_v<K, Part<MathmlItem>>) {
          if (k) take(k->fallback, out);
        }
      },
      c.kind);
}

// Called for every item torn down, most of them leaves or moved-from.
[[gnu::always_inline]] inline bool has_children(const Component& c) {
  // Lists count when they are not empty, parts when they are not null. A fraction of two plain
  // symbols therefore has children, although `take_children` finds nothing in it to move out.
  switch (c.index()) {
    case KindIndex::Group:
      return !std::get<GroupKind>(c.kind).items.empty();
    case KindIndex::Multiline:
      return !std::get<MultilineItem>(c.kind).rows.empty();
    case KindIndex::Radical:
      return static_cast<bool>(std::get<Part<RadicalItem>>(c.kind));
    case KindIndex::Fenced:
      return static_cast<bool>(std::get<Part<FencedItem>>(c.kind));
    case KindIndex::Fraction:
      return static_cast<bool>(std::get<Part<FractionItem>>(c.kind));
    case KindIndex::SkewedFraction:
      return static_cast<bool>(std::get<Part<SkewedFractionItem>>(c.kind));
    case KindIndex::Table:
      return static_cast<bool>(std::get<Part<TableItem>>(c.kind));
    case KindIndex::Scripts:
      return static_cast<bool>(std::get<Part<ScriptsItem>>(c.kind));
    case KindIndex::Accent:
      return static_cast<bool>(std::get<Part<AccentItem>>(c.kind));
    case KindIndex::Cancel:
      return static_cast<bool>(std::get<Part<CancelItem>>(c.kind));
    case KindIndex::Line:
      return static_cast<bool>(std::get<Part<LineItem>>(c.kind));
    case KindIndex::Mathml:
      return static_cast<bool>(std::get<Part<MathmlItem>>(c.kind));
    default:
      return false;
  }
}

// The region the parts directly below a component live in; none for a leaf or for parts
// on the heap.
parts::Region* region_of(const Component& c) {
  // Looks one level down only: a list or part in a region may still lead to others on the heap.
  // Item lists and parts name their region themselves, row lists through their allocator.
  return std::visit(
      [](const auto& k) -> parts::Region* {
        using K = std::decay_t<decltype(k)>;
        if constexpr (std::is_same_v<K, GroupKind>) {
          return k.items.region();
        } else if constexpr (std::is_same_v<K, MultilineItem>) {
          return k.rows.get_allocator().region;
        } else if constexpr (requires { k.region(); }) {
          return k.region();
        } else {
          return nullptr;
        }
      },
      c.kind);
}

// Whether the item holds anything that lives beyond `region`: a part or list on the heap,
// a text too long to be kept inline, or a value that owns what it refers to.
bool holds_beyond(const MathItem& item, const parts::Region* region);

const parts::Region* region_of_list(const ItemList& list) { return list.region(); }
template <class L>
const parts::Region* region_of_list(const L& list) {
  return list.get_allocator().region;
}
template <class L>
bool list_beyond(const L& list, const parts::Region* region) {
  // A list without capacity has taken no memory, so it is beyond nothing, whichever region it
  // names.
  return list.capacity() != 0 && region_of_list(list) != region;
}
bool opt_beyond(const std::optional<MathItem>& i, const parts::Region* region) {
  // An optional item lies inside its owner, so only its contents are asked about; a part in the
  // overload below has an address of its own to check first.
  return i && holds_beyond(*i, region);
}
bool opt_beyond(const Part<MathItem>& i, const parts::Region* region) {
  return i && (i.region() != region || holds_beyond(*i, region));
}
bool items_beyond(const ItemList& l, const parts::Region* region) {
  if (list_beyond(l, region)) return true;
  for (const MathItem& i : l) {
    if (holds_beyond(i, region)) return true;
  }
  return false;
}
bool rows_beyond(const RowList& rows, const parts::Region* region) {
  if (list_beyond(rows, region)) return true;
  for (const AlignedRow& r : rows) {
    if (items_beyond(r.segments, region)) return true;
  }
  return false;
}
bool text_beyond(const utils::SharedString& s) { return !s.is_inline(); }

bool holds_beyond(const MathItem& item, const parts::Region* region) {
  // A tag is not a component, so without this test the next one would report that it holds
  // nothing.
  if (std::holds_alternative<TagItem>(item.v)) return true;
  const Component* c = item.component();
  if (c == nullptr) return false;
  // Nesting is the document's to choose: deep trees continue on new stack segments.
  return parallel::grow([&] {
    return std::visit(
        [&](const auto& k) -> bool {
          using K = std::decay_t<decltype(k)>;
          if constexpr (std::is_same_v<K, GroupKind>) {
            return items_beyond(k.items, region);
          } else if constexpr (std::is_same_v<K, MultilineItem>) {
            return rows_beyond(k.rows, region);
          } else if constexpr (std::is_same_v<K, TextKind> || std::is_same_v<K, NumberKind>) {
            return text_beyond(k.text);
          } else if constexpr (std::is_same_v<K, GlyphItem>) {
            return text_beyond(k.text) || k.stretch.on_heap();
          } else if constexpr (std::is_same_v<K, PrimesKind> || std::is_same_v<K, BoxItem> ||
                               std::is_same_v<K, ExternalItem>) {
            // Boxes and external items hold a locator and the address of content they do not own.
            return false;
          } else {
            // The kinds that remain are all parts. A null one holds nothing, and one that lies
            // outside `region` settles the answer without a look inside.
            if (!k) return false;
            if (k.region() != region) return true;
            const auto& x = *k;
            using X = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<X, RadicalItem>) {
              return holds_beyond(x.radicand, region) || opt_beyond(x.index, region) ||
                     holds_beyond(x.sign, region);
            } else if constexpr (std::is_same_v<X, FencedItem>) {
              if (opt_beyond(x.open, region) || opt_beyond(x.close, region)) return true;
              const auto* own = std::get_if<Part<MathItem>>(&x.body);
              if (own == nullptr) return true;  // a body shared through its count
              return *own && (own->region() != region || holds_beyond(**own, region));
            } else if constexpr (std::is_same_v<X, FractionItem>) {
              return holds_beyond(x.num, region) || holds_beyond(x.denom, region);
            } else if constexpr (std::is_same_v<X, SkewedFractionItem>) {
              return holds_beyond(x.num, region) || holds_beyond(x.denom, region) ||
                     holds_beyond(x.slash, region);
            } else if constexpr (std::is_same_v<X, TableItem>) {
              // An `augment` alone decides the answer. Otherwise the outer list is checked, then
              // each row's own list, then the segments in it.
              if (x.augment || list_beyond(x.rows, region)) return true;
              for (const RowList& row : x.rows) {
                if (rows_beyond(row, region)) return true;
              }
              return false;
            } else if constexpr (std::is_same_v<X, ScriptsItem>) {
              if (holds_beyond(x.base, region)) return true;
              for (const auto* a : {&x.t, &x.b, &x.tl, &x.bl, &x.tr, &x.br}) {
                if (opt_beyond(*a, region)) return true;
              }
              return false;
            } else if constexpr (std::is_same_v<X, AccentItem>) {
              return holds_beyond(x.base, region) || holds_beyond(x.accent, region);
            } else if constexpr (std::is_same_v<X, CancelItem>) {
              return true;  // its stroke may own its paint
            } else if constexpr (std::is_same_v<X, LineItem>) {
              return holds_beyond(x.body, region);
            } else {
              // A new kind of part fails to compile here until it is given a branch, so it cannot
              // be passed over unnoticed.
              static_assert(std::is_same_v<X, MathmlItem>);
              return opt_beyond(x.fallback, region);
            }
          }
        },
        c->kind);
  });
}

// Levels of items being torn down by plain recursion on this thread.
thread_local std::size_t t_teardown_depth = 0;

}  // namespace

// Asks only about what the item owns; where the item itself lies is not tested.
bool parts::holds_nothing_beyond(const MathItem& item, const Region& region) {
  return !holds_beyond(item, &region);
}

// Null stands for several cases: a tag or other item that is no component, a leaf, and parts or
// lists on the heap.
const parts::Region* parts::region_of(const MathItem& item) {
  const Component* c = item.component();
  return c != nullptr ? ::morvane::library::math::ir::region_of(*c) : nullptr;
}

// A shallow tree comes apart by plain recursion, which moves nothing; below a bounded
// depth the rest comes apart level by level from a list, so no document nests deep
// enough to exhaust the stack.
void MathItem::tear_down() {
  Component* c = component();
  if (c == nullptr || !has_children(*c)) return;
  // Everything below lives in a region that holds nothing beyond itself: it goes with the
  // arenas, and the kind becomes one that owns nothing without being torn down.
  if (const parts::Region* region = region_of(*c); region != nullptr && region->plain) {
    ::new (static_cast<void*>(&c->kind)) MathKind(std::in_place_type<PrimesKind>);
    // The new kind was written over the old one without destroying it, so the destructor that runs
    // later finds primes and does not walk the tree.
    return;
  }
  constexpr std::size_t kRecursive = 64;
  // Items destroyed by the `emplace` below come back here one level deeper. Counts 0 to 63
  // recurse, which makes 64 levels on a thread; anything nested deeper takes the list.
  if (t_teardown_depth < kRecursive) {
    ++t_teardown_depth;
    // Destroys the kind in place, with everything below it.
    c->kind.emplace<PrimesKind>();
    --t_teardown_depth;
    return;
  }
  Pending pending;
  take_children(*c, pending);
  // Each item is moved out before the list is changed, since taking its children pushes onto that
  // same list. When `last` ends, only leaves are left below it, so its own teardown goes no deeper
  // however tall the tree was.
  while (!pending.empty()) {
    MathItem last = std::move(pending.back());
    pending.pop_back();
    if (Component* lc = last.component(); lc != nullptr && has_children(*lc))
      take_children(*lc, pending);
  }
}

MathItem make_scripts(MathItem&& base, std::optional<MathItem>&& t, std::optional<MathItem>&& b,
                      std::optional<MathItem>&& tl, std::optional<MathItem>&& bl,
                      std::optional<MathItem>&& tr, std::optional<MathItem>&& br,
                      const StyleChain& styles) {
  // The class must be read before `base` is moved into the part below. The scripts then behave as
  // their base does: attachments on a relation give an item of the relation's class.
  const auto props = MathProperties::make(styles, base.effective_class(), Span::detached());
  // Gives each script that is present a part of its own and leaves the others null, which is what
  // the walks over scripts test for.
  const auto own = [](std::optional<MathItem>& o) {
    return o ? make_part<MathItem>(std::move(*o)) : Part<MathItem>();
  };
  auto item =
      make_part<ScriptsItem>(std::move(base), own(t), own(b), own(tl), own(bl), own(tr), own(br));
  return make_component(std::move(item), props, styles);
}

MathItem make_accent(MathItem&& base, MathItem&& accent, bool below, bool dotless, bool spreader,
                     const StyleChain& styles) {
  // As with scripts, the base's class is taken over, and read before the base moves.
  const auto props = MathProperties::make(styles, base.effective_class(), Span::detached());
  auto item = make_part<AccentItem>(std::move(base), std::move(accent), below, dotless, spreader);
  return make_component(std::move(item), props, styles);
}

MathItem make_line(MathItem&& body, bool under, const StyleChain& styles, Span span) {
  const auto props = MathProperties::make(styles, body.effective_class(), span);
  return make_component(make_part<LineItem>(std::move(body), under), props, styles);
}

MathItem make_fenced(std::optional<MathItem>&& open, std::optional<MathItem>&& close,
                     MathItem&& body, bool balanced, const StyleChain& styles, Span span) {
  // The body gets its own part rather than a shared one, so teardown can take it. An absent
  // delimiter stays an empty optional, and the item as a whole is given no class.
  auto item = make_part<FencedItem>(std::move(open), std::move(close),
                                    make_part<MathItem>(std::move(body)), balanced);
  return make_component(std::move(item), MathProperties::make(styles, std::nullopt, span), styles);
}

MathItem make_box(const Content& elem, const StyleChain& styles, Locator locator) {
  auto props = MathProperties::make(styles, std::nullopt, elem.span());
  props.spaced = true;
  // The item keeps the address of `elem`, not a copy, so the content must outlive it.
  return make_component(BoxItem{locator, &elem}, props, styles);
}

MathItem make_external(const Content& content, const StyleChain& styles, Locator locator) {
  auto props = MathProperties::make(styles, std::nullopt, content.span());
  props.spaced = true;
  // Placed content is marked ignorant; other external content is not. As with boxes, only the
  // content's address is kept.
  props.ignorant = content.is<PlaceElem>();
  return make_component(ExternalItem{locator, &content}, props, styles);
}

// The list is taken by value and moved into the group, which gets no class and a detached span,
// since it stands for no single element of the source.
MathItem make_group(ItemList items, const StyleChain& styles) {
  return make_component(GroupKind{std::move(items)},
                        MathProperties::make(styles, std::nullopt, Span::detached()), styles);
}

}  // namespace morvane::library::math::ir

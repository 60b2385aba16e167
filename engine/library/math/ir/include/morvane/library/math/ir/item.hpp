#pragma once
// The resolved form of an equation's body: a tree of items in which every construct is
// classified (class, size, cramped, limits), spacing between neighbours is decided and
// every glyph that must grow carries its request. Nothing is measured here; math layout
// lays the items out one by one. Items borrow style chains and contents from the arenas
// of the call that made them and never outlive it.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <memory_resource>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "morvane/library/foundations/content.hpp"
#include "morvane/library/foundations/styles.hpp"
#include "morvane/library/introspection/locator.hpp"
#include "morvane/library/introspection/tag.hpp"
#include "morvane/library/layout/abs.hpp"
#include "morvane/library/layout/length.hpp"
#include "morvane/library/math/types.hpp"
#include "morvane/library/visualize/stroke.hpp"
#include "morvane/utils/math_class.hpp"
#include "morvane/utils/shared_string.hpp"

namespace morvane::library::math::ir {

using utils::MathClass;

enum class Limits : std::uint8_t { Never, Display, Always };

// A spacing amount that may be unset, in the room of the amount alone: an amount is
// never NaN, so NaN stands for unset. Every item carries two of them.
class OptionalEm {
 public:
  constexpr OptionalEm() = default;
  constexpr OptionalEm(std::nullopt_t) {}                // NOLINT
  constexpr OptionalEm(Em amount) : v_(amount.get()) {}  // NOLINT
  constexpr bool has_value() const { return v_ == v_; }  // NOLINT: the NaN test
  constexpr explicit operator bool() const { return has_value(); }
  constexpr Em operator*() const { return Em(v_); }
  struct Arrow {
    Em amount;
    constexpr const Em* operator->() const { return &amount; }
  };
  constexpr Arrow operator->() const { return Arrow{Em(v_)}; }
  operator std::optional<Em>() const {  // NOLINT
    return has_value() ? std::optional<Em>(Em(v_)) : std::nullopt;
  }

 private:
  double v_ = std::numeric_limits<double>::quiet_NaN();
};

struct MathProperties {
  OptionalEm lspace;
  OptionalEm rspace;
  Span span = Span::detached();
  bool cramped : 1 = false;
  bool ignorant : 1 = false;
  bool spaced : 1 = false;
  bool skip_lspace : 1 = false;
  // On the resolver's stack only: a space followed the item in its body. Most spaces
  // stand after a component, and a bit there spares them an entry of their own; the
  // bit is gone from every item that leaves the stack.
  bool space_after : 1 = false;
  Limits limits = Limits::Never;
  MathSize size = MathSize::Text;
  std::optional<MathClass> class_;

  // Size and cramped from the chain; spacing unset, limits never.
  static MathProperties make(const StyleChain& styles, std::optional<MathClass> cls, Span span);
};

enum class Axis : std::uint8_t { X, Y };

struct StretchInfo {
  std::optional<RelAbs> outer;
  std::optional<Rel> requested;
  std::optional<Abs> base;
  std::optional<Abs> em_size;
  RelAbs target{Ratio{1.0}, Abs::zero()};
  Em shortfall;
  bool explicit_ = false;
};

struct Stretch {
  std::optional<StretchInfo> x;
  std::optional<StretchInfo> y;

  std::optional<StretchInfo>& axis(Axis a) { return a == Axis::X ? x : y; }
  const std::optional<StretchInfo>& axis(Axis a) const { return a == Axis::X ? x : y; }
  bool is_explicit(Axis a) const { return axis(a) && axis(a)->explicit_; }
  // The size the innermost stretch asked for; none for the identity request.
  std::optional<Rel> resolve_requested(Axis a) const;
  // The axis with its outer request composed into the target.
  static std::optional<StretchInfo> resolve(const Stretch& s, Axis a);
};

// Where the parts of the items being made go (their lists and boxed kinds): while an
// equation resolves, the bump region of its arenas, which outlive its items, so the parts
// are never freed one by one; otherwise the heap. A part remembers where it came from.
namespace parts {

// Bump storage for the parts of one equation's items, in blocks taken from the equation's
// arenas: the blocks go with the arenas, so nothing here is ever freed on its own, and a
// region needs no teardown.
class Region {
 public:
  explicit Region(std::pmr::memory_resource& blocks) : blocks_(&blocks) {}
  // A region whose first block is the `size` bytes at `first`, aligned as any block is.
  Region(std::pmr::memory_resource& blocks, void* first, std::size_t size)
      : blocks_(&blocks),
        next_(reinterpret_cast<std::uintptr_t>(first)),  // NOLINT: an address kept as such
        end_(next_ + size) {}
  Region(const Region&) = delete;
  Region& operator=(const Region&) = delete;

  // Whether anything made while the region was current lives beyond it: a text too long
  // to be kept inline, a tag, a shared body, a stroke or an augmentation.
  bool owning = false;
  // Set once the equation is resolved, when its items hold nothing that lives beyond the
  // region: the items then go with the arenas without being torn down one by one.
  bool plain = false;

  // Every piece takes a whole number of grains, so the next free byte always lies on one
  // and a piece of the common alignments is a bump of the pointer alone, with one test.
  void* allocate(std::size_t bytes, std::size_t align) {
    if (align > kGrain) [[unlikely]]
      return allocate_aligned(bytes, align);
    bytes = to_grain(bytes);
    if (bytes > end_ - next_) return refill(bytes, align);
    const std::uintptr_t at = next_;
    next_ = at + bytes;
    return reinterpret_cast<void*>(at);  // NOLINT: the address lies in a block
  }

 private:
  static constexpr std::size_t kGrain = 8;
  static constexpr std::uintptr_t to_grain(std::uintptr_t n) {
    return (n + (kGrain - 1)) & ~std::uintptr_t{kGrain - 1};
  }
  void* allocate_aligned(std::size_t bytes, std::size_t align);
  void* refill(std::size_t bytes, std::size_t align);

  std::pmr::memory_resource* blocks_;
  std::uintptr_t next_ = 0;
  std::uintptr_t end_ = 0;
  std::size_t block_ = 0;
};

static_assert(std::is_trivially_destructible_v<Region>);

inline constinit thread_local Region* t_region = nullptr;

// Notes that what is being made for the current region lives beyond it.
inline void note_owning() {
  if (t_region != nullptr) t_region->owning = true;
}
// The kind itself, noted when its text does not live inline.
template <class K>
K&& noted(K&& kind) {
  using D = std::decay_t<K>;
  if constexpr (requires(const D& k) { k.text.is_inline(); }) {
    if (!kind.text.is_inline()) note_owning();
  }
  return std::forward<K>(kind);
}

// The region parts made on this thread go to while it lives; the one before after it.
class RegionScope {
 public:
  explicit RegionScope(Region& region) : before_(t_region) { t_region = &region; }
  RegionScope(const RegionScope&) = delete;
  RegionScope& operator=(const RegionScope&) = delete;
  ~RegionScope() { t_region = before_; }

 private:
  Region* before_;
};
}  // namespace parts

template <class T>
struct PartAllocator {
  using value_type = T;
  using propagate_on_container_move_assignment = std::true_type;
  using propagate_on_container_swap = std::true_type;

  parts::Region* region = parts::t_region;

  PartAllocator() noexcept = default;
  template <class U>
  PartAllocator(const PartAllocator<U>& other) noexcept : region(other.region) {}  // NOLINT

  T* allocate(std::size_t n) {
    if (region != nullptr) return static_cast<T*>(region->allocate(n * sizeof(T), alignof(T)));
    return std::allocator<T>().allocate(n);
  }
  // A region frees its memory all at once, with the arenas.
  void deallocate(T* p, std::size_t n) noexcept {
    if (region == nullptr) std::allocator<T>().deallocate(p, n);
  }
  template <class U>
  bool operator==(const PartAllocator<U>& other) const noexcept {
    return region == other.region;
  }
};

template <class T>
using PartVector = std::vector<T, PartAllocator<T>>;

// A kind's data on its own, owned as a unique pointer would own it; in a region, its
// teardown frees nothing.
template <class T>
class Part {
 public:
  Part() = default;
  Part(std::nullptr_t) {}  // NOLINT
  template <class... A>
  static Part make(A&&... args) {
    if (parts::Region* region = parts::t_region) return make_in(*region, std::forward<A>(args)...);
    Part p;
    p.ptr_ = new T{std::forward<A>(args)...};
    return p;
  }
  // The same in `region`, the current one, held by a caller that has it at hand: the
  // thread's value is then neither read nor tested.
  template <class... A>
  static Part make_in(parts::Region& region, A&&... args) {
    Part p;
    p.ptr_ = ::new (region.allocate(sizeof(T), alignof(T))) T{std::forward<A>(args)...};
    p.region_ = &region;
    return p;
  }
  Part(Part&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)), region_(other.region_) {}
  Part& operator=(Part&& other) noexcept {
    if (this != &other) {
      reset();
      ptr_ = std::exchange(other.ptr_, nullptr);
      region_ = other.region_;
    }
    return *this;
  }
  ~Part() { reset(); }

  T* get() const { return ptr_; }
  T& operator*() const { return *ptr_; }
  T* operator->() const { return ptr_; }
  explicit operator bool() const { return ptr_ != nullptr; }
  // Where the data lives; none: on the heap.
  parts::Region* region() const { return region_; }

 private:
  void reset() noexcept {
    if (ptr_ == nullptr) return;
    if (region_ == nullptr) {
      delete ptr_;
    } else {
      std::destroy_at(ptr_);
    }
    ptr_ = nullptr;
  }
  T* ptr_ = nullptr;
  parts::Region* region_ = nullptr;
};

template <class T, class... A>
Part<T> make_part(A&&... args) {
  return Part<T>::make(std::forward<A>(args)...);
}

struct MathItem;

// A run of items, as a group, a row's segments or a left-right group's bodies keep them:
// in the region current when the list was made (the heap outside one), like a part.
// Items move as their bytes (see MathItem), so the list grows, inserts and erases by
// moving bytes alone, and it keeps its counts in 32 bits: no body comes near that many
// items, and the list is a quarter smaller than a vector with its allocator.
class ItemList {
 public:
  using value_type = MathItem;
  using iterator = MathItem*;
  using const_iterator = const MathItem*;

  ItemList() noexcept = default;
  ItemList(ItemList&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)),
        size_(std::exchange(other.size_, 0)),
        cap_(std::exchange(other.cap_, 0)),
        region_(other.region_) {}
  ItemList& operator=(ItemList&& other) noexcept {
    if (this != &other) {
      if (data_ != nullptr) release();
      data_ = std::exchange(other.data_, nullptr);
      size_ = std::exchange(other.size_, 0);
      cap_ = std::exchange(other.cap_, 0);
      region_ = other.region_;
    }
    return *this;
  }
  // Most lists torn down were moved from, and hold nothing.
  ~ItemList() {
    if (data_ != nullptr) release();
  }

  MathItem* begin() { return data_; }
  MathItem* end();
  const MathItem* begin() const { return data_; }
  const MathItem* end() const;
  MathItem* data() { return data_; }
  const MathItem* data() const { return data_; }
  std::size_t size() const { return size_; }
  std::size_t capacity() const { return cap_; }
  bool empty() const { return size_ == 0; }
  MathItem& operator[](std::size_t k);
  const MathItem& operator[](std::size_t k) const;
  // As a vector's: out of range throws.
  const MathItem& at(std::size_t k) const;
  MathItem& front() { return *data_; }
  const MathItem& front() const { return *data_; }
  MathItem& back();
  const MathItem& back() const;
  // Where the items live; none: on the heap.
  parts::Region* region() const { return region_; }

  void reserve(std::size_t n);
  // For a caller that builds items in the list's room past its items itself: those up to
  // `end` are the list's now. A pass writing many items then keeps its place in a
  // register rather than in the list.
  void set_end(MathItem* end);
  template <class... A>
  MathItem& emplace_back(A&&... args);
  void push_back(MathItem&& item);
  MathItem* insert(const MathItem* at, MathItem&& item);
  MathItem* erase(const MathItem* at);

 private:
  void regrow(std::size_t n);
  // `item`, which is none of the list's own, after the items of a full list.
  MathItem& push_grown(MathItem&& item);
  void release() noexcept;

  MathItem* data_ = nullptr;
  std::uint32_t size_ = 0;
  std::uint32_t cap_ = 0;
  parts::Region* region_ = parts::t_region;
};

// One item per alignment segment.
struct AlignedRow {
  ItemList segments;
};
using RowList = PartVector<AlignedRow>;

struct GroupKind {
  ItemList items;
};
struct MultilineItem {
  RowList rows;
  bool centered = false;
};
struct RadicalItem;
struct FencedItem;
struct FractionItem;
struct SkewedFractionItem;
struct TableItem;
struct ScriptsItem;
struct AccentItem;
struct CancelItem;
struct LineItem;
struct PrimesKind {
  std::uint64_t count = 0;
};
struct TextKind {
  Locator locator;
  utils::SharedString text;
};
struct NumberKind {
  utils::SharedString text;
};
enum class MidDelimiter : std::uint8_t { None, Pending, Stretched };
// A glyph's stretch requests, kept apart: few glyphs ever stretch, and a glyph without
// them stays small enough to live inside its item. They are kept in the region the glyph
// was made in, even when layout asks for them later.
class GlyphStretch {
 public:
  // Not defaulted: `GlyphStretch()` would clear the whole value before setting its members.
  GlyphStretch() {}  // NOLINT(modernize-use-equals-default)
  // In `region`, the current one, read by the caller before the glyph is built: the read
  // is a call, across which the glyph's bytes could not be written once each.
  explicit GlyphStretch(parts::Region* region) : region_(region) {}
  GlyphStretch(GlyphStretch&& other) noexcept
      : box_(std::exchange(other.box_, nullptr)), region_(other.region_) {}
  GlyphStretch& operator=(GlyphStretch&& other) noexcept {
    if (this != &other) {
      reset();
      box_ = std::exchange(other.box_, nullptr);
      region_ = other.region_;
    }
    return *this;
  }
  ~GlyphStretch() { reset(); }

  const Stretch& get() const { return box_ ? *box_ : none(); }
  // The requests to change, made empty on first use: default-initialized, not
  // value-initialized, which would clear the room of both requests before their flags
  // say they are unset.
  Stretch& set() {
    if (box_ == nullptr) {
      box_ = region_ != nullptr ? ::new (region_->allocate(sizeof(Stretch), alignof(Stretch)))
                                      Stretch
                                : new Stretch;
    }
    return *box_;
  }
  GlyphStretch& operator=(const Stretch& s) {
    set() = s;
    return *this;
  }
  // Whether the requests live on the heap.
  bool on_heap() const { return box_ != nullptr && region_ == nullptr; }

 private:
  static_assert(std::is_trivially_destructible_v<Stretch>);
  void reset() noexcept {
    if (region_ == nullptr) delete box_;
    box_ = nullptr;
  }
  static const Stretch& none();
  Stretch* box_ = nullptr;
  parts::Region* region_ = parts::t_region;
};
struct GlyphItem {
  utils::SharedString text;
  GlyphStretch stretch;
  MidDelimiter mid = MidDelimiter::None;
  bool flattened = false;
  MathClass glyph_class = MathClass::Normal;
};
struct BoxItem {
  Locator locator;
  const Content* elem = nullptr;
};
struct MathmlItem;
struct ExternalItem {
  Locator locator;
  const Content* content = nullptr;
};

using MathKind =
    std::variant<GroupKind, MultilineItem, Part<RadicalItem>, Part<FencedItem>, Part<FractionItem>,
                 Part<SkewedFractionItem>, Part<TableItem>, Part<ScriptsItem>, Part<AccentItem>,
                 Part<CancelItem>, Part<LineItem>, PrimesKind, TextKind, NumberKind, GlyphItem,
                 BoxItem, Part<MathmlItem>, ExternalItem>;
enum class KindIndex : std::uint8_t {
  Group,
  Multiline,
  Radical,
  Fenced,
  Fraction,
  SkewedFraction,
  Table,
  Scripts,
  Accent,
  Cancel,
  Line,
  Primes,
  Text,
  Number,
  Glyph,
  Box,
  Mathml,
  External
};

struct Component {
  MathProperties props;
  MathKind kind;
  StyleChain styles;

  KindIndex index() const { return static_cast<KindIndex>(kind.index()); }
  GlyphItem* glyph() { return std::get_if<GlyphItem>(&kind); }
  FencedItem* fenced() {
    auto* f = std::get_if<Part<FencedItem>>(&kind);
    return f ? f->get() : nullptr;
  }
};
struct SpacingItem {
  Abs abs;
  Em em;
  Abs font_size;
  bool weak = false;
  // On the resolver's stack only: nonzero for a line break or an alignment point, kept
  // in a spacing item's room rather than in a variant of its own around every item.
  std::uint8_t stack_mark = 0;
  // abs + em × font size, a non-finite product counting as zero.
  Abs width() const { return abs + em.at(font_size); }
};
struct SpaceItem {};
struct TagItem {
  Tag tag;
};
struct LinebreakItem {};
struct AlignPointItem {};

// `from`'s value becomes `to`'s, which holds a value that owns nothing; `from` is then
// made from `empty` without being destroyed, its parts owned by `to` now.
template <class V, class... Empty>
void relocate(V& to, V& from, Empty&&... empty) noexcept {
  std::memcpy(static_cast<void*>(&to), static_cast<const void*>(&from), sizeof(V));
  ::new (static_cast<void*>(&from)) V(std::forward<Empty>(empty)...);
}

struct MathItem {
  std::variant<Component, SpacingItem, SpaceItem, TagItem> v;

  MathItem(Component c);             // NOLINT
  MathItem(SpacingItem s) : v(s) {}  // NOLINT
  MathItem(SpaceItem s) : v(s) {}    // NOLINT
  MathItem(TagItem t);               // NOLINT
  // A component built where the item lives: its kind is moved once, into place. Inlined:
  // the glyph builders make most items, and a call would take their values out of
  // registers.
  // A kind made from a view of its values (one that converts to the kind) may finish
  // the built component, which its conversion then leaves a rare case to.
  template <class K>
  [[gnu::always_inline]] MathItem(K&& kind, const MathProperties& props, const StyleChain& styles)
      : v(std::in_place_index<0>, props, parts::noted(std::forward<K>(kind)), styles) {
    finish_made(kind);
  }
  // The same with properties made in their slot by `props`, which converts to them:
  // finished ones would be copied there.
  template <class K, class P,
            class = std::enable_if_t<!std::is_same_v<std::remove_cvref_t<P>, MathProperties> &&
                                     std::is_convertible_v<const P&, MathProperties>>>
  [[gnu::always_inline]] MathItem(K&& kind, const P& props, const StyleChain& styles)
      : v(std::in_place_index<0>, props, parts::noted(std::forward<K>(kind)), styles) {
    finish_made(kind);
  }
  // What an item holds owns its parts through pointers and never points into itself, so
  // an item moves as its bytes and leaves a space behind, which owns nothing: no move of
  // each nested variant and no teardown of the moved-from kind.
  MathItem(MathItem&& other) noexcept : v(SpaceItem{}) {
    relocate(v, other.v, std::in_place_type<SpaceItem>);
  }
  MathItem& operator=(MathItem&& other) noexcept {
    if (this != &other) {
      std::destroy_at(this);
      std::construct_at(this, std::move(other));
    }
    return *this;
  }
  // Moved-from items are spaces, which own nothing: only a component is looked into.
  ~MathItem() {
    if (v.index() == 0) tear_down();
  }

  Component* component() { return std::get_if<Component>(&v); }
  const Component* component() const { return std::get_if<Component>(&v); }

  // Space for spacing and spaces, Special for tags, else the explicit class or Normal.
  MathClass effective_class() const {
    switch (v.index()) {
      case 0:
        return std::get_if<Component>(&v)->props.class_.value_or(MathClass::Normal);
      case 3:
        return MathClass::Special;
      default:
        return MathClass::Space;
    }
  }
  bool is_ignorant() const {
    const Component* c = component();
    return c != nullptr && c->props.ignorant;
  }

 private:
  template <class K>
  [[gnu::always_inline]] void finish_made(const K& kind) {
    if constexpr (requires(Component & c) { kind.finish(c); }) kind.finish(*std::get_if<0>(&v));
  }
  // What lies below a component, without letting deep trees exhaust the stack.
  void tear_down();
};

// `from` moved into `to`, room that holds no item yet, as an item's move would be but
// without making `to` a space first.
inline void relocate_into(MathItem* to, MathItem& from) noexcept {
  std::memcpy(static_cast<void*>(to), static_cast<const void*>(&from), sizeof(MathItem));
  ::new (static_cast<void*>(&from.v)) decltype(from.v)(std::in_place_type<SpaceItem>);
}

// What the resolver pushes: the four item variants, then line breaks and alignment points,
// which are spacing items with a mark: an entry is no larger than an item.
struct RawMathItem {
  // In a union, so that tearing an entry down looks at its kind at once: most entries torn
  // down were moved off the stack, which leaves a space behind.
  union {
    MathItem i;
  };
  RawMathItem(MathItem&& item) : i(std::move(item)) {}     // NOLINT
  RawMathItem(LinebreakItem) : i(marked(kLinebreak)) {}    // NOLINT
  RawMathItem(AlignPointItem) : i(marked(kAlignPoint)) {}  // NOLINT
  // Moves as its bytes, as an item does, and leaves an item that is a space.
  RawMathItem(RawMathItem&& other) noexcept : i(std::move(other.i)) {}
  RawMathItem& operator=(RawMathItem&& other) noexcept {
    i = std::move(other.i);
    return *this;
  }
  template <class K>
  RawMathItem(std::in_place_t, K&& kind, const MathProperties& props, const StyleChain& styles)
      : i(std::forward<K>(kind), props, styles) {}
  // A space, for an item to be built over.
  explicit RawMathItem(std::in_place_t) : i(SpaceItem{}) {}
  // A space owns nothing; what else is left is torn down as an item, out of line: the
  // stack's teardown loops stay small enough to inline.
  ~RawMathItem() {
    if (!std::holds_alternative<SpaceItem>(i.v)) drop();
  }
  MathItem* item() { return mark() == 0 ? &i : nullptr; }
  const MathItem* item() const { return mark() == 0 ? &i : nullptr; }
  bool is_linebreak() const { return mark() == kLinebreak; }
  bool is_align() const { return mark() == kAlignPoint; }
  // A mark, once taken in, left a space: a space's teardown is one look, without a call.
  void drop_mark() noexcept {
    ::new (static_cast<void*>(&i.v)) decltype(i.v)(std::in_place_type<SpaceItem>);
  }

 private:
  static constexpr std::uint8_t kLinebreak = 1;
  static constexpr std::uint8_t kAlignPoint = 2;
  [[gnu::noinline]] void drop() noexcept { std::destroy_at(&i); }
  static SpacingItem marked(std::uint8_t m) {
    SpacingItem s;
    s.stack_mark = m;
    return s;
  }
  std::uint8_t mark() const {
    const auto* s = std::get_if<SpacingItem>(&i.v);
    return s != nullptr ? s->stack_mark : 0;
  }
};
static_assert(sizeof(RawMathItem) == sizeof(MathItem));

inline MathItem* ItemList::end() { return data_ + size_; }
inline const MathItem* ItemList::end() const { return data_ + size_; }
inline MathItem& ItemList::operator[](std::size_t k) { return data_[k]; }
inline const MathItem& ItemList::operator[](std::size_t k) const { return data_[k]; }
inline const MathItem& ItemList::at(std::size_t k) const {
  if (k >= size_) throw std::out_of_range("an item list index past its end");
  return data_[k];
}
inline MathItem& ItemList::back() { return data_[size_ - 1]; }
inline void ItemList::set_end(MathItem* end) { size_ = static_cast<std::uint32_t>(end - data_); }
inline const MathItem& ItemList::back() const { return data_[size_ - 1]; }

inline void ItemList::reserve(std::size_t n) {
  if (n <= cap_) return;
  // Most lists are given their room while empty, in a region: a bump of its pointer.
  if (size_ == 0 && region_ != nullptr && n <= std::numeric_limits<std::uint32_t>::max()) {
    data_ = static_cast<MathItem*>(region_->allocate(n * sizeof(MathItem), alignof(MathItem)));
    cap_ = static_cast<std::uint32_t>(n);
    return;
  }
  regrow(n);
}

// Inlined: preprocessing pushes every item of a body through it.
template <class... A>
[[gnu::always_inline]] inline MathItem& ItemList::emplace_back(A&&... args) {
  // A full list makes the item first: what it is made from may be one of the list's own.
  if (size_ == cap_) [[unlikely]]
    return push_grown(MathItem(std::forward<A>(args)...));
  ::new (static_cast<void*>(data_ + size_)) MathItem(std::forward<A>(args)...);
  return data_[size_++];
}
[[gnu::always_inline]] inline void ItemList::push_back(MathItem&& item) {
  emplace_back(std::move(item));
}
inline MathItem* ItemList::insert(const MathItem* at, MathItem&& given) {
  const std::size_t k = static_cast<std::size_t>(at - data_);
  // Taken first: the item may be one of the list's own.
  MathItem item(std::move(given));
  if (size_ == cap_) regrow(cap_ == 0 ? 4 : std::size_t{cap_} * 2);
  // The items after the place move up as their bytes; the new one is built in the gap.
  std::memmove(static_cast<void*>(data_ + k + 1), static_cast<const void*>(data_ + k),
               (size_ - k) * sizeof(MathItem));
  ::new (static_cast<void*>(data_ + k)) MathItem(std::move(item));
  ++size_;
  return data_ + k;
}
inline MathItem* ItemList::erase(const MathItem* at) {
  const std::size_t k = static_cast<std::size_t>(at - data_);
  std::destroy_at(data_ + k);
  std::memmove(static_cast<void*>(data_ + k), static_cast<const void*>(data_ + k + 1),
               (size_ - k - 1) * sizeof(MathItem));
  --size_;
  return data_ + k;
}

struct RadicalItem {
  MathItem radicand;
  std::optional<MathItem> index;
  MathItem sign;
};
// The segments of one multi-row left-right group, sized alike by layout.
struct SharedFenceSizing {
  ItemList bodies;
  StyleChain styles;
  std::optional<Abs> measured;
};
struct SharedBody {
  std::shared_ptr<SharedFenceSizing> shared;
  std::size_t index = 0;
};
struct FencedItem {
  std::optional<MathItem> open;
  std::optional<MathItem> close;
  std::variant<Part<MathItem>, SharedBody> body;
  bool balanced = false;
};
struct FractionItem {
  MathItem num;
  MathItem denom;
  Em around;
  bool line = true;
};
struct SkewedFractionItem {
  MathItem num;
  MathItem denom;
  MathItem slash;
};
struct TableAugment {
  std::vector<std::int64_t> hline;
  std::vector<std::int64_t> vline;
  std::optional<ResolvedStroke> stroke;  // none: automatic
};
enum class CellAlign : std::uint8_t { Start, Center, End };
struct TableItem {
  std::optional<TableAugment> augment;
  PartVector<RowList> rows;
  RelAbs column_gap;
  RelAbs row_gap;
  CellAlign align = CellAlign::Center;
  std::uint8_t alternator = 0;
};
// Most scripts items hold one or two of their six attachments: each present one lives in
// a part of its own, and an absent one costs a null handle rather than a whole item.
struct ScriptsItem {
  MathItem base;
  Part<MathItem> t, b, tl, bl, tr, br;
};
struct AccentItem {
  MathItem base;
  MathItem accent;
  bool below = false;
  bool dotless = false;
  bool spreader = false;
};
struct CancelItem {
  MathItem body;
  FixedStroke stroke;
  RelAbs length;
  Smart<CancelAngle> angle;
  bool cross = false;
  bool inverted = false;
};
struct LineItem {
  MathItem body;
  bool under = false;
};
struct MathmlItem {
  std::optional<MathItem> fallback;
  const Content* elem = nullptr;
};

// The wrappers take the class of what they wrap (its effective class).
namespace parts {
// Whether nothing the item holds, down to its leaves, lives beyond the region: no part or
// list on the heap, no text too long to be kept inline, no value owning what it refers to.
bool holds_nothing_beyond(const MathItem& item, const Region& region);
// The region the parts right below the item live in; none for a leaf or parts on the heap.
const Region* region_of(const MathItem& item);
}  // namespace parts

MathItem make_scripts(MathItem&& base, std::optional<MathItem>&& t, std::optional<MathItem>&& b,
                      std::optional<MathItem>&& tl, std::optional<MathItem>&& bl,
                      std::optional<MathItem>&& tr, std::optional<MathItem>&& br,
                      const StyleChain& styles);
MathItem make_accent(MathItem&& base, MathItem&& accent, bool below, bool dotless, bool spreader,
                     const StyleChain& styles);
MathItem make_line(MathItem&& body, bool under, const StyleChain& styles, Span span);
MathItem make_fenced(std::optional<MathItem>&& open, std::optional<MathItem>&& close,
                     MathItem&& body, bool balanced, const StyleChain& styles, Span span);
MathItem make_box(const Content& elem, const StyleChain& styles, Locator locator);
MathItem make_external(const Content& content, const StyleChain& styles, Locator locator);
MathItem make_group(ItemList items, const StyleChain& styles);
// `kind` is one of the kinds (or a kind itself), moved once, into the item.
template <class K>
MathItem make_component(K&& kind, const MathProperties& props, const StyleChain& styles) {
  return MathItem(std::forward<K>(kind), props, styles);
}

}  // namespace morvane::library::math::ir

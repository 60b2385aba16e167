#pragma once
// The resolved form of an equation's body: a tree of items in which every construct is
// classified (class, size, cramped, limits), spacing between neighbours is decided and
// every glyph that must grow carries its request. Nothing is measured here; math layout
// lays the items out one by one. Items borrow style chains and contents from the arenas
// of the call that made them and never outlive it.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <memory>
#include <optional>
#include <string>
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

struct MathProperties {
  std::optional<Em> lspace;
  std::optional<Em> rspace;
  Span span = Span::detached();
  bool cramped = false;
  bool ignorant = false;
  bool spaced = false;
  bool skip_lspace = false;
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

struct MathItem;
using ItemList = std::vector<MathItem>;

// One item per alignment segment.
struct AlignedRow {
  ItemList segments;
};

struct GroupKind {
  ItemList items;
};
struct MultilineItem {
  std::vector<AlignedRow> rows;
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
// them stays small enough to live inside its item.
class GlyphStretch {
 public:
  const Stretch& get() const { return box_ ? *box_ : none(); }
  // The requests to change, made empty on first use.
  Stretch& set() {
    if (!box_) box_ = std::make_unique<Stretch>();
    return *box_;
  }
  GlyphStretch& operator=(const Stretch& s) {
    set() = s;
    return *this;
  }

 private:
  static const Stretch& none();
  std::unique_ptr<Stretch> box_;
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
    std::variant<GroupKind, MultilineItem, std::unique_ptr<RadicalItem>,
                 std::unique_ptr<FencedItem>, std::unique_ptr<FractionItem>,
                 std::unique_ptr<SkewedFractionItem>, std::unique_ptr<TableItem>,
                 std::unique_ptr<ScriptsItem>, std::unique_ptr<AccentItem>,
                 std::unique_ptr<CancelItem>, std::unique_ptr<LineItem>, PrimesKind, TextKind,
                 NumberKind, GlyphItem, BoxItem, std::unique_ptr<MathmlItem>, ExternalItem>;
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
    auto* f = std::get_if<std::unique_ptr<FencedItem>>(&kind);
    return f ? f->get() : nullptr;
  }
};
struct SpacingItem {
  Abs abs;
  Em em;
  Abs font_size;
  bool weak = false;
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
  // A component built where the item lives: its kind is moved once, into place.
  template <class K>
  MathItem(K&& kind, const MathProperties& props, const StyleChain& styles)
      : v(std::in_place_index<0>, props, std::forward<K>(kind), styles) {}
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
  ~MathItem();

  Component* component() { return std::get_if<Component>(&v); }
  const Component* component() const { return std::get_if<Component>(&v); }

  // Space for spacing and spaces, Special for tags, else the explicit class or Normal.
  MathClass effective_class() const;
  bool is_ignorant() const;
};

// What the resolver pushes: the four item variants, then line breaks and alignment points.
struct RawMathItem {
  std::variant<MathItem, LinebreakItem, AlignPointItem> v;
  RawMathItem(MathItem&& i) : v(std::move(i)) {}  // NOLINT
  RawMathItem(LinebreakItem l) : v(l) {}          // NOLINT
  RawMathItem(AlignPointItem a) : v(a) {}         // NOLINT
  // Moves as its bytes, as an item does, and leaves an item that is a space.
  RawMathItem(RawMathItem&& other) noexcept : v(LinebreakItem{}) {
    relocate(v, other.v, std::in_place_index<0>, SpaceItem{});
  }
  RawMathItem& operator=(RawMathItem&& other) noexcept {
    if (this != &other) {
      std::destroy_at(this);
      std::construct_at(this, std::move(other));
    }
    return *this;
  }
  // A moved-from item is a space and owns nothing: it becomes a line break, whose teardown
  // is none, rather than being torn down through both variants.
  ~RawMathItem() {
    if (const MathItem* i = item(); i != nullptr && i->v.index() == 2)
      ::new (static_cast<void*>(&v)) decltype(v)(LinebreakItem{});
  }
  template <class K>
  RawMathItem(std::in_place_t, K&& kind, const MathProperties& props, const StyleChain& styles)
      : v(std::in_place_index<0>, std::forward<K>(kind), props, styles) {}
  MathItem* item() { return std::get_if<MathItem>(&v); }
  const MathItem* item() const { return std::get_if<MathItem>(&v); }
  bool is_linebreak() const { return v.index() == 1; }
  bool is_align() const { return v.index() == 2; }
};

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
  std::variant<std::unique_ptr<MathItem>, SharedBody> body;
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
  std::vector<std::vector<AlignedRow>> rows;
  RelAbs column_gap;
  RelAbs row_gap;
  CellAlign align = CellAlign::Center;
  std::uint8_t alternator = 0;
};
struct ScriptsItem {
  MathItem base;
  std::optional<MathItem> t, b, tl, bl, tr, br;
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

#include "morvane/library/math/ir/item.hpp"

#include <cmath>
#include <type_traits>

#include <boost/container/small_vector.hpp>

#include "morvane/library/generated/layout.hpp"
#include "morvane/library/generated/math.hpp"

namespace morvane::library::math::ir {

namespace {

// A product of lengths that is not finite counts as zero.
double finite_or_zero(double v) { return std::isfinite(v) ? v : 0.0; }

}  // namespace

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
    if (prop->field == EquationElem::k_size && size == nullptr) size = &prop->value;
    if (prop->field == EquationElem::k_cramped && cramped == nullptr) cramped = &prop->value;
    return size != nullptr && cramped != nullptr;
  });
  p.cramped = cramped ? style_detail::read<bool>(*cramped, eq, EquationElem::k_cramped)
                      : EquationElem::default_cramped();
  p.size = size ? style_detail::read<MathSize>(*size, eq, EquationElem::k_size)
                : EquationElem::default_size();
  p.class_ = cls;
  return p;
}

std::optional<Rel> Stretch::resolve_requested(Axis a) const {
  const auto& info = axis(a);
  if (!info || !info->requested) return std::nullopt;
  const Rel& r = *info->requested;
  if (r.rel.v == 1.0 && r.abs.abs == 0 && r.abs.em == 0) return std::nullopt;
  return r;
}

std::optional<StretchInfo> Stretch::resolve(const Stretch& s, Axis a) {
  std::optional<StretchInfo> info = s.axis(a);
  if (!info || !info->outer) return info;
  const RelAbs outer = *info->outer;
  if (info->base) {
    info->target = outer;
  } else {
    const double ratio = finite_or_zero(outer.rel.v * info->target.rel.v);
    const double addend =
        finite_or_zero(outer.rel.v * info->target.abs.to_raw()) + outer.abs.to_raw();
    info->target = RelAbs{Ratio{ratio}, Abs::raw(std::isnan(addend) ? 0.0 : addend)};
  }
  info->outer.reset();
  return info;
}

const Stretch& GlyphStretch::none() {
  static const Stretch empty;
  return empty;
}

MathItem::MathItem(Component c) : v(std::move(c)) {}
MathItem::MathItem(TagItem t) : v(std::move(t)) {}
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
void take(ItemList& l, Pending& out) {
  for (MathItem& i : l) take(i, out);
}
void take(std::vector<AlignedRow>& rows, Pending& out) {
  for (AlignedRow& r : rows) take(r.segments, out);
}

// Moves the interior items a component holds into `out`; what stays has no children.
void take_children(Component& c, Pending& out) {
  std::visit(
      [&](auto& k) {
        using K = std::decay_t<decltype(k)>;
        if constexpr (std::is_same_v<K, GroupKind>) {
          take(k.items, out);
        } else if constexpr (std::is_same_v<K, MultilineItem>) {
          take(k.rows, out);
        } else if constexpr (std::is_same_v<K, std::unique_ptr<RadicalItem>>) {
          if (k) take(k->radicand, out), take(k->index, out), take(k->sign, out);
        } else if constexpr (std::is_same_v<K, std::unique_ptr<FencedItem>>) {
          if (!k) return;
          take(k->open, out);
          take(k->close, out);
          if (auto* own = std::get_if<std::unique_ptr<MathItem>>(&k->body); own && *own) {
            take(**own, out);
          }
        } else if constexpr (std::is_same_v<K, std::unique_ptr<FractionItem>>) {
          if (k) take(k->num, out), take(k->denom, out);
        } else if constexpr (std::is_same_v<K, std::unique_ptr<SkewedFractionItem>>) {
          if (k) take(k->num, out), take(k->denom, out), take(k->slash, out);
        } else if constexpr (std::is_same_v<K, std::unique_ptr<TableItem>>) {
          if (k) {
            for (auto& row : k->rows) take(row, out);
          }
        } else if constexpr (std::is_same_v<K, std::unique_ptr<ScriptsItem>>) {
          if (!k) return;
          take(k->base, out);
          for (auto* a : {&k->t, &k->b, &k->tl, &k->bl, &k->tr, &k->br}) take(*a, out);
        } else if constexpr (std::is_same_v<K, std::unique_ptr<AccentItem>>) {
          if (k) take(k->base, out), take(k->accent, out);
        } else if constexpr (std::is_same_v<K, std::unique_ptr<CancelItem>>) {
          if (k) take(k->body, out);
        } else if constexpr (std::is_same_v<K, std::unique_ptr<LineItem>>) {
          if (k) take(k->body, out);
        } else if constexpr (std::is_same_v<K, std::unique_ptr<MathmlItem>>) {
          if (k) take(k->fallback, out);
        }
      },
      c.kind);
}

// Called for every item torn down, most of them leaves or moved-from.
[[gnu::always_inline]] inline bool has_children(const Component& c) {
  switch (c.index()) {
    case KindIndex::Group:
      return !std::get<GroupKind>(c.kind).items.empty();
    case KindIndex::Multiline:
      return !std::get<MultilineItem>(c.kind).rows.empty();
    case KindIndex::Radical:
      return std::get<std::unique_ptr<RadicalItem>>(c.kind) != nullptr;
    case KindIndex::Fenced:
      return std::get<std::unique_ptr<FencedItem>>(c.kind) != nullptr;
    case KindIndex::Fraction:
      return std::get<std::unique_ptr<FractionItem>>(c.kind) != nullptr;
    case KindIndex::SkewedFraction:
      return std::get<std::unique_ptr<SkewedFractionItem>>(c.kind) != nullptr;
    case KindIndex::Table:
      return std::get<std::unique_ptr<TableItem>>(c.kind) != nullptr;
    case KindIndex::Scripts:
      return std::get<std::unique_ptr<ScriptsItem>>(c.kind) != nullptr;
    case KindIndex::Accent:
      return std::get<std::unique_ptr<AccentItem>>(c.kind) != nullptr;
    case KindIndex::Cancel:
      return std::get<std::unique_ptr<CancelItem>>(c.kind) != nullptr;
    case KindIndex::Line:
      return std::get<std::unique_ptr<LineItem>>(c.kind) != nullptr;
    case KindIndex::Mathml:
      return std::get<std::unique_ptr<MathmlItem>>(c.kind) != nullptr;
    default:
      return false;
  }
}

// Levels of items being torn down by plain recursion on this thread.
thread_local std::size_t t_teardown_depth = 0;

}  // namespace

// A shallow tree comes apart by plain recursion, which moves nothing; below a bounded
// depth the rest comes apart level by level from a list, so no document nests deep
// enough to exhaust the stack.
MathItem::~MathItem() {
  Component* c = component();
  if (c == nullptr || !has_children(*c)) return;
  constexpr std::size_t kRecursive = 64;
  if (t_teardown_depth < kRecursive) {
    ++t_teardown_depth;
    // Destroys the kind in place, with everything below it.
    c->kind.emplace<PrimesKind>();
    --t_teardown_depth;
    return;
  }
  Pending pending;
  take_children(*c, pending);
  while (!pending.empty()) {
    MathItem last = std::move(pending.back());
    pending.pop_back();
    if (Component* lc = last.component(); lc != nullptr && has_children(*lc))
      take_children(*lc, pending);
  }
}

MathClass MathItem::effective_class() const {
  switch (v.index()) {
    case 0:
      return std::get<Component>(v).props.class_.value_or(MathClass::Normal);
    case 3:
      return MathClass::Special;
    default:
      return MathClass::Space;
  }
}

bool MathItem::is_ignorant() const {
  const Component* c = component();
  return c != nullptr && c->props.ignorant;
}

MathItem make_scripts(MathItem&& base, std::optional<MathItem>&& t, std::optional<MathItem>&& b,
                      std::optional<MathItem>&& tl, std::optional<MathItem>&& bl,
                      std::optional<MathItem>&& tr, std::optional<MathItem>&& br,
                      const StyleChain& styles) {
  const auto props = MathProperties::make(styles, base.effective_class(), Span::detached());
  std::unique_ptr<ScriptsItem> item(new ScriptsItem{std::move(base), std::move(t), std::move(b),
                                                    std::move(tl), std::move(bl), std::move(tr),
                                                    std::move(br)});
  return make_component(std::move(item), props, styles);
}

MathItem make_accent(MathItem&& base, MathItem&& accent, bool below, bool dotless, bool spreader,
                     const StyleChain& styles) {
  const auto props = MathProperties::make(styles, base.effective_class(), Span::detached());
  auto item = std::make_unique<AccentItem>(
      AccentItem{std::move(base), std::move(accent), below, dotless, spreader});
  return make_component(std::move(item), props, styles);
}

MathItem make_line(MathItem&& body, bool under, const StyleChain& styles, Span span) {
  const auto props = MathProperties::make(styles, body.effective_class(), span);
  return make_component(std::make_unique<LineItem>(LineItem{std::move(body), under}), props,
                        styles);
}

MathItem make_fenced(std::optional<MathItem>&& open, std::optional<MathItem>&& close,
                     MathItem&& body, bool balanced, const StyleChain& styles, Span span) {
  auto item = std::make_unique<FencedItem>(FencedItem{
      std::move(open), std::move(close), std::make_unique<MathItem>(std::move(body)), balanced});
  return make_component(std::move(item), MathProperties::make(styles, std::nullopt, span), styles);
}

MathItem make_box(const Content& elem, const StyleChain& styles, Locator locator) {
  auto props = MathProperties::make(styles, std::nullopt, elem.span());
  props.spaced = true;
  return make_component(BoxItem{locator, &elem}, props, styles);
}

MathItem make_external(const Content& content, const StyleChain& styles, Locator locator) {
  auto props = MathProperties::make(styles, std::nullopt, content.span());
  props.spaced = true;
  props.ignorant = content.is<PlaceElem>();
  return make_component(ExternalItem{locator, &content}, props, styles);
}

MathItem make_group(ItemList items, const StyleChain& styles) {
  return make_component(GroupKind{std::move(items)},
                        MathProperties::make(styles, std::nullopt, Span::detached()), styles);
}

}  // namespace morvane::library::math::ir

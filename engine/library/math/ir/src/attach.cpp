// Attachments: nested attachment elements merge into one scripts item where their
// positions do not collide, and the base's limits decide scripts against limits.

#include <algorithm>
#include <array>
#include <utility>

#include "morvane/library/generated/foundations.hpp"
#include "morvane/library/generated/math.hpp"
#include "morvane/library/math/elements.hpp"
#include "morvane/parallel/stack.hpp"
#include "chains.hpp"
#include "resolver.hpp"

namespace morvane::library::math::ir {

namespace {

// One position's attachment at one nesting level, linked to the level further out.
struct AttachmentList {
  AttachmentList* parent = nullptr;
  std::optional<Content> content;
  // Whether a level further out may still hold content: content only moves inward
  // while inner levels are resolved, so a clear flag ends the walk early.
  bool outer_any = false;
};

// This level's content; every level further out shifts one inward. Iterative, and it
// stops where nothing is left further out, so deep nesting stays linear.
std::optional<Content> merge_inward(AttachmentList* list) {
  if (list == nullptr || list->parent == nullptr) return std::nullopt;
  std::optional<Content> mine = std::move(list->content);
  list->content.reset();
  for (AttachmentList* at = list; at->outer_any;) {
    AttachmentList* p = at->parent;
    if (p->parent == nullptr) break;
    at->content = std::move(p->content);
    p->content.reset();
    at = p;
  }
  return mine;
}

void unmerge(AttachmentList* list, Content content) {
  std::optional<Content> displaced = std::exchange(list->content, std::move(content));
  while (displaced) {
    list = list->parent;
    if (list == nullptr) throw_internal("an attachment was given back past the outermost level");
    displaced = std::exchange(list->content, std::move(*displaced));
  }
}

enum Pos : std::size_t { T, B, TL, TR, BL, BR };

// A value whose teardown is its holder's to call, or not to call once it is moved from.
template <class T>
union Unowned {
  T value;
  ~Unowned() {}  // NOLINT: not `= default`, which is deleted for a union of such a member
};

// The elements an attachment's base is told apart by, found once as the library loads:
// each lookup of an element's table is a call.
struct BaseElems {
  Element equation = EquationElem::elem();
  Element attach = AttachElem::elem();
};

const BaseElems g_base_elems;

std::optional<Content> own_field(const AttachElem& a, Pos p) {
  switch (p) {
    case T:
      return a.t ? *a.t : AttachElem::default_t();
    case B:
      return a.b ? *a.b : AttachElem::default_b();
    case TL:
      return a.tl ? *a.tl : AttachElem::default_tl();
    case TR:
      return a.tr ? *a.tr : AttachElem::default_tr();
    case BL:
      return a.bl ? *a.bl : AttachElem::default_bl();
    default:
      return a.br ? *a.br : AttachElem::default_br();
  }
}

std::optional<Content> own(const AttachElem& a, Pos p, const StyleChain& s, bool chain_sets) {
  if (!chain_sets) return own_field(a, p);
  switch (p) {
    case T:
      return a.get_t(s);
    case B:
      return a.get_b(s);
    case TL:
      return a.get_tl(s);
    case TR:
      return a.get_tr(s);
    case BL:
      return a.get_bl(s);
    default:
      return a.get_br(s);
  }
}

// Each attachment of `scripts`, whose base is in place, resolved under its side's chain
// straight into a part of its own; an absent one takes no room beyond its null handle.
// `fields` are those of `styles`. Inlined: the flat attachment, nearly every one, then
// keeps its values where they are rather than passing them.
[[gnu::always_inline]] inline SourceResult<void> attach_into(
    Resolver& r, ScriptsItem& scripts, const std::array<const Content*, 6>& at,
    const StyleChain& styles, const ChainFields& fields) {
  // The script chains are made only now, each once something is attached on its side.
  const StyleChain* sup_chain = nullptr;
  const StyleChain* sub_chain = nullptr;
  const auto chain_for = [&](bool top) -> const StyleChain& {
    const StyleChain*& known = top ? sup_chain : sub_chain;
    if (known == nullptr)
      known = &sized_chain(r, styles, fields, style::superscript_size(fields.size), !top);
    return *known;
  };
  // The positions in their order, each with its part named: most attachments have one
  // or two, and a loop would find each part through a table. A part is made in its
  // slot, which holds none yet and so is built over rather than assigned to, and its
  // body is built there.
  const auto one = [&](Part<MathItem>& slot, Pos p, bool top) -> SourceResult<void> {
    if (at[p] == nullptr) return {};
    const Part<MathItem>* made = ::new (static_cast<void*>(&slot))
        Part<MathItem>(Part<MathItem>::make_in(*r.region, SpaceItem{}));
    return r.resolve_in_space(**made, *at[p], chain_for(top));
  };
  if (auto done = one(scripts.t, T, true); !done) return done;
  if (auto done = one(scripts.b, B, false); !done) return done;
  if (auto done = one(scripts.tl, TL, true); !done) return done;
  if (auto done = one(scripts.bl, BL, false); !done) return done;
  if (auto done = one(scripts.tr, TR, true); !done) return done;
  return one(scripts.br, BR, false);
}

// The scripts item of `base`, each attachment resolved under its side's chain.
SourceResult<MathItem> attach_all(Resolver& r, MathItem&& base,
                                  const std::array<const Content*, 6>& at,
                                  const StyleChain& styles) {
  auto scripts =
      make_part<ScriptsItem>(std::move(base), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  const ChainFields fields = r.fields_of(styles);
  if (auto done = attach_into(r, *scripts, at, styles, fields); !done)
    return std::unexpected(std::move(done.error()));
  const auto props = fields.props(scripts->base.effective_class(), Span::detached());
  return SourceResult<MathItem>(std::in_place, std::move(scripts), props, styles);
}

SourceResult<MathItem> resolve_inner_attach(Resolver& r, const Content& elem,
                                            std::array<AttachmentList*, 6> outer, bool inherited,
                                            const StyleChain& styles) {
  const auto& a = elem.elem_data<AttachElem>();

  std::array<AttachmentList, 6> lists;
  bool own_tr = false;
  bool own_t = false;
  const bool chain_sets = r.fields_of(styles).attachments;
  for (const Pos p : {TL, T, TR, B, BL, BR}) {
    std::optional<Content> c = own(a, p, styles, chain_sets);
    if (p == TR) own_tr = c.has_value();
    if (p == T) own_t = c.has_value();
    if (!c) c = merge_inward(outer[p]);
    const bool outer_any =
        outer[p] != nullptr && (outer[p]->content.has_value() || outer[p]->outer_any);
    lists[p] = AttachmentList{outer[p], std::move(c), outer_any};
  }

  const Content* base = &a.base;
  while (base->is<EquationElem>()) base = &base->elem_data<EquationElem>().body;
  SourceResult<MathItem> base_item = [&]() -> SourceResult<MathItem> {
    if (base->is<AttachElem>()) {
      std::array<AttachmentList*, 6> inner{};
      for (std::size_t i = 0; i < 6; ++i) inner[i] = &lists[i];
      // Nesting depth is the document's to choose: deep chains continue on new segments.
      return parallel::grow([&] {
        return resolve_inner_attach(r, *base, inner, !own_tr && (inherited || own_t), styles);
      });
    }
    return r.resolve_into_item(*base, styles);
  }();
  if (!base_item) return base_item;

  std::array<std::optional<Content>, 6> at;
  for (std::size_t i = 0; i < 6; ++i) at[i] = std::move(lists[i].content);
  bool any = false;
  for (const auto& c : at) any = any || c.has_value();
  if (!any) return base_item;

  const Component* bc = base_item->component();
  const Limits limits = bc != nullptr ? bc->props.limits : Limits::Never;
  const bool as_limits =
      limits == Limits::Always ||
      (limits == Limits::Display && r.fields_of(styles).size == MathSize::Display);
  if (!as_limits) {
    if (at[T] && !at[TR]) {
      at[TR] = std::move(at[T]);
      at[T].reset();
    } else if (at[T] && at[TR] && at[TR]->is<PrimesElem>()) {
      if (!own_tr && (inherited || own_t)) {
        // The primes came from an outer level: they go back there.
        unmerge(outer[TR], std::move(*at[TR]));
        at[TR] = std::move(at[T]);
      } else {
        at[TR] = Content::make(SequenceElem{{std::move(*at[TR]), std::move(*at[T])}});
      }
      at[T].reset();
    }
    if (!at[BR]) {
      at[BR] = std::move(at[B]);
      at[B].reset();
    }
  }
  std::array<const Content*, 6> stored{};
  for (std::size_t i = 0; i < 6; ++i) {
    if (at[i]) stored[i] = &r.store(std::move(*at[i]));
  }
  return attach_all(r, std::move(*base_item), stored, styles);
}

// The properties of a scripts item over `base`, made in their slot. The base lives in
// the item's part, which does not move as the item is built.
struct ScriptsProps {
  const ChainFields& fields;
  const MathItem& base;
  [[gnu::always_inline]] operator MathProperties() const {  // NOLINT: the conversion is the point
    return fields.props(base.effective_class(), Span::detached());
  }
};

// An attachment without nested attachments under a chain that sets none: each position is
// the element's own field, read in place rather than copied and stored. The item is pushed.
// `fields` are those of `styles`, read once for the whole attachment: they are the chain's
// alone, and nothing resolved below changes them. Inlined into its one caller, which
// then does nothing else.
[[gnu::always_inline]] inline SourceResult<void> resolve_flat_attach(Resolver& r,
                                                                     const AttachElem& a,
                                                                     const Content& base,
                                                                     const StyleChain& styles,
                                                                     const ChainFields& fields) {
  // Each position read straight from its field: a loop over them would pick the field
  // by a jump per position.
  const auto field = [](const Settable<std::optional<Content>>& f) -> const Content* {
    return f && *f ? &**f : nullptr;
  };
  std::array<const Content*, 6> at{};
  at[TL] = field(a.tl);
  at[T] = field(a.t);
  at[TR] = field(a.tr);
  at[B] = field(a.b);
  at[BL] = field(a.bl);
  at[BR] = field(a.br);
  if (std::none_of(at.begin(), at.end(), [](const Content* c) { return c != nullptr; })) {
    auto base_item = r.resolve_pushed(base, styles);
    if (!base_item) return std::unexpected(std::move(base_item.error()));
    return {};
  }
  // The base is resolved where the scripts item keeps it, a space until then, and the
  // item is built on the stack: neither moves on its way. The pushed item takes the part
  // over, which is then torn down by no one: its teardown, out of line, would find it
  // empty. Only an error tears it down here.
  Unowned<Part<ScriptsItem>> held{Part<ScriptsItem>::make_in(
      *r.region, SpaceItem{}, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr)};
  Part<ScriptsItem>& scripts = held.value;
  if (auto done = r.resolve_in_space(scripts->base, base, styles); !done) {
    std::destroy_at(&scripts);
    return done;
  }
  const Component* bc = scripts->base.component();
  const Limits limits = bc != nullptr ? bc->props.limits : Limits::Never;
  const bool as_limits =
      limits == Limits::Always || (limits == Limits::Display && fields.size == MathSize::Display);
  if (!as_limits) {
    if (at[T] && !at[TR]) {
      at[TR] = std::exchange(at[T], nullptr);
    } else if (at[T] && at[TR] && at[TR]->is<PrimesElem>()) {
      // Both are the element's own: the primes come first.
      at[TR] = &r.store(Content::make(SequenceElem{{*at[TR], *at[T]}}));
      at[T] = nullptr;
    }
    if (!at[BR]) at[BR] = std::exchange(at[B], nullptr);
  }
  if (auto done = attach_into(r, *scripts, at, styles, fields); !done) {
    std::destroy_at(&scripts);
    return done;
  }
  r.push_component(std::move(scripts), ScriptsProps{fields, scripts->base}, styles);
  return {};
}

// An attachment with nested ones, or under a chain that sets attachments: the levels
// are merged first. Out of line: its lists would otherwise be set up in the frame of
// every attachment, most of which are flat.
[[gnu::noinline]] SourceResult<void> resolve_nested_attach(Resolver& r, const Content& elem,
                                                           const StyleChain& styles) {
  std::array<AttachmentList, 6> empty{};
  std::array<AttachmentList*, 6> lists{};
  for (std::size_t i = 0; i < 6; ++i) lists[i] = &empty[i];
  auto item = resolve_inner_attach(r, elem, lists, false, styles);
  if (!item) return std::unexpected(std::move(item.error()));
  r.push(std::move(*item));
  return {};
}

}  // namespace

SourceResult<void> resolve_attach(Resolver& r, const Content& elem, const StyleChain& styles) {
  const auto& a = elem.elem_data<AttachElem>();
  const Content* base = &a.base;
  const BaseElems& e = g_base_elems;
  while (base->elem() == e.equation) base = &base->elem_data<EquationElem>().body;
  // Chains here are those realization hands out, which read their values from their
  // entries alone: one that sets no attachment leaves each position the element's own.
  if (base->elem() != e.attach) {
    const ChainFields fields = r.fields_of(styles);
    if (!fields.attachments) return resolve_flat_attach(r, a, *base, styles, fields);
  }
  return resolve_nested_attach(r, elem, styles);
}

SourceResult<void> resolve_scripts(Resolver& r, const Content& elem, const StyleChain& styles) {
  auto item = r.resolve_pushed(elem.elem_data<ScriptsElem>().body, styles);
  if (!item) return std::unexpected(std::move(item.error()));
  if (Component* c = (*item)->component()) c->props.limits = Limits::Never;
  return {};
}

SourceResult<void> resolve_limits(Resolver& r, const Content& elem, const StyleChain& styles) {
  const auto& l = elem.elem_data<LimitsElem>();
  auto item = r.resolve_pushed(l.body, styles);
  if (!item) return std::unexpected(std::move(item.error()));
  if (Component* c = (*item)->component())
    c->props.limits = l.get_inline_(styles) ? Limits::Always : Limits::Display;
  return {};
}

namespace {

// More primes than one character holds, kept as their count. Out of line: its item is
// built on the stack, a frame the common case would otherwise set up too.
[[gnu::noinline]] SourceResult<void> push_primes(Resolver& r, std::uint64_t n,
                                                 const StyleChain& styles) {
  r.push(make_component(PrimesKind{n}, r.props(styles, std::nullopt, Span::detached()), styles));
  return {};
}

}  // namespace

SourceResult<void> resolve_primes(Resolver& r, const Content& elem, const StyleChain& styles) {
  // The built symbols hold the primes of one to four in a row.
  constexpr std::size_t kPrimes = 6;
  static_assert(kBuiltSymbols[kPrimes] == 0x2032 && kBuiltSymbols[kPrimes + 1] == 0x2033 &&
                kBuiltSymbols[kPrimes + 2] == 0x2034 && kBuiltSymbols[kPrimes + 3] == 0x2057);
  const std::uint64_t n = elem.elem_data<PrimesElem>().count;
  if (n - 1 >= 4) [[unlikely]]
    return push_primes(r, n, styles);
  auto item = r.resolve_pushed(r.built_symbol(kPrimes + (n - 1), elem.span()), styles);
  if (!item) return std::unexpected(std::move(item.error()));
  return {};
}

}  // namespace morvane::library::math::ir

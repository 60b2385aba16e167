// Left-right groups, mid delimiters and the delimiters around tables.

#include <algorithm>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "morvane/library/generated/math.hpp"
#include "chains.hpp"
#include "resolver.hpp"
#include "significant.hpp"

namespace morvane::library::math::ir {

namespace {

bool is_identity(Rel s) { return s.rel.v == 1.0 && s.abs.abs == 0 && s.abs.em == 0; }

// Read once, as the library loads: a group then asks for none of them with a call.
const Rel g_default_size = LrElem::default_size();
const Element g_equation_elem = EquationElem::elem();
const Element g_lr_elem = LrElem::elem();

Rel size_of(const LrElem& lr, const StyleChain& styles, const ChainFields& fields) {
  return unset_under<LrElem>(lr.size, LrElem::k_size, styles, fields) ? g_default_size
                                                                      : lr.get_size(styles);
}

// The fence request for a size: a vertical target, 0.1 em short at most. Only what
// varies is kept: each delimiter's request is built where its glyph holds it, not copied
// whole from a request made once.
struct FenceRequest {
  std::optional<Rel> requested;
  RelAbs target;

  // The text size is read only for a size with an em part, which few groups have.
  FenceRequest(Rel size, const StyleChain& styles)
      : FenceRequest(size, resolve(size, [&] { return text_size_of(styles); })) {}
  FenceRequest(Rel size, RelAbs resolved) : target(resolved) {
    if (!is_identity(size)) requested = size;
  }

  // Built member by member: a request emplaced from no values is cleared whole first.
  void into(std::optional<StretchInfo>& slot, bool untargeted = false) const {
    slot.emplace(std::nullopt, requested, std::nullopt, std::nullopt,
                 untargeted ? RelAbs{Ratio{0}, target.abs} : target, Em(0.1), true);
  }
};

// Whether the default size has no em part: its request then holds for every chain.
const bool g_default_fixed = g_default_size.abs.em == 0;
// The request of a group that leaves its size at the default, as nearly every one does,
// made once as the library loads. Without an em part no text size enters it.
const FenceRequest g_default_request(g_default_size,
                                     resolve(g_default_size, [] { return Abs::zero(); }));

// Inlined: a group's two delimiters ask for it, and a call would spill the request.
[[gnu::always_inline]] inline void request_fence(GlyphItem& g, const FenceRequest& req) {
  Stretch& s = g.stretch.set();
  s.x.reset();
  req.into(s.y);
}

[[gnu::always_inline]] inline void request_fence(MathItem& item, const FenceRequest& req) {
  Component* c = item.component();
  if (GlyphItem* g = c != nullptr ? c->glyph() : nullptr) request_fence(*g, req);
}

// The component of an item of a delimiter's class, null for any other.
Component* delimiter_of(RawMathItem& r) {
  MathItem* i = r.item();
  Component* c = i != nullptr ? i->component() : nullptr;
  if (c == nullptr || !c->props.class_) return nullptr;
  const MathClass k = *c->props.class_;
  return k == MathClass::Opening || k == MathClass::Closing || k == MathClass::Fence ? c : nullptr;
}

template <class T>
bool is_weak_spacing(const T& r) {
  const MathItem* i = item_of(r);
  const auto* s = i != nullptr ? std::get_if<SpacingItem>(&i->v) : nullptr;
  return s != nullptr && s->weak;
}

// A sized group around one fenced item resizes its delimiters and stretched mids.
void resize_fenced(FencedItem& f, const FenceRequest& req) {
  if (f.open) request_fence(*f.open, req);
  if (f.close) request_fence(*f.close, req);
  auto stretch_mids = [&](MathItem& body) {
    Component* c = body.component();
    if (c == nullptr) return;
    auto restretch = [&](MathItem& i) {
      Component* ic = i.component();
      GlyphItem* g = ic != nullptr ? ic->glyph() : nullptr;
      if (g != nullptr && g->mid == MidDelimiter::Stretched) request_fence(i, req);
    };
    if (auto* group = std::get_if<GroupKind>(&c->kind)) {
      for (MathItem& i : group->items) restretch(i);
    } else {
      restretch(body);
    }
  };
  if (auto* own = std::get_if<Part<MathItem>>(&f.body)) {
    stretch_mids(**own);
  } else {
    auto& shared = std::get<SharedBody>(f.body);
    if (shared.index >= shared.shared->bodies.size())
      throw_internal("a shared fence body index past its list");
    stretch_mids(shared.shared->bodies[shared.index]);
  }
}

// A closed body's last punctuation keeps a thin space before the delimiter; trailing weak
// spacing goes.
// The list is walked back by address, not by index.
template <class List>
void close_body(List& out, bool closed) {
  auto* const first = out.data();
  auto* const last = past_significant(first, first + out.size());
  if (last == first) return;
  auto& significant = last[-1];
  MathItem* i = item_of(significant);
  Component* c = i != nullptr ? i->component() : nullptr;
  if (closed && c != nullptr && c->props.class_ == MathClass::Punctuation &&
      (c->props.size == MathSize::Text || c->props.size == MathSize::Display)) {
    if (!c->props.rspace) c->props.rspace = Em(1.0 / 6.0);
  } else if (is_weak_spacing(significant)) {
    out.erase(out.begin() + (&significant - first));
  }
}

// The fenced item of a body of one row, its delimiters in place, pushed where the group's
// range began. Inlined: nearly every group ends here, and its values then stay where
// they are.
[[gnu::always_inline]] inline SourceResult<void> push_fenced(Resolver& r, const Content& elem,
                                                             const StyleChain& styles,
                                                             const ChainFields& fields,
                                                             Part<FencedItem>&& fenced,
                                                             ItemList&& list, RawMathItem* lo) {
  // The group is built in its part, which the fenced item keeps.
  const auto props = fields.props(std::nullopt, elem.span());
  fenced->body = Part<MathItem>::make_in(*r.region, GroupKind{std::move(list)},
                                         fields.props(std::nullopt, Span::detached()), styles);
  fenced->balanced = true;
  if (lo == std::to_address(r.items.end())) {
    r.push_component(std::move(fenced), props, styles);
  } else {
    r.items.emplace(r.items.begin() + (lo - r.items.data()),
                    make_component(std::move(fenced), props, styles));
  }
  return {};
}

// The fenced item of a body with line breaks or alignment points, in `[first, last)`
// of the group's range `[lo, range_end)`: one item per segment, sized alike. Out of line:
// few bodies have either, and the common path keeps a small frame.
[[gnu::noinline]] SourceResult<void> push_fenced_rows(Resolver& r, const Content& elem,
                                                      const StyleChain& styles,
                                                      const ChainFields& fields,
                                                      Part<FencedItem>&& fenced, std::size_t lo,
                                                      std::size_t first, std::size_t last,
                                                      std::size_t range_end) {
  const auto at = [&r](std::size_t k) { return r.items.begin() + static_cast<std::ptrdiff_t>(k); };
  std::optional<MathItem>& open = fenced->open;
  std::optional<MathItem>& close = fenced->close;
  Preprocessed pre = process::preprocess(at(first), at(last), false, /*lr_body=*/true);
  r.items.erase(at(lo), at(range_end));
  RawList& out = pre.items;
  close_body(out, close.has_value());
  if (!close) {
    if (const auto k = last_significant(out); k && out[*k].is_linebreak()) {
      out.erase(out.begin() + static_cast<std::ptrdiff_t>(*k));
      --pre.linebreaks;
    }
  }

  if (pre.linebreaks > 0 || pre.saw_align) {
    std::vector<RawMathItem> output;
    auto shared = std::make_shared<SharedFenceSizing>();
    shared->styles = styles;
    std::vector<std::size_t> row_sizes;
    RawMathItem* row_start = out.data();
    RawMathItem* const end = out.data() + out.size();
    for (RawMathItem* p = row_start;; ++p) {
      if (p == end || p->is_linebreak()) {
        AlignedRow row = multiline::split_at_align(row_start, p, styles);
        row_sizes.push_back(row.segments.size());
        for (MathItem& s : row.segments) shared->bodies.push_back(std::move(s));
        if (p == end) break;
        row_start = p + 1;
      }
    }
    output.reserve(2 * shared->bodies.size());
    std::size_t index = 0;
    for (std::size_t row = 0; row < row_sizes.size(); ++row) {
      if (row > 0) output.emplace_back(LinebreakItem{});
      for (std::size_t s = 0; s < row_sizes[row]; ++s, ++index) {
        if (s > 0) output.emplace_back(AlignPointItem{});
        const bool first_seg = index == 0;
        const bool last_seg = index + 1 == shared->bodies.size();
        auto f = make_part<FencedItem>();
        if (first_seg && open) f->open = std::move(*open);
        if (last_seg && close) f->close = std::move(*close);
        f->body = SharedBody{shared, index};
        parts::note_owning();  // the count of the shared sizing
        f->balanced = true;
        output.emplace_back(
            make_component(std::move(f), fields.props(std::nullopt, elem.span()), styles));
      }
    }
    r.items.insert(at(lo), std::make_move_iterator(output.begin()),
                   std::make_move_iterator(output.end()));
    return {};
  }
  ItemList list;
  list.reserve(out.size());
  for (RawMathItem& raw : out) {
    if (MathItem* i = raw.item()) list.push_back(std::move(*i));
  }
  return push_fenced(r, elem, styles, fields, std::move(fenced), std::move(list),
                     r.items.data() + lo);
}

}  // namespace

SourceResult<void> resolve_lr(Resolver& r, const Content& elem, const StyleChain& styles) {
  const auto& lr = elem.elem_data<LrElem>();
  // A copy: the body's chains may take the slot the fields live in.
  const ChainFields fields = r.fields_of(styles);
  const Content* body = &lr.body;
  if (body->elem() == g_equation_elem) body = &body->elem_data<EquationElem>().body;
  if (body->elem() == g_lr_elem && is_identity(size_of(body->elem_data<LrElem>(), styles, fields)))
    body = &body->elem_data<LrElem>().body;
  const std::size_t start = r.items.size();
  if (auto done = r.resolve_into_self(*body, styles); !done) return done;
  // The range is walked by address: nothing below grows the stack, and an erase moves
  // only what follows the erased item.
  RawMathItem* const base = r.items.data();
  RawMathItem* lo = base + start;
  RawMathItem* hi = std::to_address(r.items.end());
  while (lo < hi && skipped_at_end(*lo)) ++lo;
  while (hi > lo && skipped_at_end(hi[-1])) --hi;
  const std::size_t n = static_cast<std::size_t>(hi - lo);
  // A group's own request is built in room left as it is: an empty optional of one
  // would be cleared whole first, on every group.
  static_assert(std::is_trivially_destructible_v<FenceRequest>);
  alignas(FenceRequest) unsigned char room[sizeof(FenceRequest)];
  const FenceRequest& req =
      !unset_under<LrElem>(lr.size, LrElem::k_size, styles, fields) || !g_default_fixed
          ? *::new (static_cast<void*>(room)) FenceRequest(lr.get_size(styles), styles)
          : g_default_request;

  if (n == 1) {
    Component* c = lo->item() != nullptr ? lo->item()->component() : nullptr;
    if (c == nullptr) return {};
    if (FencedItem* f = c->fenced()) {
      resize_fenced(*f, req);
    } else if (GlyphItem* g = c->glyph()) {
      req.into(g->stretch.set().y, /*untargeted=*/true);
    }
    return {};
  }
  // The ends that are delimiters open and close the group.
  bool has_open = false;
  bool has_close = false;
  if (n >= 2) {
    // Each end's component is found once: a request made through the item would find
    // it again, and so would the class set after it.
    for (RawMathItem* const at : {lo, hi - 1}) {
      Component* c = delimiter_of(*at);
      if (c == nullptr) continue;
      if (GlyphItem* g = c->glyph()) request_fence(*g, req);
      c->props.class_ = at == lo ? MathClass::Opening : MathClass::Closing;
      (at == lo ? has_open : has_close) = true;
    }
  }
  // Pending mids stretch, and whether the range holds a line break or an alignment point
  // is found on the same walk.
  bool plain = true;
  for (RawMathItem* p = lo; p != hi; ++p) {
    MathItem* i = p->item();
    if (i == nullptr) {
      plain = false;
      continue;
    }
    Component* c = i->component();
    GlyphItem* g = c != nullptr ? c->glyph() : nullptr;
    if (g != nullptr && g->mid == MidDelimiter::Pending) {
      g->mid = MidDelimiter::Stretched;
      request_fence(*i, req);
    }
  }

  // The inner range is preprocessed where it lies on the stack; its output then takes
  // its place there.
  const auto at = [&r, base](const RawMathItem* p) { return r.items.begin() + (p - base); };
  {
    RawMathItem* drop_a = nullptr;
    RawMathItem* drop_b = nullptr;
    if (has_open && is_weak_spacing(lo[1])) drop_a = lo + 1;
    if (has_close && is_weak_spacing(hi[-2]) && drop_a != hi - 2) drop_b = hi - 2;
    if (drop_b != nullptr) r.items.erase(at(drop_b)), --hi;
    if (drop_a != nullptr) r.items.erase(at(drop_a)), --hi;
  }
  RawMathItem* const range_end = hi;
  // The delimiters move straight into the fenced item that keeps them. Its members are
  // given: an item built from no values at all is cleared as a whole first.
  auto fenced =
      Part<FencedItem>::make_in(*r.region, std::nullopt, std::nullopt, Part<MathItem>(), false);
  RawMathItem* first = lo;
  RawMathItem* last = hi;
  if (has_open) {
    fenced->open.emplace(std::move(*first->item()));
    ++first;
  }
  if (has_close && first != last) {
    --last;
    fenced->close.emplace(std::move(*last->item()));
  }
  if (!plain) {
    const auto index = [base](const RawMathItem* p) { return static_cast<std::size_t>(p - base); };
    return push_fenced_rows(r, elem, styles, fields, std::move(fenced), index(lo), index(first),
                            index(last), index(range_end));
  }
  // A body without line breaks and alignment points, as nearly every one is, is
  // preprocessed straight into the list its group keeps.
  ItemList list = process::preprocess_plain(at(first), at(last), /*lr_body=*/true);
  r.items.erase(at(lo), at(range_end));
  close_body(list, fenced->close.has_value());
  return push_fenced(r, elem, styles, fields, std::move(fenced), std::move(list), lo);
}

SourceResult<void> resolve_mid(Resolver& r, const Content& elem, const StyleChain& styles) {
  const std::size_t start = r.items.size();
  if (auto done = r.resolve_into_self(elem.elem_data<MidElem>().body, styles); !done) return done;
  for (std::size_t k = start; k < r.items.size(); ++k) {
    MathItem* i = r.items[k].item();
    Component* c = i != nullptr ? i->component() : nullptr;
    if (c == nullptr) continue;
    if (GlyphItem* g = c->glyph()) g->mid = MidDelimiter::Pending;
    c->props.class_ = MathClass::Relation;
  }
  return {};
}

SourceResult<void> resolve_delimiters(Resolver& r, const StyleChain& styles, MathItem body,
                                      std::optional<char32_t> open, std::optional<char32_t> close,
                                      Span span) {
  std::optional<MathItem> sides[2];
  const std::optional<char32_t> chars[2] = {open, close};
  for (int k = 0; k < 2; ++k) {
    if (!chars[k]) continue;
    auto item = r.resolve_into_item(r.symbol(*chars[k], span), styles);
    if (!item) return std::unexpected(std::move(item.error()));
    stretch_to_base(*item, 1.1);
    sides[k] = std::move(*item);
  }
  r.push(
      make_fenced(std::move(sides[0]), std::move(sides[1]), std::move(body), false, styles, span));
  return {};
}

}  // namespace morvane::library::math::ir

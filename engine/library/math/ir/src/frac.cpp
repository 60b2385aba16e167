// Fractions in their three styles and binomials.

#include <span>
#include <utility>
#include <vector>

#include "morvane/library/generated/foundations.hpp"
#include "morvane/library/generated/math.hpp"
#include "morvane/library/math/elements.hpp"
#include "chains.hpp"
#include "resolver.hpp"

namespace morvane::library::math::ir {

namespace {

// Read once, as the library loads: a fraction then takes it without a call.
const FracStyle g_default_style = FracElem::default_style();

// The parentheses the markup parser took off a part, put back as a left-right group.
const Content& reparenthesized(Resolver& r, const Content& part) {
  // Both parentheses carry detached spans, as neither stands in the source at this point. The
  // group is a local here, so the resolver stores it and the caller gets a reference that outlasts
  // this call.
  Content open = r.symbol(U'(', Span::detached());
  Content close = r.symbol(U')', Span::detached());
  Content lr = Content::make(LrElem{{}, Content::make(SequenceElem{{open, part, close}})});
  return r.store(std::move(lr));
}

// Inlined: a vertical fraction, nearly every one, then passes nothing to it.
[[gnu::always_inline]] inline SourceResult<void> vertical_frac_like(
    Resolver& r, const StyleChain& styles, const ChainFields& outer, const Content& num,
    std::span<const Content* const> denoms, bool binom, Span span) {
  // Both parts take the same size, one step from the outer one; only the denominator's chain is
  // cramped as well.
  const MathSize size = style::numerator_size(outer.size);
  const StyleChain& num_chain = sized_chain(r, styles, outer, size, false);
  const StyleChain& denom_chain = sized_chain(r, styles, outer, size, true);
  // The parts are resolved where the fraction keeps them, spaces until then.
  auto part = Part<FractionItem>::make_in(*r.region, SpaceItem{}, SpaceItem{}, Em(0.1), !binom);
  if (auto done = r.resolve_in_space(part->num, num, num_chain); !done) return done;
  // A lone denominator is resolved where it is; several are joined by commas first.
  const Content* denom = denoms.size() == 1 ? denoms.front() : nullptr;
  // Denominators a, b and c become the sequence a , b , c: five entries, within the six reserved.
  // An empty list leaves `joined` as a default content, which is resolved like any other.
  if (denom == nullptr) {
    Content joined;
    if (!denoms.empty()) {
      std::vector<Content> parts;
      parts.reserve(denoms.size() * 2);
      for (const Content* d : denoms) {
        if (!parts.empty()) parts.push_back(r.symbol(U',', span));
        parts.push_back(*d);
      }
      joined = Content::make(SequenceElem{std::move(parts)});
    }
    // `joined` ends with this block while `denom` is read after it, so the content is handed to
    // the resolver to keep.
    denom = &r.store(std::move(joined));
  }
  if (auto done = r.resolve_in_space(part->denom, *denom, denom_chain); !done) return done;
  // A plain fraction is finished here and pushed as it is. A binomial's is held back, since it
  // becomes the body of a fenced item.
  if (!binom) {
    r.push_component(std::move(part), ClassFreeProps{outer, span}, styles);
    return {};
  }
  auto frac = make_component(std::move(part), outer.props(std::nullopt, span), styles);
  // The parentheses are resolved under the outer `styles`, not under the parts' smaller chains,
  // and are then stretched by ratio 1.0.
  auto open = r.resolve_into_item(r.symbol(U'(', span), styles);
  if (!open) return std::unexpected(std::move(open.error()));
  auto close = r.resolve_into_item(r.symbol(U')', span), styles);
  if (!close) return std::unexpected(std::move(close.error()));
  stretch_to_base(*open, 1.0);
  stretch_to_base(*close, 1.0);
  r.push(make_fenced(std::move(*open), std::move(*close), std::move(frac), false, styles, span));
  return {};
}

}  // namespace

// Asks a glyph to stretch vertically to `ratio`, with no fixed length added: 1.1 asks for 110%, at
// most 0.1 em short. An item that is not a glyph is left as it is. Any earlier request on either
// axis is dropped.
void stretch_to_base(MathItem& item, double ratio) {
  Component* c = item.component();
  GlyphItem* g = c != nullptr ? c->glyph() : nullptr;
  if (g == nullptr) return;
  StretchInfo info;
  info.target = RelAbs{Ratio{ratio}, Abs::zero()};
  info.shortfall = Em(0.1);
  info.explicit_ = true;
  Stretch& s = g->stretch.set();
  s.x.reset();
  s.y = info;
}

// Vertical and skewed fractions set their parts under smaller chains and push one item; a
// horizontal one keeps `styles` and pushes three. An error from any part returns before this
// function pushes anything.
SourceResult<void> resolve_frac(Resolver& r, const Content& elem, const StyleChain& styles) {
  const auto& f = elem.elem_data<FracElem>();
  // A copy: the parts' chains may take the slot the fields live in.
  const ChainFields outer = r.fields_of(styles);
  const FracStyle style = unset_under<FracElem>(f.style, FracElem::k_style, styles, outer)
                              ? g_default_style
                              : f.get_style(styles);
  switch (style) {
    case FracStyle::Vertical: {
      const Content* const denom[] = {&f.denom};
      return vertical_frac_like(r, styles, outer, f.num, denom, false, elem.span());
    }
    case FracStyle::Skewed: {
      // The parts get the same chains as in a vertical fraction, while the slash keeps the outer
      // size and is stretched by ratio 1.0.
      const MathSize size = style::numerator_size(outer.size);
      auto n = r.resolve_into_item(f.num, sized_chain(r, styles, outer, size, false));
      if (!n) return std::unexpected(std::move(n.error()));
      auto d = r.resolve_into_item(f.denom, sized_chain(r, styles, outer, size, true));
      if (!d) return std::unexpected(std::move(d.error()));
      auto slash = r.resolve_into_item(r.symbol(U'\u2044', elem.span()), styles);
      if (!slash) return std::unexpected(std::move(slash.error()));
      stretch_to_base(*slash, 1.0);
      r.push(make_component(
          make_part<SkewedFractionItem>(std::move(*n), std::move(*d), std::move(*slash)),
          outer.props(std::nullopt, elem.span()), styles));
      return {};
    }
    case FracStyle::Horizontal:
      break;
  }
  // Only the horizontal style gets this far, so the other two set their parts without the
  // parentheses that were taken off.
  const Content& num = f.get_num_deparenthesized(styles) ? reparenthesized(r, f.num) : f.num;
  const Content& denom =
      f.get_denom_deparenthesized(styles) ? reparenthesized(r, f.denom) : f.denom;
  auto n = r.resolve_into_item(num, styles);
  if (!n) return std::unexpected(std::move(n.error()));
  auto slash = r.resolve_into_item(r.symbol(U'/', elem.span()), styles);
  if (!slash) return std::unexpected(std::move(slash.error()));
  // Spacing the slash already has is kept and only an unset side becomes zero; the class is
  // replaced in any case.
  if (Component* c = slash->component()) {
    if (!c->props.lspace) c->props.lspace = Em(0);
    if (!c->props.rspace) c->props.rspace = Em(0);
    c->props.class_ = MathClass::Binary;
  }
  auto d = r.resolve_into_item(denom, styles);
  if (!d) return std::unexpected(std::move(d.error()));
  // The three go on the stack in reading order as separate items, not wrapped in a component of
  // their own.
  r.push(std::move(*n));
  r.push(std::move(*slash));
  r.push(std::move(*d));
  return {};
}

SourceResult<void> resolve_binom(Resolver& r, const Content& elem, const StyleChain& styles) {
  const auto& b = elem.elem_data<BinomElem>();
  // The list holds addresses of the element's own contents, so no denominator is copied unless
  // several have to be joined.
  std::vector<const Content*> lower;
  lower.reserve(b.lower.size());
  for (const Content& c : b.lower) lower.push_back(&c);
  // Taken by value, as in `resolve_frac`: the helper still reads these fields after it has made
  // both chains.
  const ChainFields fields = r.fields_of(styles);
  return vertical_frac_like(r, styles, fields, b.upper, lower, true, elem.span());
}

}  // namespace morvane::library::math::ir

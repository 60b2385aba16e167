// Stretched glyphs, underlines and the under/over spreaders.

#include <cmath>

#include "morvane/library/generated/math.hpp"
#include "morvane/library/math/elements.hpp"
#include "resolver.hpp"

namespace morvane::library::math::ir {

namespace {

// Turns spreader, underline and stretch elements into math items and pushes them on the resolver.
// Each path first resolves the body to a single item and hands back its error, if it has one,
// before pushing anything. A spreader then makes an accent of the body and a stretchable mark, and
// hangs an annotation on it as a script. A stretch element instead writes its request into the
// glyph its body became, combining it with requests that nested stretch elements left there, where
// products that are not finite count as zero.
double finite_or_zero(double v) { return std::isfinite(v) ? v : 0.0; }

SourceResult<void> spreader(Resolver& r, const StyleChain& styles, const Content& body,
                            const std::optional<Content>& annotation, char32_t c, bool below,
                            Span span) {
  auto base = r.resolve_into_item(body, styles);
  if (!base) return std::unexpected(std::move(base.error()));
  auto mark = r.resolve_into_item(r.symbol(c, span), styles);
  if (!mark) return std::unexpected(std::move(mark.error()));
  // A mark that is no component passes through as it is; a component without a glyph takes the
  // class but no stretch.
  if (Component* mc = mark->component()) {
    if (GlyphItem* g = mc->glyph()) {
      StretchInfo info;
      info.explicit_ = true;
      g->stretch = Stretch{info, std::nullopt};
    }
    mc->props.class_ = MathClass::Diacritic;
  }
  auto accent = make_accent(std::move(*base), std::move(*mark), below, false, true, styles);
  if (!annotation) {
    r.push(std::move(accent));
    return {};
  }
  // The note is set in superscript style on either side; below the base it is cramped as well.
  std::vector<Style> added{style::style_for_superscript(styles)};
  if (below) added.push_back(EquationElem::style_cramped(true));
  auto note = r.resolve_into_item(r.store(*annotation), r.chain(styles, std::move(added)));
  if (!note) return std::unexpected(std::move(note.error()));
  // Only one of the two is filled: `b` when the mark is below, else `t`, so the note lands on the
  // mark's side.
  std::optional<MathItem> t, b;
  (below ? b : t) = std::move(*note);
  r.push(make_scripts(std::move(accent), std::move(t), std::move(b), std::nullopt, std::nullopt,
                      std::nullopt, std::nullopt, styles));
  return {};
}

// The outer optional tells whether the element is an `E`, the inner result whether resolving it
// worked. A failed spreader is thus still a match and ends the search in resolve_spreader.
template <class E>
std::optional<SourceResult<void>> try_spreader(Resolver& r, const Content& elem,
                                               const StyleChain& styles, char32_t c, bool below) {
  if (!elem.is<E>()) return std::nullopt;
  const auto& e = elem.elem_data<E>();
  return spreader(r, styles, e.body, e.get_annotation(styles), c, below, elem.span());
}

}  // namespace

std::optional<SourceResult<void>> resolve_spreader(Resolver& r, const Content& elem,
                                                   const StyleChain& styles) {
  if (auto d = try_spreader<OverbraceElem>(r, elem, styles, 0x23DE, false)) return d;
  if (auto d = try_spreader<UnderbraceElem>(r, elem, styles, 0x23DF, true)) return d;
  if (auto d = try_spreader<OverbracketElem>(r, elem, styles, 0x23B4, false)) return d;
  if (auto d = try_spreader<UnderbracketElem>(r, elem, styles, 0x23B5, true)) return d;
  if (auto d = try_spreader<OverparenElem>(r, elem, styles, 0x23DC, false)) return d;
  if (auto d = try_spreader<UnderparenElem>(r, elem, styles, 0x23DD, true)) return d;
  if (auto d = try_spreader<OvershellElem>(r, elem, styles, 0x23E0, false)) return d;
  if (auto d = try_spreader<UndershellElem>(r, elem, styles, 0x23E1, true)) return d;
  return std::nullopt;
}

SourceResult<void> resolve_underline(Resolver& r, const Content& elem, const StyleChain& styles) {
  auto body = r.resolve_into_item(elem.elem_data<MathUnderlineElem>().body, styles);
  if (!body) return std::unexpected(std::move(body.error()));
  r.push(make_line(std::move(*body), true, styles, elem.span()));
  return {};
}

SourceResult<void> resolve_stretch(Resolver& r, const Content& elem, const StyleChain& styles) {
  const auto& s = elem.elem_data<StretchElem>();
  auto item = r.resolve_into_item(s.body, styles);
  if (!item) return std::unexpected(std::move(item.error()));
  Component* c = item->component();
  GlyphItem* g = c != nullptr ? c->glyph() : nullptr;
  // Only a lone glyph can carry a request: any other body is pushed unchanged and the size is
  // dropped.
  if (g == nullptr) {
    r.push(std::move(*item));
    return {};
  }
  const Rel size = s.get_size(styles);
  const RelAbs resolved = resolve_rel(size, styles);
  // 100% with no length is the identity. It still sets a target below, but leaves `requested`
  // alone.
  const bool custom = !(size.rel.v == 1.0 && size.abs.abs == 0 && size.abs.em == 0);
  for (const Axis a : {Axis::X, Axis::Y}) {
    auto& info = g->stretch.set().axis(a);
    if (!info) {
      StretchInfo fresh;
      if (custom) fresh.requested = size;
      fresh.target = resolved;
      info = fresh;
    } else {
      // The body was resolved first, so what is here came from further in. The waiting outer
      // request is folded into the target before the new one takes its place: a target of 50% +
      // 2pt under an outer 200% + 1pt becomes 100% + 5pt.
      if (info->outer) {
        const RelAbs o = *info->outer;
        info->target =
            RelAbs{Ratio{finite_or_zero(o.rel.v * info->target.rel.v)},
                   Abs::raw(finite_or_zero(o.rel.v * info->target.abs.to_raw()) + o.abs.to_raw())};
      }
      info->outer = resolved;
      if (custom) {
        if (!info->requested) {
          info->requested = size;
        } else {
          // The new size applies to the result of the old one: its ratio scales both parts of `q`,
          // and its own length is added unscaled.
          const Rel q = *info->requested;
          const double k = size.rel.v;
          info->requested = Rel{Ratio{finite_or_zero(q.rel.v * k)},
                                Length{size.abs.abs + finite_or_zero(k * q.abs.abs),
                                       size.abs.em + finite_or_zero(k * q.abs.em)}};
        }
      }
    }
    info->shortfall = Em(0);
    info->explicit_ = true;
  }
  r.push(std::move(*item));
  return {};
}

}  // namespace morvane::library::math::ir

// Roots, accents and cancel lines.

#include <unicode/uchar.h>

#include "morvane/library/generated/math.hpp"
#include "morvane/library/math/elements.hpp"
#include "morvane/library/generated/text.hpp"
#include "morvane/library/text/props.hpp"
#include "morvane/library/text/variations.hpp"
#include "morvane/library/visualize/paint.hpp"
#include "chains.hpp"
#include "resolver.hpp"

namespace morvane::library::math::ir {

namespace {

// The four bracket code points are listed by hand because they are not combining marks, so the
// class lookup would miss them. Other marks go by their canonical combining class, where 220 means
// attached below: U+0332 has 220 and gives true, U+0302 has 230 and gives false.
bool goes_below(char32_t c) {
  if (c == 0x23B5 || c == 0x23DD || c == 0x23DF || c == 0x23E1) return true;
  return u_getCombiningClass(static_cast<UChar32>(c)) == 220;
}

// The default is asked for out of line: found once, as the library loads.
const std::optional<Content>& g_default_index = RootElem::default_index();

// When neither the element nor the chain sets an index, the default found at load time is copied
// instead of looked up again. An empty result means the root has no index, and the caller then
// leaves that part unset.
std::optional<Content> index_of(const RootElem& root, const StyleChain& styles,
                                const ChainFields& fields) {
  return unset_under<RootElem>(root.index, RootElem::k_index, styles, fields)
             ? g_default_index
             : root.get_index(styles);
}

}  // namespace

SourceResult<void> resolve_root(Resolver& r, const Content& elem, const StyleChain& styles) {
  const auto& root = elem.elem_data<RootElem>();
  const ChainFields fields = r.fields_of(styles);
  const StyleChain& radicand_styles = cramped_chain(r, styles, fields);
  // The parts are resolved where the radical keeps them, spaces until then.
  auto item = Part<RadicalItem>::make_in(*r.region, SpaceItem{}, std::nullopt, SpaceItem{});
  // A failure here or below returns before the push, so no half-built radical reaches the
  // resolver's items.
  if (auto done = r.resolve_in_space(item->radicand, root.radicand, radicand_styles); !done)
    return done;
  if (Component* c = item->radicand.component()) {
    if (auto* multi = std::get_if<MultilineItem>(&c->kind)) multi->centered = true;
  }
  if (const auto content = index_of(root, styles, fields)) {
    // The radicand's chain has the outer fields, cramped.
    ChainFields radicand_fields = fields;
    radicand_fields.cramped = true;
    // Built on the radicand's chain, so the index is ScriptScript whatever size surrounds the
    // root.
    const StyleChain& index_styles =
        sized_chain(r, radicand_styles, radicand_fields, MathSize::ScriptScript, false);
    auto index = r.resolve_into_item(r.store(*content), index_styles);
    if (!index) return std::unexpected(std::move(index.error()));
    item->index = std::move(*index);
  }
  // The sign takes the outer styles, not the cramped ones made for the radicand.
  if (auto done = r.resolve_in_space(item->sign, r.symbol(U'\u221A', elem.span()), styles); !done)
    return done;
  if (Component* c = item->sign.component()) {
    if (GlyphItem* g = c->glyph()) {
      // The sign is to grow in height alone: the x request is cleared, and y asks for a ratio of
      // 1.0 with nothing added.
      Stretch& s = g->stretch.set();
      s.x.reset();
      // Built member by member: a request emplaced from no values is cleared whole first.
      s.y.emplace(std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                  RelAbs{Ratio{1.0}, Abs::zero()}, Em(0), true);
    }
  }
  r.push_component(std::move(item), ClassFreeProps{fields, elem.span()}, styles);
  return {};
}

SourceResult<void> resolve_accent(Resolver& r, const Content& elem, const StyleChain& styles) {
  const auto& a = elem.elem_data<AccentElem>();
  const char32_t mark = a.accent.c;
  const bool below = goes_below(mark);
  const bool dotless = a.get_dotless(styles);
  const StyleChain* base_styles = &styles;
  // Only a mark that sits above changes the styles of its base; under a mark below, the base keeps
  // the caller's chain and no new one is made.
  if (!below) {
    std::vector<Style> added{EquationElem::style_cramped(true)};
    if (dotless) {
      text::FontFeatures features;
      // The OpenType feature for dotless forms, so that an i or j loses its dot under the mark.
      features.list.emplace_back(text::Tag::of("dtls"), 1);
      added.emplace_back(Property{TextElem::elem(), TextElem::k_features,
                                  Block::of<text::FontFeatures>(std::move(features))});
    }
    base_styles = &r.chain(styles, std::move(added));
  }
  auto base = r.resolve_into_item(a.base, *base_styles);
  if (!base) return std::unexpected(std::move(base.error()));
  // Resolved with the caller's styles, so neither the cramping nor the dotless feature of the base
  // reaches the mark.
  auto accent = r.resolve_into_item(r.symbol(mark, elem.span()), styles);
  if (!accent) return std::unexpected(std::move(accent.error()));
  if (Component* c = accent->component()) {
    // Set whatever class the symbol itself resolved to.
    c->props.class_ = MathClass::Diacritic;
    if (GlyphItem* g = c->glyph()) {
      StretchInfo info;
      info.target = resolve_rel(a.get_size(styles), styles);
      info.shortfall = Em(0.5);
      info.explicit_ = true;
      // Replaces the whole request: x gets the target size and y stays empty, so the mark widens
      // but does not grow taller.
      g->stretch = Stretch{info, std::nullopt};
    }
  }
  r.push(make_accent(std::move(*base), std::move(*accent), below, dotless, false, styles));
  return {};
}

SourceResult<void> resolve_cancel(Resolver& r, const Content& elem, const StyleChain& styles) {
  const auto& c = elem.elem_data<CancelElem>();
  auto body = r.resolve_into_item(c.body, styles);
  if (!body) return std::unexpected(std::move(body.error()));
  const RelAbs length = resolve_rel(c.get_length(styles), styles);
  FixedStroke fallback = default_fixed_stroke();
  // A stroke that gives only a thickness keeps it and takes its paint from here, so the line
  // follows the text's fill.
  fallback.paint = paint_as_decoration(TextElem::get_fill(styles));
  const FixedStroke stroke =
      unwrap_or(resolve(c.get_stroke(styles), [&] { return text_size_of(styles); }), fallback);
  const bool cross = c.get_cross(styles);
  // A cross overrides inversion: with both set, the item gets cross true and inverted false.
  const bool inverted = !cross && c.get_inverted(styles);
  // Read before the body is moved into the item below. The cancelled result carries this class, so
  // a struck-out relation still counts as a relation.
  const MathClass cls = body->effective_class();
  parts::note_owning();  // the stroke's paint
  auto item =
      make_part<CancelItem>(std::move(*body), stroke, length, c.get_angle(styles), cross, inverted);
  r.push(make_component(std::move(item), r.props(styles, cls, elem.span()), styles));
  return {};
}

}  // namespace morvane::library::math::ir

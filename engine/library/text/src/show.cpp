/*
 * Turns decoration, shift and smallcaps elements into the plain records that text layout can
 * carry. Each public function takes the element out of its Content, reads the properties through
 * the style chain and resolves lengths against the current text size. Automatic strokes and
 * offsets stay open in the line records, while highlight strokes are completed here.
 */
#include "morvane/library/text/show.hpp"

#include <cmath>

#include "morvane/library/generated/markup.hpp"
#include "morvane/library/generated/text.hpp"
#include "morvane/library/text/style.hpp"

namespace morvane::library::text {
namespace {

ResolvedStroke line_stroke(const Smart<Stroke>& s, const StyleChain& styles) {
  // An automatic stroke stays open: it takes the text's colour and the font's
  // thickness when it is drawn.
  if (s.is_auto()) return ResolvedStroke{};
  return resolve(s.custom_value(), [&] { return text_size(styles); });
}

Smart<Abs> line_offset(const Smart<Length>& o, const StyleChain& styles) {
  // Auto is passed on, not turned into zero, so the two can still be told apart later.
  if (o.is_auto()) return Smart<Abs>();
  return Smart<Abs>::custom(resolve_length(o.custom_value(), styles));
}

// A length as em of the enclosing size: a non-finite quotient counts as zero.
double em_value(Length l, Abs size) {
  // With 3pt + 0.5em at a size of 12pt this gives 3 / 12 + 0.5 = 0.75. At size zero the quotient
  // is infinite or NaN, so the absolute part is dropped and the em part kept.
  double abs = length_abs(l) / size;
  if (!std::isfinite(abs)) abs = 0;
  const double em = abs + l.em;
  return std::isnan(em) ? 0 : em;
}

template <class E>
ShiftSettings shift_of(const E& e, const StyleChain& styles, ScriptKind kind) {
  const Abs size = text_size(styles);
  ShiftSettings out;
  out.typographic = e.get_typographic(styles);
  // A custom baseline changes sign on its way to shift: 0.2em becomes -0.2em. With auto, shift
  // keeps its default.
  const Smart<Length> baseline = e.get_baseline(styles);
  if (baseline.is_custom())
    out.shift = Smart<Em>::custom(Em(-em_value(baseline.custom_value(), size)));
  const Smart<TextSize> scale = e.get_size(styles);
  if (scale.is_custom())
    out.size = Smart<Em>::custom(Em(em_value(scale.custom_value().length, size)));
  out.kind = kind;
  return out;
}

// The caller picks E, so c must hold that very element type.
template <class E>
const E& data(const Content& c) {
  return c.elem_data<E>();
}

}  // namespace

Decoration underline_decoration(const Content& c, const StyleChain& styles) {
  const auto& e = data<UnderlineElem>(c);
  return Decoration{UnderlineLine{line_stroke(e.get_stroke(styles), styles),
                                  line_offset(e.get_offset(styles), styles), e.get_evade(styles),
                                  e.get_background(styles)},
                    resolve_length(e.get_extent(styles), styles)};
}

Decoration overline_decoration(const Content& c, const StyleChain& styles) {
  const auto& e = data<OverlineElem>(c);
  return Decoration{OverlineLine{line_stroke(e.get_stroke(styles), styles),
                                 line_offset(e.get_offset(styles), styles), e.get_evade(styles),
                                 e.get_background(styles)},
                    resolve_length(e.get_extent(styles), styles)};
}

Decoration strike_decoration(const Content& c, const StyleChain& styles) {
  const auto& e = data<StrikeElem>(c);
  return Decoration{
      StrikethroughLine{line_stroke(e.get_stroke(styles), styles),
                        line_offset(e.get_offset(styles), styles), e.get_background(styles)},
      resolve_length(e.get_extent(styles), styles)};
}

Decoration highlight_decoration(const Content& c, const StyleChain& styles) {
  const auto& e = data<HighlightElem>(c);
  const auto size = [&] { return text_size(styles); };
  HighlightLine line;
  line.fill = e.get_fill(styles);
  line.stroke = e.get_stroke(styles).map([&](const std::optional<std::optional<Stroke>>& side) {
    // A side not given, or given as none, has no stroke; one given is completed.
    if (!side || !*side) return std::optional<FixedStroke>();
    // FixedStroke has no open parts, so whatever the side leaves out is filled with defaults at
    // this point.
    return std::optional<FixedStroke>(unwrap_or_default(resolve(**side, size)));
  });
  line.top_edge = e.get_top_edge(styles);
  line.bottom_edge = e.get_bottom_edge(styles);
  // A corner without a radius gets a default RelAbs, so the record needs no optional corners.
  line.radius = e.get_radius(styles).map(
      [&](const std::optional<Rel>& r) { return r ? library::resolve(*r, size) : RelAbs{}; });
  return Decoration{std::move(line), resolve_length(e.get_extent(styles), styles)};
}

// Whatever is not a SuperElem is read as a SubElem, so callers must pass one of the two.
ShiftSettings shift_settings(const Content& c, const StyleChain& styles) {
  if (c.is<SuperElem>()) return shift_of(data<SuperElem>(c), styles, ScriptKind::Super);
  return shift_of(data<SubElem>(c), styles, ScriptKind::Sub);
}

Smallcaps smallcaps_mode(const Content& c, const StyleChain& styles) {
  return data<SmallcapsElem>(c).get_all(styles) ? Smallcaps::All : Smallcaps::Minuscules;
}

}  // namespace morvane::library::text

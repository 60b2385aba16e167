#include "morvane/library/generated/emph.hpp"
#include "morvane/library/generated/strong.hpp"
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
  if (o.is_auto()) return Smart<Abs>();
  return Smart<Abs>::custom(resolve_length(o.custom_value(), styles));
}

// A length as em of the enclosing size: a non-finite quotient counts as zero.
double em_value(Length l, Abs size) {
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
  const Smart<Length> baseline = e.get_baseline(styles);
  if (baseline.is_custom())
    out.shift = Smart<Em>::custom(Em(-em_value(baseline.custom_value(), size)));
  const Smart<TextSize> scale = e.get_size(styles);
  if (scale.is_custom())
    out.size = Smart<Em>::custom(Em(em_value(scale.custom_value().length, size)));
  out.kind = kind;
  return out;
}

Content with_decoration(const Content& body, Decoration d) {
  return TextElem::set_decorations(body, Decorations{{std::move(d)}});
}

template <class E>
const E& data(const Content& c) {
  return c.elem_data<E>();
}

SourceResult<Content> underline_rule(const Content& c, Engine&, const StyleChain& s) {
  return with_decoration(data<UnderlineElem>(c).body, underline_decoration(c, s));
}
SourceResult<Content> overline_rule(const Content& c, Engine&, const StyleChain& s) {
  return with_decoration(data<OverlineElem>(c).body, overline_decoration(c, s));
}
SourceResult<Content> strike_rule(const Content& c, Engine&, const StyleChain& s) {
  return with_decoration(data<StrikeElem>(c).body, strike_decoration(c, s));
}
SourceResult<Content> highlight_rule(const Content& c, Engine&, const StyleChain& s) {
  return with_decoration(data<HighlightElem>(c).body, highlight_decoration(c, s));
}
SourceResult<Content> sub_rule(const Content& c, Engine&, const StyleChain& s) {
  return TextElem::set_script_shift(data<SubElem>(c).body, shift_settings(c, s));
}
SourceResult<Content> super_rule(const Content& c, Engine&, const StyleChain& s) {
  return TextElem::set_script_shift(data<SuperElem>(c).body, shift_settings(c, s));
}
SourceResult<Content> smallcaps_rule(const Content& c, Engine&, const StyleChain& s) {
  return TextElem::set_smallcaps_mode(data<SmallcapsElem>(c).body, smallcaps_mode(c, s));
}
SourceResult<Content> strong_rule(const Content& c, Engine&, const StyleChain& s) {
  const auto& strong = data<StrongElem>(c);
  return TextElem::set_weight_delta(strong.body, WeightDelta{strong.get_delta(s)});
}
SourceResult<Content> emph_rule(const Content& c, Engine&, const StyleChain&) {
  return TextElem::set_italic_toggle(data<EmphElem>(c).body, ItalicToggle{true});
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
    return std::optional<FixedStroke>(unwrap_or_default(resolve(**side, size)));
  });
  line.top_edge = e.get_top_edge(styles);
  line.bottom_edge = e.get_bottom_edge(styles);
  line.radius = e.get_radius(styles).map(
      [&](const std::optional<Rel>& r) { return r ? library::resolve(*r, size) : RelAbs{}; });
  return Decoration{std::move(line), resolve_length(e.get_extent(styles), styles)};
}

ShiftSettings shift_settings(const Content& c, const StyleChain& styles) {
  if (c.is<SuperElem>()) return shift_of(data<SuperElem>(c), styles, ScriptKind::Super);
  return shift_of(data<SubElem>(c), styles, ScriptKind::Sub);
}

Smallcaps smallcaps_mode(const Content& c, const StyleChain& styles) {
  return data<SmallcapsElem>(c).get_all(styles) ? Smallcaps::All : Smallcaps::Minuscules;
}

void register_text_rules(NativeRuleMap& map, Target paged) {
  map.register_rule(UnderlineElem::elem(), paged, underline_rule);
  map.register_rule(OverlineElem::elem(), paged, overline_rule);
  map.register_rule(StrikeElem::elem(), paged, strike_rule);
  map.register_rule(HighlightElem::elem(), paged, highlight_rule);
  map.register_rule(SubElem::elem(), paged, sub_rule);
  map.register_rule(SuperElem::elem(), paged, super_rule);
  map.register_rule(SmallcapsElem::elem(), paged, smallcaps_rule);
  map.register_rule(StrongElem::elem(), paged, strong_rule);
  map.register_rule(EmphElem::elem(), paged, emph_rule);
}

}  // namespace morvane::library::text

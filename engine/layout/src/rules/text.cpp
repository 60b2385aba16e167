// Strong and emphasized text, scripts, decorations and small capitals: the body with the
// text field the paragraph reads, computed from the element and the chain at it.

#include "morvane/layout/text_rules.hpp"
#include "morvane/library/generated/emph.hpp"
#include "morvane/library/generated/strong.hpp"
#include "morvane/library/generated/text.hpp"
#include "morvane/library/text/show.hpp"

namespace morvane::layout::rules {

namespace text = library::text;

namespace {

// Turns text-styling elements into their own body with one TextElem property set on it, so no
// wrapper element is left for layout to handle. The four line and background rules compute a
// Decoration from the element and chain and pass it through the helper here, which wraps it in a
// one-entry list. Subscript and superscript share a template that reads their settings and hands
// them to show_script. The remaining rules set their property directly.
Content decorated(const Content& body, text::Decoration d) {
  return library::TextElem::set_decorations(body, text::Decorations{{std::move(d)}});
}

// Works for an element type that has a body and getters for size, typographic and baseline; the
// kind argument is all that tells the two callers apart.
template <class E>
Content script(const Content& elem, const StyleChain& styles, text::ScriptKind kind) {
  const auto& e = elem.elem_data<E>();
  const library::Smart<text::TextSize> size = e.get_size(styles);
  // Only a custom size is unwrapped from TextSize into a plain length. Otherwise this keeps its
  // default state, which show_script tests before it sets a size.
  library::Smart<library::Length> length;
  if (size.is_custom())
    length = library::Smart<library::Length>::custom(size.custom_value().length);
  return show_script(styles, e.body, e.get_typographic(styles), e.get_baseline(styles), length,
                     kind);
}

}  // namespace

// The delta is read through the chain, so set rules can change it, and it is passed on as a
// difference, not as a final weight.
RuleResult STRONG_RULE(const Content& elem, Engine&, const StyleChain& styles) {
  const auto& e = elem.elem_data<library::StrongElem>();
  return library::TextElem::set_weight_delta(e.body, text::WeightDelta{e.get_delta(styles)});
}

// Passes a toggle and not a fixed italic style; nothing is read from the chain.
RuleResult EMPH_RULE(const Content& elem, Engine&, const StyleChain&) {
  return library::TextElem::set_italic_toggle(elem.elem_data<library::EmphElem>().body,
                                              text::ItalicToggle{true});
}

RuleResult SUB_RULE(const Content& elem, Engine&, const StyleChain& styles) {
  return script<library::SubElem>(elem, styles, text::ScriptKind::Sub);
}

RuleResult SUPER_RULE(const Content& elem, Engine&, const StyleChain& styles) {
  return script<library::SuperElem>(elem, styles, text::ScriptKind::Super);
}

RuleResult UNDERLINE_RULE(const Content& elem, Engine&, const StyleChain& styles) {
  return decorated(elem.elem_data<library::UnderlineElem>().body,
                   text::underline_decoration(elem, styles));
}

RuleResult OVERLINE_RULE(const Content& elem, Engine&, const StyleChain& styles) {
  return decorated(elem.elem_data<library::OverlineElem>().body,
                   text::overline_decoration(elem, styles));
}

RuleResult STRIKE_RULE(const Content& elem, Engine&, const StyleChain& styles) {
  return decorated(elem.elem_data<library::StrikeElem>().body,
                   text::strike_decoration(elem, styles));
}

// A highlight travels as a decoration just like the lines above, so it stays part of the text and
// needs no block.
RuleResult HIGHLIGHT_RULE(const Content& elem, Engine&, const StyleChain& styles) {
  return decorated(elem.elem_data<library::HighlightElem>().body,
                   text::highlight_decoration(elem, styles));
}

RuleResult SMALLCAPS_RULE(const Content& elem, Engine&, const StyleChain& styles) {
  return library::TextElem::set_smallcaps_mode(elem.elem_data<library::SmallcapsElem>().body,
                                               text::smallcaps_mode(elem, styles));
}

}  // namespace morvane::layout::rules

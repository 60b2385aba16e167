// The raw element's capabilities: its monospace styles, its lines, its plain text.

#include "morvane/library/text/raw/elem.hpp"

#include "morvane/library/foundations/func.hpp"
#include "morvane/library/generated/par.hpp"
#include "morvane/library/generated/raw.hpp"
#include "morvane/library/generated/text.hpp"

namespace morvane::library {

Scope raw_scope() {
  Scope s = Scope::deduplicating();
  s.define("line", Cast<Element>::into(RawLine::elem()));
  return s;
}

Styles raw_show_set(const Content& elem, const StyleChain& styles) {
  Styles out;
  out.set(TextElem::elem(), TextElem::k_overhang, false);
  out.set(TextElem::elem(), TextElem::k_lang, text::Lang::kEnglish);
  out.set(TextElem::elem(), TextElem::k_hyphenate, Smart<bool>::custom(false));
  out.set(TextElem::elem(), TextElem::k_size, text::TextSize{Length{0, 0.8}});
  out.set(TextElem::elem(), TextElem::k_font,
          text::FontList{{text::FontFamily::with_coverage("DejaVu Sans Mono", std::nullopt)}});
  out.set(TextElem::elem(), TextElem::k_cjk_latin_spacing,
          Smart<std::optional<Never>>::custom(std::nullopt));
  // Code keeps its own spacing: a justified paragraph would stretch the spaces that
  // align it.
  if (elem.elem_data<RawElem>().get_block(styles))
    out.set(ParElem::elem(), ParElem::k_justify, false);
  return out;
}

namespace {

SourceResult<void> synthesize_raw(Content& elem, Engine&, const StyleChain& styles) {
  const auto& e = elem.elem_data<RawElem>();
  const auto prepared = raw::prepare_lines(e.text, e.get_tab_size(styles), elem.span());
  elem.elem_mut<RawElem>().lines = raw::plain_lines(prepared);
  return {};
}

}  // namespace

template <>
const ShowSet& capability_of<ShowSet, RawElem>() {
  static const ShowSet cap{&raw_show_set};
  return cap;
}
template <>
const Synthesize& capability_of<Synthesize, RawElem>() {
  static const Synthesize cap{&synthesize_raw};
  return cap;
}
// Raw text is its own plain text: a title in inline code reads as that code.
template <>
const PlainText& capability_of<PlainText, RawElem>() {
  static const PlainText cap{
      [](const Content& c, std::string& out) { out += c.elem_data<RawElem>().text.get().text.view(); }};
  return cap;
}
template <>
const Locatable& capability_of<Locatable, RawElem>() {
  static const Locatable cap;
  return cap;
}
template <>
const Tagged& capability_of<Tagged, RawElem>() {
  static const Tagged cap;
  return cap;
}
template <>
const FigureKindMarker& capability_of<FigureKindMarker, RawElem>() {
  static const FigureKindMarker cap;
  return cap;
}
template <>
const PlainText& capability_of<PlainText, RawLine>() {
  static const PlainText cap{
      [](const Content& c, std::string& out) { out += c.elem_data<RawLine>().text.text.view(); }};
  return cap;
}
template <>
const Tagged& capability_of<Tagged, RawLine>() {
  static const Tagged cap;
  return cap;
}

}  // namespace morvane::library

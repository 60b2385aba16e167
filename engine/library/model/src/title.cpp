// The title element: the body's fallback to the document title, and its styles.

#include "morvane/library/model/title.hpp"

#include "morvane/library/generated/document.hpp"
#include "morvane/library/generated/layout.hpp"
#include "morvane/library/generated/text.hpp"
#include "morvane/library/generated/title.hpp"
#include "morvane/library/layout/elements.hpp"
#include "morvane/library/model/title_caps.hpp"

namespace morvane::library {

// Finds the body in three steps: the element's own custom body, then the style chain's body if the
// element sets none, then the document's title. If all of these are missing, the result is an
// error with two hints.
HintedStrResult<Content> title_resolve_body(const TitleElem& title, const StyleChain& styles) {
  // An explicit auto on the element skips the chain's body for the document's title.
  if (title.body) {
    // The element's field has three states: unset, auto and custom. Auto falls out of this branch
    // without reaching the chain lookup, which is what leads to the document's title.
    if (title.body->is_custom()) return title.body->custom_value();
  } else if (const Smart<Content> body = title.get_body(styles); body.is_custom()) {
    return body.custom_value();
  }
  // The document element is empty and serves just to read the title from the style chain. No title
  // there leads to the error below.
  if (auto doc = DocumentElem{}.get_title(styles)) return std::move(*doc);
  HintedString e(SharedString("document title was not set"));
  e.push_hint(SharedString("set the title with `set document(title: [...])`"));
  e.push_hint(SharedString("or provide an explicit body with `title[..]`"));
  return std::unexpected(std::move(e));
}

// The result is the same for every title, as neither the element nor the styles are read. Size and
// spacing are in em, so they scale with the font size.
Styles title_show_set(const Content&, const StyleChain&) {
  Styles out;
  out.set(TextElem::elem(), TextElem::k_size, text::TextSize{Length{0, 1.7}});
  out.set(TextElem::elem(), TextElem::k_weight, text::FontWeight::from_number(700));
  // Block fields are appended as raw entries, so each value must already be in its cast form. The
  // em helper below does this for the two spacings.
  const auto push = [&](std::uint8_t field, Value v) {
    out.list.push_back(Style{BlockElem::elem(), field, std::move(v), Span::detached(), {}});
  };
  // Turns a number into a custom spacing with no absolute part: em(1.125) is a length of 1.125em.
  const auto em = [](double v) {
    return Cast<Smart<Spacing>>::into(
        Smart<Spacing>::custom(Spacing::rel(Rel{Ratio{}, Length{0, v}})));
  };
  push(BlockElem::k_above, em(1.125));
  push(BlockElem::k_below, em(0.75));
  push(BlockElem::k_sticky, Value(true));
  return out;
}

template <>
const ShowSet& capability_of<ShowSet, TitleElem>() {
  // Ties title_show_set to the title element; the static is built once, so its address never
  // changes.
  static const ShowSet cap{&title_show_set};
  return cap;
}
template <>
const Locatable& capability_of<Locatable, TitleElem>() {
  static const Locatable cap;
  return cap;
}
template <>
const Tagged& capability_of<Tagged, TitleElem>() {
  static const Tagged cap;
  return cap;
}

}  // namespace morvane::library

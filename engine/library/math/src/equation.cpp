// The equation's capabilities: its supplement and locale resolved before show rules,
// the styles it gives its own content, and the counter steps of numbered blocks.

#include <optional>
#include <utility>

#include "morvane/library/foundations/call.hpp"
#include "morvane/library/foundations/content_ops.hpp"
#include "morvane/library/generated/layout.hpp"
#include "morvane/library/generated/math.hpp"
#include "morvane/library/generated/par.hpp"
#include "morvane/library/generated/text.hpp"
#include "morvane/library/math/elements.hpp"
#include "morvane/library/model/supplement.hpp"
#include "morvane/library/text/style.hpp"

namespace morvane::library {

namespace {

// The automatic supplement in a locale. A document's equations share their locale: the
// text made for the last one a thread asked about is handed out again.
Content auto_supplement(const text::Locale& locale) {
  // Holds a single entry per thread. Equations in one locale reuse it, while a sequence such as
  // English, German, English rebuilds the text each time. Key and content are replaced together,
  // so they cannot disagree.
  thread_local std::optional<std::pair<text::Locale, Content>> last;
  if (!last || last->first != locale) {
    last.emplace(locale, Content::make(TextElem{Str{SharedString(text::localized_str(
                             locale.lang, locale.region, text::LocalName<EquationElem>::key))}}));
  }
  return last->second;
}

// Settles the supplement in one of three ways: automatic gives the localized name, a custom value
// is resolved, and an explicit none leaves the empty content set up beforehand. The result is
// written back into the element together with the locale.
SourceResult<void> equation_synthesize(Content& elem, Engine& engine, const StyleChain& styles) {
  const auto& e = elem.elem_data<EquationElem>();
  const SupplementSetting given = e.get_supplement(styles);
  const text::Locale locale = text::locale_in(styles);
  Content resolved = Content::empty();
  if (given.is_auto()) {
    resolved = auto_supplement(locale);
  } else if (const auto& s = given.custom_value()) {
    // The supplement receives the equation as its argument, in the state before the resolved
    // supplement and locale are stored.
    const Value args[] = {Value(elem)};
    auto r = s->resolve(engine, styles, args);
    // Returning here leaves the element untouched, since nothing has been written to it yet.
    if (!r) return std::unexpected(std::move(r.error()));
    resolved = std::move(*r);
  }
  // Mutable access is requested only after the reads through `e` are finished. Content is copied
  // on write, so `e` should not be used past this point.
  auto& m = elem.elem_mut<EquationElem>();
  // Stored as custom content even when it came from the automatic case, which is the form
  // `equation_supplement` looks for.
  m.supplement =
      SupplementSetting::custom(std::optional<Supplement>(Supplement{std::move(resolved)}));
  m.locale = std::optional<text::Locale>(locale);
  return {};
}

Styles equation_show_set_of(bool block) {
  Styles out;
  // Block equations are centred, kept unbroken, freed from paragraph line numbering and set in
  // display size. Inline ones get only the text size. The weight and font below apply to both.
  if (block) {
    out.list.push_back(Style{AlignElem::elem(),
                             AlignElem::k_alignment,
                             Cast<Alignment>::into(kCenter),
                             Span::detached(),
                             {}});
    out.list.push_back(
        Style{BlockElem::elem(), BlockElem::k_breakable, Value(false), Span::detached(), {}});
    out.list.push_back(Style{ParLine::elem(), ParLine::k_numbering, Value(), Span::detached(), {}});
    out.list.push_back(EquationElem::style_size(MathSize::Display));
  } else {
    out.list.push_back(EquationElem::style_size(MathSize::Text));
  }
  out.set(TextElem::elem(), TextElem::k_weight, text::FontWeight{450});
  out.set(TextElem::elem(), TextElem::k_font,
          text::FontList{{text::FontFamily::make("New Computer Modern Math")}});
  return out;
}

// The two lists are constant: built once and shared (copy on write) by every equation.
Styles equation_show_set(const Content& elem, const StyleChain& styles) {
  static const Styles inline_set = equation_show_set_of(false);
  static const Styles block_set = equation_show_set_of(true);
  // The block setting is resolved through the style chain, so a set rule can choose the list as
  // well as the element's own field.
  return elem.elem_data<EquationElem>().get_block(styles) ? block_set : inline_set;
}

// Reads the element's own fields without a style chain. `numbering` has two levels: unset, and set
// to none. Both count as unnumbered, so a block with numbering none gives false.
bool numbered_block(const Content& elem) {
  const auto& e = elem.elem_data<EquationElem>();
  return e.block == std::optional<bool>(true) && e.numbering && e.numbering->has_value();
}

// References and outlines read the synthesized equation's own fields.
Content equation_supplement(const Content& elem) {
  const auto& s = elem.elem_data<EquationElem>().supplement;
  // Yields content only if the stored supplement is custom, present and holds content; in the
  // other cases the result is empty, not an error.
  if (s && s->is_custom() && s->custom_value())
    if (const Content* c = std::get_if<Content>(&s->custom_value()->v)) return *c;
  return Content::empty();
}

// The key selects by element type, so equations share one counter whatever their fields are.
Counter equation_counter(const Content&) {
  CounterKey key;
  key.kind = CounterKey::Kind::Selector;
  key.selector = Selector::elem(EquationElem::elem());
  return Counter{std::move(key)};
}

std::optional<Numbering> equation_numbering(const Content& elem) {
  const auto& n = elem.elem_data<EquationElem>().numbering;
  // Flattens the two levels: an unset field and an explicit none both come back as no numbering.
  return n ? *n : std::nullopt;
}

Content equation_outline_prefix(const Content& elem, Content numbers) {
  Content supplement = equation_supplement(elem);
  // With an empty supplement the numbers stand alone. Otherwise the prefix is supplement, no-break
  // space, numbers, such as "Equation" and "(1)", and the no-break space keeps the two on one
  // line. Testing first avoids a stray leading space.
  if (is_empty_sequence(supplement)) return numbers;
  return sequence({std::move(supplement), Content::make(TextElem{Str{SharedString("\u00a0")}}),
                   std::move(numbers)});
}

}  // namespace

// The members are initialized by position, so their order has to follow the struct's declaration.
template <>
const Outlinable& capability_of<Outlinable, EquationElem>() {
  static const Outlinable cap{
      Refable{equation_supplement, equation_counter, equation_numbering},
      numbered_block,
      nullptr,
      equation_outline_prefix,
      +[](const Content&) { return Content::empty(); },
  };
  return cap;
}
template <>
const Refable& capability_of<Refable, EquationElem>() {
  // Hands out the `Refable` inside the outline capability, so references and outlines use the same
  // three functions. The `Outlinable` specialization must be declared before this use.
  return capability_of<Outlinable, EquationElem>().refable;
}
template <>
const Synthesize& capability_of<Synthesize, EquationElem>() {
  static const Synthesize cap{&equation_synthesize};
  return cap;
}
template <>
const ShowSet& capability_of<ShowSet, EquationElem>() {
  static const ShowSet cap{&equation_show_set};
  return cap;
}
template <>
const Count& capability_of<Count, EquationElem>() {
  static const Count cap{+[](const Content& elem) -> std::optional<CounterUpdate> {
    // No update means the counter does not move, so inline and unnumbered equations leave no gap
    // in the numbers of the others.
    if (!numbered_block(elem)) return std::nullopt;
    return CounterUpdate{};
  }};
  return cap;
}
template <>
const Locatable& capability_of<Locatable, EquationElem>() {
  static const Locatable cap;
  return cap;
}
template <>
const Tagged& capability_of<Tagged, EquationElem>() {
  static const Tagged cap;
  return cap;
}

namespace math {

// Puts the number at the end side horizontally and in the middle vertically. Both axes are given,
// hence the kind `Both`.
SpecificAlignment<OuterHAlignment, VAlignment> equation_number_align_default() {
  SpecificAlignment<OuterHAlignment, VAlignment> a;
  a.kind = Alignment::Kind::Both;
  a.h = OuterHAlignment::End;
  a.v = VAlignment::Horizon;
  return a;
}

}  // namespace math

}  // namespace morvane::library

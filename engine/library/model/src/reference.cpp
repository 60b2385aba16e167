// References: the form's cast, the citation a reference stands for, the synthesis of the
// labelled element, and the realization into a link, a citation or a footnote marker.

#include "morvane/library/model/reference.hpp"

#include <array>

#include "morvane/library/foundations/content_ops.hpp"
#include "morvane/library/foundations/label.hpp"
#include "morvane/library/generated/footnote.hpp"
#include "morvane/library/generated/layout.hpp"
#include "morvane/library/generated/link.hpp"
#include "morvane/library/generated/markup.hpp"
#include "morvane/library/generated/math.hpp"
#include "morvane/library/generated/model.hpp"
#include "morvane/library/generated/text.hpp"
#include "morvane/library/introspection/location_methods.hpp"
#include "morvane/library/introspection/query.hpp"
#include "morvane/library/model/footnote.hpp"

namespace morvane::library {

namespace {

// The order must match the enumerators of RefForm: form_of turns an index into the enum, and the
// cast back uses the enum as an index. "page" at index 1 must therefore be the page form.
constexpr std::array<const char*, 2> kFormNames = {"normal", "page"};

Value str_value(std::string_view s) { return Value(Str{SharedString(s)}); }

// Gives nothing for a value that is not a string as well as for an unknown word. Both castable and
// from rely on it, so they accept the same set of values.
std::optional<RefForm> form_of(const Value& v) {
  const Str* s = v.get_if<Str>();
  if (s == nullptr) return std::nullopt;
  for (std::size_t i = 0; i < kFormNames.size(); ++i)
    if (s->text.view() == kFormNames[i]) return static_cast<RefForm>(i);
  return std::nullopt;
}

Content text_content(std::string_view s) {
  TextElem t;
  t.text = Str{SharedString(s)};
  return Content::make(std::move(t));
}

// Wraps one error in the diagnostics list that the realization functions return on failure.
Diagnostics error_at(Span span, std::string message) {
  return Diagnostics({SourceDiagnostic::error(span, SharedString(message))});
}

Diagnostics error_at(Span span, std::string message, std::string hint) {
  return Diagnostics(
      {SourceDiagnostic::error(span, SharedString(message)).with_hint(SharedString(hint))});
}

// A pattern numbering prints only the numbers and the separators between them.
Numbering trimmed(Numbering n) {
  // Other kinds of numbering pass through unchanged. The argument is a copy, so the flag does not
  // reach the numbering stored on the target element.
  if (auto* p = std::get_if<NumberingPattern>(&n.v)) p->trimmed = true;
  return n;
}

// Last step for page references and for references to numbered elements. The caller picks the
// counter, the numbering and the default supplement; this function formats the number at the
// target, settles the supplement and wraps both in a link to the target.
SourceResult<Content> realize_reference(const Content& elem, Engine& engine,
                                        const StyleChain& styles, const Counter& counter,
                                        const Numbering& numbering, Content default_supplement,
                                        const Content& target) {
  const RefElem& ref = elem.elem_data<RefElem>();
  const Span span = elem.span();
  const auto loc = target.location();
  // The number and the link both need the target's location, so a target without one ends in an
  // internal error at the reference's span.
  if (!loc)
    return std::unexpected(at_span(internal_error("a labelled element without a location"), span));
  // The counter is read at the target's location and not at the reference, so the printed number
  // is the target's own, wherever the reference stands.
  auto numbers = counter.display_at(engine, *loc, styles, trimmed(numbering), span);
  if (!numbers) return std::unexpected(std::move(numbers.error()));

  Content supplement;
  const SupplementSetting setting = ref.get_supplement(styles);
  // There are three cases. Auto takes the default supplement, a custom value is resolved, and a
  // custom setting without a value leaves the supplement as constructed, so the default is not
  // used.
  if (setting.is_auto()) {
    supplement = std::move(default_supplement);
  } else if (const auto& given = setting.custom_value()) {
    // A supplement function receives the referenced element as its single argument. The span
    // points at this local, which must live until resolve returns.
    const Value arg(target);
    auto r = given->resolve(engine, styles, std::span(&arg, 1));
    if (!r) return std::unexpected(std::move(r.error()));
    supplement = std::move(*r);
  }

  // The alternative text has to be read here, because building the body below moves the supplement
  // and the numbers away. With "Section" and "2.1" it becomes "Section 2.1".
  std::string alt = plain_text(supplement);
  alt += ' ';
  alt += plain_text(*numbers);
  // An empty supplement leaves the bare number, without a leading space. Otherwise a no-break
  // space joins the two, so a line cannot end between "Section" and "2.1".
  Content body =
      is_empty_sequence(supplement)
          ? std::move(*numbers)
          : sequence({std::move(supplement), text_content("\u00A0"), std::move(*numbers)});
  DirectLinkElem link;
  link.loc = *loc;
  // The body and the link around it both take the reference's span, so they point at the reference
  // in the source and not at the target.
  link.body = std::move(body).spanned(span);
  link.alt = std::optional<Str>(Str{SharedString(alt)});
  return Content::make(std::move(link)).spanned(span);
}

}  // namespace

// Indexes the name table with the enum's value, the reverse of the lookup in form_of.
Value Cast<RefForm>::into(RefForm f) { return str_value(kFormNames[static_cast<std::size_t>(f)]); }
bool Cast<RefForm>::castable(const Value& v) { return form_of(v).has_value(); }
HintedStrResult<RefForm> Cast<RefForm>::from(const Value& v) {
  if (auto f = form_of(v)) return *f;
  return std::unexpected(info().error(v));
}
CastInfo Cast<RefForm>::info() {
  return CastInfo::of_value(str_value("normal"), "A textual reference: supplement and number.") +
         CastInfo::of_value(str_value("page"), "A page reference: the page supplement and number.");
}
void debug_value(std::string& out, RefForm f) { out += f == RefForm::Normal ? "Normal" : "Page"; }

// Copies the target label into the citation's key. Synthesis uses this to fill the citation field,
// and realization uses it for targets found in the bibliography.
Content ref_to_citation(const RefElem& ref, const StyleChain& styles) {
  CiteElem cite;
  cite.key = ref.target;
  // Only a content supplement is a locator; a function's result is a reference's own.
  const SupplementSetting supplement = ref.get_supplement(styles);
  // A custom setting may still hold no value, so both tests are needed before the variant inside
  // is read.
  if (supplement.is_custom() && supplement.custom_value()) {
    if (const auto* c = std::get_if<Content>(&supplement.custom_value()->v)) {
      cite.supplement = std::optional<Content>(*c);
    }
  }
  return Content::make(std::move(cite));
}

namespace {

// Fills in the citation and the element the reference points to. A failed label lookup is not
// reported here: the element stays empty, and ref_realize repeats the lookup and raises the error
// where it matters.
SourceResult<void> ref_synthesize(Content& elem, Engine& engine, const StyleChain& styles) {
  // The citation is built whether or not the target is a bibliography key, so the field is set on
  // every synthesized reference.
  Content citation = ref_to_citation(elem.elem_data<RefElem>(), styles);
  const LabelValue target = elem.elem_data<RefElem>().target;
  std::optional<Content> found;
  // A bibliography key skips the document query, so such a reference gets no element even if the
  // document has the same label. ref_realize is where that clash is reported.
  if (!bibliography_has(engine, target, elem.span())) {
    auto r = engine.introspect(QueryLabelIntrospection{Label{target.name.into_raw()}, elem.span()});
    if (r) found = std::move(*r);
  }
  RefElem& out = elem.elem_mut<RefElem>();
  out.citation = std::move(citation);
  // The outer optional says that synthesis has run, the inner one whether an element was found. A
  // bibliography key therefore ends as a set outer value with an empty inner one.
  out.element = std::optional<std::optional<Content>>(std::move(found));
  return {};
}

}  // namespace

// The order of the cases matters: page form, then bibliography, then footnote, then any other
// element that can be referenced. Each case returns, so the later ones may rely on the earlier
// ones not applying.
SourceResult<Content> ref_realize(const Content& elem, Engine& engine, const StyleChain& styles) {
  const RefElem& ref = elem.elem_data<RefElem>();
  const Span span = elem.span();
  // The result is kept without raising its error yet, since a bibliography key normally has no
  // matching label in the document. The error is raised in the branches that need an element.
  auto found = engine.introspect(QueryLabelIntrospection{Label{ref.target.name.into_raw()}, span});

  // The page form is settled before the bibliography is consulted, so it needs a labelled element
  // in the document even when the label is also a bibliography key.
  if (ref.get_form(styles) == RefForm::Page) {
    if (!found) return std::unexpected(error_at(span, std::string(found.error().view())));
    const auto loc = found->location();
    if (!loc)
      return std::unexpected(
          at_span(internal_error("a labelled element without a location"), span));
    // The numbering and the supplement are asked for at the target's location, so they are those
    // of the page the target is on, not of the page holding the reference.
    auto numbering = engine.introspect(PageNumberingIntrospection{{*loc, span}});
    if (!numbering)
      return std::unexpected(
          error_at(span, "cannot reference without page numbering",
                   "you can enable page numbering with `#set page(numbering: \"1\")`"));
    Content supplement = engine.introspect(PageSupplementIntrospection{{*loc, span}});
    return realize_reference(elem, engine, styles, Counter{CounterKey::page()}, *numbering,
                             std::move(supplement), *found);
  }

  // A label known to the bibliography becomes a citation, unless an element in the document
  // carries it too. In that case the meaning is ambiguous, and the error names the kind of element
  // that clashes.
  if (bibliography_has(engine, ref.target, span)) {
    if (found) {
      const std::string name(found->elem().name());
      return std::unexpected(error_at(
          span,
          "label `" + label_repr(ref.target) + "` occurs both in the document and a bibliography",
          "change either the " + name +
              "'s label or the bibliography key to resolve the ambiguity"));
    }
    return ref_to_citation(ref, styles).spanned(span);
  }
  if (!found) return std::unexpected(error_at(span, std::string(found.error().view())));

  // A reference to a footnote becomes another footnote element whose body is the target's label
  // instead of content. It takes over the target's numbering field, so that setting is shared with
  // the original note.
  if (found->is<FootnoteElem>()) {
    FootnoteElem note;
    note.numbering = found->elem_data<FootnoteElem>().numbering;
    note.body = FootnoteBody{ref.target};
    return Content::make(std::move(note)).spanned(span);
  }

  const std::string name(found->elem().name());
  // Null means that the element type does not offer the capability. Footnotes and bibliography
  // entries have returned by now, so they never get this far.
  const Refable* refable = refable_of(*found);
  if (refable == nullptr) {
    // Elements whose type carries the figure kind marker get a message suggesting a figure around
    // them; other types get the plain refusal.
    if (found->elem().can_type_id(type_id<FigureKindMarker>()))
      return std::unexpected(
          error_at(span, "cannot reference " + name + " directly, try putting it into a figure"));
    return std::unexpected(error_at(span, "cannot reference " + name));
  }
  // The element's capability supplies the numbering, and an empty one is an error because a
  // textual reference would have no number to show.
  const auto numbering = refable->numbering(*found);
  if (!numbering) {
    // The set rule in the hint needs the qualified name for equations, while the rest of the
    // message keeps the plain element name.
    const std::string setter = found->is<EquationElem>() ? "math.equation" : name;
    return std::unexpected(error_at(
        span, "cannot reference " + name + " without numbering",
        "you can enable " + name + " numbering with `#set " + setter + "(numbering: \"1.\")`"));
  }
  // The counter, numbering and default supplement come from the target's capability, so this
  // function needs no case for each type of element.
  return realize_reference(elem, engine, styles, refable->counter(*found), *numbering,
                           refable->supplement(*found), *found);
}

template <>
const Synthesize& capability_of<Synthesize, RefElem>() {
  // Connects ref_synthesize to the reference element; without this entry the function would have
  // no link to it, as it is local to the file.
  static const Synthesize cap{&ref_synthesize};
  return cap;
}
template <>
const Locatable& capability_of<Locatable, RefElem>() {
  static const Locatable cap;
  return cap;
}
template <>
const Tagged& capability_of<Tagged, RefElem>() {
  static const Tagged cap;
  return cap;
}

}  // namespace morvane::library

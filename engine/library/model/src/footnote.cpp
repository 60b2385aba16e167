// Footnotes: the body cast, the declaration location behind chains of label bodies, the
// marker and the entry, counting, and the entry's built-in styles.

#include "morvane/library/model/footnote.hpp"

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "morvane/library/foundations/args.hpp"
#include "morvane/library/foundations/content_ops.hpp"
#include "morvane/library/foundations/func.hpp"
#include "morvane/library/foundations/scope.hpp"
#include "morvane/library/foundations/label.hpp"
#include "morvane/library/generated/footnote.hpp"
#include "morvane/library/generated/link.hpp"
#include "morvane/library/generated/par.hpp"
#include "morvane/library/generated/shapes.hpp"
#include "morvane/library/generated/text.hpp"
#include "morvane/library/introspection/location.hpp"
#include "morvane/library/introspection/query.hpp"
#include "morvane/library/model/footnote_caps.hpp"
#include "morvane/library/text/style.hpp"
#include "morvane/library/text/terms.hpp"

namespace morvane::library {

// Turns script values into footnotes, and footnotes into their visible marker and entry. A
// FootnoteBody holds either content or a label naming another footnote, and that split runs
// through casting, hashing and counting: content declares a note, a label repeats one.
// footnote_realize follows labels to the declaring footnote and numbers the marker there, while
// footnote_entry_realize accepts just a footnote with content and a location. Both read the same
// counter, so marker and entry agree on the count.
bool operator==(const FootnoteBody& a, const FootnoteBody& b) {
  if (a.v.index() != b.v.index()) return false;
  // The index check above makes this dereference valid: if a holds content, so does b, and past
  // this line both hold labels.
  if (const auto* c = a.content()) return *c == *b.content();
  return a.label()->name == b.label()->name;
}

Value Cast<FootnoteBody>::into(const FootnoteBody& b) {
  if (const auto* c = b.content()) return Value(*c);
  return Value(*b.label());
}
bool Cast<FootnoteBody>::castable(const Value& v) {
  return Cast<LabelValue>::castable(v) || Cast<Content>::castable(v);
}
HintedStrResult<FootnoteBody> Cast<FootnoteBody>::from(const Value& v) {
  // Labels are tried before content, and each branch returns its own cast's error; the combined
  // error at the end is for values that fit neither form.
  if (Cast<LabelValue>::castable(v)) {
    auto l = Cast<LabelValue>::from(v);
    if (!l) return std::unexpected(std::move(l.error()));
    return FootnoteBody{*l};
  }
  if (Cast<Content>::castable(v)) {
    auto c = Cast<Content>::from(v);
    if (!c) return std::unexpected(std::move(c.error()));
    return FootnoteBody{std::move(*c)};
  }
  return std::unexpected(info().error(v));
}
CastInfo Cast<FootnoteBody>::info() { return Cast<Content>::info() + Cast<LabelValue>::info(); }

// The alternative's index goes in first to keep labels and contents apart. The rest must stay in
// step with operator==: bodies that compare equal have to feed equal bytes.
void hash_value(utils::StableHasher& h, const FootnoteBody& b) {
  h.write_u8(static_cast<std::uint8_t>(b.v.index()));
  if (const auto* c = b.content())
    h.write_u128(c->hash128());
  else
    h.write_u64(b.label()->name.into_raw());
}

namespace gen {
void debug_value(std::string& out, const FootnoteBody& b) {
  if (const auto* c = b.content())
    debug_value(out, *c);
  else
    out += label_repr(*b.label());
}
void visit_children(const FootnoteBody& b, void* ctx, ChildVisitor visit) {
  if (const auto* c = b.content()) visit(ctx, *c);
}
}  // namespace gen

// Built on first use and never deleted, so the reference stays valid while static objects are
// destroyed at exit. The literal must remain a valid pattern, as the parse result is dereferenced
// at once.
const Numbering& footnote_default_numbering() {
  static const Numbering* const one = new Numbering{*NumberingPattern::parse("1")};
  return *one;
}

const Content& footnote_default_separator() {
  static const Content* const line = [] {
    LineElem l;
    l.length = Rel{Ratio{0.3}, Length{}};
    Stroke s;
    s.thickness = Smart<Length>::custom(Length{0, 0.05});
    l.stroke = s;
    return new Content(Content::make(std::move(l)));
  }();
  return *line;
}

// The key selects footnotes by element, but footnote_update decides which of them step it, so one
// with a label body matches without raising the count.
const Counter& footnote_counter() {
  static const Counter* const c = [] {
    CounterKey key;
    key.kind = CounterKey::Kind::Selector;
    key.selector = Selector::elem(FootnoteElem::elem());
    return new Counter{std::move(key)};
  }();
  return *c;
}

Scope footnote_scope() {
  Scope s = Scope::deduplicating();
  s.define("entry", Cast<Element>::into(FootnoteEntry::elem()));
  return s;
}

HintedStrResult<Content> footnote_from_value(const Value& v) {
  auto c = Cast<Content>::from(v);
  if (!c) return std::unexpected(std::move(c.error()));
  if (c->is<FootnoteElem>()) {
    const FootnoteElem& given = c->elem_data<FootnoteElem>();
    // Only numbering and body are carried over; nothing else attached to the given content reaches
    // the result.
    FootnoteElem copy;
    copy.numbering = given.numbering;
    copy.body = given.body;
    return Content::make(std::move(copy));
  }
  FootnoteElem note;
  note.body = FootnoteBody{std::move(*c)};
  return Content::make(std::move(note));
}

SourceResult<Content> footnote_entry_construct(Engine&, Args& args) {
  FootnoteEntry e;
  {
    auto v = expect<Value>(args, "note");
    if (!v) return std::unexpected(std::move(v.error()));
    // A footnote passed in is stored as it is, with any location it carries, because
    // footnote_entry_realize fails without one. footnote_from_value would rebuild it as a new
    // element, so it serves the other values alone.
    const Content* held = v->get_if<Content>();
    if (held != nullptr && held->is<FootnoteElem>()) {
      e.note = *held;
    } else {
      auto note = footnote_from_value(*v);
      if (!note) return std::unexpected(at_span(note.error(), args.span()));
      e.note = std::move(*note);
    }
  }
  // The setting's type is read off the optional field, so one lambda serves all four. An absent
  // argument leaves the field empty.
  const auto take = [&](auto& field, std::string_view name) -> SourceResult<void> {
    using T = typename std::remove_reference_t<decltype(field)>::value_type;
    auto v = named<T>(args, name);
    if (!v) return std::unexpected(std::move(v.error()));
    if (*v) field = std::move(**v);
    return {};
  };
  if (auto r = take(e.separator, "separator"); !r) return std::unexpected(std::move(r.error()));
  if (auto r = take(e.clearance, "clearance"); !r) return std::unexpected(std::move(r.error()));
  if (auto r = take(e.gap, "gap"); !r) return std::unexpected(std::move(r.error()));
  if (auto r = take(e.indent, "indent"); !r) return std::unexpected(std::move(r.error()));
  return Content::make(std::move(e));
}

// Finds the footnote that declares the text. If A names B, B names C and C has content, the loop
// returns C's location. An error with an empty message tells footnote_realize to show nothing, so
// a caller must tell it apart from a real one.
StrResult<Location> footnote_declaration_location(const Content& footnote, Engine& engine) {
  // A chain of label bodies is followed in a loop: a cycle of any length ends at the
  // first footnote met twice instead of recursing.
  std::vector<Location> visited;
  // Holds the same locations as visited: the set answers whether one was met, the vector keeps the
  // order needed to cut out the cycle.
  std::set<utils::Hash128> seen;
  Content current = footnote;
  for (;;) {
    const FootnoteElem& note = current.elem_data<FootnoteElem>();
    const LabelValue* label = note.body.label();
    if (label == nullptr) {
      if (const auto loc = current.location()) return *loc;
      return std::unexpected(SharedString("footnote entry must have a location"));
    }
    auto found =
        engine.introspect(QueryLabelIntrospection{Label{label->name.into_raw()}, footnote.span()});
    if (!found) return std::unexpected(found.error());
    if (!found->is<FootnoteElem>())
      return std::unexpected(SharedString("referenced element should be a footnote"));
    if (found->location() == current.location())
      return std::unexpected(SharedString("footnote cannot reference itself"));
    if (const auto at = current.location()) {
      visited.push_back(*at);
      seen.insert(at->v);
    }
    if (const auto next = found->location(); next && seen.contains(next->v)) {
      // The cycle runs from here to the end of visited; anything earlier merely led into it. If A
      // names B, B names C and C names B, visited is A, B, C and the cycle is B, C. A search begun
      // at A lies outside that range and gets the full message; of B and C, just the one with the
      // lesser location does.
      const auto again = std::ranges::find(visited, *next);
      {
        // Every footnote of the cycle finds it; only the one with the least location
        // reports it, so that a cycle of any length gives one error.
        const auto least = std::ranges::min_element(
            again, visited.end(), [](Location a, Location b) { return a.v < b.v; });
        if (footnote.location() && !(*least == *footnote.location()) &&
            std::ranges::find(again, visited.end(), *footnote.location()) != visited.end())
          return std::unexpected(SharedString());
        return std::unexpected(SharedString("footnotes refer to each other in a cycle"));
      }
    }
    // Must come last in the turn: note and label point into the old current and are read afresh in
    // the next one.
    current = std::move(*found);
  }
}

std::string footnote_alt_text(const StyleChain& styles, std::string_view number) {
  // The term's lookup goes through a locked cache; a document's footnotes come by the
  // thousand in one locale, so the last locale's term is kept at hand.
  struct Last {
    std::optional<text::Locale> locale;
    std::string term;
  };
  // One cache per thread, so it needs no lock of its own. It holds a single locale: text
  // alternating between two looks the term up at each change.
  thread_local Last last;
  const text::Locale locale = text::locale_in(styles);
  if (!last.locale || !(*last.locale == locale)) {
    last.term = std::string(text::localized_str(locale.lang, locale.region, "footnote"));
    last.locale = locale;
  }
  std::string out;
  out.reserve(last.term.size() + 1 + number.size());
  out += last.term;
  out += ' ';
  out += number;
  return out;
}

// The count is taken at the declaration, but the numbering comes from this footnote. A label to
// the second note therefore shows that note's count, 2, in its own numbering style.
SourceResult<Content> footnote_realize(const Content& elem, Engine& engine,
                                       const StyleChain& styles) {
  const FootnoteElem& note = elem.elem_data<FootnoteElem>();
  auto loc = footnote_declaration_location(elem, engine);
  // An empty message: another footnote of the same cycle reports it.
  if (!loc && loc.error().view().empty()) return Content::empty();
  if (!loc)
    return std::unexpected(Diagnostics({SourceDiagnostic::error(elem.span(), loc.error())}));
  const Numbering numbering = note.get_numbering(styles);
  auto number = footnote_counter().display_at(engine, *loc, styles, numbering, elem.span());
  if (!number) return std::unexpected(std::move(number.error()));
  DirectLinkElem link;
  // The marker targets a variant of the declaration's location, while the entry's number targets
  // the plain location, so the two links have distinct targets.
  link.loc = location_variant(*loc, 1);
  // The alternative text has to be read from the number before the next line moves it away.
  link.alt = std::optional<Str>(Str{SharedString(footnote_alt_text(styles, plain_text(*number)))});
  link.body = std::move(*number);
  return Content::make(std::move(link)).spanned(elem.span());
}

SourceResult<std::pair<Content, Content>> footnote_entry_realize(const Content& elem,
                                                                 Engine& engine,
                                                                 const StyleChain& styles) {
  const FootnoteEntry& entry = elem.elem_data<FootnoteEntry>();
  if (!entry.note.is<FootnoteElem>())
    return std::unexpected(Diagnostics({SourceDiagnostic::error(
        elem.span(), SharedString("footnote entry must hold a footnote"))}));
  const FootnoteElem& note = entry.note.elem_data<FootnoteElem>();
  // Unlike the marker, the entry reads the footnote's own field and does not consult the styles,
  // so a numbering counts here once it is stored in the footnote itself.
  const Numbering numbering = note.numbering ? *note.numbering : footnote_default_numbering();
  const auto loc = entry.note.location();
  if (!loc) {
    auto d =
        SourceDiagnostic::error(elem.span(), SharedString("footnote entry must have a location"));
    d = std::move(d).with_hint(
        SharedString("try using a query or a show rule to customize the footnote instead"));
    return std::unexpected(Diagnostics({std::move(d)}));
  }
  // An entry of a footnote that repeats another has no note of its own to show.
  const Content* body = note.body.content();
  if (body == nullptr)
    return std::unexpected(Diagnostics({SourceDiagnostic::error(
        elem.span(), SharedString("footnote entry must hold a footnote with content"))}));
  auto number = footnote_counter().display_at(engine, *loc, styles, numbering, elem.span());
  if (!number) return std::unexpected(std::move(number.error()));
  DirectLinkElem link;
  link.loc = *loc;
  link.alt = std::optional<Str>(Str{SharedString(plain_text(*number))});
  link.body = std::move(*number);
  SuperElem sup;
  sup.body = Content::make(std::move(link));
  return std::pair{Content::make(std::move(sup)).spanned(elem.span()), *body};
}

namespace {

std::optional<CounterUpdate> footnote_update(const Content& elem) {
  // A repeat must not step the counter: for a content body, a label to it and another content
  // body, the count goes 1, 1, 2.
  if (elem.elem_data<FootnoteElem>().body.label() != nullptr) return std::nullopt;
  CounterUpdate u;
  u.kind = CounterUpdate::Kind::Step;
  u.level = 1;
  return u;
}

Styles entry_show_set(const Content&, const StyleChain&) {
  Styles out;
  out.set(ParElem::elem(), ParElem::k_leading, Length{0, 0.5});
  // The size is in em, relative to the surrounding text: at 10pt an entry is set at 8.5pt.
  out.set(TextElem::elem(), TextElem::k_size, text::TextSize{Length{0, 0.85}});
  return out;
}

}  // namespace

template <>
const Count& capability_of<Count, FootnoteElem>() {
  static const Count cap{&footnote_update};
  return cap;
}
template <>
const Locatable& capability_of<Locatable, FootnoteElem>() {
  static const Locatable cap;
  return cap;
}
template <>
const Tagged& capability_of<Tagged, FootnoteElem>() {
  static const Tagged cap;
  return cap;
}
template <>
const ShowSet& capability_of<ShowSet, FootnoteEntry>() {
  static const ShowSet cap{&entry_show_set};
  return cap;
}
template <>
const Locatable& capability_of<Locatable, FootnoteEntry>() {
  static const Locatable cap;
  return cap;
}
template <>
const Tagged& capability_of<Tagged, FootnoteEntry>() {
  static const Tagged cap;
  return cap;
}
template <>
const Locatable& capability_of<Locatable, FootnoteContainer>() {
  static const Locatable cap;
  return cap;
}
template <>
const Locatable& capability_of<Locatable, FootnoteMarker>() {
  static const Locatable cap;
  return cap;
}

}  // namespace morvane::library

// Figures: the kind cast, the caption value, and the synthesis that finds a figure's
// kind, supplement and counter and fills its caption with them.

#include "morvane/library/model/figure.hpp"

#include "morvane/library/foundations/content_ops.hpp"
#include "morvane/library/foundations/func.hpp"
#include "morvane/library/foundations/scope.hpp"
#include "morvane/library/foundations/selector.hpp"
#include "morvane/library/foundations/show_caps.hpp"
#include "morvane/library/generated/figure.hpp"
#include "morvane/library/generated/foundations.hpp"
#include "morvane/library/generated/layout.hpp"
#include "morvane/library/generated/image.hpp"
#include "morvane/library/generated/text.hpp"
#include "morvane/library/model/figure_caps.hpp"
#include "morvane/library/text/style.hpp"

namespace morvane::library {

namespace {

Content text_content(std::string_view s) {
  TextElem t;
  t.text = Str{SharedString(s)};
  return Content::make(std::move(t));
}

Value element_func(Element e) { return Cast<Element>::into(e); }

}  // namespace

// ---- Kinds ----

bool operator==(const FigureKind& a, const FigureKind& b) {
  // The alternatives have to match before the std::get calls below, which throw on the wrong one.
  // An element and a string of the same name are different kinds.
  if (a.v.index() != b.v.index()) return false;
  if (const auto* e = std::get_if<Element>(&a.v)) return *e == std::get<Element>(b.v);
  return std::get<Str>(a.v).text.view() == std::get<Str>(b.v).text.view();
}

Value Cast<FigureKind>::into(const FigureKind& k) {
  if (const auto* e = std::get_if<Element>(&k.v)) return element_func(*e);
  return Value(std::get<Str>(k.v));
}

bool Cast<FigureKind>::castable(const Value& v) {
  return Cast<Func>::castable(v) || v.kind() == Value::Kind::Symbol || v.kind() == Value::Kind::Str;
}

HintedStrResult<FigureKind> Cast<FigureKind>::from(const Value& v) {
  // A symbol is tried as an element, never as a name.
  if (Cast<Func>::castable(v) || v.kind() == Value::Kind::Symbol) {
    auto f = Cast<Func>::from(v);
    if (!f) return std::unexpected(std::move(f.error()));
    // A function that is not an element's constructor, such as a closure, cannot be a kind.
    if (f->element() == nullptr) return std::unexpected(HintedString("expected element"));
    return FigureKind{Element(*f->element())};
  }
  if (v.kind() == Value::Kind::Str) return FigureKind{*Cast<Str>::from(v)};
  return std::unexpected(info().error(v));
}

CastInfo Cast<FigureKind>::info() {
  return CastInfo::of(Value::Kind::Func) + CastInfo::of(Value::Kind::Str);
}

void hash_value(utils::StableHasher& h, const FigureKind& k) {
  // The index keeps an element apart from a string with the same name, in line with operator==.
  h.write_u8(static_cast<std::uint8_t>(k.v.index()));
  if (const auto* e = std::get_if<Element>(&k.v)) {
    h.write_str(e->name());
  } else {
    h.write_str(std::get<Str>(k.v).text.view());
  }
}

void debug_value(std::string& out, const FigureKind& k) {
  if (const auto* e = std::get_if<Element>(&k.v)) {
    out += "Elem(";
    out += e->name();
    out += ')';
  } else {
    out += "Name(\"";
    out += std::get<Str>(k.v).text.view();
    out += "\")";
  }
}

// Selects figures whose kind field equals this kind, so each kind counts by itself: an image, a
// table and another image are numbered 1, 1 and 2. The filter compares the field on the element,
// which is why figure_synthesize writes the kind it found back into the figure.
Counter figure_kind_counter(const FigureKind& kind) {
  SelectorFilters filters;
  filters.push(SelectorFilter{FigureElem::k_kind, Cast<FigureKind>::into(kind)});
  CounterKey key;
  key.kind = CounterKey::Kind::Selector;
  key.selector = Selector::elem(FigureElem::elem(), std::move(filters));
  return Counter{std::move(key)};
}

// ---- Captions ----

HintedStrResult<Caption> Cast<Caption>::from(const Value& v) {
  auto c = Cast<Content>::from(v);
  if (!c) return std::unexpected(std::move(c.error()));
  // A caption element is kept with the fields set on it; other content becomes the body of a new
  // one.
  if (c->is<FigureCaption>()) return Caption{std::move(*c)};
  FigureCaption made;
  made.body = std::move(*c);
  // Read before made is moved from; the new caption then reports errors at the place of its body.
  const Span span = made.body.span();
  Content out = Content::make(std::move(made));
  out.set_span(span);
  return Caption{std::move(out)};
}

// A style counts only when it is custom; auto, like no style at all, falls through to the
// language. The region plays no part, and languages not named here get the colon.
Content caption_local_separator_in(const StyleChain& styles) {
  if (auto styled = gen::from_chain<Smart<Content>>(styles, FigureCaption::elem(),
                                                    FigureCaption::k_separator);
      styled && styled->is_custom())
    return styled->custom_value();
  // The language keeps its code inline: the view must not outlive the locale.
  const text::Locale locale = text::locale_in(styles);
  const std::string_view lang = locale.lang.as_str();
  if (lang == "zh") return text_content("\u2003");
  if (lang == "fr") return text_content(".\u00a0\u2013 ");
  if (lang == "ru") return text_content(". ");
  return text_content(": ");
}

namespace {

// The caption's own separator, else the styled one, else the language's.
Content caption_separator(const FigureCaption& cap, const StyleChain& styles) {
  const Smart<Content> own = cap.get_separator(styles);
  return own.is_custom() ? own.custom_value() : caption_local_separator_in(styles);
}

// Fixes the separator on the element. Running it again changes nothing, since the separator is
// custom by then and caption_separator returns it as it is. The new value is worked out in full
// before elem_mut opens the element for writing.
SourceResult<void> caption_synthesize(Content& c, Engine&, const StyleChain& styles) {
  Content separator = caption_separator(c.elem_data<FigureCaption>(), styles);
  c.elem_mut<FigureCaption>().separator = Smart<Content>::custom(std::move(separator));
  return {};
}

}  // namespace

// Builds the visible caption from what figure_synthesize stored in it. With supplement "Figure",
// number 2 and the default separator, the parts are "Figure", a no-break space, "2", ": " and the
// body.
SourceResult<Content> caption_realize(const Content& c, Engine& engine, const StyleChain& styles) {
  const auto& cap = c.elem_data<FigureCaption>();
  // Each optional is tested twice: the outer one says whether the field was set, the inner whether
  // it is other than none. If one part or the figure's location is lacking, only the body is
  // shown.
  const bool numbered = cap.supplement && *cap.supplement && cap.numbering && *cap.numbering &&
                        cap.counter && *cap.counter && cap.figure_location;
  if (!numbered) return cap.body;
  // The counter is read at the figure's location, not the caption's, so the number is that of the
  // figure it belongs to; the caption's span serves for errors.
  auto numbers =
      (**cap.counter).display_at(engine, *cap.figure_location, styles, **cap.numbering, c.span());
  if (!numbers) return std::unexpected(std::move(numbers.error()));
  Content supplement = **cap.supplement;
  const bool empty =
      supplement.is<SequenceElem>() && supplement.elem_data<SequenceElem>().children.empty();
  std::vector<Content> parts;
  // An empty supplement is left out together with its space, otherwise the caption would begin
  // with a blank.
  if (!empty) {
    parts.push_back(std::move(supplement));
    parts.push_back(text_content("\u00a0"));
  }
  parts.push_back(std::move(*numbers));
  parts.push_back(caption_separator(cap, styles));
  parts.push_back(cap.body);
  return sequence(std::move(parts));
}

// ---- Figures ----

const std::optional<Numbering>& figure_default_numbering() {
  // Never deleted, so references handed out here and through stored_numbering hold until the
  // program ends.
  static const std::optional<Numbering>* const one =
      new std::optional<Numbering>(Numbering{*NumberingPattern::parse("1")});
  return *one;
}

Scope figure_scope() {
  Scope s = Scope::deduplicating();
  s.define("caption", element_func(FigureCaption::elem()));
  return s;
}

namespace {

// The name of an element kind in the text language, if the element has one.
std::optional<SharedString> kind_name(const FigureKind& kind, const StyleChain& styles) {
  const auto* e = std::get_if<Element>(&kind.v);
  if (e == nullptr || e->table().local_name == nullptr) return std::nullopt;
  const text::Locale locale = text::locale_in(styles);
  const std::optional<std::string_view> region =
      locale.region ? std::optional<std::string_view>(locale.region->as_str()) : std::nullopt;
  SharedString name = e->table().local_name(locale.lang.as_str(), region);
  if (name.view().empty()) return std::nullopt;
  return name;
}

// Works out kind, supplement, counter and caption in that order, as each needs the ones before it,
// and then stores them in the figure. f refers into c, so all reading through it is done before
// elem_mut near the end. An error returns before the figure is changed.
SourceResult<void> figure_synthesize(Content& c, Engine& engine, const StyleChain& styles) {
  const auto& f = c.elem_data<FigureElem>();
  const std::optional<Numbering> numbering = f.get_numbering(styles);

  // A kind that was set wins, then the first element in the body that carries FigureKindMarker;
  // image is what remains when neither exists.
  FigureKind kind{ImageElem::elem()};
  if (const Smart<FigureKind> given = f.get_kind(styles); given.is_custom()) {
    kind = given.custom_value();
  } else if (auto found = query_first_naive(f.body, Selector::can(type_id<FigureKindMarker>()))) {
    kind = FigureKind{found->elem()};
  }

  std::optional<Content> supplement;
  const SupplementSetting setting = f.get_supplement(styles);
  if (setting.is_auto()) {
    const auto name = kind_name(kind, styles);
    // Only a numbered figure needs a word before its number. The kind "atom" given as a string has
    // no name, so it fails here when numbered and gets an empty supplement when numbering is none.
    if (numbering && !name)
      return std::unexpected(Diagnostics(
          {SourceDiagnostic::error(c.span(), "please specify the figure's supplement")}));
    supplement = name ? text_content(name->view()) : Content::empty();
  } else if (const auto& given = setting.custom_value()) {
    // A supplement function receives the first element of the figure's kind found in the body. A
    // string kind, or an element kind that the body does not contain, passes the whole body.
    Content target = f.body;
    if (const auto* e = std::get_if<Element>(&kind.v))
      if (auto found = query_first_naive(f.body, Selector::elem(*e))) target = std::move(*found);
    const Value arg(std::move(target));
    auto resolved = given->resolve(engine, styles, std::span<const Value>(&arg, 1));
    if (!resolved) return std::unexpected(std::move(resolved.error()));
    supplement = std::move(*resolved);
  }

  Counter counter = figure_kind_counter(kind);
  // The figure's own caption field, even when it is none, takes precedence over the style chain.
  std::optional<Caption> caption = f.caption ? *f.caption : f.get_caption(styles);
  if (caption) {
    Content cap = caption->elem;
    // The separator is resolved here, and the figure's own results are then copied in.
    // caption_realize has no access to the figure and depends on these copies.
    if (auto done = caption_synthesize(cap, engine, styles); !done)
      return std::unexpected(std::move(done.error()));
    auto& m = cap.elem_mut<FigureCaption>();
    m.kind = kind;
    // Supplement and counter are copied, not moved, because the figure stores its own below.
    m.supplement = supplement;
    m.numbering = numbering;
    m.counter = std::optional<Counter>(counter);
    // Without a location on the figure the field stays unset, and caption_realize then shows the
    // body alone.
    if (const auto loc = c.location()) m.figure_location = *loc;
    caption = Caption{std::move(cap)};
  }

  auto& out = c.elem_mut<FigureElem>();
  out.kind = Smart<FigureKind>::custom(kind);
  // Stored as plain content even if a function was given, so the function is not called again and
  // refable_supplement finds content.
  out.supplement = supplement ? SupplementSetting::custom(Supplement{std::move(*supplement)})
                              : SupplementSetting::custom(std::nullopt);
  out.counter = std::move(counter);
  out.caption = std::move(caption);
  out.locale = text::locale_in(styles);
  return {};
}

Styles figure_show_set(const Content&, const StyleChain&) {
  Styles s;
  s.set(BlockElem::elem(), BlockElem::k_breakable, false);
  s.set(AlignElem::elem(), AlignElem::k_alignment, Alignment::of(HAlignment::Center));
  return s;
}

// Unset and none differ: unset gives the default "1", while an explicit none comes back as an
// empty optional, which counting and the outline read as not numbered.
const std::optional<Numbering>& stored_numbering(const Content& c) {
  const auto& n = c.elem_data<FigureElem>().numbering;
  return n ? *n : figure_default_numbering();
}

// Unset, auto, none and a supplement still in function form all answer empty content; after
// synthesis a figure holds either content or none.
Content refable_supplement(const Content& c) {
  const auto& s = c.elem_data<FigureElem>().supplement;
  if (!s || !s->is_custom() || !s->custom_value()) return Content::empty();
  const auto* content = std::get_if<Content>(&s->custom_value()->v);
  return content ? *content : Content::empty();
}

Counter refable_counter(const Content& c) {
  const auto& counter = c.elem_data<FigureElem>().counter;
  if (counter) return *counter;
  // Reached when the figure has no counter stored yet; this selector has no kind filter and so
  // covers figures of every kind.
  CounterKey key;
  key.kind = CounterKey::Kind::Selector;
  key.selector = Selector::elem(FigureElem::elem());
  return Counter{std::move(key)};
}

std::optional<Numbering> refable_numbering(const Content& c) { return stored_numbering(c); }

// A figure needs a caption or a number to be listed: with neither, an outline entry would have
// nothing to show, even if outlined is true.
bool outline_outlined(const Content& c) {
  const auto& f = c.elem_data<FigureElem>();
  const bool outlined = f.outlined.value_or(FigureElem::default_outlined());
  const bool captioned = f.caption ? f.caption->has_value() : false;
  return outlined && (captioned || stored_numbering(c).has_value());
}

// The same joining rule as in caption_realize: "Figure" and 3 are held together by a no-break
// space, and an empty supplement leaves the bare number.
Content outline_prefix(const Content& c, Content numbers) {
  Content supplement = refable_supplement(c);
  if (is_empty_sequence(supplement)) return numbers;
  return sequence({std::move(supplement), text_content("\u00a0"), std::move(numbers)});
}

Content outline_body(const Content& c) {
  const auto& caption = c.elem_data<FigureElem>().caption;
  if (!caption || !*caption) return Content::empty();
  // The stored caption has to hold a FigureCaption; the Caption cast sees to that by wrapping
  // other content.
  return (*caption)->elem.elem_data<FigureCaption>().body;
}

}  // namespace

// ---- Capabilities ----

template <>
const Synthesize& capability_of<Synthesize, FigureElem>() {
  static const Synthesize cap{figure_synthesize};
  return cap;
}
template <>
const ShowSet& capability_of<ShowSet, FigureElem>() {
  static const ShowSet cap{figure_show_set};
  return cap;
}
template <>
const Count& capability_of<Count, FigureElem>() {
  static const Count cap{+[](const Content& c) -> std::optional<CounterUpdate> {
    // No update means that the figure leaves its counter alone, so an unnumbered figure makes no
    // gap in the numbers of the next ones.
    if (!stored_numbering(c)) return std::nullopt;
    return CounterUpdate{};
  }};
  return cap;
}
template <>
const Outlinable& capability_of<Outlinable, FigureElem>() {
  // The null stands for level, so level_of places figures at the top level of an outline.
  static const Outlinable cap{
      Refable{refable_supplement, refable_counter, refable_numbering},
      outline_outlined,
      nullptr,
      outline_prefix,
      outline_body,
  };
  return cap;
}
template <>
const Refable& capability_of<Refable, FigureElem>() {
  // Refers to the part inside the static Outlinable table, so references and outlines get their
  // answers from the same three functions.
  return capability_of<Outlinable, FigureElem>().refable;
}
template <>
const Locatable& capability_of<Locatable, FigureElem>() {
  static const Locatable cap;
  return cap;
}
template <>
const Tagged& capability_of<Tagged, FigureElem>() {
  static const Tagged cap;
  return cap;
}
// Gives a caption its separator when it is synthesized by itself; one already filled by its figure
// keeps the separator it has.
template <>
const Synthesize& capability_of<Synthesize, FigureCaption>() {
  static const Synthesize cap{caption_synthesize};
  return cap;
}
template <>
const Locatable& capability_of<Locatable, FigureCaption>() {
  static const Locatable cap;
  return cap;
}
template <>
const Tagged& capability_of<Tagged, FigureCaption>() {
  static const Tagged cap;
  return cap;
}

}  // namespace morvane::library

// The raw element's capabilities: its monospace styles, its lines, its plain text.

#include "morvane/library/text/raw/elem.hpp"

#include "morvane/library/foundations/func.hpp"
#include "morvane/library/engine.hpp"
#include "morvane/library/generated/par.hpp"
#include "morvane/library/generated/raw.hpp"
#include "morvane/library/generated/text.hpp"

namespace morvane::library {

Scope raw_scope() {
  Scope s = Scope::deduplicating();
  s.define("line", Cast<Element>::into(RawLine::elem()));
  return s;
}

namespace {

// Both forms get the same text styles; a block adds only the paragraph setting. English and no
// hyphenation are set outright, so the surrounding text's choices do not reach into code.
Styles make_raw_show_set(bool block) {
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
  if (block) out.set(ParElem::elem(), ParElem::k_justify, false);
  (void)out.hash128();  // kept in the entries, so that every copy carries it
  return out;
}

}  // namespace

// Made once for each form and shared: every raw element asks, and the entries keep their
// hashes.
Styles raw_show_set(const Content& elem, const StyleChain& styles) {
  static const Styles inline_set = make_raw_show_set(false);
  static const Styles block_set = make_raw_show_set(true);
  // `block` is read with the style chain, so a set rule can choose the form of an element that
  // leaves the field out.
  return elem.elem_data<RawElem>().get_block(styles) ? block_set : inline_set;
}

namespace {

// Declares `var` in the scope where it is used and returns early on an error; a success is read as
// `*var`. It expands to two statements, so it cannot be the unbraced body of an `if`.
#define MORVANE_RAW_TRY(var, expr) \
  auto var = (expr);               \
  if (!var) return std::unexpected(std::move(var.error()))

// The theme argument: auto and none as they are, a data source loaded at once with the
// span of its value.
SourceResult<std::optional<RawThemeSetting>> take_theme(Engine& engine, Args& args) {
  // `*at` below relies on this loop having met the argument whenever `named` yields a theme. With
  // several of that name, the last one's span is kept.
  std::optional<Span> at;
  for (const Arg& a : args.items())
    if (a.name && a.name->view() == "theme") at = a.value_span;
  MORVANE_RAW_TRY(given, named<Smart<std::optional<DataSource>>>(args, "theme"));
  // The outer optional tells whether the argument was there at all, the layers inside what it
  // said: left out gives an empty result, `theme: none` a filled one whose custom value is empty.
  if (!*given) return std::optional<RawThemeSetting>();
  const Smart<std::optional<DataSource>>& smart = **given;
  if (smart.is_auto()) return std::optional<RawThemeSetting>(RawThemeSetting());
  if (!smart.custom_value())
    return std::optional<RawThemeSetting>(RawThemeSetting::custom(std::nullopt));
  MORVANE_RAW_TRY(loaded, RawTheme::load(engine.world, *smart.custom_value(), *at));
  return std::optional<RawThemeSetting>(RawThemeSetting::custom(std::move(*loaded)));
}

// The settable fields in taking order: into the element, or as style properties.
SourceResult<void> take_settable(Engine& engine, Args& args, RawElem* elem, Styles* styles) {
  const Span at = args.span();
  // Each property gets the span of the whole argument list, not of its own value.
  const auto put = [&](std::uint8_t field, Value v) {
    styles->list.push_back(Style{RawElem::elem(), field, std::move(v), at, {}});
  };
// Expects one of `elem` and `styles` to be null, as both callers have it: the value is moved into
// the element first. The test asks whether the argument was given, not what it holds, so `block:
// false` is stored too.
#define MORVANE_RAW_FIELD(T, member, name)                                 \
  {                                                                        \
    MORVANE_RAW_TRY(v, named<T>(args, name));                              \
    if (*v) {                                                              \
      if (elem != nullptr) elem->member = std::move(**v);                  \
      if (styles != nullptr) put(RawElem::k_##member, Cast<T>::into(**v)); \
    }                                                                      \
  }
  MORVANE_RAW_FIELD(bool, block, "block")
  MORVANE_RAW_FIELD(std::optional<Str>, lang, "lang")
  MORVANE_RAW_FIELD(HAlignment, align, "align") {
    // Not left to the macro, since the sources must be loaded before they are stored, and loading
    // takes the span of the value.
    std::optional<Span> given_at;
    for (const Arg& a : args.items())
      if (a.name && a.name->view() == "syntaxes") given_at = a.value_span;
    MORVANE_RAW_TRY(sources, named<OneOrMultiple<DataSource>>(args, "syntaxes"));
    if (*sources) {
      MORVANE_RAW_TRY(loaded, load_raw_syntaxes(engine.world, **sources, *given_at));
      if (styles != nullptr) put(RawElem::k_syntaxes, Cast<RawSyntaxes>::into(*loaded));
      if (elem != nullptr) elem->syntaxes = std::move(*loaded);
    }
  }
  {
    MORVANE_RAW_TRY(theme, take_theme(engine, args));
    if (*theme) {
      if (styles != nullptr) put(RawElem::k_theme, Cast<RawThemeSetting>::into(**theme));
      if (elem != nullptr) elem->theme = std::move(**theme);
    }
  }
  MORVANE_RAW_FIELD(std::uint64_t, tab_size, "tab-size")
#undef MORVANE_RAW_FIELD
  return {};
}

// Does not fail itself: theme and syntax files were loaded when the arguments were taken, so only
// highlighting is left. The lines go to a local before the element is opened for writing.
SourceResult<void> synthesize_raw(Content& elem, Engine&, const StyleChain& styles) {
  auto lines = raw::highlight_lines(elem, styles);
  elem.elem_mut<RawElem>().lines = std::move(lines);
  return {};
}

}  // namespace

SourceResult<Content> raw_construct(Engine& engine, Args& args) {
  MORVANE_RAW_TRY(text, expect<RawContent>(args, "text"));
  RawElem e;
  e.text = std::move(*text);
  MORVANE_RAW_TRY(done, take_settable(engine, args, &e, nullptr));
  return Content::make(std::move(e));
}

// Takes no `text`, only the settable fields. A field not given leaves no entry, so it does not
// hide what an outer set rule chose.
SourceResult<Styles> raw_set(Engine& engine, Args& args) {
  Styles styles;
  MORVANE_RAW_TRY(done, take_settable(engine, args, nullptr, &styles));
  return styles;
}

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
  // `get()` returns a string by value; its view is used up within the same expression, before that
  // temporary ends. A list of lines comes out joined by line feeds.
  static const PlainText cap{[](const Content& c, std::string& out) {
    out += c.elem_data<RawElem>().text.get().text.view();
  }};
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
  // The line's own text, not its styled `body`, and without a line feed: lines appended one after
  // another run together.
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

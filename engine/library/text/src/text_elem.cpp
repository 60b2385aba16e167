// The text element's construct and set functions, its forms and the shared space and
// line break.

#include <string>

#include "morvane/library/foundations/args.hpp"
#include "morvane/library/foundations/content_ops.hpp"
#include "morvane/library/text/elements_impl.hpp"
#include "morvane/library/text/casts.hpp"
#include "morvane/library/visualize/color.hpp"
#include "morvane/utils/utf8.hpp"

namespace morvane::library {
namespace text {
namespace {

// Reads one property in field order: the named argument (every one removed, the last
// wins) stored as its own type.
template <class T>
SourceResult<void> take(Args& args, Styles& out, std::uint8_t field, std::string_view name) {
  auto v = named<T>(args, name);
  if (!v) return std::unexpected(std::move(v.error()));
  // Nothing is stored for a missing argument, so an outer style still shows through. Only the
  // outer optional says whether it was given: for an optional type such as the region, an explicit
  // none is a value and is stored, overriding an outer one.
  if (*v) out.set(TextElem::elem(), field, std::move(**v));
  return {};
}

// The span of the value of the last argument called `name`, if any.
std::optional<Span> last_named_span(const Args& args, std::string_view name) {
  // Keeps overwriting the result so that the last match stays, the same argument whose value
  // `named` returns.
  std::optional<Span> out;
  for (const Arg& a : args.items())
    if (a.name && a.name->view() == name) out = a.value_span;
  return out;
}

}  // namespace

// Removes the arguments it understands and leaves the rest in `args`, where text_construct then
// finds the body. The first one that fails to cast ends the function, so the order of the reads
// decides which error is reported.
SourceResult<Styles> text_set(Engine& engine, Args& args) {
  Styles out;
  using E = TextElem;
// Makes the enclosing function return on error, which a helper function could not do. The do-while
// wrapper lets each use end in a semicolon as one statement. A type with a comma outside
// parentheses would be split into two macro arguments.
#define TAKE(T, m, name)                                 \
  do {                                                   \
    if (auto r = take<T>(args, out, E::k_##m, name); !r) \
      return std::unexpected(std::move(r.error()));      \
  } while (false)

  // The font: families the book does not know are set all the same, with a warning.
  {
    // Must run before `named`, which removes the font arguments and their spans with them.
    const std::optional<Span> at = last_named_span(args, "font");
    auto v = named<FontList>(args, "font");
    if (!v) return std::unexpected(std::move(v.error()));
    if (*v) {
      const FontBook& book = world_book(engine.world);
      for (const FontFamily& f : (*v)->families) {
        // Each unknown family gets a warning of its own, all of them at the span of the whole font
        // value. The loop has to finish before the list is moved into the styles below.
        if (book.families().contains(std::string(f.as_str()))) continue;
        engine.sink_warn(SourceDiagnostic::warning(
            at.value_or(args.span()),
            SharedString("unknown font family: " + std::string(f.as_str()))));
      }
      out.set(E::elem(), E::k_font, std::move(**v));
    }
  }
  TAKE(bool, fallback, "fallback");
  TAKE(FontStyle, style, "style");
  TAKE(FontWeight, weight, "weight");
  TAKE(FontStretch, stretch, "stretch");
  {
    // `text(14pt)`: the first positional length when no size is named.
    auto v = named_or_find<TextSize>(args, "size");
    if (!v) return std::unexpected(std::move(v.error()));
    if (*v) out.set(E::elem(), E::k_size, std::move(**v));
  }
  {
    // `text(red)`: the first positional paint when no fill is named.
    auto v = read_text_fill(args);
    if (!v) return std::unexpected(std::move(v.error()));
    if (*v) {
      // Checked before it is stored, while the span that came with the paint is still at hand to
      // place the error.
      if (auto ok = check_text_fill((*v)->paint, (*v)->span); !ok)
        return std::unexpected(std::move(ok.error()));
      out.set(E::elem(), E::k_fill, std::move((*v)->paint));
    }
  }
  TAKE(std::optional<Stroke>, stroke, "stroke");
  TAKE(Length, tracking, "tracking");
  TAKE(Rel, spacing, "spacing");
  TAKE(Smart<std::optional<Never>>, cjk_latin_spacing, "cjk-latin-spacing");
  TAKE(Length, baseline, "baseline");
  TAKE(bool, overhang, "overhang");
  TAKE(TopEdge, top_edge, "top-edge");
  TAKE(BottomEdge, bottom_edge, "bottom-edge");
  TAKE(Lang, lang, "lang");
  TAKE(std::optional<Region>, region, "region");
  TAKE(Smart<WritingScript>, script, "script");
  TAKE(TextDir, dir, "dir");
  TAKE(Smart<bool>, hyphenate, "hyphenate");
  TAKE(Costs, costs, "costs");
  TAKE(bool, kerning, "kerning");
  TAKE(Alternates, alternates, "alternates");
  TAKE(StylisticSets, stylistic_set, "stylistic-set");
  TAKE(bool, ligatures, "ligatures");
  TAKE(bool, discretionary_ligatures, "discretionary-ligatures");
  TAKE(bool, historical_ligatures, "historical-ligatures");
  TAKE(Smart<NumberType>, number_type, "number-type");
  TAKE(Smart<NumberWidth>, number_width, "number-width");
  TAKE(bool, slashed_zero, "slashed-zero");
  TAKE(bool, fractions, "fractions");
  TAKE(FontFeatures, features, "features");
  TAKE(FontVariations, variations, "variations");
#undef TAKE
  return out;
}

// The styles are read first, so in `text(red)[hi]` the positional paint is already gone when the
// body is looked for. Whatever was set is then wrapped around that body, so the properties reach
// everything inside it.
SourceResult<Content> text_construct(Engine& engine, Args& args) {
  auto styles = text_set(engine, args);
  if (!styles) return std::unexpected(std::move(styles.error()));
  auto body = expect<Content>(args, "body");
  if (!body) return std::unexpected(std::move(body.error()));
  return styled_with_map(std::move(*body), std::move(*styles));
}

// Shows the text in content brackets, so hello becomes [hello]; the characters are copied as they
// are, without escaping.
SharedString text_repr(const Content& c) {
  return SharedString("[" + std::string(c.elem_data<TextElem>().text.text.view()) + "]");
}

void text_debug(const Content& c, std::string& out) {
  out += "Text(";
  out += c.elem_data<TextElem>().text.text.view();
  out += ')';
}

SharedString space_repr(const Content&) { return SharedString("[ ]"); }

// Luma 0 is black.
Paint default_text_fill() { return Paint::solid(make_color(ProcessColor::luma(0))); }

std::optional<Paint> default_highlight_fill() {
  // The channels are written out of 255 and scaled into 0 to 1, so 161 becomes about 0.63. The
  // float divisor matters: with whole numbers 161 / 255 would be 0.
  return Paint::solid(make_color(
      ProcessColor::of(ColorVariant::Rgb, 255 / 255.f, 253 / 255.f, 17 / 255.f, 161 / 255.f)));
}

}  // namespace text

Content TextElem::packed(Str text) { return Content::make(TextElem{std::move(text)}); }
Content TextElem::packed(std::string_view text) {
  return Content::make(TextElem{Str{SharedString(text)}});
}
// Encodes the character as UTF-8 first, so é becomes two bytes, and then goes through the
// string_view overload.
Content TextElem::packed(char32_t c) {
  std::string s;
  utils::append_utf8(s, c);
  return packed(std::string_view(s));
}

// Every caller gets the same space, so none has to be built for each use.
const Content& SpaceElem::shared() {
  // Allocated and never deleted on purpose: the reference stays valid even while other static
  // objects are being destroyed at exit.
  static const Content* space = new Content(Content::make(SpaceElem{}));
  return *space;
}
const Content& LinebreakElem::shared() {
  // Kept alive until the process ends, for the same reason as the shared space.
  static const Content* linebreak = new Content(Content::make(LinebreakElem{}));
  return *linebreak;
}

template <>
const PlainText& capability_of<PlainText, SpaceElem>() {
  // Extracted text keeps a space between words, because this element adds one of its own.
  static const PlainText cap{[](const Content&, std::string& out) { out += ' '; }};
  return cap;
}

// Defines an empty capability for an element. It carries no data or function: having the
// specialisation is itself the information.
#define MARKER(Cap, E)                 \
  template <>                          \
  const Cap& capability_of<Cap, E>() { \
    static const Cap cap{};            \
    return cap;                        \
  }
// Underline, overline, strike and highlight get both markers, while sub and super are only Tagged.
MARKER(Locatable, UnderlineElem)
MARKER(Locatable, OverlineElem)
MARKER(Locatable, StrikeElem)
MARKER(Locatable, HighlightElem)
MARKER(Tagged, UnderlineElem)
MARKER(Tagged, OverlineElem)
MARKER(Tagged, StrikeElem)
MARKER(Tagged, HighlightElem)
MARKER(Tagged, SubElem)
MARKER(Tagged, SuperElem)
#undef MARKER

}  // namespace morvane::library

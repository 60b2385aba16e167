/*
 * Reads the arguments of a citation, for one element or for a set rule's defaults, and converts
 * citation forms to and from the strings that name them. Construction stores the arguments in the
 * element's fields, while a set rule turns them into style entries; both skip an optional argument
 * that was not written. A style is loaded as soon as it is read, at the place where it was named.
 * Synthesis copies the text language and region from the styles into the element.
 */
#include "morvane/library/model/bibliography/cite.hpp"

#include <array>
#include <string_view>

#include "morvane/library/engine.hpp"
#include "morvane/library/foundations/bounds.hpp"
#include "morvane/library/foundations/element_support.hpp"
#include "morvane/library/foundations/style_entry.hpp"
#include "morvane/library/generated/model.hpp"
#include "morvane/library/generated/text.hpp"
#include "morvane/library/model/bibliography/caps.hpp"

namespace morvane::library {

namespace {

// The position in this table is the enumerator's value, so the order must match CitationForm,
// kFormDocs and the names in debug_value. Moving an entry here alone would make its name convert
// to a different form.
constexpr std::array<std::string_view, 5> kFormNames{"normal", "prose", "full", "author", "year"};
constexpr std::array<const char*, 5> kFormDocs{
    "Display in the standard way for the active style.",
    "Produces a citation that is suitable for inclusion in a sentence.",
    "Mimics a bibliography entry, with full information about the cited work.",
    "Shows only the cited work's author(s).",
    "Shows only the cited work's year.",
};

// Empty for a value that is not a string and for an unknown name. The match is exact: "full", at
// index 2, becomes the form with value 2, while "Full" is refused.
std::optional<CitationForm> form_of(const Value& v) {
  const Str* s = v.get_if<Str>();
  if (s == nullptr) return std::nullopt;
  for (std::size_t i = 0; i < kFormNames.size(); ++i) {
    if (s->text.view() == kFormNames[i]) return static_cast<CitationForm>(i);
  }
  return std::nullopt;
}

// A later match overwrites an earlier one, so with two style arguments the result is the place of
// the second. Unnamed arguments are passed over, and without a match the result is empty.
std::optional<Span> last_named_span(const Args& args, std::string_view name) {
  std::optional<Span> at;
  for (const Arg& a : args.items()) {
    if (a.name && a.name->view() == name) at = a.value_span;
  }
  return at;
}

// Auto stays auto; a style is loaded where it is named, an older name warning there.
SourceResult<std::optional<Smart<DerivedCslStyle>>> take_style(Engine& engine, Args& args) {
  // Noted before named() is handed the mutable argument list, so the place is known whatever
  // named() does to that list.
  const auto at = last_named_span(args, "style");
  auto source = named<Smart<CslSource>>(args, "style");
  if (!source) return std::unexpected(std::move(source.error()));
  // An empty optional means that no style was written, which callers must keep apart from a
  // written auto: only the latter is stored.
  if (!*source) return std::optional<Smart<DerivedCslStyle>>();
  if ((*source)->is_auto()) return std::optional(Smart<DerivedCslStyle>());
  auto loaded = load_csl_style(engine, (*source)->custom_value(), at.value_or(args.span()));
  if (!loaded) return std::unexpected(std::move(loaded.error()));
  return std::optional(Smart<DerivedCslStyle>::custom(std::move(*loaded)));
}

}  // namespace

Value Cast<CitationForm>::into(CitationForm f) {
  return Value(Str{SharedString(kFormNames[static_cast<std::size_t>(f)])});
}
bool Cast<CitationForm>::castable(const Value& v) { return form_of(v).has_value(); }
HintedStrResult<CitationForm> Cast<CitationForm>::from(const Value& v) {
  if (auto f = form_of(v)) return *f;
  return std::unexpected(info().error(v));
}
CastInfo Cast<CitationForm>::info() {
  // Seeded with the first form because the others are joined to it with +, which is why the loop
  // starts at 1.
  CastInfo info = CastInfo::of_value(Value(Str{SharedString(kFormNames[0])}), kFormDocs[0]);
  for (std::size_t i = 1; i < kFormNames.size(); ++i) {
    info =
        std::move(info) + CastInfo::of_value(Value(Str{SharedString(kFormNames[i])}), kFormDocs[i]);
  }
  return info;
}
void debug_value(std::string& out, CitationForm f) {
  constexpr std::array<std::string_view, 5> names{"Normal", "Prose", "Full", "Author", "Year"};
  out += names[static_cast<std::size_t>(f)];
}

SourceResult<Content> cite_construct(Engine& engine, Args& args) {
  CiteElem e;
  {
    auto key = expect<LabelValue>(args, "key");
    if (!key) return std::unexpected(std::move(key.error()));
    e.key = *key;
  }
  // The field's value type picks the conversion. An absent argument counts as success and leaves
  // the field as CiteElem initialised it.
  const auto take = [&](auto& field, std::string_view name) -> SourceResult<void> {
    using T = typename std::remove_reference_t<decltype(field)>::value_type;
    auto v = named<T>(args, name);
    if (!v) return std::unexpected(std::move(v.error()));
    if (*v) field = std::move(**v);
    return {};
  };
  if (auto r = take(e.supplement, "supplement"); !r) return std::unexpected(std::move(r.error()));
  if (auto r = take(e.form, "form"); !r) return std::unexpected(std::move(r.error()));
  auto style = take_style(engine, args);
  if (!style) return std::unexpected(std::move(style.error()));
  if (*style) e.style = std::move(**style);
  return Content::make(std::move(e));
}

SourceResult<Styles> cite_set(Engine& engine, Args& args) {
  Styles styles;
  const Element elem = CiteElem::elem();
  // There is no field to deduce the type from here, so a tag carries it. Where T is itself
  // optional, the outer optional tells whether the argument was written and the inner one is its
  // value.
  const auto take = [&](auto tag, std::uint8_t field, std::string_view name) -> SourceResult<void> {
    using T = typename decltype(tag)::type;
    auto v = named<T>(args, name);
    if (!v) return std::unexpected(std::move(v.error()));
    if (*v) styles.list.push_back(Style{elem, field, Cast<T>::into(**v), args.span(), {}});
    return {};
  };
  if (auto r =
          take(std::type_identity<std::optional<Content>>{}, CiteElem::k_supplement, "supplement");
      !r) {
    return std::unexpected(std::move(r.error()));
  }
  if (auto r = take(std::type_identity<std::optional<CitationForm>>{}, CiteElem::k_form, "form");
      !r) {
    return std::unexpected(std::move(r.error()));
  }
  auto style = take_style(engine, args);
  if (!style) return std::unexpected(std::move(style.error()));
  // A written auto gets an entry too; only an absent argument adds nothing to the list.
  if (*style) {
    // Kept whole: a style read from a file cannot be loaded again from its value form.
    Value v = (*style)->is_auto() ? Value(AutoValue{}) : into_dyn((*style)->custom_value());
    styles.list.push_back(Style{elem, CiteElem::k_style, std::move(v), args.span(), {}});
  }
  return styles;
}

template <>
const Synthesize& capability_of<Synthesize, CiteElem>() {
  // The unary plus turns the captureless lambda into a plain function pointer.
  static const Synthesize cap{
      +[](Content& elem, Engine&, const StyleChain& styles) -> SourceResult<void> {
        CiteElem& e = elem.elem_mut<CiteElem>();
        e.lang = TextElem::get_lang(styles);
        e.region = TextElem::get_region(styles);
        return {};
      }};
  return cap;
}

}  // namespace morvane::library

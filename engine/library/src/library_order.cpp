/*
 * Defines, as static tables, which names the library binds, in what order, under which category
 * and behind which feature. Each table row pairs a name with a small provider function, and
 * bind_groups in library.cpp calls the providers in table order, handing them the row itself and
 * the inputs, math module and features in Needs. Many providers are templates that fix their value
 * at compile time and ignore both arguments; others use the row's name as a lookup key, so one
 * function serves many rows. The pdf module is the exception to the outside walk: its provider
 * goes through its own table here.
 */
#include "library_order.hpp"

#include <string_view>

#include "collection_types.hpp"
#include "foundations.hpp"
#include "document.hpp"
#include "grid.hpp"
#include "title.hpp"
#include "heading.hpp"
#include "text.hpp"
#include "layout.hpp"
#include "markup.hpp"
#include "model.hpp"
#include "divider.hpp"
#include "emph.hpp"
#include "enum.hpp"
#include "figure.hpp"
#include "footnote.hpp"
#include "bibliography.hpp"
#include "outline.hpp"
#include "link.hpp"
#include "list.hpp"
#include "par.hpp"
#include "quote.hpp"
#include "raw.hpp"
#include "strong.hpp"
#include "terms.hpp"
#include "morvane/library/foundations/calc.hpp"
#include "morvane/library/generated/introspection.hpp"
#include "morvane/library/introspection/counter.hpp"
#include "morvane/library/introspection/location.hpp"
#include "morvane/library/introspection/state.hpp"
#include "morvane/library/introspection/query.hpp"
#include "morvane/library/model/numbering.hpp"
#include "morvane/library/foundations/module.hpp"
#include "morvane/library/foundations/path.hpp"
#include "morvane/library/foundations/selector.hpp"
#include "morvane/library/foundations/selector_regex.hpp"
#include "morvane/library/foundations/symbol.hpp"
#include "morvane/library/foundations/sys.hpp"
#include "morvane/library/foundations/target.hpp"
#include "morvane/library/foundations/ty.hpp"
#include "morvane/library/layout/align.hpp"
#include "morvane/library/layout/dir.hpp"
#include "morvane/library/layout/elements.hpp"
#include "morvane/library/text/case.hpp"
#include "morvane/library/visualize/color_funcs.hpp"
#include "morvane/library/visualize/image/elem.hpp"
#include "morvane/library/loading/cbor.hpp"
#include "morvane/library/loading/csv.hpp"
#include "morvane/library/loading/json.hpp"
#include "morvane/library/loading/read.hpp"
#include "morvane/library/loading/toml.hpp"
#include "morvane/library/loading/xml.hpp"
#include "morvane/library/loading/yaml.hpp"
#include "morvane/library/plugin/plugin.hpp"
#include "morvane/library/visualize/named.hpp"
#include "morvane/library/visualize/stroke.hpp"
#include "morvane/symbols/vocabulary.hpp"
#include "shapes.hpp"
#include "table.hpp"
#include "smartquote.hpp"
#include "math.hpp"
#include "morvane/library/math/elements.hpp"
#include "morvane/library/generated/pdf.hpp"
#include "morvane/library/pdf/pdf.hpp"

namespace morvane::library::order {

namespace {

using K = Value::Kind;

// Turns a built-in value kind into a provider for its type. The kind is a template argument, so
// each instance is a plain function whose address fits in Entry::provide.
template <K Kind>
std::optional<Value> builtin(const Entry&, const Needs&) {
  return Value(Type{&builtin_type(Kind)});
}

// The counterpart of builtin for types without a Value::Kind of their own in these tables. T has
// to offer a static type_record() that returns a reference to a lasting object, because the Type
// is made from its address.
template <class T>
std::optional<Value> dyn_type(const Entry&, const Needs&) {
  return Value(Type{&T::type_record()});
}

// Shared by the function providers below. The record's address is handed on, so pass a record with
// static storage, not a temporary.
Value native_value(const NativeFuncData& data) {
  Func f;
  f.set_native(&data);
  return Value(std::move(f));
}

// For records that are visible as objects: the record itself is the template argument, which
// requires it to have static storage.
template <const NativeFuncData& Data>
std::optional<Value> native(const Entry&, const Needs&) {
  return native_value(Data);
}

// For records reached through an accessor function. The accessor runs when the entry is bound, not
// when the tables are set up. Writing the argument with or without `&` names the same function.
template <const NativeFuncData& (*Data)()>
std::optional<Value> native_of(const Entry&, const Needs&) {
  return native_value(Data());
}

// Elements are bound as functions too, but carry a content table in place of a native record.
// binding_kind in library.cpp checks element() to tell the two apart.
template <const ContentVtable& (*Table)()>
std::optional<Value> element(const Entry&, const Needs&) {
  Func f;
  f.set_element(&Table());
  return Value(std::move(f));
}

std::optional<Value> calc_module(const Entry&, const Needs&) { return Value(calc::module()); }
// The inputs given to the builder reach documents through this module. While the math scope is
// being bound, Needs holds an empty dictionary instead, so this provider belongs in the global
// tables.
std::optional<Value> sys(const Entry&, const Needs& n) { return Value(sys_module(n.inputs)); }
// Returns the module that build() has already finished. During the math pass Needs::math is only
// an empty placeholder, so this entry must not move into a math table.
std::optional<Value> math_module(const Entry&, const Needs& n) { return Value(n.math); }
// Declared ahead because kModules refers to it, while its definition needs kPdf, which comes
// further down.
std::optional<Value> pdf_module(const Entry&, const Needs& n);

// Finds the colour by the entry's own name, so the "navy" row yields the colour that
// named_colors() lists as "navy". A name missing from that list gives no value and is left
// unbound.
std::optional<Value> named_color(const Entry& e, const Needs&) {
  for (const NamedColor& c : named_colors()) {
    if (c.name == e.name) return Value(make_color(c.color));
  }
  return std::nullopt;
}

std::optional<Value> color_constructor_named(const Entry& e, const Needs&) {
  for (const NativeFuncData* f : color_constructors()) {
    // The string_view makes this a comparison of characters; e.name is a bare char pointer, and
    // comparing two of those would compare addresses.
    if (std::string_view(f->name) == e.name) return native_value(*f);
  }
  return std::nullopt;
}

// Directions and alignments are the same values their types' scopes hold.
template <class T>
std::optional<Value> member_of(const Entry& e, const Needs&) {
  // Looks the name up in the scope of T's type, so the global `ltr` equals the `ltr` held by the
  // direction type. Only the value is taken over, not the rest of the binding.
  const Binding* b = type_scope(Type{&T::type_record()}).get(e.name);
  if (b == nullptr) return std::nullopt;
  return b->value;
}

// Supplies the global `range`, taking the record from the array code instead of defining a second
// one.
std::optional<Value> array_range(const Entry&, const Needs&) {
  return native_value(array_range_function());
}

// The entry's name selects the vocabulary module, so the rows "emoji" and "sym" can share this
// provider.
std::optional<Value> symbol_root(const Entry& e, const Needs&) { return symbol_module(e.name); }
// Has the signature of Entry::expand instead of Provide: it writes many names straight into the
// scope it is given, under the category bind_groups has just set.
void math_symbols(Scope& scope) { bind_symbol_table(scope, symbols::sym()); }

// Definitions whose modules are written by later work keep their places with no value.
constexpr Provide kLater = nullptr;
// A named provider, used by the "path" row of kTypes just as if dyn_type were written there.
constexpr Provide kPath = dyn_type<PathValue>;

// Rows with two fields leave the feature empty and expand null, so they are bound in every build.
// This table heads kGlobal, which makes these the first names of the global scope.
const Entry kTypes[] = {
    {"bool", builtin<K::Bool>},
    {"int", builtin<K::Int>},
    {"float", builtin<K::Float>},
    {"str", builtin<K::Str>},
    {"label", builtin<K::Label>},
    {"bytes", builtin<K::Bytes>},
    {"content", builtin<K::Content>},
    {"array", builtin<K::Array>},
    {"dictionary", builtin<K::Dict>},
    {"function", builtin<K::Func>},
    {"arguments", builtin<K::Args>},
    {"type", builtin<K::Type>},
    {"module", builtin<K::Module>},
    {"regex", dyn_type<Regex>},
    {"selector", dyn_type<Selector>},
    {"datetime", builtin<K::Datetime>},
    {"decimal", builtin<K::Decimal>},
    {"symbol", builtin<K::Symbol>},
    {"duration", builtin<K::Duration>},
    {"version", builtin<K::Version>},
    {"path", kPath},
};

// Only `repr` names its record directly; the others go through accessor functions.
const Entry kFoundationFunctions[] = {
    {"repr", native<repr_func>},
    {"panic", native_of<panic_function>},
    {"assert", native_of<assert_function>},
    {"eval", native_of<eval_function>},
    {"plugin", native_of<&plugin_function>},
    {"target", native_of<target_function>},
};

// `calc` is the same whatever the builder was given, while `sys` is built from the inputs in
// Needs.
const Entry kFoundationModules[] = {
    {"calc", calc_module},
    {"sys", sys},
};

// Holds elements, apart from `numbering` at the end, which is a plain function. `asset` is bound
// only when its feature is on; without it the row is skipped and its neighbours keep their order.
const Entry kModel[] = {
    {"document", element<&DocumentElem::table>},
    {"asset", element<&AssetElem::table>, Feature::Asset},
    {"par", element<&ParElem::table>},
    {"parbreak", element<&ParbreakElem::table>},
    {"strong", element<&StrongElem::table>},
    {"emph", element<&EmphElem::table>},
    {"list", element<&ListElem::table>},
    {"enum", element<&EnumElem::table>},
    {"terms", element<&TermsElem::table>},
    {"link", element<&LinkElem::table>},
    {"title", element<&TitleElem::table>},
    {"heading", element<&HeadingElem::table>},
    {"divider", element<&DividerElem::table>},
    {"figure", element<&FigureElem::table>},
    {"quote", element<&QuoteElem::table>},
    {"footnote", element<&FootnoteElem::table>},
    {"outline", element<&OutlineElem::table>},
    {"ref", element<&RefElem::table>},
    {"cite", element<&CiteElem::table>},
    {"bibliography", element<&BibliographyElem::table>},
    {"table", element<&TableElem::table>},
    {"numbering", native_of<&numbering_function>},
};

// Elements come first, then the three functions that work on or produce text. `underline` and
// `overline` also occur in kMathElements, where they stand for different elements.
const Entry kText[] = {
    {"text", element<&TextElem::table>},
    {"linebreak", element<&LinebreakElem::table>},
    {"smartquote", element<&SmartQuoteElem::table>},
    {"sub", element<&SubElem::table>},
    {"super", element<&SuperElem::table>},
    {"underline", element<&UnderlineElem::table>},
    {"overline", element<&OverlineElem::table>},
    {"strike", element<&StrikeElem::table>},
    {"highlight", element<&HighlightElem::table>},
    {"smallcaps", element<&SmallcapsElem::table>},
    {"raw", element<&RawElem::table>},
    {"lower", native_of<text::lower_function>},
    {"upper", native_of<text::upper_function>},
    {"lorem", native_of<text::lorem_function>},
};

// Types, then elements, then two functions. The lengths and ratios are built-in kinds, while
// direction and alignment are types with records of their own; the single values of those two,
// such as `ltr` and `center`, are bound much later, in kColorsAndMore.
const Entry kLayout[] = {
    {"length", builtin<K::Length>},
    {"angle", builtin<K::Angle>},
    {"ratio", builtin<K::Ratio>},
    {"relative", builtin<K::Relative>},
    {"fraction", builtin<K::Fraction>},
    {"direction", dyn_type<Dir>},
    {"alignment", dyn_type<Alignment>},
    {"page", element<&PageElem::table>},
    {"pagebreak", element<&PagebreakElem::table>},
    {"v", element<&VElem::table>},
    {"h", element<&HElem::table>},
    {"box", element<&BoxElem::table>},
    {"block", element<&BlockElem::table>},
    {"stack", element<&StackElem::table>},
    {"grid", element<&GridElem::table>},
    {"columns", element<&ColumnsElem::table>},
    {"colbreak", element<&ColbreakElem::table>},
    {"place", element<&PlaceElem::table>},
    {"align", element<&AlignElem::table>},
    {"pad", element<&PadElem::table>},
    {"repeat", element<&RepeatElem::table>},
    {"move", element<&MoveElem::table>},
    {"scale", element<&ScaleElem::table>},
    {"rotate", element<&RotateElem::table>},
    {"skew", element<&SkewElem::table>},
    {"hide", element<&HideElem::table>},
    {"measure", native_of<&measure_function>},
    {"layout", native_of<&layout_function>},
};

// The `color` type is bound here with its category, but the named colours and the colour
// constructors follow in kColorsAndMore, without one.
const Entry kVisualize[] = {
    {"color", builtin<K::Color>},
    {"gradient", builtin<K::Gradient>},
    {"tiling", builtin<K::Tiling>},
    {"stroke", dyn_type<StrokeValue>},
    {"image", element<&ImageElem::table>},
    {"line", element<&LineElem::table>},
    {"rect", element<&RectElem::table>},
    {"square", element<&SquareElem::table>},
    {"ellipse", element<&EllipseElem::table>},
    {"circle", element<&CircleElem::table>},
    {"polygon", element<&PolygonElem::table>},
    {"curve", element<&CurveElem::table>},
};

// `counter`, `state` and `location` are bound as types, not as functions or elements; `metadata`
// is the only element here.
const Entry kIntrospection[] = {
    {"location", dyn_type<LocationValue>},
    {"counter", dyn_type<Counter>},
    {"state", dyn_type<State>},
    {"metadata", element<&MetadataElem::table>},
    {"here", native_of<&here_function>},
    {"query", native_of<&query_function>},
    {"locate", native_of<&locate_function>},
};

// One loader a line, in the order the global scope binds them.
// clang-format off
const Entry kDataLoading[] = {
    {"read", native_of<&read_function>},
    {"csv", native_of<&csv_function>},
    {"json", native_of<&json_function>},
    {"toml", native_of<&toml_function>},
    {"yaml", native_of<&yaml_function>},
    {"cbor", native_of<&cbor_function>},
    {"xml", native_of<&xml_function>},
};
// clang-format on

// The two modules at the root of the symbol vocabulary, bound entry by entry with the
// vocabulary's own deprecations.
const Entry kSymbols[] = {
    {"emoji", symbol_root},
    {"sym", symbol_root},
};

// `html` shows both ways a row can stay unbound. Without its feature, wanted() filters it out.
// With the feature it passes the filter, but provide and expand are both null, so bind_groups
// defines nothing, and the planning walk would list it as having no value.
const Entry kModules[] = {
    {"math", math_module},
    {"pdf", pdf_module},
    {"html", kLater, Feature::Html},
};

// In the colour, constructor, direction and alignment rows the name is also the lookup key. It has
// to match the name in the colour list, the constructor record or the type's scope exactly; a
// misspelt one does not fail to build, it just goes missing from the global scope. Only `range`
// ignores its name.
const Entry kColorsAndMore[] = {
    {"black", named_color},
    {"gray", named_color},
    {"silver", named_color},
    {"white", named_color},
    {"navy", named_color},
    {"blue", named_color},
    {"aqua", named_color},
    {"teal", named_color},
    {"eastern", named_color},
    {"purple", named_color},
    {"fuchsia", named_color},
    {"maroon", named_color},
    {"red", named_color},
    {"orange", named_color},
    {"yellow", named_color},
    {"olive", named_color},
    {"green", named_color},
    {"lime", named_color},
    {"luma", color_constructor_named},
    {"oklab", color_constructor_named},
    {"oklch", color_constructor_named},
    {"rgb", color_constructor_named},
    {"cmyk", color_constructor_named},
    {"range", array_range},
    {"ltr", member_of<Dir>},
    {"rtl", member_of<Dir>},
    {"ttb", member_of<Dir>},
    {"btt", member_of<Dir>},
    {"start", member_of<Alignment>},
    {"left", member_of<Alignment>},
    {"center", member_of<Alignment>},
    {"right", member_of<Alignment>},
    {"end", member_of<Alignment>},
    {"top", member_of<Alignment>},
    {"horizon", member_of<Alignment>},
    {"bottom", member_of<Alignment>},
};

// Joins the tables into the binding order of the global scope. A category applies to a whole
// group, so a row that needs another category belongs in another table. The last two groups have
// none, which clears the category left over from kSymbols before the modules and colours are
// bound.
const Group kGlobal[] = {
    {category::kFoundations, kTypes},
    {category::kFoundations, kFoundationFunctions},
    {category::kFoundations, kFoundationModules},
    {category::kModel, kModel},
    {category::kText, kText},
    {category::kLayout, kLayout},
    {category::kVisualize, kVisualize},
    {category::kIntrospection, kIntrospection},
    {category::kDataLoading, kDataLoading},
    {category::kSymbols, kSymbols},
    {std::nullopt, kModules},
    {std::nullopt, kColorsAndMore},
};

// These names live in the math module's scope, so they may repeat global ones. `text` is the same
// element as the global `text`, whereas `underline` and `overline` use the math elements instead
// of the text ones.
const Entry kMathElements[] = {
    {"equation", element<&EquationElem::table>},
    {"text", element<&TextElem::table>},
    {"lr", element<&LrElem::table>},
    {"mid", element<&MidElem::table>},
    {"attach", element<&AttachElem::table>},
    {"stretch", element<&StretchElem::table>},
    {"scripts", element<&ScriptsElem::table>},
    {"limits", element<&LimitsElem::table>},
    {"accent", element<&AccentElem::table>},
    {"underline", element<&MathUnderlineElem::table>},
    {"overline", element<&MathOverlineElem::table>},
    {"underbrace", element<&UnderbraceElem::table>},
    {"overbrace", element<&OverbraceElem::table>},
    {"underbracket", element<&UnderbracketElem::table>},
    {"overbracket", element<&OverbracketElem::table>},
    {"underparen", element<&UnderparenElem::table>},
    {"overparen", element<&OverparenElem::table>},
    {"undershell", element<&UndershellElem::table>},
    {"overshell", element<&OvershellElem::table>},
    {"cancel", element<&CancelElem::table>},
    {"frac", element<&FracElem::table>},
    {"binom", element<&BinomElem::table>},
    {"vec", element<&VecElem::table>},
    {"mat", element<&MatElem::table>},
    {"cases", element<&CasesElem::table>},
    {"root", element<&RootElem::table>},
    {"class", element<&ClassElem::table>},
    {"op", element<&OpElem::table>},
    {"primes", element<&PrimesElem::table>},
};

// With two rows to a line, the order runs left to right and then down: abs, norm, round, sqrt and
// so on.
const Entry kMathFunctions[] = {
    {"abs", native<abs_func>},         {"norm", native<norm_func>},
    {"round", native<round_func>},     {"sqrt", native<sqrt_func>},
    {"upright", native<upright_func>}, {"bold", native<bold_func>},
    {"italic", native<italic_func>},   {"serif", native<serif_func>},
    {"sans", native<sans_func>},       {"scr", native<scr_func>},
    {"cal", native<cal_func>},         {"frak", native<frak_func>},
    {"mono", native<mono_func>},       {"bb", native<bb_func>},
    {"display", native<display_func>}, {"inline", native<inline__func>},
    {"script", native<script_func>},   {"sscript", native<sscript_func>},
};

// The predefined text operators, then `dif` and `Dif`, in the operator table's order.
std::optional<Value> math_operator(const Entry& e, const Needs&) {
  // The lookup uses the entry's name, so a new row needs an operator of the same name in the math
  // code.
  return math::operator_value(e.name);
}

// The order is not strictly alphabetical (`lcm` comes before `hom`), and it is the order documents
// see, so do not sort it. Names are case-sensitive: `dif` and `Dif` are two separate operators.
const Entry kMathOperators[] = {
    {"arccos", math_operator}, {"arcsin", math_operator}, {"arctan", math_operator},
    {"arg", math_operator},    {"cos", math_operator},    {"cosh", math_operator},
    {"cot", math_operator},    {"coth", math_operator},   {"csc", math_operator},
    {"csch", math_operator},   {"ctg", math_operator},    {"deg", math_operator},
    {"det", math_operator},    {"dim", math_operator},    {"exp", math_operator},
    {"gcd", math_operator},    {"lcm", math_operator},    {"hom", math_operator},
    {"id", math_operator},     {"im", math_operator},     {"inf", math_operator},
    {"ker", math_operator},    {"lg", math_operator},     {"lim", math_operator},
    {"liminf", math_operator}, {"limsup", math_operator}, {"ln", math_operator},
    {"log", math_operator},    {"max", math_operator},    {"min", math_operator},
    {"mod", math_operator},    {"Pr", math_operator},     {"sec", math_operator},
    {"sech", math_operator},   {"sin", math_operator},    {"sinc", math_operator},
    {"sinh", math_operator},   {"sup", math_operator},    {"tan", math_operator},
    {"tanh", math_operator},   {"tg", math_operator},     {"tr", math_operator},
    {"dif", math_operator},    {"Dif", math_operator},
};

// Horizontal spacing in em, not weak.
template <int Num, int Den>
std::optional<Value> em_spacing(const Entry&, const Needs&) {
  HElem h;
  // The cast comes before the division because the parameters are integers: 1 / 6 would be 0,
  // while 1.0 / 6 gives about 0.167 em. The absolute part of the length and the ratio are both
  // zero.
  h.amount = Spacing::rel(Rel{Ratio{}, Length{0, static_cast<double>(Num) / Den}});
  return Value(Content::make(std::move(h)));
}

// In em, the five widths are about 0.167, 0.222, 0.278, 1 and 2. The fractions are template
// arguments, so each width has its own provider function.
const Entry kMathSpacings[] = {
    {"thin", em_spacing<1, 6>}, {"med", em_spacing<2, 9>},  {"thick", em_spacing<5, 18>},
    {"quad", em_spacing<1, 1>}, {"wide", em_spacing<2, 1>},
};

// Every entry of the vocabulary's sym module, directly by its bare name.
const Entry kMathSymbols[] = {
    {"sym", nullptr, std::nullopt, math_symbols},
};

// Joins the math tables in binding order, with one category throughout. The single row of the last
// group expands into the whole symbol table, so the symbols come after the named elements,
// functions, operators and spacings.
const Group kMath[] = {
    {category::kMath, kMathElements},  {category::kMath, kMathFunctions},
    {category::kMath, kMathOperators}, {category::kMath, kMathSpacings},
    {category::kMath, kMathSymbols},
};

// Bound inside the `pdf` module only, not in the global scope, so `attach` here does not meet the
// math element of that name. The last three rows depend on the PdfTables feature.
const Entry kPdf[] = {
    {"attach", element<&pdf::AttachElem::table>},
    {"artifact", element<&pdf::ArtifactElem::table>},
    {"table-summary", native_of<&pdf::table_summary_function>, Feature::PdfTables},
    {"header-cell", native_of<&pdf::header_cell_function>, Feature::PdfTables},
    {"data-cell", native_of<&pdf::data_cell_function>, Feature::PdfTables},
};

// Builds the module afresh on each call, from the features in Needs. It repeats the feature test
// of library.cpp because that helper is local to the other file, and sets no category on the
// scope.
std::optional<Value> pdf_module(const Entry&, const Needs& n) {
  Scope s;
  for (const Entry& e : kPdf) {
    // Rows without a provider are skipped; expand is not looked at here, so a row that relies on
    // it would bind nothing in this module.
    if (e.provide == nullptr || (e.feature && !n.features.contains(*e.feature))) continue;
    if (auto v = e.provide(e, n)) s.define(e.name, std::move(*v));
  }
  return Value(module_new("pdf", std::move(s)));
}

}  // namespace

// The accessors return views of static tables, so the spans stay valid for the whole run and
// callers need not copy them.
std::span<const Group> global_groups() { return kGlobal; }
std::span<const Group> math_groups() { return kMath; }
std::span<const Entry> pdf_entries() { return kPdf; }

}  // namespace morvane::library::order

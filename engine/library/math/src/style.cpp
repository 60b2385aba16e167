// The math style functions, the style derivations of fraction parts and scripts, the
// families math draws from, and the predefined operators.

#include <array>

#include "morvane/library/foundations/content_ops.hpp"
#include "morvane/library/foundations/symbol.hpp"
#include "morvane/library/generated/layout.hpp"
#include "morvane/library/generated/math.hpp"
#include "morvane/library/generated/text.hpp"
#include "morvane/library/math/elements.hpp"

namespace morvane::library::math {

namespace {

using symbols::MathVariant;

// The optional passed on is engaged for each caller, so even `MathVariant::Plain` is set as an
// explicit choice and is distinct from leaving the variant unset.
Content with_variant(Content body, MathVariant v) {
  return styled(std::move(body), EquationElem::style_variant(std::optional<MathVariant>(v)));
}

// Size and cramped are two separate style properties, so the body is wrapped twice. Cramped is
// written even when it is false, which gives the body its own value instead of leaving it to the
// surrounding styles.
Content with_size(Content body, MathSize size, bool cramped) {
  Content sized = styled(std::move(body), EquationElem::style_size(size));
  return styled(std::move(sized), EquationElem::style_cramped(cramped));
}

}  // namespace

// The property is an optional bool: an engaged false asks for upright letters, which is not the
// same as an empty optional that asks for nothing.
Content upright_call(Engine&, Content body) {
  return styled(std::move(body), EquationElem::style_italic(std::optional<bool>(false)));
}
Content italic_call(Engine&, Content body) {
  return styled(std::move(body), EquationElem::style_italic(std::optional<bool>(true)));
}
Content bold_call(Engine&, Content body) { return style::bold(std::move(body)); }
Content serif_call(Engine&, Content body) {
  return with_variant(std::move(body), MathVariant::Plain);
}
Content sans_call(Engine&, Content body) {
  return with_variant(std::move(body), MathVariant::SansSerif);
}
// `cal` and `scr` select two different variants, Chancery and Roundhand, so neither is an alias of
// the other.
Content cal_call(Engine&, Content body) {
  return with_variant(std::move(body), MathVariant::Chancery);
}
Content scr_call(Engine&, Content body) {
  return with_variant(std::move(body), MathVariant::Roundhand);
}
Content frak_call(Engine&, Content body) {
  return with_variant(std::move(body), MathVariant::Fraktur);
}
Content mono_call(Engine&, Content body) {
  return with_variant(std::move(body), MathVariant::Monospace);
}
Content bb_call(Engine&, Content body) {
  return with_variant(std::move(body), MathVariant::DoubleStruck);
}
Content display_call(Engine&, Content body, bool cramped) {
  return with_size(std::move(body), MathSize::Display, cramped);
}
Content inline_call(Engine&, Content body, bool cramped) {
  return with_size(std::move(body), MathSize::Text, cramped);
}
Content script_call(Engine&, Content body, bool cramped) {
  return with_size(std::move(body), MathSize::Script, cramped);
}
Content sscript_call(Engine&, Content body, bool cramped) {
  return with_size(std::move(body), MathSize::ScriptScript, cramped);
}

// The configured fonts keep their order and come first. The fallbacks are appended only when text
// fallback is on, so one configured family gives seven entries with fallback and one without it.
std::vector<text::FontFamily> families(const StyleChain& styles) {
  // Built once, on the first call, and then shared by later calls. It must stay unmodified, and
  // callers get a separate vector.
  static const std::vector<text::FontFamily> fallbacks = {
      text::FontFamily::make("new computer modern math"),
      text::FontFamily::make("libertinus serif"),
      text::FontFamily::make("twitter color emoji"),
      text::FontFamily::make("noto color emoji"),
      text::FontFamily::make("apple color emoji"),
      text::FontFamily::make("segoe ui emoji")};
  std::vector<text::FontFamily> out = TextElem::get_font(styles).families;
  if (TextElem::get_fallback(styles)) out.insert(out.end(), fallbacks.begin(), fallbacks.end());
  return out;
}

namespace style {

Content bold(Content body) { return styled(std::move(body), EquationElem::style_bold(true)); }

// The result is relative to the size found in the chain, so pass the chain in which the fraction
// itself stands. With a chain that already includes this style, the size would go down a second
// time: Display gives Text, and Text gives Script.
Style style_for_numerator(const StyleChain& styles) {
  return EquationElem::style_size(numerator_size(EquationElem::get_size(styles)));
}

// The size comes first and cramped second. The constant lists use the same order, and the tests
// compare the two position by position.
std::vector<Style> style_for_denominator(const StyleChain& styles) {
  return {style_for_numerator(styles), EquationElem::style_cramped(true)};
}

Style style_for_superscript(const StyleChain& styles) {
  return EquationElem::style_size(superscript_size(EquationElem::get_size(styles)));
}

// Slots 0 to 7 pair each of the four sizes with cramped off (even) and on (odd), and slot 8 holds
// cramped alone. Slot 5, for instance, has size 5 / 2 = 2, which is `text` in the cast's name
// table, and is odd, so it also gets the cramped style.
std::array<Styles, 9> make_constant_lists() {
  std::array<Styles, 9> out;
  for (std::size_t i = 0; i < 8; ++i) {
    // The cast needs the `MathSize` values to run from 0 to 3 without gaps; reordering the enum
    // changes which slot holds which size.
    std::vector<Style> list{EquationElem::style_size(static_cast<MathSize>(i / 2))};
    if (i % 2 == 1) list.push_back(EquationElem::style_cramped(true));
    out[i] = Styles(std::move(list));
  }
  out[8] = Styles(std::vector<Style>{EquationElem::style_cramped(true)});
  return out;
}

// Only the size is taken from the chain. Whether the chain is already cramped plays no part,
// because the overload called here receives just the size and the caller's flag. Passing true
// yields the styles of a denominator.
const Styles& styles_for_numerator(const StyleChain& styles, bool cramped) {
  return styles_for_numerator(EquationElem::get_size(styles), cramped);
}

const Styles& styles_for_superscript(const StyleChain& styles, bool cramped) {
  return styles_for_superscript(EquationElem::get_size(styles), cramped);
}

namespace {
// Builds a single style by setting the features property on an empty `Styles` and taking the entry
// out again. Since `s` starts empty, the entry just set is the one at index 0, and it is returned
// by value because `s` ends with the call.
Style one_feature(std::string_view tag) {
  text::FontFeatures f;
  // For an OpenType feature, the value 1 switches it on.
  f.list.push_back({text::Tag::of(tag), 1});
  Styles s;
  s.set(TextElem::elem(), TextElem::k_features, std::move(f));
  return s.list[0];
}
}  // namespace

// `dtls` selects dotless letter forms and `flac` flattened accents, both of which are OpenType
// features for math fonts.
Style style_dtls() { return one_feature("dtls"); }
Style style_flac() { return one_feature("flac"); }

}  // namespace style

namespace {

// `name` is the key for lookup and for the scope, `shown` is the text that gets typeset, and
// `limits` is copied to the operator element.
struct Operator {
  const char* name;
  const char* shown;
  bool limits;
};

// Names must be unique, since the lookup stops at the first match. `shown` differs from `name`
// only for `liminf` and `limsup`, where a thin space separates the two words.
constexpr Operator kOperators[] = {
    {"arccos", "arccos", false},
    {"arcsin", "arcsin", false},
    {"arctan", "arctan", false},
    {"arg", "arg", false},
    {"cos", "cos", false},
    {"cosh", "cosh", false},
    {"cot", "cot", false},
    {"coth", "coth", false},
    {"csc", "csc", false},
    {"csch", "csch", false},
    {"ctg", "ctg", false},
    {"deg", "deg", false},
    {"det", "det", true},
    {"dim", "dim", false},
    {"exp", "exp", false},
    {"gcd", "gcd", true},
    {"lcm", "lcm", true},
    {"hom", "hom", false},
    {"id", "id", false},
    {"im", "im", false},
    {"inf", "inf", true},
    {"ker", "ker", false},
    {"lg", "lg", false},
    {"lim", "lim", true},
    {"liminf", "lim\u2009inf", true},
    {"limsup", "lim\u2009sup", true},
    {"ln", "ln", false},
    {"log", "log", false},
    {"max", "max", true},
    {"min", "min", true},
    {"mod", "mod", false},
    {"Pr", "Pr", true},
    {"sec", "sec", false},
    {"sech", "sech", false},
    {"sin", "sin", false},
    {"sinc", "sinc", false},
    {"sinh", "sinh", false},
    {"sup", "sup", true},
    {"tan", "tan", false},
    {"tanh", "tanh", false},
    {"tg", "tg", false},
    {"tr", "tr", false},
};

// A thin weak space, then the letter upright and of class unary.
Content differential(char32_t letter) {
  HElem space;
  space.amount = Spacing::rel(Rel{Ratio{}, Length{0, 1.0 / 6.0}});
  space.weak = true;
  ClassElem cls;
  cls.class_ = utils::MathClass::Unary;
  // Upright is set on the letter itself, inside the class element, because math would otherwise
  // set a single letter in italics.
  cls.body =
      styled(symbol_elem_packed(letter), EquationElem::style_italic(std::optional<bool>(false)));
  return content_add(Content::make(std::move(space)), Content::make(std::move(cls)));
}

}  // namespace

// Names match exactly and with case, so `Pr` is found but `pr` is not. The two differentials are
// handled after the table because they are a space plus a classed letter, not an `OpElem`. An
// unknown name gives an empty optional.
std::optional<Value> operator_value(std::string_view name) {
  for (const Operator& op : kOperators) {
    if (name != op.name) continue;
    OpElem e;
    e.text = Content::make(TextElem{Str{SharedString(op.shown)}});
    e.limits = op.limits;
    return Value(Content::make(std::move(e)));
  }
  if (name == "dif") return Value(differential(U'd'));
  if (name == "Dif") return Value(differential(U'D'));
  return std::nullopt;
}

// The dereferences rely on `operator_value` knowing each name passed here. Table rows satisfy this
// by themselves, but another name outside the table needs its own branch there first, as
// dereferencing an empty optional is undefined behaviour.
void define_operators(Scope& scope) {
  for (const Operator& op : kOperators) scope.define(op.name, *operator_value(op.name));
  scope.define("dif", *operator_value("dif"));
  scope.define("Dif", *operator_value("Dif"));
}

}  // namespace morvane::library::math

#pragma once
// The hand-written parts of the math elements: constructors whose arguments do not map
// one to one onto fields, the capabilities, the math style functions and derivations,
// the delimiter and accent functions, and the math module.

#include <array>
#include <optional>
#include <span>
#include <string_view>

#include "morvane/library/foundations/args.hpp"
#include "morvane/library/foundations/func.hpp"
#include "morvane/library/foundations/show_caps.hpp"
#include "morvane/library/foundations/styles.hpp"
#include "morvane/library/foundations/value.hpp"
#include "morvane/library/introspection/counter.hpp"
#include "morvane/library/math/types.hpp"
#include "morvane/library/model/supplement.hpp"
#include "morvane/library/text/family.hpp"
#include "morvane/library/text/terms.hpp"

namespace morvane::library {

struct EquationElem;
struct LrElem;
struct MidElem;
struct AttachElem;
struct StretchElem;
struct ScriptsElem;
struct LimitsElem;
struct FracElem;
struct BinomElem;
struct RootElem;
struct ClassElem;
struct AlignPointElem;
struct OpElem;
struct PrimesElem;
struct AccentElem;
struct VecElem;
struct MatElem;
struct CasesElem;
struct MathUnderlineElem;
struct MathOverlineElem;
struct UnderbraceElem;
struct OverbraceElem;
struct UnderbracketElem;
struct OverbracketElem;
struct UnderparenElem;
struct OverparenElem;
struct UndershellElem;
struct OvershellElem;
struct CancelElem;

template <>
const Synthesize& capability_of<Synthesize, EquationElem>();
template <>
const ShowSet& capability_of<ShowSet, EquationElem>();
template <>
const Count& capability_of<Count, EquationElem>();
template <>
const Refable& capability_of<Refable, EquationElem>();
template <>
const Outlinable& capability_of<Outlinable, EquationElem>();
template <>
const Locatable& capability_of<Locatable, EquationElem>();
template <>
const Tagged& capability_of<Tagged, EquationElem>();

#define MORVANE_MATH_MARKER(E) \
  struct E;                    \
  template <>                  \
  const MathMarker& capability_of<MathMarker, E>();
MORVANE_MATH_MARKER(LrElem)
MORVANE_MATH_MARKER(MidElem)
MORVANE_MATH_MARKER(AttachElem)
MORVANE_MATH_MARKER(StretchElem)
MORVANE_MATH_MARKER(ScriptsElem)
MORVANE_MATH_MARKER(LimitsElem)
MORVANE_MATH_MARKER(FracElem)
MORVANE_MATH_MARKER(BinomElem)
MORVANE_MATH_MARKER(RootElem)
MORVANE_MATH_MARKER(ClassElem)
MORVANE_MATH_MARKER(AlignPointElem)
MORVANE_MATH_MARKER(OpElem)
MORVANE_MATH_MARKER(PrimesElem)
MORVANE_MATH_MARKER(AccentElem)
MORVANE_MATH_MARKER(VecElem)
MORVANE_MATH_MARKER(MatElem)
MORVANE_MATH_MARKER(CasesElem)
MORVANE_MATH_MARKER(MathUnderlineElem)
MORVANE_MATH_MARKER(MathOverlineElem)
MORVANE_MATH_MARKER(UnderbraceElem)
MORVANE_MATH_MARKER(OverbraceElem)
MORVANE_MATH_MARKER(UnderbracketElem)
MORVANE_MATH_MARKER(OverbracketElem)
MORVANE_MATH_MARKER(UnderparenElem)
MORVANE_MATH_MARKER(OverparenElem)
MORVANE_MATH_MARKER(UndershellElem)
MORVANE_MATH_MARKER(OvershellElem)
MORVANE_MATH_MARKER(CancelElem)
#undef MORVANE_MATH_MARKER

}  // namespace morvane::library

namespace morvane::library::text {
template <>
struct LocalName<EquationElem> {
  static constexpr std::string_view key = "equation";
};
}  // namespace morvane::library::text

namespace morvane::library::math {

// Constructors and set rules.
SourceResult<Content> lr_construct(Engine& engine, Args& args);
SourceResult<Content> binom_construct(Engine& engine, Args& args);
SourceResult<Content> mat_construct(Engine& engine, Args& args);
SourceResult<Styles> mat_set(Engine& engine, Args& args);

// The one alignment point every `&` stands for.
const Content& shared_align_point();
// A root with its index set, to none or to content.
Content root_with_index(Content radicand, std::optional<Content> index);

// The delimiter functions.
Content delimited(Content body, char32_t open, char32_t close, std::optional<Rel> size);
Content floor_call(Engine&, std::optional<Rel> size, Content body);
Content ceil_call(Engine&, std::optional<Rel> size, Content body);
Content round_call(Engine&, std::optional<Rel> size, Content body);
Content abs_call(Engine&, std::optional<Rel> size, Content body);
Content norm_call(Engine&, std::optional<Rel> size, Content body);
// The wrapper of an opening delimiter of one character, or nothing.
const NativeFuncData* get_lr_wrapper_func(std::string_view text);
Content sqrt_call(Engine&, Content radicand);
// The accent function of a text that selects an accent mark, or nothing.
const NativeFuncData* get_accent_func(std::string_view text);

// The style functions.
Content upright_call(Engine&, Content body);
Content italic_call(Engine&, Content body);
Content bold_call(Engine&, Content body);
Content serif_call(Engine&, Content body);
Content sans_call(Engine&, Content body);
Content cal_call(Engine&, Content body);
Content scr_call(Engine&, Content body);
Content frak_call(Engine&, Content body);
Content mono_call(Engine&, Content body);
Content bb_call(Engine&, Content body);
Content display_call(Engine&, Content body, bool cramped);
Content inline_call(Engine&, Content body, bool cramped);
Content script_call(Engine&, Content body, bool cramped);
Content sscript_call(Engine&, Content body, bool cramped);

// The families math draws glyphs from: the text font list, then the math fallbacks
// unless fallback is off.
std::vector<text::FontFamily> families(const StyleChain& styles);

namespace style {
Content bold(Content body);
Style style_for_numerator(const StyleChain& styles);
std::vector<Style> style_for_denominator(const StyleChain& styles);
Style style_for_superscript(const StyleChain& styles);
// The sizes a fraction's parts and a script take under `size`.
constexpr MathSize numerator_size(MathSize size) {
  switch (size) {
    case MathSize::Display:
      return MathSize::Text;
    case MathSize::Text:
      return MathSize::Script;
    default:
      return MathSize::ScriptScript;
  }
}
constexpr MathSize superscript_size(MathSize size) {
  return size == MathSize::Display || size == MathSize::Text ? MathSize::Script
                                                             : MathSize::ScriptScript;
}
// Each size alone, then with crampedness after it, in the order of the sizes; last,
// crampedness alone.
std::array<Styles, 9> make_constant_lists();
// Those lists, built once. Inline, as the readers below are: every script and fraction
// part asks for one.
inline const std::array<Styles, 9>& constant_lists() {
  static const std::array<Styles, 9> lists = make_constant_lists();
  return lists;
}
// A size alone, with `cramped` followed by crampedness.
inline const Styles& styles_sized(MathSize size, bool cramped) {
  return constant_lists()[static_cast<std::size_t>(size) * 2 + (cramped ? 1 : 0)];
}
// The same as constant lists, built once and shared: the numerator's size, with
// `cramped` the denominator's styles; the superscript's size, with `cramped` the
// subscript's; a size alone; crampedness alone.
const Styles& styles_for_numerator(const StyleChain& styles, bool cramped);
const Styles& styles_for_superscript(const StyleChain& styles, bool cramped);
// The same from the size the chain gives, for a caller that has read it already.
inline const Styles& styles_for_numerator(MathSize size, bool cramped) {
  return styles_sized(numerator_size(size), cramped);
}
inline const Styles& styles_for_superscript(MathSize size, bool cramped) {
  return styles_sized(superscript_size(size), cramped);
}
inline const Styles& styles_of_size(MathSize size) { return styles_sized(size, false); }
inline const Styles& styles_cramped() { return constant_lists()[8]; }
Style style_dtls();
Style style_flac();
}  // namespace style

// The predefined operators and the differentials, bound into the math scope in the
// table's order; `operator_value` is one of them by name.
void define_operators(Scope& scope);
std::optional<Value> operator_value(std::string_view name);

}  // namespace morvane::library::math

/*
 * Turns the text fields of a style chain into values that layout and shaping can use: font
 * families, a face variant, an absolute size, a direction, a locale and a list of font features.
 * The functions take the chain as argument and change nothing in it; the one shared object is the
 * static fallback list. Several build on each other: relative sizes resolve against text_size, the
 * direction may follow the language, and the shaper's language is made from locale_in. Sizes pass
 * through math_factor, so text in script positions of an equation comes out smaller.
 */
#include "morvane/library/text/style.hpp"

#include <hb.h>

#include <algorithm>
#include <cstdint>

#include "morvane/library/generated/math.hpp"
#include "morvane/library/generated/text.hpp"

namespace morvane::library::text {
namespace {

using E = TextElem;

// The innermost value of a field, or nothing where the chain never sets it.
template <class T>
std::optional<T> set_in(const StyleChain& styles, std::uint8_t field) {
  const Block* b = styles.find(E::elem(), field);
  if (b == nullptr) return std::nullopt;
  return style_detail::read<T>(*b, E::elem(), field);
}

}  // namespace

// Built on first use and kept until exit, so FamilyList can hold a plain pointer to it.
const std::vector<FontFamily>& fallback_families() {
  static const std::vector<FontFamily> list = {
      FontFamily::make("libertinus serif"), FontFamily::make("twitter color emoji"),
      FontFamily::make("noto color emoji"), FontFamily::make("apple color emoji"),
      FontFamily::make("segoe ui emoji"),
  };
  return list;
}

// Gives an independent copy, with the fallbacks after the chosen families so that they come last.
// FamilyList offers the same two lists without copying them in the usual case.
std::vector<FontFamily> families(const StyleChain& styles) {
  std::vector<FontFamily> out = E::get_font(styles).families;
  if (E::get_fallback(styles)) {
    const auto& extra = fallback_families();
    out.insert(out.end(), extra.begin(), extra.end());
  }
  return out;
}

// Borrows the font list instead of copying it: list_ points at the default, into the style block,
// or at owned_. In the second case the styles must outlive this object. A null fallback_ means
// that fallback is turned off.
FamilyList::FamilyList(const StyleChain& styles)
    : fallback_(E::get_fallback(styles) ? &fallback_families() : nullptr) {
  const Block* b = styles.find(E::elem(), E::k_font);
  if (b == nullptr) {
    list_ = &E::default_font();
  } else if (const FontList* stored = b->downcast<FontList>()) {
    list_ = stored;
  } else {
    // The block does not hold a plain FontList, so the value is read out and kept in owned_, which
    // gives list_ something lasting to point to.
    owned_ = std::make_unique<FontList>(style_detail::read<FontList>(*b, E::elem(), E::k_font));
    list_ = owned_.get();
  }
}

FaceVariant variant(const StyleChain& styles) {
  FaceVariant v{E::get_style(styles), E::get_weight(styles), E::get_stretch(styles)};
  // The sum is held in 16 bits, and so is the weight it is added to; a weight is always
  // within 100 to 900, so the saturated sum clamps to the same result as the plain one.
  const std::int64_t delta =
      std::clamp<std::int64_t>(E::get_weight_delta(styles).v, INT16_MIN, INT16_MAX);
  // 400 with a delta of 300 gives 700, while 700 with the same delta would be 1000 and stops at
  // 900.
  const std::int64_t weight = std::clamp<std::int64_t>(v.weight.value + delta, 100, 900);
  v.weight = FontWeight{static_cast<std::uint16_t>(weight)};
  // The toggle turns normal into italic, and both italic and oblique back into normal.
  if (E::get_italic_toggle(styles).v)
    v.style = v.style == FontStyle::Normal ? FontStyle::Italic : FontStyle::Normal;
  return v;
}

namespace {

// Scripts and scripts of scripts are scaled down by the equation's script scale.
double math_factor(const StyleChain& styles) {
  const MathSize size = EquationElem::get_size(styles);
  if (size != MathSize::Script && size != MathSize::ScriptScript) return 1.0;
  const math::ScriptScale scale = EquationElem::get_script_scale(styles);
  // The scales are percentages, so 70 becomes a factor of 0.7.
  return (size == MathSize::Script ? scale.script : scale.script_script) / 100.0;
}

}  // namespace

Abs resolve(TextSize size, const StyleChain& styles) {
  // The current size is passed as a callable, so it is computed only if library::resolve asks for
  // it.
  const Abs length = library::resolve(size.length, [&] { return text_size(styles); });
  return length * math_factor(styles);
}

Abs text_size(const StyleChain& styles) {
  // The folded size ends in the absolute default, so its em part is zero.
  const TextSize folded = E::get_size(styles);
  // A folded size of 10pt in script position with a scale of 70 comes out as 7pt.
  return length_abs(folded.length) * math_factor(styles);
}

// An explicit direction wins; automatic follows the language of the chain.
Dir resolve(TextDir dir, const StyleChain& styles) {
  if (dir.v.is_custom()) return dir.v.custom_value();
  return E::get_lang(styles).dir();
}

Dir text_dir(const StyleChain& styles) { return resolve(E::get_dir(styles), styles); }

Locale locale_in(const StyleChain& styles) {
  return Locale{E::get_lang(styles), E::get_region(styles)};
}

// The length is passed along, so HarfBuzz does not look for a terminator. The pointer belongs to
// HarfBuzz and must not be freed.
const hb_language_impl_t* language(const StyleChain& styles) {
  const std::string tag = locale_in(styles).rfc_3066();
  hb_language_t lang = hb_language_from_string(tag.data(), static_cast<int>(tag.size()));
  if (lang == HB_LANGUAGE_INVALID) throw_internal("the shaper refused the language " + tag);
  return lang;
}

std::string language_name(const StyleChain& styles) {
  return hb_language_to_string(const_cast<hb_language_t>(language(styles)));
}

// Collects the switches and leaves the list itself to the overload that takes them. Fields read
// with set_in stay empty where the chain never sets them, so that overload can tell "not set" from
// an explicit value that equals the default.
std::vector<Feature> features(const StyleChain& styles) {
  FeatureSwitches s;
  s.kerning = set_in<bool>(styles, E::k_kerning);
  s.smallcaps = E::get_smallcaps_mode(styles);
  if (auto a = set_in<Alternates>(styles, E::k_alternates)) s.alternates = a->v;
  // The shift drops bit 0 and moves the others down by one place: 0b1000 becomes 0b100.
  if (auto sets = set_in<StylisticSets>(styles, E::k_stylistic_set))
    s.stylistic_sets = sets->bits >> 1;
  s.ligatures = set_in<bool>(styles, E::k_ligatures);
  s.discretionary_ligatures = set_in<bool>(styles, E::k_discretionary_ligatures);
  s.historical_ligatures = set_in<bool>(styles, E::k_historical_ligatures);
  // An explicit auto is treated like an unset field: both leave the switch empty.
  if (auto t = set_in<Smart<NumberType>>(styles, E::k_number_type); t && t->is_custom())
    s.number_type = t->custom_value();
  if (auto w = set_in<Smart<NumberWidth>>(styles, E::k_number_width); w && w->is_custom())
    s.number_width = w->custom_value();
  s.slashed_zero = set_in<bool>(styles, E::k_slashed_zero);
  s.fractions = set_in<bool>(styles, E::k_fractions);
  s.math_size = EquationElem::get_size(styles);
  s.features = E::get_features(styles).list;
  return features(s);
}

}  // namespace morvane::library::text

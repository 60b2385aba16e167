// Casts, hashes and debug forms of the math field types.

#include <array>

#include "morvane/library/foundations/array.hpp"
#include "morvane/library/foundations/func.hpp"
#include "morvane/library/foundations/hash.hpp"
#include "morvane/library/math/types.hpp"

namespace morvane::library {

namespace {

Value str_value(std::string_view s) { return Value(Str{SharedString(s)}); }

// The position of the matching name is cast straight to the enum, so a table passed here must list
// its names in the order of the enum's values, starting at 0. With `kSizeNames`, the string "text"
// is found at index 2 and becomes the `MathSize` of value 2.
template <class E, std::size_t N>
std::optional<E> by_name(const Value& v, const std::array<const char*, N>& names) {
  const Str* s = v.get_if<Str>();
  if (s == nullptr) return std::nullopt;
  for (std::size_t i = 0; i < N; ++i) {
    // The comparison is exact, with no folding of case or trimming of spaces.
    if (s->text.view() == names[i]) return static_cast<E>(i);
  }
  return std::nullopt;
}

// Both arrays share the parameter `N`, so a name table and a documentation table of different
// declared lengths do not compile. The entries are joined in table order.
template <std::size_t N>
CastInfo strings_info(const std::array<const char*, N>& names,
                      const std::array<const char*, N>& docs) {
  CastInfo info;
  for (std::size_t i = 0; i < N; ++i)
    info = info + CastInfo::of_value(str_value(names[i]), docs[i]);
  return info;
}

// The index is the numeric value of `MathSize`, smallest size first. The constant style lists in
// the math style code depend on the same numbering.
constexpr std::array<const char*, 4> kSizeNames = {"script-script", "script", "text", "display"};
constexpr std::array<const char*, 4> kSizeDocs = {"Second-level script size.", "Script size.",
                                                  "Text size.", "Display size."};
// Indexed by the value of `MathVariant`, both when writing a name and when reading one, so a
// change to the enum's order has to be repeated here and in the documentation below.
constexpr std::array<const char*, 7> kVariantNames = {
    "plain", "fraktur", "sans-serif", "monospace", "double-struck", "chancery", "roundhand"};
constexpr std::array<const char*, 7> kVariantDocs = {
    "Serif letters.",   "Fraktur letters.",      "Sans-serif letters.",  "Monospace letters.",
    "Blackboard bold.", "Calligraphic letters.", "Script-style letters."};

// Every class in storage order, for reading back.
constexpr std::array<const char*, 15> kClassNames = {
    "normal",  "alphabetic",  "binary",   "closing", "diacritic", "fence", "glyph-part", "large",
    "opening", "punctuation", "relation", "space",   "unary",     "vary",  "special"};
// The classes a user may give, in the order the cast lists them.
constexpr std::array<utils::MathClass, 10> kAcceptedClasses = {
    utils::MathClass::Normal,   utils::MathClass::Punctuation, utils::MathClass::Opening,
    utils::MathClass::Closing,  utils::MathClass::Fence,       utils::MathClass::Large,
    utils::MathClass::Relation, utils::MathClass::Unary,       utils::MathClass::Binary,
    utils::MathClass::Vary};
// Runs parallel to `kAcceptedClasses`, not to `kClassNames`: entry 5 describes `Large`, the sixth
// accepted class. Insert or move entries in both arrays together.
constexpr std::array<const char*, 10> kAcceptedDocs = {
    "The default class for non-math content.",
    "Punctuation, e.g. a comma.",
    "An opening delimiter, e.g. `(`.",
    "A closing delimiter, e.g. `)`.",
    "A delimiter that is the same on both sides, e.g. `|`.",
    "A large operator like `sum`.",
    "A relation like `=` or `prec`.",
    "A unary operator like `not`.",
    "A binary operator like `times`.",
    "An operator that can be both unary or binary like `+`."};

// Indexed by the value of `FracStyle`, and also used for its debug form.
constexpr std::array<const char*, 3> kFracNames = {"vertical", "skewed", "horizontal"};
constexpr std::array<const char*, 3> kFracDocs = {
    "Stacked numerator and denominator with a bar.",
    "Numerator and denominator separated by a slash.",
    "Numerator and denominator inline, their grouping parentheses kept."};

}  // namespace

// The index is not range checked, so the value has to be one of the four named sizes.
Value Cast<MathSize>::into(MathSize s) {
  return str_value(kSizeNames[static_cast<std::size_t>(s)]);
}
// Uses the same lookup as `from`, which keeps the two in agreement on which values are accepted.
bool Cast<MathSize>::castable(const Value& v) {
  return by_name<MathSize>(v, kSizeNames).has_value();
}
HintedStrResult<MathSize> Cast<MathSize>::from(const Value& v) {
  if (auto s = by_name<MathSize>(v, kSizeNames)) return *s;
  // The error is derived from `info()`, so a name added to the tables reaches the message without
  // further work.
  return std::unexpected(info().error(v));
}
CastInfo Cast<MathSize>::info() { return strings_info(kSizeNames, kSizeDocs); }

Value Cast<symbols::MathVariant>::into(symbols::MathVariant s) {
  return str_value(kVariantNames[static_cast<std::size_t>(s)]);
}
bool Cast<symbols::MathVariant>::castable(const Value& v) {
  return by_name<symbols::MathVariant>(v, kVariantNames).has_value();
}
HintedStrResult<symbols::MathVariant> Cast<symbols::MathVariant>::from(const Value& v) {
  if (auto s = by_name<symbols::MathVariant>(v, kVariantNames)) return *s;
  return std::unexpected(info().error(v));
}
CastInfo Cast<symbols::MathVariant>::info() { return strings_info(kVariantNames, kVariantDocs); }

// Reads from the full table of fifteen names, so classes that the cast refuses as input can still
// be written out. `Space` becomes "space", for example, but `from` rejects that string.
Value Cast<utils::MathClass>::into(utils::MathClass c) {
  return str_value(kClassNames[static_cast<std::size_t>(c)]);
}
// Searches the accepted classes only, going through each one's enum value to find its name.
// "fence" passes, while "diacritic" fails although it is in `kClassNames`.
bool Cast<utils::MathClass>::castable(const Value& v) {
  const Str* s = v.get_if<Str>();
  if (s == nullptr) return false;
  for (utils::MathClass c : kAcceptedClasses) {
    if (s->text.view() == kClassNames[static_cast<std::size_t>(c)]) return true;
  }
  return false;
}
HintedStrResult<utils::MathClass> Cast<utils::MathClass>::from(const Value& v) {
  if (const Str* s = v.get_if<Str>()) {
    for (utils::MathClass c : kAcceptedClasses) {
      // The enumerator itself is returned, not the loop position: the accepted list has its own
      // order, so a position in it is not a class value.
      if (s->text.view() == kClassNames[static_cast<std::size_t>(c)]) return c;
    }
  }
  return std::unexpected(info().error(v));
}
// Lists the accepted classes only, in their own order, which is why the shared `strings_info` over
// the full name table does not fit here.
CastInfo Cast<utils::MathClass>::info() {
  CastInfo info;
  for (std::size_t i = 0; i < kAcceptedClasses.size(); ++i) {
    info = info +
           CastInfo::of_value(str_value(kClassNames[static_cast<std::size_t>(kAcceptedClasses[i])]),
                              kAcceptedDocs[i]);
  }
  return info;
}

Value Cast<math::FracStyle>::into(math::FracStyle s) {
  return str_value(kFracNames[static_cast<std::size_t>(s)]);
}
bool Cast<math::FracStyle>::castable(const Value& v) {
  return by_name<math::FracStyle>(v, kFracNames).has_value();
}
HintedStrResult<math::FracStyle> Cast<math::FracStyle>::from(const Value& v) {
  if (auto s = by_name<math::FracStyle>(v, kFracNames)) return *s;
  return std::unexpected(info().error(v));
}
CastInfo Cast<math::FracStyle>::info() { return strings_info(kFracNames, kFracDocs); }

// The order of the pair, `script` and then `script_script`, must match the one in which `from`
// reads it back. The values are widened to the 64-bit integer that a `Value` holds.
Value Cast<math::ScriptScale>::into(const math::ScriptScale& s) {
  Array a;
  a.items.push_back(Value(static_cast<std::int64_t>(s.script)));
  a.items.push_back(Value(static_cast<std::int64_t>(s.script_script)));
  return Value(std::move(a));
}
// Runs the full conversion, because the length, the item types and the ranges all decide the
// answer, not just the value's kind.
bool Cast<math::ScriptScale>::castable(const Value& v) { return from(v).has_value(); }
HintedStrResult<math::ScriptScale> Cast<math::ScriptScale>::from(const Value& v) {
  const Array* a = v.get_if<Array>();
  if (a != nullptr && a->items.size() == 2) {
    const auto* x = a->items[0].get_if<std::int64_t>();
    const auto* y = a->items[1].get_if<std::int64_t>();
    // The pointers are tested before they are read, and the ranges before the narrowing casts.
    // (70, 50) passes, whereas 40000 exceeds the 16-bit maximum of 32767 and leads to the error
    // instead of wrapping to a negative number.
    if (x && y && *x >= INT16_MIN && *x <= INT16_MAX && *y >= INT16_MIN && *y <= INT16_MAX)
      return math::ScriptScale{static_cast<std::int16_t>(*x), static_cast<std::int16_t>(*y)};
  }
  return std::unexpected(info().error(v));
}
CastInfo Cast<math::ScriptScale>::info() { return CastInfo::of(Value::Kind::Array); }

// An angle and a function are never equal. Once the indices are known to match, each `std::get` on
// `b` names the alternative it really holds and cannot throw.
bool math::operator==(const CancelAngle& a, const CancelAngle& b) {
  if (a.v.index() != b.v.index()) return false;
  if (const Angle* x = std::get_if<Angle>(&a.v)) return *x == std::get<Angle>(b.v);
  return func_equal(std::get<Func>(a.v), std::get<Func>(b.v));
}

// Only the thickness is given a value; the other stroke fields keep their defaults.
Stroke math::cancel_stroke_default() {
  Stroke s;
  s.thickness = Smart<Length>::custom(Length{0, 0.05});
  return s;
}

Value Cast<math::CancelAngle>::into(const math::CancelAngle& a) {
  if (const Angle* x = std::get_if<Angle>(&a.v)) return Value(*x);
  return Value(std::get<Func>(a.v));
}
bool Cast<math::CancelAngle>::castable(const Value& v) {
  return v.kind() == Value::Kind::Angle || Cast<Func>::castable(v);
}
// An angle is taken first. For a value castable to a function, the conversion can still come back
// empty, and then control falls through to the common error.
HintedStrResult<math::CancelAngle> Cast<math::CancelAngle>::from(const Value& v) {
  if (const Angle* a = v.get_if<Angle>()) return math::CancelAngle{*a};
  if (Cast<Func>::castable(v)) {
    if (auto f = func_from_value(v)) return math::CancelAngle{std::move(*f)};
  }
  return std::unexpected(info().error(v));
}
CastInfo Cast<math::CancelAngle>::info() {
  return CastInfo::of(Value::Kind::Angle) + CastInfo::of(Value::Kind::Func);
}

void math::hash_value(utils::StableHasher& h, const CancelAngle& a) {
  // The alternative's index goes in ahead of the value, so the hash input already differs between
  // an angle and a function at the first byte.
  h.write_u8(static_cast<std::uint8_t>(a.v.index()));
  library::hash_value(h, Cast<CancelAngle>::into(a));
}
void math::debug_value(std::string& out, const CancelAngle& a) {
  out += library::debug(Cast<CancelAngle>::into(a));
}

// Writes three bytes in a fixed order whatever the kind is, so the hash input has the same length
// for each alignment. Changing the order changes the hashes.
void hash_value(utils::StableHasher& h, const SpecificAlignment<OuterHAlignment, VAlignment>& a) {
  h.write_u8(static_cast<std::uint8_t>(a.kind));
  h.write_u8(static_cast<std::uint8_t>(a.h));
  h.write_u8(static_cast<std::uint8_t>(a.v));
}

namespace gen {
// Uses the full name table, so classes outside the accepted ten print as well. The name is
// appended bare, without quotes.
void debug_value(std::string& out, utils::MathClass c) {
  out += kClassNames[static_cast<std::size_t>(c)];
}
}  // namespace gen
void math::debug_value(std::string& out, FracStyle s) {
  out += kFracNames[static_cast<std::size_t>(s)];
}
void debug_value(std::string& out, const SpecificAlignment<OuterHAlignment, VAlignment>& a) {
  out += library::debug(Cast<SpecificAlignment<OuterHAlignment, VAlignment>>::into(a));
}

}  // namespace morvane::library

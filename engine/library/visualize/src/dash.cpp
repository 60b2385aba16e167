// Caps, joins and dash patterns as scripts write them.

#include <array>

#include "morvane/library/foundations/dict.hpp"
#include "morvane/library/foundations/repr.hpp"
#include "morvane/library/visualize/stroke.hpp"

namespace morvane::library {

namespace {

Value str_value(std::string_view s) { return Value(Str{SharedString(s)}); }

const Str* str_of(const Value& v) { return v.get_if<Str>(); }

// The order must match the LineCap enumerators: name_of indexes with the enumerator, and by_name
// casts the position back. kCapDocs pairs with it by position.
constexpr std::array<const char*, 3> kCapNames = {"butt", "round", "square"};
constexpr std::array<const char*, 3> kCapDocs = {
    "Square stroke cap with the edge at the stroke's end point.",
    "Circular stroke cap centered at the stroke's end point.",
    "Square stroke cap centered at the stroke's end point."};
// Bound to the LineJoin enumerators in the same way, so a new join needs an entry at its own
// position here and in kJoinDocs.
constexpr std::array<const char*, 3> kJoinNames = {"miter", "round", "bevel"};
constexpr std::array<const char*, 3> kJoinDocs = {
    "Segments are joined with sharp edges. Sharp bends exceeding the miter limit are beveled "
    "instead.",
    "Segments are joined with circular corners.",
    "Segments are joined with a bevel (a straight edge connecting the butts of the joined "
    "segments)."};

// Positions matter: preset_index returns one and dash_preset switches on it, so reordering or
// inserting an entry means renumbering the cases there. The second string is only the
// documentation shown for the name; the lengths used come from dash_preset.
constexpr DashPreset kPresets[] = {
    {"solid", "`()`"},
    {"dotted", "`(\"dot\", 2pt)`"},
    {"densely-dotted", "`(\"dot\", 1pt)`"},
    {"loosely-dotted", "`(\"dot\", 4pt)`"},
    {"dashed", "`(3pt, 3pt)`"},
    {"densely-dashed", "`(3pt, 2pt)`"},
    {"loosely-dashed", "`(3pt, 6pt)`"},
    {"dash-dotted", "`(3pt, 2pt, \"dot\", 2pt)`"},
    {"densely-dash-dotted", "`(3pt, 1pt, \"dot\", 1pt)`"},
    {"loosely-dash-dotted", "`(3pt, 4pt, \"dot\", 4pt)`"},
};

// The shared N makes a name without its documentation string a compile error.
template <std::size_t N>
CastInfo strings_info(const std::array<const char*, N>& names,
                      const std::array<const char*, N>& docs) {
  CastInfo info;
  for (std::size_t i = 0; i < N; ++i)
    info = info + CastInfo::of_value(str_value(names[i]), docs[i]);
  return info;
}

// The match is exact and case-sensitive. Both a value that is not a string and an unknown name
// give nullopt; "round" is found at position 1 and becomes the enumerator with value 1.
template <class E, std::size_t N>
std::optional<E> by_name(const Value& v, const std::array<const char*, N>& names) {
  const Str* s = str_of(v);
  if (s == nullptr) return std::nullopt;
  for (std::size_t i = 0; i < N; ++i) {
    if (s->text.view() == names[i]) return static_cast<E>(i);
  }
  return std::nullopt;
}

// Index 0 is a real match ("solid"), so callers must test whether a result is present and not
// whether it is nonzero.
std::optional<std::size_t> preset_index(const Value& v) {
  const Str* s = str_of(v);
  if (s == nullptr) return std::nullopt;
  for (std::size_t i = 0; i < std::size(kPresets); ++i) {
    if (s->text.view() == kPresets[i].name) return i;
  }
  return std::nullopt;
}

}  // namespace

// The view points at a string literal and stays valid for the whole run. There is no bounds check,
// so the argument must be a declared enumerator.
std::string_view name_of(LineCap c) { return kCapNames[static_cast<std::size_t>(c)]; }
std::string_view name_of(LineJoin j) { return kJoinNames[static_cast<std::size_t>(j)]; }

Value Cast<LineCap>::into(LineCap c) { return str_value(name_of(c)); }
bool Cast<LineCap>::castable(const Value& v) { return by_name<LineCap>(v, kCapNames).has_value(); }
HintedStrResult<LineCap> Cast<LineCap>::from(const Value& v) {
  if (auto c = by_name<LineCap>(v, kCapNames)) return *c;
  // The error is built from info(), so the names it is given are the ones by_name accepts.
  return std::unexpected(info().error(v));
}
CastInfo Cast<LineCap>::info() { return strings_info(kCapNames, kCapDocs); }

Value Cast<LineJoin>::into(LineJoin j) { return str_value(name_of(j)); }
bool Cast<LineJoin>::castable(const Value& v) {
  return by_name<LineJoin>(v, kJoinNames).has_value();
}
HintedStrResult<LineJoin> Cast<LineJoin>::from(const Value& v) {
  if (auto j = by_name<LineJoin>(v, kJoinNames)) return *j;
  return std::unexpected(info().error(v));
}
CastInfo Cast<LineJoin>::info() { return strings_info(kJoinNames, kJoinDocs); }

std::span<const DashPreset> dash_presets() { return kPresets; }

// The case numbers are positions in kPresets. A dot carries no length of its own but is marked as
// the line width; index 7 gives 3pt, 2pt, dot, 2pt. The second braces leave the phase at its
// default.
WrittenDash dash_preset(std::size_t index) {
  const auto pt = [](double v) { return DashLength<Length>::of(length_pt(v)); };
  const auto dot = DashLength<Length>::dot();
  switch (index) {
    case 1:
      return {{dot, pt(2)}, {}};
    case 2:
      return {{dot, pt(1)}, {}};
    case 3:
      return {{dot, pt(4)}, {}};
    case 4:
      return {{pt(3), pt(3)}, {}};
    case 5:
      return {{pt(3), pt(2)}, {}};
    case 6:
      return {{pt(3), pt(6)}, {}};
    case 7:
      return {{pt(3), pt(2), dot, pt(2)}, {}};
    case 8:
      return {{pt(3), pt(1), dot, pt(1)}, {}};
    case 9:
      return {{pt(3), pt(4), dot, pt(4)}, {}};
    // "solid", at index 0, lands here with any index past the table and gives an empty array,
    // which style_of in geometry.cpp treats as no dashes.
    default:
      return {};
  }
}

Value Cast<DashLength<Length>>::into(const DashLength<Length>& d) {
  // The line-width mark wins: when it is set, the length is not looked at.
  return d.line_width ? str_value("dot") : Value(d.length);
}
bool Cast<DashLength<Length>>::castable(const Value& v) {
  return v.kind() == Value::Kind::Length || v.kind() == Value::Kind::Str;
}
HintedStrResult<DashLength<Length>> Cast<DashLength<Length>>::from(const Value& v) {
  if (const Length* l = v.get_if<Length>()) return DashLength<Length>::of(*l);
  if (const Str* s = str_of(v); s != nullptr && s->text.view() == "dot")
    return DashLength<Length>::dot();
  return std::unexpected(info().error(v));
}
CastInfo Cast<DashLength<Length>>::info() {
  return CastInfo::of_value(str_value("dot"), "") + CastInfo::of(Value::Kind::Length);
}

// Writes the dictionary form in every case, so a pattern given as "dotted" comes back as its array
// and phase. from accepts that form again.
Value Cast<WrittenDash>::into(const WrittenDash& d) {
  Dict out;
  dict_insert(out, "array", Cast<std::vector<DashLength<Length>>>::into(d.array));
  dict_insert(out, "phase", Value(d.phase));
  return Value(std::move(out));
}

// An array or dictionary is judged by its kind alone, so from can still refuse its contents.
bool Cast<WrittenDash>::castable(const Value& v) {
  return preset_index(v).has_value() || v.kind() == Value::Kind::Array ||
         v.kind() == Value::Kind::Dict;
}

HintedStrResult<WrittenDash> Cast<WrittenDash>::from(const Value& v) {
  using List = std::vector<DashLength<Length>>;
  // Names are tried first. A string that is no preset is neither an array nor a dictionary, so it
  // falls through to the error at the end.
  if (auto i = preset_index(v)) return dash_preset(*i);
  if (v.kind() == Value::Kind::Array) {
    auto list = Cast<List>::from(v);
    if (!list) return std::unexpected(std::move(list.error()));
    return WrittenDash{std::move(*list), {}};
  }
  if (const Dict* given = v.get_if<Dict>()) {
    // The incoming dictionary is const, so the keys are taken from a copy.
    Dict d = *given;
    auto array = dict_take(d, "array");
    if (!array) return std::unexpected(HintedString(std::move(array.error())));
    auto list = Cast<List>::from(*array);
    if (!list) return std::unexpected(std::move(list.error()));
    WrittenDash out{std::move(*list), {}};
    // The key is looked up first because the result of dict_take is dereferenced without a check.
    // Without a phase key, the default phase set above stays.
    if (d.get("phase") != nullptr) {
      auto phase = Cast<Length>::from(*dict_take(d, "phase"));
      if (!phase) return std::unexpected(std::move(phase.error()));
      out.phase = *phase;
    }
    // Runs after both keys have been handled and can still reject the whole dictionary, even
    // though its array and phase converted.
    if (auto done = dict_finish(d, {"array", "phase"}); !done)
      return std::unexpected(HintedString(std::move(done.error())));
    return out;
  }
  return std::unexpected(info().error(v));
}

CastInfo Cast<WrittenDash>::info() {
  CastInfo info;
  for (const auto& p : kPresets) info = info + CastInfo::of_value(str_value(p.name), p.docs);
  return info + CastInfo::of(Value::Kind::Array) + CastInfo::of(Value::Kind::Dict);
}

}  // namespace morvane::library

// The stroke value: casts, text form, fields, completion and the `stroke` constructor.

#include "morvane/library/visualize/stroke.hpp"

#include <bit>
#include <cstring>

#include "morvane/library/foundations/args.hpp"
#include "morvane/library/foundations/dict.hpp"
#include "morvane/library/foundations/fields.hpp"
#include "morvane/library/foundations/func.hpp"
#include "morvane/library/foundations/repr.hpp"
#include "morvane/library/visualize/color.hpp"

namespace morvane::library {

namespace {

constexpr const char* kSource = "engine/library/visualize/src/stroke.cpp";
// Has to name the same keys that `take_parts` reads; the dictionary cast passes this list to
// `dict_finish` when it checks for leftovers.
constexpr const char* kKeys[] = {"paint", "thickness", "cap", "join", "dash", "miter-limit"};

// The six parts taken from a source of values by name: a dictionary or named arguments.
template <class Take>
auto take_parts(Take& take)
    -> std::expected<Stroke, typename decltype(take.template get<Smart<Paint>>(""))::error_type> {
  // Starts with every part auto and fills them in a fixed order, returning at the first failure,
  // so with a bad paint and a bad cap the paint is reported. The error type follows the source's
  // `get`: a hinted string for dictionaries, diagnostics for arguments.
  Stroke s;
  auto paint = take.template get<Smart<Paint>>("paint");
  if (!paint) return std::unexpected(std::move(paint.error()));
  s.paint = std::move(*paint);
  auto thickness = take.template get<Smart<Length>>("thickness");
  if (!thickness) return std::unexpected(std::move(thickness.error()));
  s.thickness = *thickness;
  auto cap = take.template get<Smart<LineCap>>("cap");
  if (!cap) return std::unexpected(std::move(cap.error()));
  s.cap = *cap;
  auto join = take.template get<Smart<LineJoin>>("join");
  if (!join) return std::unexpected(std::move(join.error()));
  s.join = *join;
  // The dash has three states that must stay apart: auto (inherit), a custom empty optional
  // (`none`, a solid line) and a custom pattern.
  auto dash = take.template get<Smart<std::optional<WrittenDash>>>("dash");
  if (!dash) return std::unexpected(std::move(dash.error()));
  s.dash = std::move(*dash);
  auto limit = take.template get<Smart<utils::Scalar>>("miter-limit");
  if (!limit) return std::unexpected(std::move(limit.error()));
  s.miter_limit = *limit;
  return s;
}

// Keys out of a dictionary; an absent key is auto.
struct DictParts {
  // A copy of its own, because `get` takes keys out of it. The caller's dictionary stays whole,
  // and what remains here afterwards is what `dict_finish` looks at.
  Dict d;
  template <class T>
  HintedStrResult<T> get(const char* key) {
    if (d.get(key) == nullptr) return T();
    auto v = Cast<T>::from(*dict_take(d, key));
    if (!v) return std::unexpected(std::move(v.error()));
    return std::move(*v);
  }
};

// Named arguments: every one of a name is taken, the last wins, absent is auto.
struct ArgParts {
  // A reference and not a copy: the arguments taken here must be gone from the caller's list when
  // `construct` calls `finish` on it.
  Args& args;
  template <class T>
  SourceResult<T> get(const char* key) {
    auto v = named<T>(args, key);
    if (!v) return std::unexpected(std::move(v.error()));
    // The outer result holds a cast error and the inner optional tells whether the name was given
    // at all, hence the double dereference.
    return *v ? std::move(**v) : T();
  }
};

void feed_length(DynHasher& h, double raw) {
  // -0 and +0 are equal lengths, so they hash alike.
  h.write_u64(std::bit_cast<std::uint64_t>(raw == 0 ? 0.0 : raw));
}
void feed(DynHasher& h, Length l) {
  feed_length(h, l.abs);
  feed_length(h, l.em);
}
template <class T>
void feed_smart(DynHasher& h, const Smart<T>& v, auto&& payload) {
  // The tag goes in first, so an auto part and a custom one hash differently even when the payload
  // is zero. The payload is fed only for a custom value, as auto has none to read.
  h.write_isize(v.is_auto() ? 0 : 1);
  if (v.is_custom()) payload(v.custom_value());
}

// Writes the dictionary form even when the phase is zero. A dot followed by 2pt with a phase of
// 1pt gives `(array: ("dot", 2pt), phase: 1pt)`.
std::string dash_repr(const WrittenDash& d) {
  std::string out = "(array: (";
  for (std::size_t i = 0; i < d.array.size(); ++i) {
    if (i > 0) out += ", ";
    out += d.array[i].line_width ? repr_str("dot") : length_repr(d.array[i].length);
  }
  out += "), phase: " + length_repr(d.phase) + ")";
  return out;
}

// Either converts one given value or builds a stroke from named parts, never a mix: `stroke(red,
// cap: "butt")` eats `red`, and `finish` then refuses the `cap` left behind.
SourceResult<Value> construct(Engine&, Args& args) {
  // A value to convert wins; anything else given is left over for the call to refuse.
  auto converted = eat<Stroke>(args);
  if (!converted) return std::unexpected(std::move(converted.error()));
  // An empty optional means there was no value to convert, which is not an error; the named parts
  // are read instead.
  if (*converted) {
    if (auto done = finish(args); !done) return std::unexpected(std::move(done.error()));
    return Cast<Stroke>::into(**converted);
  }
  ArgParts from_args{args};
  auto parts = take_parts(from_args);
  if (!parts) return std::unexpected(std::move(parts.error()));
  // Must follow `take_parts`, which removes the known names. Whatever is still there was not
  // understood.
  if (auto done = finish(args); !done) return std::unexpected(std::move(done.error()));
  return Cast<Stroke>::into(*parts);
}

// The parameter table stores plain function pointers, so each description gets a small function.
// The types named in these have to be the ones `take_parts` asks for, or the documented values and
// the accepted ones drift apart.
CastInfo paint_param() { return Cast<Smart<Paint>>::info(); }
CastInfo thickness_param() { return Cast<Smart<Length>>::info(); }
CastInfo cap_param() { return Cast<Smart<LineCap>>::info(); }
CastInfo join_param() { return Cast<Smart<LineJoin>>::info(); }
CastInfo dash_param() { return Cast<Smart<std::optional<WrittenDash>>>::info(); }
CastInfo limit_param() { return Cast<Smart<utils::Scalar>>::info(); }
CastInfo stroke_type() { return Cast<Stroke>::info(); }

// The defaults quoted in these texts are the values set in `default_fixed_stroke`; a change there
// has to be repeated here.
const ParamInfo kParams[] = {
    {"paint",
     "The color or gradient to use for the stroke. If set to `auto`, the value is inherited, "
     "defaulting to `black`.",
     &paint_param, nullptr, false, true, false, false},
    {"thickness",
     "The stroke's thickness. If set to `auto`, the value is inherited, defaulting to `1pt`.",
     &thickness_param, nullptr, false, true, false, false},
    {"cap",
     "How the ends of the stroke are rendered. If set to `auto`, the value is inherited, "
     "defaulting to `\"butt\"`.",
     &cap_param, nullptr, false, true, false, false},
    {"join",
     "How sharp turns are rendered. If set to `auto`, the value is inherited, defaulting to "
     "`\"miter\"`.",
     &join_param, nullptr, false, true, false, false},
    {"dash",
     "The dash pattern to use. This can be:\n\n- One of the predefined patterns: `\"solid\"` or "
     "`none`, `\"dotted\"`, `\"densely-dotted\"`, `\"loosely-dotted\"`, `\"dashed\"`, "
     "`\"densely-dashed\"`, `\"loosely-dashed\"`, `\"dash-dotted\"`, `\"densely-dash-dotted\"` or "
     "`\"loosely-dash-dotted\"`\n- An array with alternating lengths for dashes and gaps; the "
     "string `\"dot\"` stands for the stroke's thickness: `(\"dot\", 2pt)`\n- A dictionary with "
     "the keys `array` (as above) and `phase` (the length at which the pattern starts): "
     "`(array: (3pt, 2pt), phase: 1pt)`\n\nIf set to `auto`, the value is inherited, defaulting "
     "to `none`.",
     &dash_param, nullptr, false, true, false, false},
    {"miter-limit",
     "Number at which protruding sharp bends are rendered with a bevel instead of a miter. "
     "Applies only to the miter join: the limit is the largest ratio of the corner's protrusion "
     "to the stroke's thickness, as in `stroke(join: \"miter\", miter-limit: 2.0)`. If set to "
     "`auto`, the value is inherited, defaulting to `4.0`.",
     &limit_param, nullptr, false, true, false, false},
};

const NativeFuncData kConstructor{
    "stroke",
    "Construct",
    "Converts a value to a stroke or constructs a stroke with the given parameters.\n\nValues "
    "convert to strokes wherever a stroke is expected, so the constructor mostly serves to give "
    "a stroke all its fields at once: `stroke(paint: blue, thickness: 2pt, dash: \"dotted\")`.",
    {},
    std::span<const ParamInfo>(kParams),
    &stroke_type,
    &construct};

const NativeFuncData* constructor_record() { return &kConstructor; }

}  // namespace

// Supplies a value for each part, so it can end a chain of fallbacks. The initialisers follow the
// member order of the struct, and the empty optional is the dash, meaning a solid line. The
// reference stays valid because the object is static.
const FixedStroke& default_fixed_stroke() {
  static const FixedStroke s{Paint::solid(make_color(ProcessColor::luma(0))),
                             Abs::pt(1),
                             LineCap::Butt,
                             LineJoin::Miter,
                             std::nullopt,
                             utils::Scalar(4)};
  return s;
}

// Fills each auto part from `fallback`. Thickness has to be settled before the dash, because a dot
// in the pattern takes the final thickness as its length.
FixedStroke unwrap_or(const ResolvedStroke& s, const FixedStroke& fallback) {
  FixedStroke out;
  out.thickness = s.thickness.is_custom() ? s.thickness.custom_value() : fallback.thickness;
  // An auto dash copies the fallback's pattern as it is. Its dots are already plain lengths by
  // then, so they keep the fallback's thickness even if this stroke has another. A custom `none`
  // enters neither branch and leaves `out.dash` as constructed, without falling back.
  if (s.dash.is_auto()) {
    out.dash = fallback.dash;
  } else if (const auto& d = s.dash.custom_value()) {
    FixedDash fixed;
    fixed.array.reserve(d->array.size());
    // With an auto thickness, a fallback of 2pt and the pattern ("dot", 3pt), the fixed array
    // becomes 2pt, 3pt.
    for (const auto& e : d->array) fixed.array.push_back(e.line_width ? out.thickness : e.length);
    fixed.phase = d->phase;
    out.dash = std::move(fixed);
  }
  out.paint = s.paint.is_custom() ? s.paint.custom_value() : fallback.paint;
  out.cap = s.cap.is_custom() ? s.cap.custom_value() : fallback.cap;
  out.join = s.join.is_custom() ? s.join.custom_value() : fallback.join;
  out.miter_limit = s.miter_limit.is_custom() ? s.miter_limit.custom_value() : fallback.miter_limit;
  return out;
}

// The way back from absolute lengths to written ones: each gets an em part of zero. Auto parts
// stay auto, so the result still inherits what `s` inherited.
Stroke unresolve(const ResolvedStroke& s) {
  const auto len = [](Abs a) { return make_length(a, Em()); };
  // Paint, cap, join and miter limit have the same type on both sides and are copied. Thickness
  // and dash start as auto here and are converted below when they are set.
  Stroke out{s.paint, {}, s.cap, s.join, {}, s.miter_limit};
  if (s.thickness.is_custom())
    out.thickness = Smart<Length>::custom(len(s.thickness.custom_value()));
  if (s.dash.is_custom()) {
    const auto& d = s.dash.custom_value();
    if (!d) {
      // `none` has to be carried over as a custom value. Left as auto, the stroke would take an
      // inherited pattern instead of staying solid.
      out.dash = Smart<std::optional<WrittenDash>>::custom(std::nullopt);
    } else {
      WrittenDash w;
      // A dot stays a dot and is not turned into a length, so it still follows the thickness if
      // the stroke is resolved again.
      for (const auto& e : d->array)
        w.array.push_back(e.line_width ? DashLength<Length>::dot()
                                       : DashLength<Length>::of(len(e.length)));
      w.phase = len(d->phase);
      out.dash = Smart<std::optional<WrittenDash>>::custom(std::move(w));
    }
  }
  return out;
}

// Uses the short form when at most paint and thickness are set, such as `2pt` or `2pt + black`.
// Once a dash, cap, join or miter limit is set it writes a dictionary of the custom parts, such as
// `(thickness: 2pt, cap: "butt")`. At least one entry is then certain, so the parentheses are not
// left empty.
std::string stroke_repr(const Stroke& s) {
  if (s.dash.is_auto() && s.cap.is_auto() && s.join.is_auto() && s.miter_limit.is_auto()) {
    // The built-in default's text stands for a stroke with nothing set.
    if (s.paint.is_auto() && s.thickness.is_auto()) return "1pt + black";
    if (s.paint.is_auto()) return length_repr(s.thickness.custom_value());
    if (s.thickness.is_auto()) return paint_repr(s.paint.custom_value());
    return length_repr(s.thickness.custom_value()) + " + " + paint_repr(s.paint.custom_value());
  }
  std::string out = "(";
  const auto entry = [&](std::string_view key, const std::string& text) {
    // The opening parenthesis is one character, so a greater size means an entry has already been
    // written.
    if (out.size() > 1) out += ", ";
    out += key;
    out += ": ";
    out += text;
  };
  if (s.paint.is_custom()) entry("paint", paint_repr(s.paint.custom_value()));
  if (s.thickness.is_custom()) entry("thickness", length_repr(s.thickness.custom_value()));
  if (s.cap.is_custom()) entry("cap", repr_str(name_of(s.cap.custom_value())));
  if (s.join.is_custom()) entry("join", repr_str(name_of(s.join.custom_value())));
  if (s.dash.is_custom()) {
    const auto& d = s.dash.custom_value();
    // Reached only for a custom dash: `none` is spelled out, while an auto dash is left out
    // altogether. The text thus keeps a solid line distinct from an inherited one.
    entry("dash", d ? dash_repr(*d) : std::string("none"));
  }
  if (s.miter_limit.is_custom())
    entry("miter-limit", format_float(s.miter_limit.custom_value().get(), std::nullopt, true, ""));
  return out + ")";
}

// Casts the whole Smart value and not its content, so a part that is not set reads as `auto`
// instead of failing. Only an unknown name is an error.
StrResult<Value> stroke_field(const Stroke& s, std::string_view name) {
  if (name == "paint") return Cast<Smart<Paint>>::into(s.paint);
  if (name == "thickness") return Cast<Smart<Length>>::into(s.thickness);
  if (name == "cap") return Cast<Smart<LineCap>>::into(s.cap);
  if (name == "join") return Cast<Smart<LineJoin>>::into(s.join);
  if (name == "dash") return Cast<Smart<std::optional<WrittenDash>>>::into(s.dash);
  if (name == "miter-limit") return Cast<Smart<utils::Scalar>>::into(s.miter_limit);
  return std::unexpected(fields::missing_field("stroke", name));
}

// The result of adding a length and a paint, as in `2pt + red`. Cap, join, dash and miter limit
// stay auto and can still be inherited.
Value stroke_of_sum(Length thickness, Paint paint) {
  Stroke s;
  s.thickness = Smart<Length>::custom(thickness);
  s.paint = Smart<Paint>::custom(std::move(paint));
  return Cast<Stroke>::into(s);
}

// Feeds the parts in a fixed order, each behind its auto or custom tag, so that a value set for
// one part is not mistaken for the same value in another. Changing the order or a tag changes the
// hash of every stroke.
void hash_stroke(DynHasher& h, const Stroke& s) {
  feed_smart(h, s.paint, [&](const Paint& p) { hash_paint(h, p); });
  feed_smart(h, s.thickness, [&](Length l) { feed(h, l); });
  feed_smart(h, s.cap, [&](LineCap c) { h.write_u8(static_cast<std::uint8_t>(c)); });
  feed_smart(h, s.join, [&](LineJoin j) { h.write_u8(static_cast<std::uint8_t>(j)); });
  feed_smart(h, s.dash, [&](const std::optional<WrittenDash>& d) {
    // A second flag, after the auto tag, keeps `none` apart from a written pattern.
    h.write_isize(d ? 1 : 0);
    if (!d) return;
    // The count goes in ahead of the entries, so the end of the array cannot be confused with the
    // phase that follows it.
    h.write_usize(d->array.size());
    for (const auto& e : d->array) {
      // A dot writes only its tag. Its length field is not part of its meaning and would otherwise
      // let two equal dots hash differently.
      h.write_u8(e.line_width ? 0 : 1);
      if (!e.line_width) feed(h, e.length);
    }
    feed(h, d->phase);
  });
  // The limit is no length, but it shares the treatment of zero: -0 and +0 feed the same bits.
  feed_smart(h, s.miter_limit, [&](utils::Scalar m) { feed_length(h, m.get()); });
}

// Adapts the stable hasher to the interface `hash_stroke` takes, so both ways of hashing a stroke
// feed the same sequence.
void hash_value(utils::StableHasher& h, const Stroke& s) {
  ErasedHasher<utils::StableHasher> erased(h);
  hash_stroke(erased, s);
}

namespace gen {
void debug_value(std::string& out, const Stroke& s) { out += stroke_repr(s); }
}  // namespace gen

void StrokeValue::debug(std::string& out) const { out += stroke_repr(stroke); }
void StrokeValue::hash(DynHasher& h) const { hash_stroke(h, stroke); }

// A local static, so the record exists from the first call on and keeps one address, which
// `Cast<Stroke>::info` uses to name the type.
const TypeRecord& StrokeValue::type_record() {
  static const TypeRecord r{
      "stroke",
      "stroke",
      "Stroke",
      "Defines how to draw a line.\n\nA stroke has a paint (a solid color or gradient), a "
      "thickness, a line cap, a line join, a miter limit and a dash pattern, all optional with "
      "defaults. A length gives a stroke of that thickness whose color is inherited (defaulting "
      "to black); a color gives a stroke of that color whose thickness is inherited (defaulting "
      "to 1pt); the two combine with `+`, as in `2pt + red`. A dictionary with the constructor's "
      "parameter names as keys, or a stroke value, gives full control. A stroke's parts can be "
      "read as fields; a part that is not specified reads as `auto`.",
      kSource,
      "Stroke",
      {},
      &constructor_record,
      nullptr,
      {},
      nullptr,
      {},
      {}};
  return r;
}

const NativeFuncData& stroke_constructor() { return kConstructor; }

// Judges by kind alone. A dictionary is accepted here whatever its keys and values are, so `from`
// can still fail on it.
bool Cast<Stroke>::castable(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::Length:
    case Value::Kind::Color:
    case Value::Kind::Gradient:
    case Value::Kind::Tiling:
    case Value::Kind::Dict:
      return true;
    default:
      // A stroke value has no case of its own in the switch and is recognised by its dynamic type.
      return dyn_cast<StrokeValue>(v) != nullptr;
  }
}

// Tries a finished stroke, a length, a colour, the other paints and last a dictionary. A single
// length or paint sets just that part and leaves the rest auto.
HintedStrResult<Stroke> Cast<Stroke>::from(const Value& v) {
  if (const StrokeValue* s = dyn_cast<StrokeValue>(v)) return s->stroke;
  // A length or a paint alone is set straight into the result, not moved there.
  if (const Length* l = v.get_if<Length>()) {
    HintedStrResult<Stroke> out{std::in_place};
    out->thickness = Smart<Length>::custom(*l);
    return out;
  }
  if (const Color* c = v.get_if<Color>()) {
    HintedStrResult<Stroke> out{std::in_place};
    out->paint = Smart<Paint>::custom(Paint{*c});
    return out;
  }
  if (Cast<Paint>::castable(v)) {
    HintedStrResult<Stroke> out{std::in_place};
    // The cast result is dereferenced without a test, which relies on `castable` accepting only
    // values that `from` can convert.
    out->paint = Smart<Paint>::custom(*Cast<Paint>::from(v));
    return out;
  }
  if (const Dict* d = v.get_if<Dict>()) {
    // `take_parts` empties the copy of its known keys, and only then can `dict_finish` tell what
    // is left over. A bad value under a known key is therefore reported before an unknown key.
    DictParts parts{*d};
    auto s = take_parts(parts);
    if (!s) return std::unexpected(std::move(s.error()));
    if (auto done =
            dict_finish(parts.d, std::vector<std::string>(std::begin(kKeys), std::end(kKeys)));
        !done)
      return std::unexpected(HintedString(std::move(done.error())));
    return std::move(*s);
  }
  return std::unexpected(info().error(v));
}

// Has to agree with `castable` and `from`, because the mismatch error in `from` is worded from
// this list.
CastInfo Cast<Stroke>::info() {
  return CastInfo::of(Value::Kind::Length) + CastInfo::of(Value::Kind::Color) +
         CastInfo::of(Value::Kind::Gradient) + CastInfo::of(Value::Kind::Tiling) +
         CastInfo::of(Value::Kind::Dict) + CastInfo::of_type(Type{&StrokeValue::type_record()});
}

}  // namespace morvane::library

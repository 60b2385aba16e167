// Paragraph settings: the casts of the line-breaking strategy, the first-line indent and
// the justification limits, their folds, and the paragraph's capabilities and scope.

#include "morvane/library/model/par.hpp"

#include <array>
#include <bit>
#include <string>

#include "morvane/library/foundations/dict.hpp"
#include "morvane/library/foundations/hash.hpp"
#include "morvane/library/generated/par.hpp"
#include "morvane/library/model/par_caps.hpp"

namespace morvane::library {

namespace {

Value str_value(std::string_view s) { return Value(Str{SharedString(s)}); }

// The position of the matching name is cast to the enum, so E's values must be 0 to N-1 in the
// order of the table. The match is exact: "Simple" does not find "simple". A value that is not a
// string gives nullopt as well.
template <class E, std::size_t N>
std::optional<E> by_name(const Value& v, const std::array<const char*, N>& names) {
  const Str* s = v.get_if<Str>();
  if (s == nullptr) return std::nullopt;
  for (std::size_t i = 0; i < N; ++i) {
    if (s->text.view() == names[i]) return static_cast<E>(i);
  }
  return std::nullopt;
}

// Names and docs are paired by index, and the sum starts from an empty CastInfo, so the info lists
// exactly the strings that by_name accepts.
template <std::size_t N>
CastInfo strings_info(const std::array<const char*, N>& names,
                      const std::array<const char*, N>& docs) {
  CastInfo info;
  for (std::size_t i = 0; i < N; ++i)
    info = info + CastInfo::of_value(str_value(names[i]), docs[i]);
  return info;
}

// Read in both directions, by_name turning a string into an index and `into` an enum value into a
// string, so reordering these names changes what a stored value means.
constexpr std::array<const char*, 2> kLinebreakNames = {"simple", "optimized"};
constexpr std::array<const char*, 2> kLinebreakDocs = {
    "Line breaks are determined in a simple first-fit style.",
    "Line breaks are optimized for the whole paragraph."};
constexpr std::array<const char*, 2> kScopeNames = {"document", "page"};
constexpr std::array<const char*, 2> kScopeDocs = {
    "Line numbers run on through the whole document.", "Line numbers restart on every page."};

// What a limit's check looks at: the two components of a length.
bool at_most_zero(Length l) { return l.abs <= 0 && l.em <= 0; }
bool at_least_zero(Length l) { return l.abs >= 0 && l.em >= 0; }

// Returns the reason for a refusal, or nullopt when the bound is fine. Writing the test as !(x >
// 0) refuses NaN along with zero and negative ratios.
std::optional<std::string_view> check(const Rel& r, bool min) {
  if (!(r.rel.v > 0)) return "ratio must be positive";
  // Both components must have the right sign, because the sum depends on the text size: -1pt +
  // 0.1em is negative at 5pt but positive at 20pt, so it is refused as a minimum.
  if (min && !at_most_zero(r.abs)) return "length must be negative or zero";
  if (!min && !at_least_zero(r.abs)) return "length must be positive or zero";
  return std::nullopt;
}
std::optional<std::string_view> check(const Length& l, bool min) {
  if (min && !at_most_zero(l)) return "length must be negative or zero";
  if (!min && !at_least_zero(l)) return "length must be positive or zero";
  return std::nullopt;
}

// One bound, "min" or "max", of the entry `entry`: the missing key's message as the
// dictionary words it; a bad value names the key and the entry, without the cast's hints.
template <class T>
HintedStrResult<T> read_limit(Dict& d, std::string_view key, std::string_view entry) {
  auto v = dict_take(d, key);
  if (!v) return std::unexpected(HintedString(std::move(v.error())));
  const auto invalid = [&](std::string_view reason) {
    return HintedString(SharedString("`" + std::string(key) + "` value of `" + std::string(entry) +
                                     "` is invalid (" + std::string(reason) + ")"));
  };
  auto t = Cast<T>::from(*v);
  if (!t) return std::unexpected(invalid(t.error().message().view()));
  // The key decides the sign rule: "min" wants lengths of zero or less, and any other key is
  // checked as a maximum.
  if (auto reason = check(*t, key == "min")) return std::unexpected(invalid(*reason));
  return std::move(*t);
}

template <class T>
HintedStrResult<Limits<T>> read_limits(const Value& v, std::string_view entry) {
  const Dict* src = v.get_if<Dict>();
  if (src == nullptr) return std::unexpected(CastInfo::of(Value::Kind::Dict).error(v));
  // Taking keys out changes the dictionary, so this works on a copy and leaves the caller's value
  // as it was. "min" is read first, so it is the one reported when both bounds are missing.
  Dict d = *src;
  auto min = read_limit<T>(d, "min", entry);
  if (!min) return std::unexpected(std::move(min.error()));
  auto max = read_limit<T>(d, "max", entry);
  if (!max) return std::unexpected(std::move(max.error()));
  if (auto done = dict_finish(d, {"min", "max"}); !done)
    return std::unexpected(HintedString(std::move(done.error())));
  return Limits<T>{*min, *max};
}

// The reverse of read_limits: it writes the same two keys, so its result can be read back.
template <class T>
Value limits_value(const Limits<T>& l) {
  Dict d;
  dict_insert(d, "min", Value(l.min));
  dict_insert(d, "max", Value(l.max));
  return Value(std::move(d));
}

Value element_value(const ContentVtable& table) {
  Func f;
  f.set_element(&table);
  return Value(std::move(f));
}

}  // namespace

// Tests whether a field is set, not its value, so an inner `all` of false still beats an outer
// true. An inner amount of 2em over an outer 1em with `all` true gives 2em with `all` true.
FirstLineIndent fold(const FirstLineIndent& inner, const FirstLineIndent& outer) {
  return FirstLineIndent{inner.amount ? inner.amount : outer.amount,
                         inner.all ? inner.all : outer.all};
}

JustificationLimits JustificationLimits::standard() {
  // These values satisfy the rules that `check` applies to user input: the ratios are positive,
  // and zero lengths are allowed on both sides.
  return JustificationLimits{
      Limits<Rel>{Rel{Ratio{2.0 / 3.0}, Length{}}, Rel{Ratio{1.5}, Length{}}},
      Limits<Length>{Length{}, Length{}}};
}

// Limits are replaced as whole pairs: an inner spacing brings its own min and max, and neither
// bound is mixed with the outer one.
JustificationLimits fold(const JustificationLimits& inner, const JustificationLimits& outer) {
  return JustificationLimits{inner.spacing ? inner.spacing : outer.spacing,
                             inner.tracking ? inner.tracking : outer.tracking};
}

Value Cast<Linebreaks>::into(Linebreaks l) {
  return str_value(kLinebreakNames[static_cast<std::size_t>(l)]);
}
bool Cast<Linebreaks>::castable(const Value& v) {
  return by_name<Linebreaks>(v, kLinebreakNames).has_value();
}
HintedStrResult<Linebreaks> Cast<Linebreaks>::from(const Value& v) {
  if (auto l = by_name<Linebreaks>(v, kLinebreakNames)) return *l;
  return std::unexpected(info().error(v));
}
CastInfo Cast<Linebreaks>::info() { return strings_info(kLinebreakNames, kLinebreakDocs); }

Value Cast<LineNumberingScope>::into(LineNumberingScope s) {
  return str_value(kScopeNames[static_cast<std::size_t>(s)]);
}
bool Cast<LineNumberingScope>::castable(const Value& v) {
  return by_name<LineNumberingScope>(v, kScopeNames).has_value();
}
HintedStrResult<LineNumberingScope> Cast<LineNumberingScope>::from(const Value& v) {
  if (auto s = by_name<LineNumberingScope>(v, kScopeNames)) return *s;
  return std::unexpected(info().error(v));
}
CastInfo Cast<LineNumberingScope>::info() { return strings_info(kScopeNames, kScopeDocs); }

Value Cast<FirstLineIndent>::into(const FirstLineIndent& f) {
  Dict d;
  // Unset fields are left out instead of being given a default, so they are still unset when the
  // dictionary is read back. An indent given as a plain length comes out as a dictionary with
  // `amount`.
  if (f.amount) dict_insert(d, "amount", Value(*f.amount));
  if (f.all) dict_insert(d, "all", Value(*f.all));
  return Value(std::move(d));
}
// Looks at the kind alone, so a dictionary passes here and may still be refused by `from` for its
// keys or values.
bool Cast<FirstLineIndent>::castable(const Value& v) {
  return v.kind() == Value::Kind::Length || v.kind() == Value::Kind::Dict;
}
HintedStrResult<FirstLineIndent> Cast<FirstLineIndent>::from(const Value& v) {
  // A plain length sets the amount and leaves `all` unset, so that fold can still take `all` from
  // outside.
  if (const Length* l = v.get_if<Length>()) return FirstLineIndent{*l, std::nullopt};
  const Dict* src = v.get_if<Dict>();
  if (src == nullptr) return std::unexpected(info().error(v));
  Dict d = *src;
  FirstLineIndent out;
  // Both keys are optional. The lookup comes first because dict_take returns an error for a
  // missing key, and its result is dereferenced unchecked.
  if (d.get("amount") != nullptr) {
    auto a = Cast<Length>::from(*dict_take(d, "amount"));
    if (!a) return std::unexpected(std::move(a.error()));
    out.amount = *a;
  }
  if (d.get("all") != nullptr) {
    auto a = Cast<bool>::from(*dict_take(d, "all"));
    if (!a) return std::unexpected(std::move(a.error()));
    out.all = *a;
  }
  // Runs after the known keys have been taken out, so what remains in the copy is unexpected.
  if (auto done = dict_finish(d, {"amount", "all"}); !done)
    return std::unexpected(HintedString(std::move(done.error())));
  return out;
}
CastInfo Cast<FirstLineIndent>::info() {
  return CastInfo::of(Value::Kind::Length) + CastInfo::of(Value::Kind::Dict);
}

Value Cast<JustificationLimits>::into(const JustificationLimits& j) {
  Dict d;
  if (j.spacing) dict_insert(d, "spacing", limits_value(*j.spacing));
  if (j.tracking) dict_insert(d, "tracking", limits_value(*j.tracking));
  return Value(std::move(d));
}
bool Cast<JustificationLimits>::castable(const Value& v) { return v.kind() == Value::Kind::Dict; }
HintedStrResult<JustificationLimits> Cast<JustificationLimits>::from(const Value& v) {
  const Dict* src = v.get_if<Dict>();
  if (src == nullptr) return std::unexpected(info().error(v));
  Dict d = *src;
  // Starts with both pairs unset, so a dictionary with just `tracking` leaves `spacing` to be
  // filled by fold.
  JustificationLimits out;
  if (d.get("spacing") != nullptr) {
    auto s = read_limits<Rel>(*dict_take(d, "spacing"), "spacing");
    if (!s) return std::unexpected(std::move(s.error()));
    out.spacing = *s;
  }
  if (d.get("tracking") != nullptr) {
    auto t = read_limits<Length>(*dict_take(d, "tracking"), "tracking");
    if (!t) return std::unexpected(std::move(t.error()));
    out.tracking = *t;
  }
  if (auto done = dict_finish(d, {"spacing", "tracking"}); !done)
    return std::unexpected(HintedString(std::move(done.error())));
  return out;
}
CastInfo Cast<JustificationLimits>::info() { return CastInfo::of(Value::Kind::Dict); }

// Every paragraph's hash takes these in: fed field by field, not through a dictionary
// made for the purpose. Equal values give equal bytes (a zero of either sign is zero).
namespace {
void feed(utils::StableHasher& h, double v) {
  // Negative zero compares equal to 0 but has other bits, so it is overwritten with positive zero
  // before the bits are hashed.
  if (v == 0) v = 0;
  h.write_u64(std::bit_cast<std::uint64_t>(v));
}
void feed(utils::StableHasher& h, const Length& l) {
  feed(h, l.abs);
  feed(h, l.em);
}
void feed(utils::StableHasher& h, const Rel& r) {
  feed(h, r.rel.v);
  feed(h, r.abs);
}
}  // namespace

void hash_value(utils::StableHasher& h, const FirstLineIndent& f) {
  h.write_u8(f.amount ? 1 : 0);
  if (f.amount) feed(h, *f.amount);
  // Three states in one byte: 0 for unset, 1 for false, 2 for true. Unset and false must differ,
  // since fold treats them differently.
  h.write_u8(f.all ? (*f.all ? 2 : 1) : 0);
}
// A presence byte comes before each pair, so an unset pair hashes differently from one whose
// bounds are zero.
void hash_value(utils::StableHasher& h, const JustificationLimits& j) {
  h.write_u8(j.spacing ? 1 : 0);
  if (j.spacing) {
    feed(h, j.spacing->min);
    feed(h, j.spacing->max);
  }
  h.write_u8(j.tracking ? 1 : 0);
  if (j.tracking) {
    feed(h, j.tracking->min);
    feed(h, j.tracking->max);
  }
}

Scope par_scope() {
  Scope s = Scope::deduplicating();
  // Makes the ParLine element reachable under the name `line` in the paragraph's scope.
  s.define("line", element_value(ParLine::table()));
  return s;
}

// Fails without looking at the arguments, so a call is refused in the same way whatever it passes.
SourceResult<Content> par_line_construct(Engine&, Args& args) {
  return std::unexpected(
      Diagnostics({SourceDiagnostic::error(args.span(), "cannot be constructed manually")}));
}

const Content& shared_parbreak() {
  // Never freed: holders may outlive every other static.
  static const Content* const shared = new Content(Content::make(ParbreakElem{}));
  return *shared;
}

template <>
const Locatable& capability_of<Locatable, ParElem>() {
  static const Locatable cap;
  return cap;
}
template <>
const Tagged& capability_of<Tagged, ParElem>() {
  static const Tagged cap;
  return cap;
}
template <>
const Locatable& capability_of<Locatable, ParLine>() {
  static const Locatable cap;
  return cap;
}
template <>
const Locatable& capability_of<Locatable, ParLineMarker>() {
  static const Locatable cap;
  return cap;
}
template <>
const QueryExempt& capability_of<QueryExempt, ParLineMarker>() {
  static const QueryExempt cap;
  return cap;
}
template <>
const Count& capability_of<Count, ParLineMarker>() {
  // A line marker steps the line counter through line numbering, not by itself.
  static const Count cap{
      +[](const Content&) -> std::optional<CounterUpdate> { return std::nullopt; }};
  return cap;
}

}  // namespace morvane::library

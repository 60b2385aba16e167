// The string type's constructor and the method records of its methods; the pattern
// methods are in str_patterns.cpp.

#include "collection_types.hpp"
#include "method_support.hpp"
#include "morvane/library/foundations/str.hpp"

namespace morvane::library {
namespace {

using namespace methods;
using K = Value::Kind;

// Comes first in the parameter list of each method that works on a string. `to-unicode` and
// `from-unicode` leave it out, because they take a plain argument instead.
constexpr ParamInfo kSelf = MORVANE_SELF(Str);
// The fixed `false` fills a ParamInfo field that no parameter here sets. `def` is a function that
// yields the default, or null when there is none to show.
#define P(name, docs, input, def, pos, named, req) \
  ParamInfo { name, docs, input, def, pos, named, false, req }
// Builds `id_rec` by pasting names, so `id_params` and `id_call` must both be declared before the
// macro is used.
#define RECORD(id, name, title, docs, ret)                                                         \
  const NativeFuncData id##_rec{name, title,    docs, {}, std::span<const ParamInfo>(id##_params), \
                                ret,  id##_call};

// Has to be the first read in a call, as the string is the first positional argument.
SourceResult<Str> self(Args& args) { return expect<Str>(args, "self"); }

// Describes to the reader of the record what `to_str_cast` accepts, and lists the same kinds as
// that cast's own error message.
CastInfo to_str_info() {
  return CastInfo::of(K::Int) + CastInfo::of(K::Float) + CastInfo::of(K::Decimal) +
         CastInfo::of(K::Version) + CastInfo::of(K::Bytes) + CastInfo::of(K::Label) +
         CastInfo::of(K::Type) + CastInfo::of(K::Str);
}
// Appears only in the parameter record. `construct_call` passes a missing base on as absent,
// because a real 10 would make `str_construct` refuse every value that is not an integer.
std::optional<Value> default_ten() { return Value(std::int64_t{10}); }
// Shown in the record, while `normalize_call` sets its own starting value. The two must name the
// same form.
std::optional<Value> default_nfc() { return Value(Str{SharedString("nfc")}); }

SourceResult<Value> construct_call(Engine&, Args& args) {
  MORVANE_TRY(value, expect_converted(args, "value", to_str_cast));
  std::optional<std::int64_t> base;
  // Errors point at the whole call until a base is found, and then at the base's value.
  Span base_span = args.span();
  // Taken by hand instead of through `named`, because the argument's span is needed for a later
  // error.
  if (auto arg = args_detail::take_named(args, "base")) {
    auto b = Cast<std::int64_t>::from(arg->value);
    if (!b) return std::unexpected(args_detail::cast_failure(*arg, std::move(b.error())));
    base = *b;
    base_span = arg->value_span;
  }
  MORVANE_CHECK(finish(args));
  auto s = str_construct(value, base);
  // The base can be a valid integer and still be refused here, either for its range or because the
  // value is not an integer.
  if (!s) return std::unexpected(at_span(s.error(), base_span));
  return Value(std::move(*s));
}
const ParamInfo construct_params[] = {
    P("value", "The value to convert to a string.", &to_str_info, nullptr, true, false, true),
    P("base", "The number base for integers, 2 to 36.", &kind_info<K::Int>, &default_ten, false,
      true, false)};
RECORD(construct, "str", "Construct", "Converts a value to a string.", &kind_info<K::Str>)

SourceResult<Value> len_call(Engine&, Args& args) {
  MORVANE_TRY(s, self(args));
  // Each call here reads all its arguments, then runs `finish`, and only then does its work. An
  // argument read after `finish` would come too late.
  MORVANE_CHECK(finish(args));
  return Value(str_len(s));
}
const ParamInfo len_params[] = {kSelf};
RECORD(len, "len", "Length", "The length in UTF-8 bytes.", &kind_info<K::Int>)

SourceResult<Value> first_call(Engine&, Args& args) {
  MORVANE_TRY(s, self(args));
  // An absent default stays an empty optional, which `str_first` treats as an error for the empty
  // string.
  MORVANE_TRY(def, named<Str>(args, "default"));
  MORVANE_CHECK(finish(args));
  return done(str_first(s, std::move(def)), args);
}
const ParamInfo first_params[] = {kSelf, P("default", "Given when the string is empty.",
                                           &kind_info<K::Str>, nullptr, false, true, false)};
RECORD(first, "first", "First", "The first extended grapheme cluster.", &kind_info<K::Str>)

SourceResult<Value> last_call(Engine&, Args& args) {
  MORVANE_TRY(s, self(args));
  MORVANE_TRY(def, named<Str>(args, "default"));
  MORVANE_CHECK(finish(args));
  return done(str_last(s, std::move(def)), args);
}
const ParamInfo last_params[] = {kSelf, P("default", "Given when the string is empty.",
                                          &kind_info<K::Str>, nullptr, false, true, false)};
RECORD(last, "last", "Last", "The last extended grapheme cluster.", &kind_info<K::Str>)

SourceResult<Value> at_call(Engine&, Args& args) {
  MORVANE_TRY(s, self(args));
  MORVANE_TRY(index, expect<std::int64_t>(args, "index"));
  // The default may be a value of any kind, not only a string, which is why the record below
  // declares `any_info` as the result.
  MORVANE_TRY(def, named<Value>(args, "default"));
  MORVANE_CHECK(finish(args));
  return done(str_at(s, index, std::move(def)), args);
}
const ParamInfo at_params[] = {kSelf,
                               P("index", "The byte offset; negative counts from the end.",
                                 &kind_info<K::Int>, nullptr, true, false, true),
                               P("default", "Given when the offset is out of bounds.", &any_info,
                                 nullptr, false, true, false)};
RECORD(at, "at", "At", "The extended grapheme cluster at a byte offset.", &any_info)

SourceResult<Value> slice_call(Engine&, Args& args) {
  MORVANE_TRY(s, self(args));
  MORVANE_TRY(start, expect<std::int64_t>(args, "start"));
  // Gives a nested optional: the outer level tells whether the argument was passed, the inner one
  // whether it was none.
  MORVANE_TRY(end, eat<std::optional<std::int64_t>>(args));
  MORVANE_TRY(count, named<std::int64_t>(args, "count"));
  MORVANE_CHECK(finish(args));
  // Both ways of giving no end collapse into nullopt, so `slice(1)` and `slice(1, none)` run to
  // the end of the string. `str_slice` itself rejects an end together with a count.
  return done(str_slice(s, start, end ? *end : std::nullopt, count), args);
}
const ParamInfo slice_params[] = {
    kSelf,
    P("start", "The first byte offset, included.", &kind_info<K::Int>, nullptr, true, false, true),
    P("end", "The byte offset to stop at, excluded.", &kind_or_none_info<K::Int>, &default_none,
      true, false, false),
    P("count", "How many bytes to take, instead of an end.", &kind_info<K::Int>, nullptr, false,
      true, false)};
RECORD(slice, "slice", "Slice", "A part of the string.", &kind_info<K::Str>)

SourceResult<Value> clusters_call(Engine&, Args& args) {
  MORVANE_TRY(s, self(args));
  MORVANE_CHECK(finish(args));
  return done(str_clusters(s), args);
}
const ParamInfo clusters_params[] = {kSelf};
RECORD(clusters, "clusters", "Clusters", "The extended grapheme clusters.", &kind_info<K::Array>)

SourceResult<Value> codepoints_call(Engine&, Args& args) {
  MORVANE_TRY(s, self(args));
  MORVANE_CHECK(finish(args));
  // `str_codepoints` returns a plain vector, not a result, since it has no failure to report.
  return done(str_codepoints(s), args);
}
const ParamInfo codepoints_params[] = {kSelf};
RECORD(codepoints, "codepoints", "Codepoints", "The Unicode code points, each as a string.",
       &kind_info<K::Array>)

SourceResult<Value> to_unicode_call(Engine&, Args& args) {
  // The cast to `char32_t` does the checking, so the call only has to widen the number.
  MORVANE_TRY(c, expect<char32_t>(args, "character"));
  MORVANE_CHECK(finish(args));
  return Value(static_cast<std::int64_t>(c));
}
const ParamInfo to_unicode_params[] = {
    P("character", "One Unicode scalar value.", &kind_info<K::Str>, nullptr, true, false, true)};
RECORD(to_unicode, "to-unicode", "To Unicode", "The code point of a character.", &kind_info<K::Int>)

SourceResult<Value> from_unicode_call(Engine&, Args& args) {
  // The type still admits surrogates and numbers above 0x10FFFF. `str_from_unicode` refuses those.
  MORVANE_TRY(v, expect<std::uint32_t>(args, "value"));
  MORVANE_CHECK(finish(args));
  return done(str_from_unicode(v), args);
}
const ParamInfo from_unicode_params[] = {
    P("value", "The code point.", &kind_info<K::Int>, nullptr, true, false, true)};
RECORD(from_unicode, "from-unicode", "From Unicode", "The character of a code point.",
       &kind_info<K::Str>)

SourceResult<Value> normalize_call(Engine&, Args& args) {
  MORVANE_TRY(s, self(args));
  auto form = NormalForm::Nfc;
  if (auto arg = args_detail::take_named(args, "form")) {
    // Null when the argument is not a string. That case and an unknown name both leave `parsed`
    // empty and share one error.
    const Str* name = arg->value.get_if<Str>();
    auto parsed = name ? normal_form_from(name->text.view()) : std::nullopt;
    if (!parsed) {
      // Lists the four names as accepted values, so the message can tell the user what to write.
      // It must follow `normal_form_from`.
      const CastInfo accepted = CastInfo::of_value(Value(Str{SharedString("nfc")}), "") +
                                CastInfo::of_value(Value(Str{SharedString("nfd")}), "") +
                                CastInfo::of_value(Value(Str{SharedString("nfkc")}), "") +
                                CastInfo::of_value(Value(Str{SharedString("nfkd")}), "");
      return std::unexpected(args_detail::cast_failure(*arg, accepted.error(arg->value)));
    }
    form = *parsed;
  }
  MORVANE_CHECK(finish(args));
  return done(str_normalize(s, form), args);
}
const ParamInfo normalize_params[] = {
    kSelf, P("form", "The normal form: nfc, nfd, nfkc or nfkd.", &kind_info<K::Str>, &default_nfc,
             false, true, false)};
RECORD(normalize, "normalize", "Normalize", "The string in a Unicode normal form.",
       &kind_info<K::Str>)

SourceResult<Value> rev_call(Engine&, Args& args) {
  MORVANE_TRY(s, self(args));
  MORVANE_CHECK(finish(args));
  return done(str_rev(s), args);
}
const ParamInfo rev_params[] = {kSelf};
RECORD(rev, "rev", "Reverse", "The extended grapheme clusters in reverse order.",
       &kind_info<K::Str>)

const NativeFuncData* const kMethods[] = {
    &len_rec,        &first_rec,      &last_rec,         &at_rec,        &slice_rec, &clusters_rec,
    &codepoints_rec, &to_unicode_rec, &from_unicode_rec, &normalize_rec, &rev_rec};

}  // namespace

// The record lives as long as the program, so callers may keep the pointer.
const NativeFuncData* str_constructor() { return &construct_rec; }
// Defined in str_patterns.cpp and declared here because only `str_scope` calls it.
std::span<const NativeFuncData* const> str_pattern_methods();

Scope str_scope() {
  // The pattern methods come between `normalize` and `rev`.
  std::vector<const NativeFuncData*> all(std::begin(kMethods), std::end(kMethods) - 1);
  // The vector above was copied without the last entry of `kMethods`, so `rev` has to remain last
  // in that array. A method added after it would be dropped here and `rev` would be listed twice.
  for (const NativeFuncData* m : str_pattern_methods()) all.push_back(m);
  all.push_back(&rev_rec);
  return methods::scope_of(all);
}

}  // namespace morvane::library

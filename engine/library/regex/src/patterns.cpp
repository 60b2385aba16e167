// The regex type's record and constructor, the casts of the pattern arguments, and the
// match records.

#include "morvane/library/regex/patterns.hpp"

#include "method_support.hpp"
#include "morvane/library/layout/align.hpp"

namespace morvane::library {

namespace {

using namespace methods;

// A missing argument is reported at the span of the whole argument list, a pattern that does not
// compile at the span of its own value.
SourceResult<Value> construct_call(Engine&, Args& args) {
  auto arg = args_detail::take_positional(args);
  if (!arg)
    return std::unexpected(message_at(SharedString("missing argument: regex"), args.span()));
  auto text = Cast<Str>::from(arg->value);
  if (!text) return std::unexpected(args_detail::cast_failure(*arg, std::move(text.error())));
  // finish runs before Regex::make, so the argument list is settled before the pattern is
  // compiled.
  MORVANE_CHECK(finish(args));
  auto re = Regex::make(text->text.view());
  if (!re) return std::unexpected(message_at(re.error(), arg->value_span));
  return into_dyn(std::move(*re));
}
CastInfo regex_info() { return Cast<Regex>::info(); }
const ParamInfo construct_params[] = {ParamInfo{"regex", "The regular expression as a string.",
                                                &kind_info<Value::Kind::Str>, nullptr, true, false,
                                                false, true}};
const NativeFuncData construct_rec{
    "regex",
    "Construct",
    "Builds a regular expression from its pattern, to search strings with and to select text "
    "for show rules.",
    {},
    std::span<const ParamInfo>(construct_params),
    &regex_info,
    construct_call};

const NativeFuncData* constructor() { return &construct_rec; }

Value str_value(std::string_view s) { return Value(Str{SharedString(s)}); }

// Builds the dictionary that match_to_dict and captures_to_dict both return. The offsets are byte
// positions worked out by the callers, with end one past the last byte, and they are not checked
// against text.
Dict record(std::size_t start, std::size_t end, std::string_view text, std::vector<Value> caps) {
  Dict d;
  auto& e = d.make_mut().entries;
  e.insert("start", Value(static_cast<std::int64_t>(start)));
  e.insert("end", Value(static_cast<std::int64_t>(end)));
  e.insert("text", str_value(text));
  e.insert("captures", Value(Array{utils::CowVec<Value>(std::move(caps))}));
  return d;
}

}  // namespace

const NativeFuncData* regex_constructor() { return &construct_rec; }

// The record is a function-local static built on the first call, so every caller gets a reference
// to the same object.
const TypeRecord& Regex::type_record() {
  static const TypeRecord record{"regex",
                                 "regex",
                                 "Regex",
                                 "A regular expression.",
                                 "engine/library/regex/src/patterns.cpp",
                                 "Regex",
                                 {},
                                 constructor,
                                 nullptr,
                                 {},
                                 nullptr,
                                 {},
                                 {}};
  return record;
}

// A string is tried first, then a Regex; a value that is neither gets the error built from this
// cast's info.
HintedStrResult<StrPattern> Cast<StrPattern>::from(const Value& v) {
  if (Cast<Str>::castable(v)) {
    auto s = Cast<Str>::from(v);
    if (!s) return std::unexpected(std::move(s.error()));
    return StrPattern{std::move(*s)};
  }
  if (const Regex* r = dyn_cast<Regex>(v)) return StrPattern{*r};
  return std::unexpected(info().error(v));
}

HintedStrResult<Replacement> Cast<Replacement>::from(const Value& v) {
  if (Cast<Str>::castable(v)) {
    auto s = Cast<Str>::from(v);
    if (!s) return std::unexpected(std::move(s.error()));
    return Replacement{std::move(*s)};
  }
  if (Cast<Func>::castable(v)) {
    auto f = Cast<Func>::from(v);
    if (!f) return std::unexpected(std::move(f.error()));
    return Replacement{std::move(*f)};
  }
  return std::unexpected(info().error(v));
}

// castable and info follow Alignment as a whole, while from accepts just start and end. A true
// result from castable therefore does not promise that from succeeds.
bool Cast<StrSide>::castable(const Value& v) { return Cast<Alignment>::castable(v); }
CastInfo Cast<StrSide>::info() { return Cast<Alignment>::info(); }
HintedStrResult<StrSide> Cast<StrSide>::from(const Value& v) {
  auto a = Cast<Alignment>::from(v);
  if (!a) return std::unexpected(std::move(a.error()));
  if (*a == kStart) return StrSide::Start;
  if (*a == kEnd) return StrSide::End;
  return std::unexpected(HintedString("expected either `start` or `end`"));
}

// A plain match has no groups, so captures stays empty. The text ab found at byte 3 gives start 3
// and end 5.
Dict match_to_dict(std::size_t start, std::string_view text) {
  return record(start, start + text.size(), text, {});
}

// groups[0] is the whole match and must exist: it is read without a check, and groups.size() - 1
// would wrap around on an empty span. The offsets index haystack in bytes.
Dict captures_to_dict(std::string_view haystack, std::span<const RegexGroup> groups) {
  const RegexGroup& whole = groups[0];
  std::vector<Value> caps;
  caps.reserve(groups.size() - 1);
  // Group k lands at index k - 1 of captures. A group that took no part still holds its place as a
  // default Value, so (a)|(b) on the text b gives a default Value, then b.
  for (std::size_t k = 1; k < groups.size(); ++k) {
    const RegexGroup& g = groups[k];
    caps.push_back(g.matched ? str_value(haystack.substr(g.start, g.end - g.start)) : Value());
  }
  return record(whole.start, whole.end, haystack.substr(whole.start, whole.end - whole.start),
                std::move(caps));
}

}  // namespace morvane::library

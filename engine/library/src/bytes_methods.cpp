// The bytes type's constructor and its three method records.

#include "collection_types.hpp"
#include "method_support.hpp"
#include "morvane/library/foundations/bytes.hpp"

namespace morvane::library {
namespace {

using namespace methods;
using K = Value::Kind;

constexpr ParamInfo kSelf = MORVANE_SELF(Bytes);
#define P(name, docs, input, def, pos, named, req) \
  ParamInfo { name, docs, input, def, pos, named, false, req }
// Pastes id into id_params and id_call, so both must be declared above the use under exactly those
// names.
#define RECORD(id, name, title, docs, ret)                                                         \
  const NativeFuncData id##_rec{name, title,    docs, {}, std::span<const ParamInfo>(id##_params), \
                                ret,  id##_call};

// Takes the receiver off the arguments, so a method calls this before it reads its own positional
// arguments.
SourceResult<Bytes> self(Args& args) { return expect<Bytes>(args, "self"); }

// Names the same kinds as the error in to_bytes_cast; change the two together.
CastInfo to_bytes_info() {
  return CastInfo::of(K::Str) + CastInfo::of(K::Array) + CastInfo::of(K::Bytes);
}

SourceResult<Value> construct_call(Engine&, Args& args) {
  // The conversion happens while the argument is read, so a value that cannot become bytes returns
  // here, before finish runs.
  MORVANE_TRY(b, expect_converted(args, "value", to_bytes_cast));
  MORVANE_CHECK(finish(args));
  return Value(std::move(b));
}
const ParamInfo construct_params[] = {P("value",
                                        "A string, an array of integers 0 to 255, or bytes.",
                                        &to_bytes_info, nullptr, true, false, true)};
RECORD(construct, "bytes", "Construct", "Converts a value to bytes.", &kind_info<K::Bytes>)

SourceResult<Value> len_call(Engine&, Args& args) {
  MORVANE_TRY(b, self(args));
  // Comes after the last argument is read and before the result is computed, so a malformed call
  // fails first.
  MORVANE_CHECK(finish(args));
  return Value(bytes_len(b));
}
const ParamInfo len_params[] = {kSelf};
RECORD(len, "len", "Length", "The number of bytes.", &kind_info<K::Int>)

SourceResult<Value> at_call(Engine&, Args& args) {
  MORVANE_TRY(b, self(args));
  MORVANE_TRY(index, expect<std::int64_t>(args, "index"));
  // Stays empty when no default is given; bytes_at then turns an index out of bounds into an
  // error.
  MORVANE_TRY(def, named<Value>(args, "default"));
  MORVANE_CHECK(finish(args));
  return done(bytes_at(b, index, std::move(def)), args);
}
const ParamInfo at_params[] = {kSelf,
                               P("index", "The position; negative counts from the end.",
                                 &kind_info<K::Int>, nullptr, true, false, true),
                               P("default", "Given when the position is out of bounds.", &any_info,
                                 nullptr, false, true, false)};
RECORD(at, "at", "At", "The byte at a position, as an integer.", &any_info)

SourceResult<Value> slice_call(Engine&, Args& args) {
  MORVANE_TRY(b, self(args));
  MORVANE_TRY(start, expect<std::int64_t>(args, "start"));
  MORVANE_TRY(end, eat<std::optional<std::int64_t>>(args));
  MORVANE_TRY(count, named<std::int64_t>(args, "count"));
  MORVANE_CHECK(finish(args));
  // `end` has two layers: the outer is empty when the argument is absent, the inner when it was
  // given as none. Both become nullopt here, which lets count or the length of the bytes decide
  // where the slice stops.
  return done(bytes_slice(b, start, end ? *end : std::nullopt, count), args);
}
const ParamInfo slice_params[] = {
    kSelf,
    P("start", "The first position, included.", &kind_info<K::Int>, nullptr, true, false, true),
    P("end", "The position to stop at, excluded.", &kind_or_none_info<K::Int>, &default_none, true,
      false, false),
    P("count", "How many bytes to take, instead of an end.", &kind_info<K::Int>, nullptr, false,
      true, false)};
RECORD(slice, "slice", "Slice", "A part of the bytes.", &kind_info<K::Bytes>)

const NativeFuncData* const kMethods[] = {&len_rec, &at_rec, &slice_rec};

}  // namespace

// The constructor record is not in kMethods, so it is handed out apart from the method scope.
const NativeFuncData* bytes_constructor() { return &construct_rec; }
Scope bytes_scope() { return methods::scope_of(kMethods); }

}  // namespace morvane::library

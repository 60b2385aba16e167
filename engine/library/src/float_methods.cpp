// The float type's constructor, its two constants and five method records.

#include <bit>
#include <cmath>
#include <limits>

#include "morvane/library/foundations/float.hpp"
#include "number_support.hpp"
#include "number_types.hpp"

namespace morvane::library {
namespace {

using namespace methods;
using K = Value::Kind;

// The receiver's row, shared by the methods that work on a float. The constructor and `from-bytes`
// leave it out because they start from other input.
constexpr ParamInfo kSelf = MORVANE_SELF(Float);
// The seventh field is fixed at false here, so a row states only the fields that vary.
#define P(name, docs, input, def, pos, named, req) \
  ParamInfo { name, docs, input, def, pos, named, false, req }
// Pastes names together: `id` needs an `id_params` array and an `id_call` function declared before
// it. The record holds a span over that array, so the array must live as long as the record does.
#define RECORD(id, name, title, docs, ret)                                                         \
  const NativeFuncData id##_rec{name, title,    docs, {}, std::span<const ParamInfo>(id##_params), \
                                ret,  id##_call};

// An integer receiver is taken as its nearest double, as every float parameter does.
SourceResult<double> self(Args& args) { return expect<double>(args, "self"); }
// These defaults fill the parameter rows. The call functions apply their own through `value_or`,
// so a change to a default has to be made in both places.
std::optional<Value> default_little() { return Value(Str{SharedString("little")}); }
std::optional<Value> default_eight() { return Value(std::int64_t{8}); }
CastInfo endian_info() { return Cast<Endianness>::info(); }

SourceResult<Value> construct_call(Engine&, Args& args) {
  // Uses the wide conversion, so strings and booleans are taken here, unlike in the methods, whose
  // receiver goes through `expect<double>`.
  MORVANE_TRY(v, expect_converted(args, "value", to_float_cast));
  // Runs after the last argument has been taken and before the result is computed, an order the
  // other calls here keep too.
  MORVANE_CHECK(finish(args));
  return Value(v);
}
const ParamInfo construct_params[] = {
    P("value", "The value to convert: a float, boolean, integer, decimal, ratio or string.",
      &to_float_info, nullptr, true, false, true)};
RECORD(construct, "float", "Construct", "Converts a value to a float.", &kind_info<K::Float>)

SourceResult<Value> is_nan_call(Engine&, Args& args) {
  MORVANE_TRY(v, self(args));
  MORVANE_CHECK(finish(args));
  // An integer receiver has already become a finite double, so it gives false, as it does in
  // `is_infinite_call`.
  return Value(std::isnan(v));
}
const ParamInfo is_nan_params[] = {kSelf};
RECORD(is_nan, "is-nan", "Is Nan", "Whether the float is not a number.", &kind_info<K::Bool>)

SourceResult<Value> is_infinite_call(Engine&, Args& args) {
  MORVANE_TRY(v, self(args));
  MORVANE_CHECK(finish(args));
  return Value(std::isinf(v));
}
const ParamInfo is_infinite_params[] = {kSelf};
RECORD(is_infinite, "is-infinite", "Is Infinite",
       "Whether the float is positive or negative infinity.", &kind_info<K::Bool>)

SourceResult<Value> signum_call(Engine&, Args& args) {
  MORVANE_TRY(v, self(args));
  MORVANE_CHECK(finish(args));
  // Zero has a sign here: 0.0 gives 1.0, whereas the integer method of the same name gives 0 for
  // zero.
  return Value(float_signum(v));
}
const ParamInfo signum_params[] = {kSelf};
RECORD(signum, "signum", "Signum",
       "1.0 when the sign bit is clear, -1.0 when it is set, NaN for NaN.", &kind_info<K::Float>)

SourceResult<Value> from_bytes_call(Engine&, Args& args) {
  // There is no receiver; the first positional argument is the bytes themselves. Their number,
  // four or eight, selects the format inside `float_from_bytes`.
  MORVANE_TRY(bytes, expect<Bytes>(args, "bytes"));
  MORVANE_TRY(endian, named<Endianness>(args, "endian"));
  MORVANE_CHECK(finish(args));
  auto r = float_from_bytes(bytes.view(), endian.value_or(Endianness::Little));
  // The helper's error is bare text, so the span of the call is attached here.
  if (!r) return std::unexpected(message_at(r.error(), args.span()));
  return Value(*r);
}
const ParamInfo from_bytes_params[] = {
    P("bytes", "Four or eight bytes.", &kind_info<K::Bytes>, nullptr, true, false, true),
    P("endian", "The byte order.", &endian_info, &default_little, false, true, false)};
RECORD(from_bytes, "from-bytes", "From Bytes", "Reads a binary32 or binary64 float from bytes.",
       &kind_info<K::Float>)

SourceResult<Value> to_bytes_call(Engine&, Args& args) {
  MORVANE_TRY(v, self(args));
  MORVANE_TRY(endian, named<Endianness>(args, "endian"));
  MORVANE_TRY(size, named<std::uint32_t>(args, "size"));
  MORVANE_CHECK(finish(args));
  // The size is not checked here, because `float_to_bytes` turns down anything but 4 and 8.
  // Without the named arguments the result is eight little-endian bytes, which `from-bytes` reads
  // back with its own default order.
  return done(float_to_bytes(v, endian.value_or(Endianness::Little), size.value_or(8)), args);
}
const ParamInfo to_bytes_params[] = {
    kSelf, P("endian", "The byte order.", &endian_info, &default_little, false, true, false),
    P("size", "4 for single precision, 8 for double precision.", &kind_info<K::Int>, &default_eight,
      false, true, false)};
RECORD(to_bytes, "to-bytes", "To Bytes", "The float's IEEE 754 bytes.", &kind_info<K::Bytes>)

const NativeFuncData* const kMethods[] = {&is_nan_rec, &is_infinite_rec, &signum_rec,
                                          &from_bytes_rec, &to_bytes_rec};

}  // namespace

// The constructor is handed out separately and is not in `kMethods`, so it does not show up as a
// member of the float scope.
const NativeFuncData* float_constructor() { return &construct_rec; }

Scope float_scope() {
  Scope s;
  s.define("inf", Value(std::numeric_limits<double>::infinity()));
  // Spelled as a bit pattern so that its sign and payload are fixed; `float_signum` returns the
  // same pattern for NaN.
  s.define("nan", Value(std::bit_cast<double>(std::uint64_t{0x7FF8000000000000})));
  // Only the name and value of each method binding are carried over, next to the two constants.
  for (const auto& [name, binding] : methods::scope_of(kMethods)) s.define(name, binding.value);
  return s;
}

}  // namespace morvane::library

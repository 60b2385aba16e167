// The integer type's constructor, its two constants and nine method records.

#include "morvane/library/foundations/int.hpp"
#include "number_support.hpp"
#include "number_types.hpp"

namespace morvane::library {
namespace {

using namespace methods;
using numbers::fail_at;
using K = Value::Kind;

// Begins the rows of each method that works on an integer; the constructor and `from-bytes` do
// without it.
constexpr ParamInfo kSelf = MORVANE_SELF(Int);
#define P(name, docs, input, def, pos, named, req) \
  ParamInfo { name, docs, input, def, pos, named, false, req }
// Expects `id_params` and `id_call` to exist under exactly those names, so both have to be
// declared above each use.
#define RECORD(id, name, title, docs, ret)                                                         \
  const NativeFuncData id##_rec{name, title,    docs, {}, std::span<const ParamInfo>(id##_params), \
                                ret,  id##_call};

SourceResult<std::int64_t> self(Args& args) { return expect<std::int64_t>(args, "self"); }
// The value shown in the parameter row. `construct_call` applies its own 10 when the base is
// absent, so both must change together; the defaults below are likewise repeated in `value_or`.
std::optional<Value> default_ten() { return Value(std::int64_t{10}); }
std::optional<Value> default_little() { return Value(Str{SharedString("little")}); }
std::optional<Value> default_true() { return Value(true); }
std::optional<Value> default_eight() { return Value(std::int64_t{8}); }
CastInfo endian_info() { return Cast<Endianness>::info(); }

// Works in two stages: the value is converted first, and only if it turns out to be text is a base
// chosen and the digits parsed. Both arguments keep their spans, so that an error can point at the
// one that caused it.
SourceResult<Value> construct_call(Engine&, Args& args) {
  MORVANE_TRY(value, numbers::expect_spanned(args, "value", to_int_cast));
  // Wraps the integer in an optional, so that a base that was passed can be told from one that was
  // left out, even when it was passed as 10.
  const auto given_int = [](const Value& v) -> HintedStrResult<std::optional<std::int64_t>> {
    auto i = Cast<std::int64_t>::from(v);
    if (!i) return std::unexpected(std::move(i.error()));
    return std::optional<std::int64_t>(*i);
  };
  MORVANE_TRY(base, numbers::named_spanned(args, "base", given_int, std::optional<std::int64_t>()));
  MORVANE_CHECK(finish(args));
  const bool given = base.v.has_value();
  if (value.v.integer) {
    // An explicit base is refused for input that is already a number: `int(5, base: 10)` fails,
    // while `int(5)` gives 5.
    if (given)
      return std::unexpected(
          fail_at(SharedString("base is only supported for strings"), base.span));
    return Value(*value.v.integer);
  }
  const std::int64_t b = given ? *base.v : 10;
  // Checked on the full 64-bit value, before the cast to `int` below could cut it down. The upper
  // bound matches the ten digits and 26 letters that `digit_value` knows.
  if (b < 2 || b > 36)
    return std::unexpected(fail_at(SharedString("base must be between 2 and 36"), base.span));
  auto parsed = parse_int(value.v.text.text.view(), static_cast<int>(b));
  // A parse error concerns the text, so it is placed at the value; the two base errors above point
  // at the base.
  if (!parsed) return std::unexpected(at_span(parsed.error(), value.span));
  return Value(*parsed);
}
const ParamInfo construct_params[] = {
    P("value", "The value to convert: an integer, boolean, float, decimal or string.", &to_int_info,
      nullptr, true, false, true),
    P("base", "The base of a string's digits, 2 to 36.", &kind_info<K::Int>, &default_ten, false,
      true, false)};
RECORD(construct, "int", "Construct", "Converts a value to an integer.", &kind_info<K::Int>)

SourceResult<Value> signum_call(Engine&, Args& args) {
  MORVANE_TRY(v, self(args));
  MORVANE_CHECK(finish(args));
  // Returns an integer and gives 0 for zero, unlike the float method, which goes by the sign bit.
  return Value(int_signum(v));
}
const ParamInfo signum_params[] = {kSelf};
RECORD(signum, "signum", "Signum", "1 for a positive integer, -1 for a negative one, 0 for zero.",
       &kind_info<K::Int>)

SourceResult<Value> bit_not_call(Engine&, Args& args) {
  MORVANE_TRY(v, self(args));
  MORVANE_CHECK(finish(args));
  // In two's complement this equals -v - 1, so 5 gives -6.
  return Value(~v);
}
const ParamInfo bit_not_params[] = {kSelf};
RECORD(bit_not, "bit-not", "Bitwise NOT", "Inverts every bit of the integer.", &kind_info<K::Int>)

const ParamInfo binary_params[] = {
    kSelf, P("rhs", "The other integer.", &kind_info<K::Int>, nullptr, true, false, true)};
// The operation is a template argument, so each instantiation is an ordinary function whose
// address fits a method record, and the handling of arguments is written once.
template <std::int64_t (*Op)(std::int64_t, std::int64_t)>
SourceResult<Value> binary_call(Engine&, Args& args) {
  MORVANE_TRY(v, self(args));
  MORVANE_TRY(rhs, expect<std::int64_t>(args, "rhs"));
  MORVANE_CHECK(finish(args));
  return Value(Op(v, rhs));
}
// Named functions, because the template takes a function pointer and a built-in operator has no
// address. For 12 and 10 the three give 8, 14 and 6.
std::int64_t and_op(std::int64_t a, std::int64_t b) { return a & b; }
std::int64_t or_op(std::int64_t a, std::int64_t b) { return a | b; }
std::int64_t xor_op(std::int64_t a, std::int64_t b) { return a ^ b; }
// Written out in full because the three binary records share `binary_params`, while `RECORD` would
// look for an array named after each id.
const NativeFuncData bit_and_rec{
    "bit-and",          "Bitwise AND",       "The bits set in both integers.", {}, binary_params,
    &kind_info<K::Int>, &binary_call<and_op>};
const NativeFuncData bit_or_rec{
    "bit-or",           "Bitwise OR",       "The bits set in either integer.", {}, binary_params,
    &kind_info<K::Int>, &binary_call<or_op>};
const NativeFuncData bit_xor_rec{"bit-xor",
                                 "Bitwise XOR",
                                 "The bits set in exactly one of the integers.",
                                 {},
                                 binary_params,
                                 &kind_info<K::Int>,
                                 &binary_call<xor_op>};

SourceResult<Value> lshift_call(Engine&, Args& args) {
  MORVANE_TRY(v, self(args));
  // Taken as an unsigned number, so `int_shift_left` has only the upper bound left to check.
  MORVANE_TRY(shift, expect<std::uint32_t>(args, "shift"));
  MORVANE_CHECK(finish(args));
  // A left shift can fail on its range, so its result goes through `done`; the right shift below
  // is defined for any shift and is wrapped directly.
  return done(int_shift_left(v, shift), args);
}
const ParamInfo lshift_params[] = {kSelf, P("shift", "How many places to move the bits, 0 to 63.",
                                            &kind_info<K::Int>, nullptr, true, false, true)};
RECORD(lshift, "bit-lshift", "Bitwise Left Shift",
       "Moves the bits left; zeros enter from the right.", &kind_info<K::Int>)

SourceResult<Value> rshift_call(Engine&, Args& args) {
  MORVANE_TRY(v, self(args));
  MORVANE_TRY(shift, expect<std::uint32_t>(args, "shift"));
  MORVANE_TRY(logical, named<bool>(args, "logical"));
  MORVANE_CHECK(finish(args));
  // Copies of the sign enter unless zeros are asked for: -8 shifted by 1 gives -4, and with
  // `logical` it gives 9223372036854775804.
  return Value(int_shift_right(v, shift, logical.value_or(false)));
}
const ParamInfo rshift_params[] = {
    kSelf,
    P("shift", "How many places to move the bits.", &kind_info<K::Int>, nullptr, true, false, true),
    P("logical", "Whether zeros enter from the left instead of copies of the sign bit.",
      &kind_info<K::Bool>, &default_false, false, true, false)};
RECORD(rshift, "bit-rshift", "Bitwise Right Shift", "Moves the bits right.", &kind_info<K::Int>)

SourceResult<Value> from_bytes_call(Engine&, Args& args) {
  // Takes the bytes as its first argument in place of a receiver.
  MORVANE_TRY(bytes, expect<Bytes>(args, "bytes"));
  MORVANE_TRY(endian, named<Endianness>(args, "endian"));
  MORVANE_TRY(is_signed, named<bool>(args, "signed"));
  MORVANE_CHECK(finish(args));
  // Signed reading is the default, so the single byte FF gives -1, and 255 only with `signed:
  // false`. More than eight bytes is an error from the helper.
  return done(
      int_from_bytes(bytes.view(), endian.value_or(Endianness::Little), is_signed.value_or(true)),
      args);
}
const ParamInfo from_bytes_params[] = {
    P("bytes", "At most eight bytes.", &kind_info<K::Bytes>, nullptr, true, false, true),
    P("endian", "The byte order.", &endian_info, &default_little, false, true, false),
    P("signed", "Whether the top bit of the most significant byte given is the sign.",
      &kind_info<K::Bool>, &default_true, false, true, false)};
RECORD(from_bytes, "from-bytes", "From Bytes", "Reads an integer from bytes.", &kind_info<K::Int>)

SourceResult<Value> to_bytes_call(Engine&, Args& args) {
  MORVANE_TRY(v, self(args));
  MORVANE_TRY(endian, named<Endianness>(args, "endian"));
  MORVANE_TRY(size, named<std::uint64_t>(args, "size"));
  MORVANE_CHECK(finish(args));
  // With the defaults, `from-bytes` restores the integer exactly. A smaller size may not: 40000 in
  // two bytes is 0x9C40, whose top bit is set, so a signed read gives -25536. The helper refuses
  // sizes above its limit.
  return done(int_to_bytes(v, endian.value_or(Endianness::Little), size.value_or(8)), args);
}
const ParamInfo to_bytes_params[] = {
    kSelf, P("endian", "The byte order.", &endian_info, &default_little, false, true, false),
    P("size", "How many bytes: fewer than eight drop the most significant, more pad with zeros.",
      &kind_info<K::Int>, &default_eight, false, true, false)};
RECORD(to_bytes, "to-bytes", "To Bytes", "The integer's two's-complement bytes.",
       &kind_info<K::Bytes>)

const NativeFuncData* const kMethods[] = {&signum_rec, &bit_not_rec,    &bit_and_rec,
                                          &bit_or_rec, &bit_xor_rec,    &lshift_rec,
                                          &rshift_rec, &from_bytes_rec, &to_bytes_rec};

}  // namespace

// Handed out on its own; the record is not in `kMethods` and so is not a member of the integer
// scope.
const NativeFuncData* int_constructor() { return &construct_rec; }

Scope int_scope() {
  Scope s;
  // The two constants are the same bounds that `parse_int` accepts; `min` lies one further from
  // zero than `max`.
  s.define("max", Value(std::numeric_limits<std::int64_t>::max()));
  s.define("min", Value(std::numeric_limits<std::int64_t>::min()));
  // Takes the name and value of each method binding and adds them beside the constants.
  for (const auto& [name, binding] : methods::scope_of(kMethods)) s.define(name, binding.value);
  return s;
}

}  // namespace morvane::library

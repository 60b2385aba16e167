/*
 * Carries a hand-written method from raw arguments to a finished Value. The expect and named
 * helpers take arguments out of Args and report failures at the right span, the two macros pass
 * such failures up, and the done overloads turn a method's result or error into a SourceResult.
 * Small functions supply type information and defaults for parameter records, and scope_of
 * collects the records into a type's scope.
 */
#pragma once
// Shared pieces of the hand-written method records of strings, bytes, arrays and
// dictionaries: reading callbacks and raw arguments, turning results into values, and
// building a type's scope from its records.

#include <optional>
#include <span>
#include <type_traits>

#include "morvane/library/foundations/args.hpp"
#include "morvane/library/foundations/array_callbacks.hpp"
#include "morvane/library/foundations/func.hpp"

namespace morvane::library::methods {

// Evaluates expr once, then either returns its error or declares var with the moved-out value.
// MORVANE_TRY(f, expect_callback(args, "f")) declares both f_result and f, so names must differ
// within a scope. It expands to several statements and therefore needs a braced block around it.
#define MORVANE_TRY(var, expr)                                                \
  auto var##_result = (expr);                                                 \
  if (!var##_result) return std::unexpected(std::move(var##_result.error())); \
  auto var = std::move(*var##_result)

// For results whose value is not needed. check_result lives only inside the if, so the macro can
// be used repeatedly in one scope.
#define MORVANE_CHECK(expr)                      \
  if (auto check_result = (expr); !check_result) \
  return std::unexpected(std::move(check_result.error()))

inline Diagnostics message_at(const SharedString& message, Span span) {
  return Diagnostics({SourceDiagnostic::error(span, message)});
}

// Takes the next positional argument out of args, so the order of calls decides which one is read.
// A missing argument is reported at the whole call, a value that is no function at that argument.
inline SourceResult<Callback> expect_callback(Args& args, std::string_view name) {
  auto arg = args_detail::take_positional(args);
  if (!arg)
    return std::unexpected(
        message_at(SharedString("missing argument: " + std::string(name)), args.span()));
  auto f = Cast<Func>::from(arg->value);
  if (!f) return std::unexpected(args_detail::cast_failure(*arg, std::move(f.error())));
  // The argument's span travels with the function, so that later errors can point at it.
  return Callback{std::move(*f), arg->value_span};
}

inline SourceResult<std::optional<Callback>> named_callback(Args& args, std::string_view name) {
  auto arg = args_detail::take_named(args, name);
  // Absence is a success holding an empty optional; callers have to check for an error first and
  // for a callback second.
  if (!arg) return std::optional<Callback>();
  auto f = Cast<Func>::from(arg->value);
  if (!f) return std::unexpected(args_detail::cast_failure(*arg, std::move(f.error())));
  return std::optional<Callback>(Callback{std::move(*f), arg->value_span});
}

// A value cast by a conversion of its own (the constructors' inputs), failing at the
// argument with the conversion's hints.
template <class Conv>
auto expect_converted(Args& args, std::string_view name, Conv&& conv) -> SourceResult<
    typename std::remove_cvref_t<decltype(conv(std::declval<const Value&>()))>::value_type> {
  // conv is called with the raw value and has to return an expected-like result, whose value_type
  // becomes the return type here.
  auto arg = args_detail::take_positional(args);
  if (!arg)
    return std::unexpected(
        message_at(SharedString("missing argument: " + std::string(name)), args.span()));
  auto v = conv(arg->value);
  if (!v) return std::unexpected(args_detail::cast_failure(*arg, std::move(v.error())));
  return std::move(*v);
}

// The identity overload lets the optional and vector templates below handle elements that are
// already values.
inline Value to_value(Value v) { return v; }
inline Value to_value(Array v) { return Value(std::move(v)); }
inline Value to_value(Dict v) { return Value(std::move(v)); }
inline Value to_value(Str v) { return Value(std::move(v)); }
inline Value to_value(Bytes v) { return Value(std::move(v)); }
inline Value to_value(bool v) { return Value(v); }
inline Value to_value(std::int64_t v) { return Value(v); }
inline Value to_value(NoneValue) { return Value(); }
template <class T>
Value to_value(std::optional<T> v) {
  // An empty optional becomes the none value, not an error.
  return v ? to_value(std::move(*v)) : Value();
}
template <class T>
Value to_value(std::vector<T> v) {
  std::vector<Value> items;
  items.reserve(v.size());
  // Each element goes through to_value in order, so a vector of vectors becomes an array of
  // arrays.
  for (auto& x : v) items.push_back(to_value(std::move(x)));
  return Value(Array{utils::CowVec<Value>(std::move(items))});
}

// A plain message becomes one error at the call's arguments; diagnostics pass through.
template <class T>
SourceResult<Value> done(T v, const Args&) {
  // Plain results cannot fail; the more specialised overloads below are chosen for the result
  // types.
  return to_value(std::move(v));
}
template <class T>
SourceResult<Value> done(StrResult<T> r, const Args& args) {
  if (!r) return std::unexpected(message_at(r.error(), args.span()));
  // A method that only reports success or failure yields none; this is the one overload with a
  // void case.
  if constexpr (std::is_void_v<T>) {
    return Value();
  } else {
    return to_value(std::move(*r));
  }
}
template <class T>
SourceResult<Value> done(HintedStrResult<T> r, const Args& args) {
  if (!r) return std::unexpected(at_span(r.error(), args.span()));
  return to_value(std::move(*r));
}
template <class T>
SourceResult<Value> done(SourceResult<T> r, const Args&) {
  // These diagnostics already have their own spans, so the call's span is not used.
  if (!r) return std::unexpected(std::move(r.error()));
  return to_value(std::move(*r));
}

// The info functions take no arguments, so a parameter record can store their addresses, as
// MORVANE_SELF does with kind_info.
inline CastInfo any_info() { return CastInfo::any(); }
inline CastInfo any_or_none_info() { return CastInfo::any() + CastInfo::of(Value::Kind::None); }
template <Value::Kind K>
CastInfo kind_info() {
  return CastInfo::of(K);
}
template <Value::Kind K>
CastInfo kind_or_none_info() {
  return CastInfo::of(K) + CastInfo::of(Value::Kind::None);
}
inline CastInfo func_info() { return Cast<Func>::info(); }

// Returns an optional that holds the none value, which differs from an empty optional.
inline std::optional<Value> default_none() { return Value(); }
inline std::optional<Value> default_zero() { return Value(std::int64_t{0}); }
inline std::optional<Value> default_one() { return Value(std::int64_t{1}); }
inline std::optional<Value> default_false() { return Value(false); }

// Parameter records: (name, docs, input, default, positional, named, variadic, required).
#define MORVANE_SELF(kind)                                                                        \
  ParamInfo {                                                                                     \
    "self", "", &::morvane::library::methods::kind_info<Value::Kind::kind>, nullptr, true, false, \
        false, true                                                                               \
  }

// Binds the records in span order under their own names; every pointer is dereferenced and must
// not be null.
inline Scope scope_of(std::span<const NativeFuncData* const> records) {
  Scope s = Scope::deduplicating();
  for (const NativeFuncData* r : records) s.define_func_with_data(*r);
  return s;
}

}  // namespace morvane::library::methods

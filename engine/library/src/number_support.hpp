#pragma once
// Argument pieces the number functions share: values kept with the place they were
// written at, so that a failure found later can point at that argument.

#include "method_support.hpp"

namespace morvane::library::numbers {

template <class T>
struct Spanned {
  T v;
  Span span;
};

// The first positional argument, required, converted by `conv`, with its place.
template <class Conv>
auto expect_spanned(Args& args, std::string_view name, Conv&& conv) -> SourceResult<Spanned<
    typename std::remove_cvref_t<decltype(conv(std::declval<const Value&>()))>::value_type>> {
  auto arg = args_detail::take_positional(args);
  if (!arg) {
    return std::unexpected(
        methods::message_at(SharedString("missing argument: " + std::string(name)), args.span()));
  }
  auto v = conv(arg->value);
  if (!v) return std::unexpected(args_detail::cast_failure(*arg, std::move(v.error())));
  return Spanned<std::remove_cvref_t<decltype(*v)>>{std::move(*v), arg->value_span};
}

// The named argument `name` with its place; the default at a detached place when absent.
template <class Conv, class D>
auto named_spanned(Args& args, std::string_view name, Conv&& conv, D def) -> SourceResult<Spanned<
    typename std::remove_cvref_t<decltype(conv(std::declval<const Value&>()))>::value_type>> {
  using T = typename std::remove_cvref_t<decltype(conv(std::declval<const Value&>()))>::value_type;
  auto arg = args_detail::take_named(args, name);
  if (!arg) return Spanned<T>{T(def), Span::detached()};
  auto v = conv(arg->value);
  if (!v) return std::unexpected(args_detail::cast_failure(*arg, std::move(v.error())));
  return Spanned<T>{std::move(*v), arg->value_span};
}

template <class T>
HintedStrResult<T> cast_to(const Value& v) {
  return Cast<T>::from(v);
}

inline Diagnostics fail_at(SharedString message, Span span) {
  return methods::message_at(message, span);
}

}  // namespace morvane::library::numbers

#pragma once
// Taking typed arguments out of a call's arguments, as generated constructors and set
// rules do: positional ones in order, named ones by name, the rest left for `finish`.

#include <optional>
#include <string_view>
#include <vector>

#include "morvane/library/foundations/cast.hpp"

namespace morvane::library {

namespace args_detail {
// Removes and returns the first positional argument.
std::optional<Arg> take_positional(Args& args);
// Removes every argument named `name` and returns the last.
std::optional<Arg> take_named(Args& args, std::string_view name);
std::vector<Arg> take_all_positional(Args& args);
Diagnostics cast_failure(const Arg& arg, HintedString error);
}  // namespace args_detail

// The first positional argument, cast; none when there is none.
template <class T>
SourceResult<std::optional<T>> eat(Args& args) {
  auto arg = args_detail::take_positional(args);
  if (!arg) return std::optional<T>();
  auto v = Cast<T>::from(arg->value);
  if (!v) return std::unexpected(args_detail::cast_failure(*arg, std::move(v.error())));
  return std::optional<T>(std::move(*v));
}

// The first positional argument that T accepts, wherever it stands; the positional
// arguments before it stay in place. None when no argument qualifies.
template <class T>
SourceResult<std::optional<T>> find(Args& args) {
  const auto& items = args.items();
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i].name || !Cast<T>::castable(items[i].value)) continue;
    auto& list = args.items_mut().make_mut();
    Arg arg = std::move(list[i]);
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
    auto v = Cast<T>::from(arg.value);
    if (!v) return std::unexpected(args_detail::cast_failure(arg, std::move(v.error())));
    return std::optional<T>(std::move(*v));
  }
  return std::optional<T>();
}

// The first positional argument, which must be there ("missing argument: {name}").
template <class T>
SourceResult<T> expect(Args& args, std::string_view name) {
  auto v = eat<T>(args);
  if (!v) return std::unexpected(std::move(v.error()));
  if (!*v) {
    return std::unexpected(Diagnostics(
        {SourceDiagnostic::error(args.span(), SharedString("missing argument: " + std::string(name)))}));
  }
  return std::move(**v);
}

// Every remaining positional argument, cast, in order.
template <class T>
SourceResult<std::vector<T>> all(Args& args) {
  std::vector<T> out;
  for (auto& arg : args_detail::take_all_positional(args)) {
    auto v = Cast<T>::from(arg.value);
    if (!v) return std::unexpected(args_detail::cast_failure(arg, std::move(v.error())));
    out.push_back(std::move(*v));
  }
  return out;
}

// The named argument `name` (the last one when given twice), cast.
template <class T>
SourceResult<std::optional<T>> named(Args& args, std::string_view name) {
  auto arg = args_detail::take_named(args, name);
  if (!arg) return std::optional<T>();
  auto v = Cast<T>::from(arg->value);
  if (!v) return std::unexpected(args_detail::cast_failure(*arg, std::move(v.error())));
  return std::optional<T>(std::move(*v));
}

// Fails on the first argument left over.
SourceResult<void> finish(const Args& args);

}  // namespace morvane::library

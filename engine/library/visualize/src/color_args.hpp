#pragma once
// Reading the arguments of the colour functions: required positional parameters, the
// first argument of a kind wherever it stands, and named parameters cast one by one.

#include <optional>
#include <string>
#include <string_view>

#include "method_support.hpp"

namespace morvane::library::color_args {

// "missing argument", or, when the caller wrote `name: value` for a positional
// parameter, the hint to drop the name.
inline Diagnostics missing(const Args& args, std::string_view name) {
  for (const Arg& a : args.items()) {
    if (a.name && a.name->view() == name) {
      SourceDiagnostic d = SourceDiagnostic::error(
          a.span, SharedString("the argument `" + std::string(name) + "` is positional"));
      d.hint(SharedString("try removing `" + std::string(name) + ":`"));
      return Diagnostics({std::move(d)});
    }
  }
  return methods::message_at(SharedString("missing argument: " + std::string(name)), args.span());
}

template <class T>
SourceResult<T> required(Args& args, std::string_view name) {
  auto v = eat<T>(args);
  if (!v) return std::unexpected(std::move(v.error()));
  if (!*v) return std::unexpected(missing(args, name));
  return std::move(**v);
}

// Removes the first positional argument `pred` accepts, leaving the others in place.
template <class Pred>
std::optional<Arg> take_first_where(Args& args, Pred&& pred) {
  const auto& items = args.items();
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i].name || !pred(items[i].value)) continue;
    auto& list = args.items_mut().make_mut();
    Arg arg = std::move(list[i]);
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
    return arg;
  }
  return std::nullopt;
}

// Every argument named `name` is removed and cast in order; the first failure is
// reported at its value, otherwise the last one wins.
template <class T>
SourceResult<std::optional<T>> named_each(Args& args, std::string_view name) {
  std::optional<T> out;
  const auto& items = args.items();
  bool any = false;
  for (const auto& a : items) any = any || (a.name && a.name->view() == name);
  if (!any) return out;
  auto& list = args.items_mut().make_mut();
  for (std::size_t i = 0; i < list.size();) {
    if (!list[i].name || list[i].name->view() != name) {
      ++i;
      continue;
    }
    Arg arg = std::move(list[i]);
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
    auto v = Cast<T>::from(arg.value);
    if (!v) return std::unexpected(args_detail::cast_failure(arg, std::move(v.error())));
    out = std::move(*v);
  }
  return out;
}

}  // namespace morvane::library::color_args

#pragma once
// Taking typed arguments out of a call's arguments, as every native function, element
// constructor and set rule does; whatever nobody took is left for `finish`. A cast error
// always points at the offending value's expression, never at the name or the call.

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
// Removes item i, moving the later ones up.
Arg remove_at(Args& args, std::size_t i);
}  // namespace args_detail

// The first positional argument, cast; absent when there is none (the list is then as it
// was). A failed cast leaves that argument removed.
// (The result is built in place and every path returns it: large values such as a
// stroke per side are then moved once, from the cast into the result.)
template <class T>
SourceResult<std::optional<T>> eat(Args& args) {
  SourceResult<std::optional<T>> out{std::in_place};
  auto arg = args_detail::take_positional(args);
  if (!arg) return out;
  auto v = Cast<T>::from(std::move(arg->value));
  if (v) {
    out->emplace(std::move(*v));
  } else {
    out = std::unexpected(args_detail::cast_failure(*arg, std::move(v.error())));
  }
  return out;
}

// The first positional argument whose type T accepts, wherever it stands; the arguments
// before it stay in place. The conversion may still refuse it (zero for a positive
// integer), and then it stays removed.
template <class T>
SourceResult<std::optional<T>> find(Args& args) {
  const auto& items = args.items();
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i].name || !Cast<T>::castable(items[i].value)) continue;
    Arg arg = args_detail::remove_at(args, i);
    auto v = Cast<T>::from(std::move(arg.value));
    if (!v) return std::unexpected(args_detail::cast_failure(arg, std::move(v.error())));
    return std::optional<T>(std::move(*v));
  }
  return std::optional<T>();
}

// The first positional argument, which must be there; otherwise the missing-argument
// error for `what`.
template <class T>
SourceResult<T> expect(Args& args, std::string_view what) {
  auto v = eat<T>(args);
  if (!v) return std::unexpected(std::move(v.error()));
  if (!*v) return std::unexpected(Diagnostics({args.missing_argument(what)}));
  return std::move(**v);
}

// Every positional argument, cast, in order; the named ones stay. Every failed argument
// gives its own error, in argument order.
template <class T>
SourceResult<std::vector<T>> all(Args& args) {
  std::vector<T> out;
  std::vector<SourceDiagnostic> errors;
  auto& list = args.items_mut().make_mut();
  std::size_t kept = 0;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (list[i].name) {
      if (kept != i) list[kept] = std::move(list[i]);
      ++kept;
      continue;
    }
    Arg arg = std::move(list[i]);
    auto v = Cast<T>::from(std::move(arg.value));
    if (v) {
      out.push_back(std::move(*v));
    } else {
      for (const auto& d : args_detail::cast_failure(arg, std::move(v.error())))
        errors.push_back(d);
    }
  }
  list.erase(list.begin() + static_cast<std::ptrdiff_t>(kept), list.end());
  if (!errors.empty()) return std::unexpected(Diagnostics(std::move(errors)));
  return out;
}

namespace args_detail {
// Whether `a` is named `name`; the first letter turns most other names away before the
// whole comparison. Always inline: a constructor looks for each of its fields among the
// named arguments, a dozen calls a named argument, each a few instructions long.
[[gnu::always_inline]] inline bool named_as(const Arg& a, std::string_view name) {
  if (!a.name) return false;
  const std::string_view n = a.name->view();
  return n.size() == name.size() && (n.empty() || n[0] == name[0]) && n == name;
}
}  // namespace args_detail

// The named argument `name`, cast into `into` (an optional, or any holder with `emplace`;
// left as it was when the name is absent):
// every occurrence is removed in written order and the last wins. A failed cast stops
// there, and later occurrences stay. One compacting pass: a long `with` chain can store
// the same name a hundred thousand times.
template <class Slot>
SourceResult<void> named_into(Args& args, std::string_view name, Slot& into) {
  using T = typename Slot::value_type;
  std::size_t first = 0;
  {
    const auto& items = args.items();
    while (first < items.size() && !args_detail::named_as(items[first], name)) ++first;
    if (first == items.size()) return {};
  }
  auto& list = args.items_mut().make_mut();
  std::optional<Diagnostics> failed;
  std::size_t kept = first;
  for (std::size_t i = first; i < list.size(); ++i) {
    if (!failed && args_detail::named_as(list[i], name)) {
      auto v = Cast<T>::from(std::move(list[i].value));
      if (v) {
        into.emplace(std::move(*v));
      } else {
        failed = args_detail::cast_failure(list[i], std::move(v.error()));
      }
      continue;
    }
    if (kept != i) list[kept] = std::move(list[i]);
    ++kept;
  }
  list.erase(list.begin() + static_cast<std::ptrdiff_t>(kept), list.end());
  if (failed) return std::unexpected(std::move(*failed));
  return {};
}

// The same, returned.
template <class T>
SourceResult<std::optional<T>> named(Args& args, std::string_view name) {
  SourceResult<std::optional<T>> out{std::in_place};
  if (auto r = named_into(args, name, *out); !r) out = std::unexpected(std::move(r.error()));
  return out;
}

// The named argument `name` when given (positional ones are then not looked at), else
// the first positional argument T accepts.
template <class T>
SourceResult<std::optional<T>> named_or_find(Args& args, std::string_view name) {
  auto v = named<T>(args, name);
  if (!v || *v) return v;
  return find<T>(args);
}

// Fails on the first argument left over, however many are left.
SourceResult<void> finish(const Args& args);

}  // namespace morvane::library

#pragma once
// What the three kinds of list share: reading every positional argument as an item, with
// all bad ones reported together, and the named settings of their constructors.

#include <utility>
#include <vector>

#include "morvane/library/foundations/args.hpp"
#include "morvane/library/engine.hpp"
#include "morvane/library/foundations/content.hpp"

namespace morvane::library::items {

// Every positional argument, in order: an `Item` content as it is (label and all),
// anything else through `cast` (value -> HintedStrResult<Content>). Named arguments stay.
template <class Item, class CastFn>
SourceResult<std::vector<Content>> read(Args& args, CastFn cast) {
  std::vector<Content> out;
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
    if (const Content* c = arg.value.get_if<Content>(); c != nullptr && c->is<Item>()) {
      out.push_back(*c);
      continue;
    }
    auto item = cast(arg.value);
    if (item) {
      out.push_back(std::move(*item));
    } else {
      for (auto& d : args_detail::cast_failure(arg, std::move(item.error())))
        errors.push_back(std::move(d));
    }
  }
  list.erase(list.begin() + static_cast<std::ptrdiff_t>(kept), list.end());
  if (!errors.empty()) return std::unexpected(Diagnostics(std::move(errors)));
  return out;
}

// A named setting into the element's field, when given.
template <class T>
SourceResult<void> take(Args& args, std::string_view name, std::optional<T>& slot) {
  auto v = named<T>(args, name);
  if (!v) return std::unexpected(std::move(v.error()));
  if (*v) slot = std::move(**v);
  return {};
}

// Arrays given as children still work, with a warning each: the conversion is on its way
// out.
inline void warn_arrays(Engine& engine, const Args& args, std::string_view item,
                        std::string_view instead) {
  for (const Arg& a : args.items()) {
    if (a.name || a.value.kind() != Value::Kind::Array) continue;
    engine.sink_warn(
        SourceDiagnostic::warning(a.value_span, SharedString("implicit conversion from array to `" +
                                                             std::string(item) + "` is deprecated"))
            .with_hint(SharedString("use `" + std::string(instead) + "` instead"))
            .with_hint(
                SharedString("this conversion was never documented and is being phased out")));
  }
}

}  // namespace morvane::library::items

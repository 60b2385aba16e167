/*
 * Takes arguments out of a call's list by position or by name, and builds the errors for those
 * that are missing or left over. An argument without a name counts as positional; the taking
 * functions remove what they return and keep the rest in order. Since finish rejects whatever the
 * list still holds, it belongs after every parameter has been taken. to_pos and to_named only read
 * the list.
 */
#include "morvane/library/foundations/args.hpp"

namespace morvane::library {

namespace args_detail {

// Needs i to be below the list's size. Later items slide down by one, so a loop that goes on must
// look at i again.
Arg remove_at(Args& args, std::size_t i) {
  auto& list = args.items_mut().make_mut();
  Arg arg = std::move(list[i]);
  list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
  return arg;
}

std::optional<Arg> take_positional(Args& args) {
  const auto& items = args.items();
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (!items[i].name) return remove_at(args, i);
  }
  return std::nullopt;
}

// The last of several arguments with the same name wins and the earlier ones go too: x: 1, x: 2
// gives 2 and leaves neither for finish to reject.
std::optional<Arg> take_named(Args& args, std::string_view name) {
  std::optional<Arg> found;
  for (std::size_t i = 0; i < args.items().size();) {
    const Arg& a = args.items()[i];
    if (a.name && a.name->view() == name) {
      found = remove_at(args, i);
    } else {
      ++i;
    }
  }
  return found;
}

std::vector<Arg> take_all_positional(Args& args) {
  std::vector<Arg> out;
  const auto& items = args.items();
  bool any = false;
  for (const auto& a : items) any = any || !a.name;
  // Without a positional argument, return before asking for mutable access.
  if (!any) return out;
  auto& list = args.items_mut().make_mut();
  std::size_t kept = 0;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (list[i].name) {
      if (kept != i) list[kept] = std::move(list[i]);
      ++kept;
    } else {
      out.push_back(std::move(list[i]));
    }
  }
  list.erase(list.begin() + static_cast<std::ptrdiff_t>(kept), list.end());
  return out;
}

// Points at the value alone, not at the whole argument with its name.
Diagnostics cast_failure(const Arg& arg, HintedString error) {
  return at_span(error, arg.value_span);
}

}  // namespace args_detail

void Args::insert(std::size_t index, Span span, Value value) {
  auto& list = items_.make_mut();
  // An index past the end appends.
  if (index > list.size()) index = list.size();
  list.insert(list.begin() + static_cast<std::ptrdiff_t>(index),
              Arg{span_, std::nullopt, std::move(value), span});
}

SourceResult<std::vector<Arg>> Args::consume(std::size_t n) {
  std::vector<Arg> out;
  std::size_t first = 0;
  while (first < items_.size() && items_[first].name) ++first;
  if (n > 0 && first < items_.size()) {
    // One compacting pass: erasing each taken argument where it stood would make a sink
    // that receives a million arguments quadratic.
    auto& list = items_.make_mut();
    // consume(2) on (a: 1, 2, b: 3, 4, 5) starts at index 1, takes 2 and 4, and leaves (a: 1, b:
    // 3, 5).
    std::size_t kept = first;
    for (std::size_t i = first; i < list.size(); ++i) {
      if (!list[i].name && out.size() < n) {
        out.push_back(std::move(list[i]));
        continue;
      }
      if (kept != i) list[kept] = std::move(list[i]);
      ++kept;
    }
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(kept), list.end());
  }
  if (out.size() < n) {
    return std::unexpected(
        Diagnostics({SourceDiagnostic::error(span_, SharedString("not enough arguments"))}));
  }
  return out;
}

SourceDiagnostic Args::missing_argument(std::string_view what) const {
  for (const Arg& a : items_) {
    // The argument was passed, but under its name, so the error points there and hints at dropping
    // the name.
    if (a.name && a.name->view() == what) {
      const std::string w(what);
      auto d =
          SourceDiagnostic::error(a.span, SharedString("the argument `" + w + "` is positional"));
      return std::move(d).with_hint(SharedString("try removing `" + w + ":`"));
    }
  }
  return SourceDiagnostic::error(span_, SharedString("missing argument: " + std::string(what)));
}

Array Args::to_pos() const {
  std::vector<Value> out;
  for (const Arg& a : items_) {
    if (!a.name) out.push_back(a.value);
  }
  return Array{utils::CowVec<Value>(std::move(out))};
}

Dict Args::to_named() const {
  Dict out;
  for (const Arg& a : items_) {
    if (a.name) out.make_mut().entries.insert(std::string(a.name->view()), a.value);
  }
  return out;
}

SourceResult<void> finish(const Args& args) {
  if (args.items().empty()) return {};
  // Only the first leftover is reported.
  const Arg& a = args.items()[0];
  if (a.name) {
    return std::unexpected(Diagnostics({SourceDiagnostic::error(
        a.span, SharedString("unexpected argument: " + std::string(a.name->view())))}));
  }
  return std::unexpected(
      Diagnostics({SourceDiagnostic::error(a.span, SharedString("unexpected argument"))}));
}

}  // namespace morvane::library

#include "morvane/library/foundations/args.hpp"

namespace morvane::library {

namespace args_detail {

std::optional<Arg> take_positional(Args& args) {
  const auto& items = args.items();
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (!items[i].name) {
      auto& list = args.items_mut().make_mut();
      Arg arg = std::move(list[i]);
      list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
      return arg;
    }
  }
  return std::nullopt;
}

std::optional<Arg> take_named(Args& args, std::string_view name) {
  std::optional<Arg> found;
  const auto& items = args.items();
  bool any = false;
  for (const auto& a : items) any = any || (a.name && a.name->view() == name);
  if (!any) return found;
  auto& list = args.items_mut().make_mut();
  for (std::size_t i = 0; i < list.size();) {
    if (list[i].name && list[i].name->view() == name) {
      found = std::move(list[i]);
      list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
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
  if (!any) return out;
  auto& list = args.items_mut().make_mut();
  std::vector<Arg> rest;
  for (auto& a : list) (a.name ? rest : out).push_back(std::move(a));
  list = std::move(rest);
  return out;
}

Diagnostics cast_failure(const Arg& arg, HintedString error) { return at_span(error, arg.value_span); }

}  // namespace args_detail

SourceResult<void> finish(const Args& args) {
  if (args.items().empty()) return {};
  const Arg& a = args.items()[0];
  if (a.name) {
    return std::unexpected(
        Diagnostics({SourceDiagnostic::error(a.span, SharedString("unexpected argument: " + std::string(a.name->view())))}));
  }
  return std::unexpected(Diagnostics({SourceDiagnostic::error(a.span, SharedString("unexpected argument"))}));
}

}  // namespace morvane::library

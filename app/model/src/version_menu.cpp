/*
 * Turns the available comparison targets into an ordered menu and names single targets. An item
 * appears only when its target is offered, apart from repeating the last comparison, asking for
 * branches and switching off, which depend on the other arguments. The order of the pushes is the
 * order of the menu.
 */
#include "quarnel/app/version_menu.hpp"

#include <algorithm>

#include "quarnel/app/version_target.hpp"

namespace quarnel::app::model {

namespace {

using Kind = CompareTarget::Kind;
using Item = CompareMenuItem;

}  // namespace

CompareMenuModel CompareMenuModel::build(const std::vector<CompareTarget>& targets,
                                         const std::optional<CompareTarget>& remembered,
                                         bool comparing, bool branches_on_request,
                                         const std::optional<forge::RequestInfo>& request) {
  CompareMenuModel model;
  auto& items = model.items;
  // Compares whole targets, so a request with another number does not match; the lambda below
  // looks at the kind alone.
  const auto offered = [&](const CompareTarget& t) {
    return std::find(targets.begin(), targets.end(), t) != targets.end();
  };
  const auto any_of_kind = [&](Kind k) {
    return std::any_of(targets.begin(), targets.end(),
                       [k](const CompareTarget& t) { return t.kind == k; });
  };
  // Repeating is offered only while no comparison is on. The remembered target is not checked
  // against the offered ones.
  if (remembered && !comparing) items.push_back({Item::Kind::again, *remembered, {}, {}});
  if (request)
    for (Kind k : {Kind::since_review, Kind::request}) {
      const CompareTarget t{k, {}, request->number};
      if (offered(t))
        items.push_back({Item::Kind::request, t, request->menu_title(t).value_or(""), {}});
    }
  if (offered({Kind::last_read, {}, 0}))
    items.push_back({Item::Kind::last_read, std::nullopt, {}, {}});
  if (offered({Kind::uncommitted, {}, 0}))
    items.push_back({Item::Kind::uncommitted, std::nullopt, {}, {}});
  if (offered({Kind::last_change, {}, 0}))
    items.push_back({Item::Kind::last_change, std::nullopt, {}, {}});
  // Known branches are gathered into one item, in the order of the targets. Only when there are
  // none, and branches can be asked for, does a single item for requesting one take its place.
  std::vector<std::string> names;
  for (const auto& t : targets)
    if (t.kind == Kind::branch) names.push_back(t.name);
  if (!names.empty())
    items.push_back({Item::Kind::branches, std::nullopt, {}, std::move(names)});
  else if (branches_on_request)
    items.push_back({Item::Kind::a_branch, std::nullopt, {}, {}});
  // Dates and commits get one item each however many targets there are: five commits still make
  // one entry.
  if (any_of_kind(Kind::since)) items.push_back({Item::Kind::since, std::nullopt, {}, {}});
  if (any_of_kind(Kind::commit)) items.push_back({Item::Kind::a_commit, std::nullopt, {}, {}});
  if (comparing) items.push_back({Item::Kind::off, std::nullopt, {}, {}});
  return model;
}

// Kinds with a payload are named from it, others by fixed text. The time in a since title follows
// the given date settings.
std::string menu_title(const CompareTarget& target, const DateSettings& dates) {
  switch (target.kind) {
    case Kind::branch:
      return target.name;
    case Kind::since:
      return "Since " + abbreviated_date_time(wall_time_of(target.moment), dates);
    case Kind::commit:
      // Shortens the commit name to seven characters, so "abcdef1234" shows as "abcdef1".
      return leading_characters(target.name, 7);
    case Kind::request:
      return "Whole Pull Request";
    case Kind::since_review:
      return "Since My Last Review";
    case Kind::last_read:
      return "What I Last Read";
    case Kind::uncommitted:
      return "Uncommitted Edits";
    case Kind::last_change:
      return "Last Change to This File";
  }
  return {};
}

}  // namespace quarnel::app::model

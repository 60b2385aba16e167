#pragma once
// The entries of a document's compare menu, computed afresh from what its version sources
// offer and whether a comparison is shown; the menu view only draws them.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "quarnel/app/older_version.hpp"
#include "quarnel/app/request_info.hpp"
#include "quarnel/app/version_dates.hpp"

namespace quarnel::app::model {

struct CompareMenuItem {
  enum class Kind {
    again,
    request,
    branches,
    last_read,
    uncommitted,
    last_change,
    a_branch,
    since,
    a_commit,
    off
  };
  Kind kind = Kind::off;
  std::optional<CompareTarget> target;  // again, request
  std::string title;                    // request
  std::vector<std::string> names;       // branches
  friend bool operator==(const CompareMenuItem&, const CompareMenuItem&) = default;
};

struct CompareMenuModel {
  std::vector<CompareMenuItem> items;
  friend bool operator==(const CompareMenuModel&, const CompareMenuModel&) = default;

  static CompareMenuModel build(const std::vector<CompareTarget>& targets,
                                const std::optional<CompareTarget>& remembered, bool comparing,
                                bool branches_on_request,
                                const std::optional<forge::RequestInfo>& request);
};

// How a target is named wherever a menu names it.
std::string menu_title(const CompareTarget& target, const DateSettings& dates);

// The texts the menu view shows for entries that carry no title of their own.
inline constexpr const char* kNothingToCompare = "Nothing to Compare With";
inline constexpr const char* kOffReadFresh = "Off \u00B7 Read It Fresh";

}  // namespace quarnel::app::model

#pragma once
// What changed since the reader last read a document, as the unread bar words it.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "quarnel/app/core_api.hpp"

namespace quarnel::app::docfiles {

struct UnreadSummary {
  using Time = std::chrono::sys_time<std::chrono::milliseconds>;

  std::int64_t count = 0;  // changed blocks since the last reading
  Time since{};            // when the document was last read
  std::int64_t current = 0;
  std::optional<core_api::CommitsSince> commits;

  // "3 changes since you last read on <date and time>", the date abbreviated and the
  // time short, in the current locale and time zone.
  std::string title() const;
  // The same in the given locale ("en_US") and time zone ("UTC").
  std::string title(const char* locale, std::string_view time_zone) const;
  // "· 3 commits by Ann, Bo and Cy"; none without commits or when the total is 0.
  std::optional<std::string> commits_line() const;

  friend bool operator==(const UnreadSummary&, const UnreadSummary&) = default;
};

// The abbreviated date and short time of `at`; an empty locale or zone means the current one.
std::string format_date_time(UnreadSummary::Time at, const char* locale,
                             std::string_view time_zone);

}  // namespace quarnel::app::docfiles

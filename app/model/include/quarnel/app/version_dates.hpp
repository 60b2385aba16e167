#pragma once
// Dates as the version comparison names them: an abbreviated date with a short time in
// the reader's locale and time zone, and the relative dates of the "Since" choices.

#include <optional>
#include <string>
#include <vector>

#include "quarnel/app/older_version.hpp"

namespace quarnel::app::model {

// Empty fields take the reader's own locale and time zone; tests fix both.
struct DateSettings {
  std::string locale;
  std::string time_zone;
};

// "Jan 5, 2026, 3:04 PM" in American English; empty only if the locale's data is missing.
std::string abbreviated_date_time(WallTime time, const DateSettings& settings);

struct SinceChoice {
  std::string title;
  std::optional<WallTime> date;  // none for the choice that asks for a date
  friend bool operator==(const SinceChoice&, const SinceChoice&) = default;
};

// "Today" (the start of today), "Yesterday" (the start of the day before), "Last Week"
// (seven days before now, not before the start of that day) and "A Date…" (no date). A
// date the calendar cannot compute is left out of its choice.
std::vector<SinceChoice> since_choices(WallTime now, const DateSettings& settings);

// The moment one day before `now` at the same time of day; `now` itself when the
// calendar cannot form it.
WallTime day_before(WallTime now, const DateSettings& settings);

}  // namespace quarnel::app::model

#pragma once
// Random patterns and random datetimes through the pattern language and the arithmetic
// with durations; false when an invariant breaks. Shared by the fuzz target and the
// corpus replay test.

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "morvane/library/foundations/datetime.hpp"
#include "morvane/library/foundations/duration.hpp"

namespace morvane::library::fuzz {

inline bool valid_fields(const Datetime& d) {
  if (d.year && (*d.year < -9999 || *d.year > 9999 ||
                 !datetime_from_ymd(*d.year, d.month.value_or(0), d.day.value_or(0))))
    return false;
  if (d.hour && (*d.hour > 23 || d.minute.value_or(99) > 59 || d.second.value_or(99) > 59))
    return false;
  return d.nanosecond < 1000000000u;
}

inline bool check_dates(const std::uint8_t* data, std::size_t size) {
  // Twenty bytes choose the value and the duration; the rest is the pattern.
  std::uint8_t head[20] = {};
  const std::size_t n = size < sizeof head ? size : sizeof head;
  std::memcpy(head, data, n);
  std::int16_t year;
  std::memcpy(&year, head, 2);
  std::int64_t seconds;
  std::memcpy(&seconds, head + 8, 8);
  std::int32_t nanos;
  std::memcpy(&nanos, head + 16, 4);
  nanos %= 1000000000;
  if ((seconds < 0 && nanos > 0) || (seconds > 0 && nanos < 0)) nanos = -nanos;
  const Duration by{seconds, nanos};

  std::optional<Datetime> d;
  switch (head[2] % 3) {
    case 0:
      d = datetime_from_ymd(year, head[3], head[4]);
      break;
    case 1:
      d = datetime_from_ymd_hms(year, head[3], head[4], head[5], head[6], head[7]);
      break;
    default:
      d = datetime_from_ymd_hms(2000, 1, 1, head[5], head[6], head[7]);
      if (d) d = Datetime{std::nullopt, std::nullopt, std::nullopt, d->hour, d->minute, d->second};
  }
  if (!d) d = datetime_from_ymd(2024, 2, 29);
  if (!valid_fields(*d)) return false;

  // Moving there and back returns the value; the difference is the duration.
  if (auto moved = datetime_add(*d, by)) {
    if (!valid_fields(*moved)) return false;
    if (datetime_kind_of(*d) == DatetimeKind::Datetime) {
      auto back = datetime_sub(*moved, by);
      if (!back || back->year != d->year || back->month != d->month || back->day != d->day ||
          back->hour != d->hour || back->minute != d->minute || back->second != d->second ||
          back->nanosecond != d->nanosecond)
        return false;
      auto diff = datetime_difference(*moved, *d);
      if (!diff || diff->seconds != by.seconds || diff->nanos != by.nanos) return false;
    }
  } else if (datetime_kind_of(*d) == DatetimeKind::Time) {
    return false;  // a time of day always moves
  }

  const std::string_view text(reinterpret_cast<const char*>(data) + n, size - n);
  auto pattern = parse_display_pattern(text);
  if (!pattern) {
    const std::string_view m = pattern.error().message().view();
    return !m.empty() && pattern.error().parts().size() == 1;
  }
  std::string out;
  auto written = datetime_write(*d, *pattern, out);
  if (!written)
    return written.error().message().view() ==
           "failed to format datetime (insufficient information)";
  // Writing again gives the same bytes.
  std::string again;
  return datetime_write(*d, *pattern, again) && again == out;
}

}  // namespace morvane::library::fuzz

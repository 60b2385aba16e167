#pragma once
// Datetimes: a calendar date, a time of day, or both, in the proleptic Gregorian calendar
// over the years -9999 to 9999; their fields, their arithmetic with durations and the
// bracketed pattern language that writes them.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "morvane/library/foundations/auto.hpp"
#include "morvane/library/foundations/cast.hpp"
#include "morvane/library/foundations/value.hpp"

namespace morvane::library {

template <>
struct Cast<Datetime> : CastVariant<Datetime, Value::Kind::Datetime> {};

enum class DatetimeKind : std::uint8_t { Date, Time, Datetime };
DatetimeKind datetime_kind_of(const Datetime& d);
// "date", "time" or "datetime".
const char* datetime_kind_name(const Datetime& d);

std::optional<Datetime> datetime_from_ymd(std::int32_t year, std::uint8_t month, std::uint8_t day);
std::optional<Datetime> datetime_from_ymd_hms(std::int32_t year, std::uint8_t month,
                                              std::uint8_t day, std::uint8_t hour,
                                              std::uint8_t minute, std::uint8_t second);
// The one-entry table a data reader makes of a date-time; none for any other dictionary
// or text.
std::optional<Datetime> datetime_from_toml_dict(const Dict& dict);

// Fields; none for a kind that lacks them.
std::optional<std::int32_t> datetime_year(const Datetime& d);
std::optional<std::uint8_t> datetime_month(const Datetime& d);
std::optional<std::uint8_t> datetime_day(const Datetime& d);
std::optional<std::uint8_t> datetime_weekday(const Datetime& d);  // Monday 1 .. Sunday 7
std::optional<std::uint16_t> datetime_ordinal(const Datetime& d);
std::optional<std::uint8_t> datetime_hour(const Datetime& d);
std::optional<std::uint8_t> datetime_minute(const Datetime& d);
std::optional<std::uint8_t> datetime_second(const Datetime& d);

// The ISO week-numbering year and week (1 to 53) of a date.
struct IsoWeek {
  std::int32_t year;
  std::uint8_t week;
};
IsoWeek iso_week_of(std::int32_t year, std::uint16_t ordinal, std::uint8_t weekday);

// A datetime moved by a duration; "resulting value is out of range" past the years.
HintedStrResult<Datetime> datetime_add(const Datetime& d, const Duration& by);
HintedStrResult<Datetime> datetime_sub(const Datetime& d, const Duration& by);
// a - b for two values of one kind.
HintedStrResult<Duration> datetime_difference(const Datetime& a, const Datetime& b);

// A pattern parsed once: its source and its items.
struct PatternItems;
struct DisplayPattern {
  Str source;
  std::shared_ptr<const PatternItems> items;
};
// The parse of a pattern's text, or the message naming the byte index at fault.
HintedStrResult<DisplayPattern> parse_display_pattern(std::string_view text);
template <>
struct Cast<DisplayPattern> {
  static bool castable(const Value& v) { return Cast<Str>::castable(v); }
  static HintedStrResult<DisplayPattern> from(const Value& v);
  static CastInfo info() { return Cast<Str>::info(); }
};
// The value written with the pattern, or with its kind's default for auto.
HintedStrResult<Str> datetime_display(const Datetime& d, const Smart<DisplayPattern>& pattern);
// The same into a caller's buffer, which is cleared first.
HintedStrResult<void> datetime_write(const Datetime& d, const DisplayPattern& pattern,
                                     std::string& out);

}  // namespace morvane::library

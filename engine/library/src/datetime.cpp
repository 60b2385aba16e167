/*
 * Does calendar and clock arithmetic on a Datetime whose date and time halves may each be absent,
 * with std::chrono supplying the calendar. The kind is read from year and hour alone, so the code
 * relies on each half being set as a whole. Adding and subtracting both go through shift: a date
 * becomes a day count from the Unix epoch, moves by nanoseconds in 128 bits and is turned back,
 * while a bare time wraps round midnight. Results outside the supported years are errors and are
 * not clamped.
 */
#include "morvane/library/foundations/datetime.hpp"

#include <chrono>

#include "morvane/library/foundations/dict.hpp"
#include "morvane/library/foundations/duration.hpp"

namespace morvane::library {

namespace {

namespace chr = std::chrono;

constexpr std::int32_t kMinYear = -9999, kMaxYear = 9999;
constexpr std::int64_t kSecondsPerDay = 86400;
constexpr utils::Int128 kNanosPerDay = static_cast<utils::Int128>(kSecondsPerDay) * kNanosPerSecond;

// The bounds are tested on the plain numbers first, since chrono's month and day are only meant
// for small values. ok() then settles the length of the month: 29 February passes in 2024 and
// fails in 2023.
bool valid_date(std::int32_t year, unsigned month, unsigned day) {
  if (year < kMinYear || year > kMaxYear || month < 1 || month > 12 || day < 1) return false;
  return chr::year_month_day{chr::year{year}, chr::month{month}, chr::day{day}}.ok();
}

// Needs year, month and day to be set, as the optionals are read unchecked. Dates before the epoch
// count negative: 31 December 1969 is -1.
std::int64_t days_of(const Datetime& d) {
  const chr::year_month_day ymd{chr::year{*d.year}, chr::month{*d.month}, chr::day{*d.day}};
  return chr::sys_days(ymd).time_since_epoch().count();
}

// Nanoseconds since midnight.
utils::Int128 time_nanos(const Datetime& d) {
  // Needs the three time fields to be set. 01:02:03 gives 3600 + 120 + 3 = 3723 seconds.
  const std::int64_t s = std::int64_t{*d.hour} * 3600 + std::int64_t{*d.minute} * 60 + *d.second;
  return static_cast<utils::Int128>(s) * kNanosPerSecond + d.nanosecond;
}

// The inverse of time_nanos. Expects at least zero and less than one day, which shift sees to
// before calling, since the fields are unsigned and narrow. 3723 seconds become hour 1, minute 123
// / 60 = 2 and second 3.
void set_time(Datetime& d, utils::Int128 nanos_of_day) {
  const auto secs = static_cast<std::int64_t>(nanos_of_day / kNanosPerSecond);
  d.nanosecond = static_cast<std::uint32_t>(nanos_of_day % kNanosPerSecond);
  d.hour = static_cast<std::uint8_t>(secs / 3600);
  d.minute = static_cast<std::uint8_t>(secs % 3600 / 60);
  d.second = static_cast<std::uint8_t>(secs % 60);
}

// The date of a day count, if it lies within the years.
std::optional<Datetime> date_of_days(std::int64_t days) {
  // Both limits are worked out once, on the first call. The test is made on day counts before
  // converting, because chrono's year could not hold a day that lies arbitrarily far off.
  static const std::int64_t lo = days_of(*datetime_from_ymd(kMinYear, 1, 1));
  static const std::int64_t hi = days_of(*datetime_from_ymd(kMaxYear, 12, 31));
  if (days < lo || days > hi) return std::nullopt;
  const chr::year_month_day ymd{chr::sys_days{chr::days{days}}};
  Datetime d;
  d.year = static_cast<int>(ymd.year());
  d.month = static_cast<std::uint8_t>(static_cast<unsigned>(ymd.month()));
  d.day = static_cast<std::uint8_t>(static_cast<unsigned>(ymd.day()));
  return d;
}

// Plain division cuts toward zero, which would put a moment just before the epoch on day 0.
// Lowering the quotient when the signs differ and something remains puts one second before the
// epoch on day -1, with 86399 seconds of that day gone.
utils::Int128 floor_div(utils::Int128 a, utils::Int128 b) {
  utils::Int128 q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

HintedString out_of_range() { return HintedString("resulting value is out of range"); }

// Accepts digits only, with no sign or blank, and writes out only on success.
bool two_digits(std::string_view s, std::size_t at, unsigned& out) {
  if (at + 2 > s.size()) return false;
  const char a = s[at], b = s[at + 1];
  if (a < '0' || a > '9' || b < '0' || b > '9') return false;
  out = unsigned(a - '0') * 10 + unsigned(b - '0');
  return true;
}

std::optional<Datetime> toml_date(std::string_view s) {
  if (s.size() != 10 || s[4] != '-' || s[7] != '-') return std::nullopt;
  unsigned hi, lo, month, day;
  if (!two_digits(s, 0, hi) || !two_digits(s, 2, lo) || !two_digits(s, 5, month) ||
      !two_digits(s, 8, day))
    return std::nullopt;
  // The year comes from two pairs of digits: 19 and 79 give 1979. Whether the day exists in that
  // month is left to datetime_from_ymd.
  return datetime_from_ymd(static_cast<std::int32_t>(hi * 100 + lo),
                           static_cast<std::uint8_t>(month), static_cast<std::uint8_t>(day));
}

std::optional<Datetime> toml_time(std::string_view s) {
  if (s.size() != 8 || s[2] != ':' || s[5] != ':') return std::nullopt;
  unsigned h, m, sec;
  if (!two_digits(s, 0, h) || !two_digits(s, 3, m) || !two_digits(s, 6, sec)) return std::nullopt;
  // A leap second written as 60 is refused.
  if (h > 23 || m > 59 || sec > 59) return std::nullopt;
  Datetime d;
  d.hour = static_cast<std::uint8_t>(h);
  d.minute = static_cast<std::uint8_t>(m);
  d.second = static_cast<std::uint8_t>(sec);
  return d;
}

}  // namespace

// A value with neither half also comes out as Date.
DatetimeKind datetime_kind_of(const Datetime& d) {
  return d.year && d.hour ? DatetimeKind::Datetime
         : d.hour         ? DatetimeKind::Time
                          : DatetimeKind::Date;
}

const char* datetime_kind_name(const Datetime& d) {
  switch (datetime_kind_of(d)) {
    case DatetimeKind::Date:
      return "date";
    case DatetimeKind::Time:
      return "time";
    case DatetimeKind::Datetime:
      break;
  }
  return "datetime";
}

std::optional<Datetime> datetime_from_ymd(std::int32_t year, std::uint8_t month, std::uint8_t day) {
  if (!valid_date(year, month, day)) return std::nullopt;
  Datetime d;
  d.year = year;
  d.month = month;
  d.day = day;
  return d;
}

std::optional<Datetime> datetime_from_ymd_hms(std::int32_t year, std::uint8_t month,
                                              std::uint8_t day, std::uint8_t hour,
                                              std::uint8_t minute, std::uint8_t second) {
  auto d = datetime_from_ymd(year, month, day);
  if (!d || hour > 23 || minute > 59 || second > 59) return std::nullopt;
  d->hour = hour;
  d->minute = minute;
  d->second = second;
  return d;
}

std::optional<Datetime> datetime_from_toml_dict(const Dict& dict) {
  if (dict.size() != 1) return std::nullopt;
  // Only a string under this single key counts. In any other case the empty result lets
  // data_map_value keep the map as it is.
  const Value* v = dict.get("$__toml_private_datetime");
  const Str* s = v ? v->get_if<Str>() : nullptr;
  if (s == nullptr) return std::nullopt;
  const std::string_view text = s->text.view();
  // 1979-05-27T07:32:00Z, then without the Z, then a date, then a time; the whole text
  // must match.
  if (text.size() == 20 || text.size() == 19) {
    // A trailing Z is accepted but leaves no trace in the result, which has no field for a zone.
    // Numeric offsets and fractions of a second do not fit these lengths and patterns, so they are
    // refused.
    if (text.size() == 20 && text[19] != 'Z') return std::nullopt;
    if (text[10] != 'T') return std::nullopt;
    auto date = toml_date(text.substr(0, 10));
    auto time = toml_time(text.substr(11, 8));
    if (!date || !time) return std::nullopt;
    date->hour = time->hour;
    date->minute = time->minute;
    date->second = time->second;
    return date;
  }
  // The order does not matter: a date needs 10 characters and a time 8, so no text can match both.
  if (auto date = toml_date(text)) return date;
  return toml_time(text);
}

std::optional<std::int32_t> datetime_year(const Datetime& d) { return d.year; }
std::optional<std::uint8_t> datetime_month(const Datetime& d) {
  // Tied to year, the field the kind is read from, so that the date getters agree with
  // datetime_kind_of. The getters for minute and second are tied to hour in the same way.
  return d.year ? d.month : std::nullopt;
}
std::optional<std::uint8_t> datetime_day(const Datetime& d) {
  return d.year ? d.day : std::nullopt;
}
std::optional<std::uint8_t> datetime_hour(const Datetime& d) { return d.hour; }
std::optional<std::uint8_t> datetime_minute(const Datetime& d) {
  return d.hour ? d.minute : std::nullopt;
}
std::optional<std::uint8_t> datetime_second(const Datetime& d) {
  return d.hour ? d.second : std::nullopt;
}

std::optional<std::uint8_t> datetime_weekday(const Datetime& d) {
  if (!d.year) return std::nullopt;
  const chr::weekday w{chr::sys_days{chr::days{days_of(d)}}};
  // The ISO numbering runs from Monday as 1 to Sunday as 7, where chrono's other encoding starts
  // with Sunday as 0.
  return static_cast<std::uint8_t>(w.iso_encoding());
}

std::optional<std::uint16_t> datetime_ordinal(const Datetime& d) {
  if (!d.year) return std::nullopt;
  const chr::year_month_day jan1{chr::year{*d.year}, chr::January, chr::day{1}};
  // The added 1 makes 1 January day 1, so 1 February is 31 + 1 = 32.
  return static_cast<std::uint16_t>(days_of(d) - chr::sys_days(jan1).time_since_epoch().count() +
                                    1);
}

IsoWeek iso_week_of(std::int32_t year, std::uint16_t ordinal, std::uint8_t weekday) {
  // A year has 53 weeks when it starts on a Thursday, or on a Wednesday in a leap year.
  auto weeks_in = [](std::int32_t y) {
    const unsigned jan1 =
        chr::weekday{chr::sys_days{chr::year{y} / chr::January / 1}}.iso_encoding();
    const bool leap = chr::year{y}.is_leap();
    return jan1 == 4 || (leap && jan1 == 3) ? 53 : 52;
  };
  // The numerator is at least 1 - 7 + 10 = 4, so the division rounds down. Friday 1 January 2021
  // gives (1 - 5 + 10) / 7 = 0 and belongs to the last week of 2020, number 53. Tuesday 31
  // December 2024 gives (366 - 2 + 10) / 7 = 53, but 2024 has 52 weeks, so it falls in week 1 of
  // 2025.
  const int week = (int{ordinal} - int{weekday} + 10) / 7;
  if (week < 1) return IsoWeek{year - 1, static_cast<std::uint8_t>(weeks_in(year - 1))};
  if (week > weeks_in(year)) return IsoWeek{year + 1, 1};
  return IsoWeek{year, static_cast<std::uint8_t>(week)};
}

namespace {

// The value moved by a signed count of nanoseconds.
HintedStrResult<Datetime> shift(const Datetime& d, utils::Int128 delta) {
  switch (datetime_kind_of(d)) {
    case DatetimeKind::Time: {
      // delta is cut to less than a day before the addition, so its size does not matter and a
      // time never goes out of range. 01:00 moved by -3 hours gives -2 hours, which the next line
      // lifts to 22:00.
      utils::Int128 t = (time_nanos(d) + delta % kNanosPerDay) % kNanosPerDay;
      if (t < 0) t += kNanosPerDay;
      Datetime out;
      set_time(out, t);
      return out;
    }
    case DatetimeKind::Date:
    case DatetimeKind::Datetime: {
      // A date without a time counts from midnight.
      const bool has_time = d.hour.has_value();
      const utils::Int128 start =
          static_cast<utils::Int128>(days_of(d)) * kNanosPerDay + (has_time ? time_nanos(d) : 0);
      const utils::Int128 total = start + delta;
      const utils::Int128 days = floor_div(total, kNanosPerDay);
      // Because days was rounded down, rest lies between zero and one day, also for moments before
      // the epoch. A bare date moved by 36 hours lands on the next day with 12 hours left, and so
      // gains a time of 12:00.
      const utils::Int128 rest = total - days * kNanosPerDay;
      // Tested while the count is still 128 bits wide, so the cast below cannot cut off a huge
      // value and make it look valid.
      if (days < INT32_MIN || days > INT32_MAX) return std::unexpected(out_of_range());
      auto out = date_of_days(static_cast<std::int64_t>(days));
      if (!out) return std::unexpected(out_of_range());
      // A date moved by whole days stays a date.
      if (has_time || rest != 0) set_time(*out, rest);
      return *out;
    }
  }
  return std::unexpected(out_of_range());
}

}  // namespace

HintedStrResult<Datetime> datetime_add(const Datetime& d, const Duration& by) {
  return shift(d, duration_nanos(by));
}

// Negated in 128 bits: the most negative duration has no 64-bit opposite, and a time of
// day still moves by it.
HintedStrResult<Datetime> datetime_sub(const Datetime& d, const Duration& by) {
  return shift(d, -duration_nanos(by));
}

HintedStrResult<Duration> datetime_difference(const Datetime& a, const Datetime& b) {
  const DatetimeKind ka = datetime_kind_of(a), kb = datetime_kind_of(b);
  // Different kinds have no common starting point, so they are refused before any optional field
  // is read.
  if (ka != kb) {
    return std::unexpected(HintedString(std::string("cannot subtract ") + datetime_kind_name(b) +
                                        " from " + datetime_kind_name(a)));
  }
  utils::Int128 diff = 0;
  // A date adds its days, a time its nanoseconds, and a datetime both: 2 March 01:00 minus 1 March
  // 23:00 is one day less 22 hours, so 2 hours. The result is negative when a is the earlier one.
  if (ka != DatetimeKind::Time)
    diff = static_cast<utils::Int128>(days_of(a) - days_of(b)) * kNanosPerDay;
  if (ka != DatetimeKind::Date) diff += time_nanos(a) - time_nanos(b);
  // Within the years the difference is far inside 64 bits of seconds.
  return *duration_from_nanos(diff);
}

}  // namespace morvane::library

/*
 * Formats times and steps through days with ICU, in the locale and time zone of the settings or
 * the system's where those are empty. Times cross into ICU as milliseconds in a double and come
 * back through microseconds. Day steps are made on a calendar, not by subtracting 24 hours, so
 * they follow the zone's clock changes. ICU failures turn into an empty text, a missing date or
 * the unchanged time.
 */
#include "quarnel/app/version_dates.hpp"

#include <unicode/calendar.h>
#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <chrono>
#include <cmath>
#include <memory>

namespace quarnel::app::model {

namespace {

icu::Locale locale_of(const DateSettings& s) {
  return s.locale.empty() ? icu::Locale::getDefault()
                          : icu::Locale::createFromName(s.locale.c_str());
}

// The caller owns the returned zone and must pass it to an ICU call that adopts it, as both users
// here do. ICU answers an unknown zone name with a GMT-like zone, not null.
icu::TimeZone* zone_of(const DateSettings& s) {
  return s.time_zone.empty()
             ? icu::TimeZone::createDefault()
             : icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(s.time_zone));
}

UDate udate_of(WallTime t) {
  // Dividing as a double keeps the part below a millisecond: 1500 microseconds become 1.5.
  return static_cast<UDate>(
             std::chrono::duration_cast<std::chrono::microseconds>(t.time_since_epoch()).count()) /
         1000.0;
}

WallTime wall_of(UDate d) {
  // Rounds because the double may sit just beside the whole microsecond; a plain cast would then
  // drop one.
  return WallTime(std::chrono::duration_cast<WallTime::duration>(
      std::chrono::microseconds(static_cast<std::int64_t>(std::llround(d * 1000.0)))));
}

// Returns null on an ICU error, which callers must check. createInstance takes over the zone, so
// it is not freed here.
std::unique_ptr<icu::Calendar> calendar_at(WallTime t, const DateSettings& s) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Calendar> cal(
      icu::Calendar::createInstance(zone_of(s), locale_of(s), status));
  if (U_FAILURE(status) || !cal) return nullptr;
  cal->setTime(udate_of(t), status);
  if (U_FAILURE(status)) return nullptr;
  return cal;
}

std::optional<WallTime> time_of(icu::Calendar& cal) {
  UErrorCode status = U_ZERO_ERROR;
  const UDate d = cal.getTime(status);
  if (U_FAILURE(status) || !std::isfinite(d)) return std::nullopt;
  return wall_of(d);
}

// The calendar moved to the start of its day; days without a midnight (a time-zone
// change at 00:00) start at their first moment, which the calendar's lenient fields give.
void to_start_of_day(icu::Calendar& cal) {
  cal.set(UCAL_HOUR_OF_DAY, 0);
  cal.set(UCAL_MINUTE, 0);
  cal.set(UCAL_SECOND, 0);
  cal.set(UCAL_MILLISECOND, 0);
}

}  // namespace

std::string abbreviated_date_time(WallTime time, const DateSettings& settings) {
  std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createDateTimeInstance(
      icu::DateFormat::kMedium, icu::DateFormat::kShort, locale_of(settings)));
  if (!format) return {};
  format->adoptTimeZone(zone_of(settings));
  icu::UnicodeString out;
  format->format(udate_of(time), out);
  std::string text;
  out.toUTF8String(text);
  return text;
}

// The four choices are returned in this fixed order whatever fails; a failed calculation just
// leaves its date empty. The last has no date, as it stands for one still to be picked.
std::vector<SinceChoice> since_choices(WallTime now, const DateSettings& settings) {
  std::vector<SinceChoice> choices = {{"Today", std::nullopt},
                                      {"Yesterday", std::nullopt},
                                      {"Last Week", std::nullopt},
                                      {"A Date\u2026", std::nullopt}};
  if (auto cal = calendar_at(now, settings)) {
    to_start_of_day(*cal);
    choices[0].date = time_of(*cal);
    UErrorCode status = U_ZERO_ERROR;
    // Steps back from today's start, so yesterday also begins at its own midnight when that day
    // had 23 or 25 hours.
    cal->add(UCAL_DATE, -1, status);
    if (U_SUCCESS(status)) choices[1].date = time_of(*cal);
  }
  // A new calendar is needed because the first now stands at yesterday's start. This one keeps the
  // time of day, so the date is seven days back at the present hour.
  if (auto cal = calendar_at(now, settings)) {
    UErrorCode status = U_ZERO_ERROR;
    cal->add(UCAL_DATE, -7, status);
    if (U_SUCCESS(status)) choices[2].date = time_of(*cal);
  }
  return choices;
}

// The same clock time one calendar day earlier, or the given time itself if ICU fails, so a caller
// cannot tell failure from the result alone.
WallTime day_before(WallTime now, const DateSettings& settings) {
  auto cal = calendar_at(now, settings);
  if (!cal) return now;
  UErrorCode status = U_ZERO_ERROR;
  cal->add(UCAL_DATE, -1, status);
  if (U_FAILURE(status)) return now;
  return time_of(*cal).value_or(now);
}

}  // namespace quarnel::app::model

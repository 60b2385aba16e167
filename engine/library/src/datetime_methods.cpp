// The datetime type's constructor, `today`, `display` and the field methods.

#include "date_types.hpp"
#include "method_support.hpp"
#include "morvane/library/engine.hpp"
#include "morvane/library/foundations/datetime.hpp"
#include "morvane/library/foundations/duration.hpp"

namespace morvane::library {
namespace {

using namespace methods;
using K = Value::Kind;

// One named integer argument, cast to T, failing at that argument.
template <class T>
SourceResult<std::optional<T>> part(Args& args, std::string_view name) {
  // A missing argument is no error here: it yields an empty optional, and build decides later
  // which gaps matter.
  auto arg = args_detail::take_named(args, name);
  if (!arg) return std::optional<T>();
  auto v = Cast<T>::from(arg->value);
  if (!v) return std::unexpected(args_detail::cast_failure(*arg, std::move(v.error())));
  // Only the month has its range checked here, where the error can point at the argument itself. A
  // month of 13 fails at that argument, while a day of 32 passes and is reported by build for the
  // call as a whole.
  if (name == "month" && (*v < 1 || *v > 12))
    return std::unexpected(args_detail::cast_failure(*arg, HintedString("month is invalid")));
  return std::optional<T>(*v);
}

// "the `a` argument", "the `a` and `b` arguments", "the `a`, `b`, and `c` arguments".
std::string missing_args(const std::vector<const char*>& names) {
  auto tick = [](const char* n) { return std::string("`") + n + "`"; };
  // Expects one to three names, as it indexes without checking. build passes one or two, since a
  // half with all three parts missing counts as left out.
  if (names.size() == 1) return "the " + tick(names[0]) + " argument";
  if (names.size() == 2) return "the " + tick(names[0]) + " and " + tick(names[1]) + " arguments";
  return "the " + tick(names[0]) + ", " + tick(names[1]) + ", and " + tick(names[2]) + " arguments";
}

template <class T>
void note_missing(std::vector<const char*>& out, const std::optional<T>& v, const char* name) {
  if (!v) out.push_back(name);
}

// Treats the time and then the date by the same rule: with no part missing the half is checked,
// with all three missing it is left out, and anything between is incomplete. An hour and a minute
// without a second produce the hint to add `second`. As the time is judged first, its error is the
// one reported when both halves are wrong.
HintedStrResult<Datetime> build(std::optional<std::int32_t> year, std::optional<std::uint8_t> month,
                                std::optional<std::uint8_t> day, std::optional<std::uint8_t> hour,
                                std::optional<std::uint8_t> minute,
                                std::optional<std::uint8_t> second) {
  std::optional<Datetime> time;
  std::vector<const char*> absent;
  note_missing(absent, hour, "hour");
  note_missing(absent, minute, "minute");
  note_missing(absent, second, "second");
  if (absent.empty()) {
    if (*hour > 23 || *minute > 59 || *second > 59)
      return std::unexpected(HintedString("time is invalid"));
    // The empty date fields are what make this a bare time in the eyes of datetime_kind_of.
    time = Datetime{std::nullopt, std::nullopt, std::nullopt, hour, minute, second};
  } else if (absent.size() < 3) {
    return std::unexpected(
        HintedString("time is incomplete")
            .with_hint(SharedString("add " + missing_args(absent) + " to get a valid time")));
  }
  // The list is used again for the date, so names left over from the time would be counted as
  // missing date parts.
  absent.clear();
  note_missing(absent, year, "year");
  note_missing(absent, month, "month");
  note_missing(absent, day, "day");
  std::optional<Datetime> date;
  if (absent.empty()) {
    // Also settles whether the day exists in that month, so 30 February ends up as an invalid
    // date.
    date = datetime_from_ymd(*year, *month, *day);
    if (!date) return std::unexpected(HintedString("date is invalid"));
  } else if (absent.size() < 3) {
    return std::unexpected(
        HintedString("date is incomplete")
            .with_hint(SharedString("add " + missing_args(absent) + " to get a valid date")));
  }
  // The time goes into the date's own object, because a value with both halves is one Datetime.
  if (date && time) {
    date->hour = time->hour;
    date->minute = time->minute;
    date->second = time->second;
    return *date;
  }
  if (date) return *date;
  if (time) return *time;
  // Reached only when all six parts were left out, hence one hint for each half.
  return std::unexpected(
      HintedString("at least one of date or time must be fully specified")
          .with_hint("add the `hour`, `minute`, and `second` arguments to get a valid time")
          .with_hint("add the `year`, `month`, and `day` arguments to get a valid date"));
}

SourceResult<Value> construct_call(Engine&, Args& args) {
  MORVANE_TRY(year, part<std::int32_t>(args, "year"));
  MORVANE_TRY(month, part<std::uint8_t>(args, "month"));
  MORVANE_TRY(day, part<std::uint8_t>(args, "day"));
  MORVANE_TRY(hour, part<std::uint8_t>(args, "hour"));
  MORVANE_TRY(minute, part<std::uint8_t>(args, "minute"));
  MORVANE_TRY(second, part<std::uint8_t>(args, "second"));
  // Comes after all six parts have been taken, so that finish sees only what no parameter has
  // claimed.
  MORVANE_CHECK(finish(args));
  auto d = build(year, month, day, hour, minute, second);
  // build knows no source position, so its errors get the span of the whole call here.
  if (!d) return std::unexpected(at_span(d.error(), args.span()));
  return Value(*d);
}

// The six parts differ only in name and description; the macro keeps their type and flags the
// same.
#define MORVANE_PART_PARAM(name, docs) \
  ParamInfo { name, docs, &kind_info<K::Int>, nullptr, false, true, false, false }
// Describes the parameters but does not fetch them: the names must be kept in step with the
// strings that construct_call asks for.
const ParamInfo construct_params[] = {
    MORVANE_PART_PARAM("year", "The year, -9999 to 9999."),
    MORVANE_PART_PARAM("month", "The month, 1 to 12."),
    MORVANE_PART_PARAM("day", "The day of the month, from 1."),
    MORVANE_PART_PARAM("hour", "The hour, 0 to 23."),
    MORVANE_PART_PARAM("minute", "The minute, 0 to 59."),
    MORVANE_PART_PARAM("second", "The second, 0 to 59."),
};
#undef MORVANE_PART_PARAM
// Keeps only a span over the parameter array, so that array needs static storage just as the
// record does.
const NativeFuncData construct_rec{"datetime",
                                   "Construct",
                                   "Makes a date, a time of day, or both.",
                                   {},
                                   std::span<const ParamInfo>(construct_params),
                                   &kind_info<K::Datetime>,
                                   construct_call};

// Used both to describe the parameter and to word the error for a wrong kind, so the two cannot
// drift apart. A kind added here needs its own branch in today_call.
CastInfo offset_info() {
  return CastInfo::of(K::Duration) + CastInfo::of(K::Int) + CastInfo::of(K::Auto);
}

SourceResult<Value> today_call(Engine& engine, Args& args) {
  // Stays empty both when the argument is missing and when it is auto, so the host sees one and
  // the same request.
  std::optional<std::int64_t> offset;
  if (auto arg = args_detail::take_named(args, "offset")) {
    const Value& v = arg->value;
    if (const std::int64_t* hours = v.get_if<std::int64_t>()) {
      std::int64_t seconds;
      // An integer counts hours, so 2 becomes 7200 seconds. The multiplication is checked because
      // signed overflow is undefined in C++, and a huge number of hours has to end in an error at
      // the argument.
      if (__builtin_mul_overflow(*hours, std::int64_t{3600}, &seconds))
        return std::unexpected(
            args_detail::cast_failure(*arg, HintedString("offset is out of range")));
      offset = seconds;
    } else if (const Duration* d = v.get_if<Duration>()) {
      // A duration already counts in seconds and needs no conversion; this is the way to ask for
      // an offset that is not a whole number of hours.
      offset = d->seconds;
    } else if (v.kind() != K::Auto) {
      return std::unexpected(args_detail::cast_failure(*arg, offset_info().error(v)));
    }
  }
  MORVANE_CHECK(finish(args));
  // The date comes from the engine's world and not from the system clock, so the host decides what
  // today is. It may also give no date, which becomes an error at the call.
  auto d = world_today(engine.world, offset);
  if (!d)
    return std::unexpected(message_at(SharedString("unable to get the current date"), args.span()));
  return Value(*d);
}
// Supplies the default for both the offset of today and the pattern of display.
std::optional<Value> default_auto() { return Value(AutoValue{}); }
const ParamInfo today_params[] = {
    ParamInfo{"offset", "Hours or a duration from UTC; auto for the host's local offset.",
              &offset_info, &default_auto, false, true, false, false}};
const NativeFuncData today_rec{"today",
                               "Today",
                               "Today's date, as the host knows it.",
                               {},
                               std::span<const ParamInfo>(today_params),
                               &kind_info<K::Datetime>,
                               today_call};

CastInfo pattern_info() { return Cast<Smart<DisplayPattern>>::info(); }
SourceResult<Value> display_call(Engine&, Args& args) {
  // The receiver is taken before the pattern, in the order in which display_params lists them.
  MORVANE_TRY(d, expect<Datetime>(args, "self"));
  MORVANE_TRY(pattern, eat<Smart<DisplayPattern>>(args));
  MORVANE_CHECK(finish(args));
  // A missing pattern is replaced by a default Smart value, so datetime_display needs no separate
  // case for it.
  auto text = datetime_display(d, pattern.value_or(Smart<DisplayPattern>()));
  // Only the message is carried over from the formatting error; its position becomes the span of
  // the call's arguments.
  if (!text) return std::unexpected(message_at(text.error().message(), args.span()));
  return Value(std::move(*text));
}
const ParamInfo display_params[] = {
    MORVANE_SELF(Datetime),
    ParamInfo{"pattern", "The bracketed pattern; auto for the kind's default.", &pattern_info,
              &default_auto, true, false, false, false}};
const NativeFuncData display_rec{"display",
                                 "Display",
                                 "The value written with a pattern of bracketed components.",
                                 {},
                                 std::span<const ParamInfo>(display_params),
                                 &kind_info<K::Str>,
                                 display_call};

// The getter is a template argument, so each one yields a plain function that fits NativeFuncData
// without any stored state. One body thus serves all the getters listed below.
template <auto Field>
SourceResult<Value> field_call(Engine&, Args& args) {
  MORVANE_TRY(d, expect<Datetime>(args, "self"));
  MORVANE_CHECK(finish(args));
  const auto v = Field(d);
  // The getters return integers of different widths, such as 32 bits for the year and 8 for the
  // month, and all are widened to the 64-bit integer that Value holds. An empty result becomes a
  // default Value, so asking a time for its year is not an error.
  return v ? Value(static_cast<std::int64_t>(*v)) : Value();
}
// Shared by all the field records, which take nothing but the receiver.
const ParamInfo self_params[] = {MORVANE_SELF(Datetime)};
// The declared result is an integer or none, matching the two outcomes of field_call.
#define MORVANE_FIELD_REC(var, name, title, docs, fn)                                           \
  const NativeFuncData var {                                                                    \
    name, title, docs, {}, std::span<const ParamInfo>(self_params), &kind_or_none_info<K::Int>, \
        field_call<fn>                                                                          \
  }
MORVANE_FIELD_REC(year_rec, "year", "Year", "The year; none for a time.", &datetime_year);
MORVANE_FIELD_REC(month_rec, "month", "Month", "The month, 1 to 12; none for a time.",
                  &datetime_month);
MORVANE_FIELD_REC(weekday_rec, "weekday", "Weekday",
                  "The day of the week, Monday 1 to Sunday 7; none for a time.", &datetime_weekday);
MORVANE_FIELD_REC(day_rec, "day", "Day", "The day of the month; none for a time.", &datetime_day);
MORVANE_FIELD_REC(hour_rec, "hour", "Hour", "The hour, 0 to 23; none for a date.", &datetime_hour);
MORVANE_FIELD_REC(minute_rec, "minute", "Minute", "The minute; none for a date.", &datetime_minute);
MORVANE_FIELD_REC(second_rec, "second", "Second", "The second; none for a date.", &datetime_second);
MORVANE_FIELD_REC(ordinal_rec, "ordinal", "Ordinal", "The day of the year; none for a time.",
                  &datetime_ordinal);
#undef MORVANE_FIELD_REC

// Only the records listed here get into the type's scope, so a new method needs an entry as well
// as a record. The constructor is left out because it is handed over separately by
// datetime_constructor.
const NativeFuncData* const kMethods[] = {&today_rec,   &display_rec, &year_rec, &month_rec,
                                          &weekday_rec, &day_rec,     &hour_rec, &minute_rec,
                                          &second_rec,  &ordinal_rec};

}  // namespace

// The record has static storage, so the pointer stays valid after the call and nobody has to free
// it.
const NativeFuncData* datetime_constructor() { return &construct_rec; }
Scope datetime_scope() { return methods::scope_of(kMethods); }

}  // namespace morvane::library

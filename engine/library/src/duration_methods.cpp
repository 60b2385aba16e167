// The duration type's constructor and its five conversions.

#include "date_types.hpp"
#include "method_support.hpp"
#include "morvane/library/foundations/duration.hpp"

namespace morvane::library {
namespace {

using namespace methods;
using K = Value::Kind;

// A unit's position here is its number everywhere below: construct_call fills its counts in this
// order, and kLengths in in_unit and the numbers given to MORVANE_UNIT_REC must follow it.
const char* const kUnits[] = {"seconds", "minutes", "hours", "days", "weeks"};

SourceResult<Value> construct_call(Engine&, Args& args) {
  std::int64_t counts[5] = {};
  for (int i = 0; i < 5; ++i) {
    MORVANE_TRY(v, named<std::int64_t>(args, kUnits[i]));
    // A unit the caller left out counts as zero, so a call without arguments makes a zero
    // duration.
    counts[i] = v.value_or(0);
  }
  MORVANE_CHECK(finish(args));
  auto d = duration_of_units(counts[0], counts[1], counts[2], counts[3], counts[4]);
  // The overflow may come from the sum and not from one unit, so the error carries the span of the
  // whole call.
  if (!d) return std::unexpected(message_at(SharedString("duration is out of range"), args.span()));
  return Value(*d);
}

// The five rows differ only in name and text; the default_zero they share agrees with the
// value_or(0) in construct_call.
#define MORVANE_UNIT_PARAM(unit, docs) \
  ParamInfo { unit, docs, &kind_info<K::Int>, &default_zero, false, true, false, false }
const ParamInfo construct_params[] = {
    MORVANE_UNIT_PARAM("seconds", "The number of seconds."),
    MORVANE_UNIT_PARAM("minutes", "The number of minutes."),
    MORVANE_UNIT_PARAM("hours", "The number of hours."),
    MORVANE_UNIT_PARAM("days", "The number of days."),
    MORVANE_UNIT_PARAM("weeks", "The number of weeks."),
};
#undef MORVANE_UNIT_PARAM
const NativeFuncData construct_rec{"duration",
                                   "Construct",
                                   "Makes a duration from units, which may be negative and mix.",
                                   {},
                                   std::span<const ParamInfo>(construct_params),
                                   &kind_info<K::Duration>,
                                   construct_call};

// The unit is a template argument, so each instantiation is a plain function whose address fits a
// NativeFuncData record. For 5400 seconds, in_unit<2> divides by 3600 and gives 1.5.
template <int Unit>
SourceResult<Value> in_unit(Engine&, Args& args) {
  static constexpr double kLengths[] = {1, 60, 3600, 86400, 604800};
  MORVANE_TRY(d, expect<Duration>(args, "self"));
  MORVANE_CHECK(finish(args));
  return Value(duration_in(d, kLengths[Unit]));
}
const ParamInfo self_params[] = {MORVANE_SELF(Duration)};
// The index must be a constant expression, since it selects both the script name from kUnits and
// the in_unit instantiation; one number keeps the two in step.
#define MORVANE_UNIT_REC(var, i, title, docs)                                                  \
  const NativeFuncData var {                                                                   \
    kUnits[i], title, docs, {}, std::span<const ParamInfo>(self_params), &kind_info<K::Float>, \
        in_unit<i>                                                                             \
  }
MORVANE_UNIT_REC(seconds_rec, 0, "Seconds", "The duration in seconds, as a float.");
MORVANE_UNIT_REC(minutes_rec, 1, "Minutes", "The duration in minutes, as a float.");
MORVANE_UNIT_REC(hours_rec, 2, "Hours", "The duration in hours, as a float.");
MORVANE_UNIT_REC(days_rec, 3, "Days", "The duration in days, as a float.");
MORVANE_UNIT_REC(weeks_rec, 4, "Weeks", "The duration in weeks, as a float.");
#undef MORVANE_UNIT_REC

// The records have static storage, so these pointers, like the one duration_constructor returns,
// stay valid while the program runs.
const NativeFuncData* const kMethods[] = {&seconds_rec, &minutes_rec, &hours_rec, &days_rec,
                                          &weeks_rec};

}  // namespace

const NativeFuncData* duration_constructor() { return &construct_rec; }
Scope duration_scope() { return methods::scope_of(kMethods); }

}  // namespace morvane::library

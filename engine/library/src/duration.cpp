/*
 * Builds durations from unit counts or a nanosecond total and turns them back into parts or
 * floats. Range failures come back as nullopt, never as a wrapped number. Addition goes through
 * the 128-bit nanosecond total, so carrying between seconds and nanos is left to
 * duration_from_nanos.
 */
#include "morvane/library/foundations/duration.hpp"

#include <limits>

namespace morvane::library {

std::optional<Duration> duration_of_units(std::int64_t seconds, std::int64_t minutes,
                                          std::int64_t hours, std::int64_t days,
                                          std::int64_t weeks) {
  std::int64_t total = seconds;
  const std::int64_t counts[] = {minutes, hours, days, weeks};
  const std::int64_t lengths[] = {60, 3600, 86400, 604800};
  for (int i = 0; i < 4; ++i) {
    std::int64_t part;
    // Product and running sum are both checked, so a total that overflows midway fails even if a
    // later negative unit would bring it back into range.
    if (__builtin_mul_overflow(counts[i], lengths[i], &part)) return std::nullopt;
    if (__builtin_add_overflow(total, part, &total)) return std::nullopt;
  }
  return Duration{total, 0};
}

std::optional<Duration> duration_from_nanos(utils::Int128 nanos) {
  // Division rounds toward zero, so both parts take the total's sign.
  const utils::Int128 secs = nanos / kNanosPerSecond;
  if (secs > std::numeric_limits<std::int64_t>::max() ||
      secs < std::numeric_limits<std::int64_t>::min()) {
    return std::nullopt;
  }
  return Duration{static_cast<std::int64_t>(secs),
                  static_cast<std::int32_t>(nanos % kNanosPerSecond)};
}

utils::Int128 duration_nanos(const Duration& d) {
  return static_cast<utils::Int128>(d.seconds) * kNanosPerSecond + d.nanos;
}

std::optional<Duration> duration_add(const Duration& a, const Duration& b) {
  return duration_from_nanos(duration_nanos(a) + duration_nanos(b));
}

// Largest unit first, the remainder passed on: 90061 seconds gives 0 weeks, 1 day, 1 hour, 1
// minute, 1 second. Nanos are not part of the result, and negative durations give parts that are
// negative or zero.
std::array<std::int64_t, 5> duration_decompose(const Duration& d) {
  std::int64_t s = d.seconds;
  std::array<std::int64_t, 5> out{};
  const std::int64_t lengths[] = {604800, 86400, 3600, 60};
  for (int i = 0; i < 4; ++i) {
    out[i] = s / lengths[i];
    s %= lengths[i];
  }
  out[4] = s;
  return out;
}

double duration_in(const Duration& d, double unit_seconds) {
  const double secs = static_cast<double>(d.nanos) / 1e9 + static_cast<double>(d.seconds);
  return unit_seconds == 1 ? secs : secs / unit_seconds;
}

}  // namespace morvane::library

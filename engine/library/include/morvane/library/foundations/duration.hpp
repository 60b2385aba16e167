#pragma once
// Durations: whole seconds and nanoseconds of one sign, built from units, added, and
// broken back into units for their textual form.

#include <array>
#include <cstdint>
#include <optional>

#include "morvane/library/foundations/cast.hpp"
#include "morvane/utils/hash.hpp"

namespace morvane::library {

template <>
struct Cast<Duration> : CastVariant<Duration, Value::Kind::Duration> {};

inline constexpr std::int64_t kNanosPerSecond = 1000000000;

// seconds + minutes * 60 + hours * 3600 + days * 86400 + weeks * 604800, every product
// and sum checked; none when a step leaves 64 bits.
std::optional<Duration> duration_of_units(std::int64_t seconds, std::int64_t minutes,
                                          std::int64_t hours, std::int64_t days,
                                          std::int64_t weeks);
// A total of nanoseconds split into seconds and nanoseconds of one sign; none past 64 bits
// of seconds.
std::optional<Duration> duration_from_nanos(utils::Int128 nanos);
utils::Int128 duration_nanos(const Duration& d);
// Seconds and nanoseconds added with their carries.
std::optional<Duration> duration_add(const Duration& a, const Duration& b);
// Weeks, days, hours, minutes and seconds, each rounded toward zero; the sub-second part
// is dropped.
std::array<std::int64_t, 5> duration_decompose(const Duration& d);
// The value as a float count of a unit of `unit_seconds`.
double duration_in(const Duration& d, double unit_seconds);

}  // namespace morvane::library

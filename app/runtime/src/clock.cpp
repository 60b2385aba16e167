#include "quarnel/app/clock.hpp"

#include <time.h>

#include <cmath>

namespace quarnel::app::runtime {

Duration seconds(double value) {
  // A year bounds every delay the app uses; beyond it a value is a mistake, not a wish.
  constexpr double kMax = 366.0 * 24 * 3600;
  if (!std::isfinite(value) || value <= 0) return Duration::zero();
  if (value > kMax) value = kMax;
  return std::chrono::duration_cast<Duration>(std::chrono::duration<double>(value));
}

Duration ContinuousClock::now() const {
  timespec ts{};
  clock_gettime(CLOCK_BOOTTIME, &ts);
  return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

const ContinuousClock& ContinuousClock::shared() {
  static const ContinuousClock clock;
  return clock;
}

}  // namespace quarnel::app::runtime

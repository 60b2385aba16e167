/*
 * Reads the page's answer to an unread step and turns it into an effect with a count and a current
 * position. Fields that are missing or not numeric count as zero, and other numbers are first
 * brought into the signed 64-bit range.
 */
#include "quarnel/app/preview_replies.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace quarnel::app::model {

namespace {

// A page number as a whole count, without undefined behaviour for NaN or huge values.
std::int64_t whole(const page_bridge::PageValue& n) {
  if (n.is_number_integer()) {
    if (n.is_number_unsigned())
      return static_cast<std::int64_t>(std::min<std::uint64_t>(n.get<std::uint64_t>(), INT64_MAX));
    return n.get<std::int64_t>();
  }
  const double d = n.get<double>();
  if (std::isnan(d)) return 0;
  // The bound lies a little below 2^63, about 9.223e18, so whatever passes both checks can be cast
  // without overflow.
  if (d >= 9.2e18) return INT64_MAX;
  if (d <= -9.2e18) return INT64_MIN;
  return static_cast<std::int64_t>(d);
}

}  // namespace

// No reply, or one that is not an object, gives the default value. An object whose count is
// missing, zero or a fraction such as 0.4, which is cut to 0, gives remove instead.
UnreadStepReply UnreadStepReply::from(const page_bridge::PageValue* reply) {
  if (!reply || !reply->is_object()) return {};
  const auto count = reply->find("count");
  const std::int64_t n = count != reply->end() && count->is_number() ? whole(*count) : 0;
  if (n == 0) return {Effect::remove, 0, 0};
  const auto current = reply->find("current");
  return {Effect::update, n, current != reply->end() && current->is_number() ? whole(*current) : 0};
}

}  // namespace quarnel::app::model

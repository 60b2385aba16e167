#pragma once
// The decimal arithmetic the operators need, on the 96-bit coefficient with its scale.
// Results that do not fit fail; the caller reports "value is too large".

#include <optional>

#include "morvane/library/foundations/value.hpp"

namespace morvane::library::decimal {

Decimal from_int(std::int64_t v);
bool is_zero(const Decimal& d);
// -1, 0 or 1 by numeric value, whatever the scales.
int compare(const Decimal& a, const Decimal& b);
Decimal negate(Decimal d);
std::optional<Decimal> add(const Decimal& a, const Decimal& b);
std::optional<Decimal> sub(const Decimal& a, const Decimal& b);
std::optional<Decimal> mul(const Decimal& a, const Decimal& b);
std::optional<Decimal> div(const Decimal& a, const Decimal& b);

}  // namespace morvane::library::decimal

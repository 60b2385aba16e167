#pragma once
// The operators of the scripting language on values: arithmetic, logic, the one
// equality, the one ordering, containment and the joining of block results. Failures
// are messages; the caller places them at the expression.

#include <compare>

#include "morvane/library/foundations/value.hpp"

namespace morvane::library::ops {

using Result = HintedStrResult<Value>;

Result pos(const Value& v);
Result neg(const Value& v);
Result add(const Value& a, const Value& b);
// `add` for operands the caller gives up: content held once is extended in place, so
// `+=` in a loop stays linear. The operands are left as they were when it fails.
Result add_owned(Value&& a, Value&& b);
Result sub(const Value& a, const Value& b);
Result mul(const Value& a, const Value& b);
Result div(const Value& a, const Value& b);
HintedStrResult<double> try_div_length(Length a, Length b);
HintedStrResult<double> try_div_relative(Rel a, Rel b);

Result not_(const Value& v);
Result and_(const Value& a, const Value& b);
Result or_(const Value& a, const Value& b);

// Never fails: values that cannot be compared are unequal.
bool equal(const Value& a, const Value& b);
Value eq(const Value& a, const Value& b);
Value neq(const Value& a, const Value& b);

enum class Ordering : std::int8_t { Less = -1, Equal = 0, Greater = 1 };
HintedStrResult<Ordering> compare(const Value& a, const Value& b);
HintedStrResult<Ordering> try_cmp_values(double a, double b);
HintedStrResult<Ordering> try_cmp_values(Length a, Length b);
HintedStrResult<Ordering> try_cmp_values(Rel a, Rel b);
Result lt(const Value& a, const Value& b);
Result leq(const Value& a, const Value& b);
Result gt(const Value& a, const Value& b);
Result geq(const Value& a, const Value& b);

// Whether `container` holds `elem`; nothing when the pair has no containment.
std::optional<bool> contains(const Value& elem, const Value& container);
Result in_(const Value& elem, const Value& container);
Result not_in(const Value& elem, const Value& container);

Result join(const Value& a, const Value& b);
// `join` for operands the caller gives up, extending content in place as `add_owned`.
Result join_owned(Value&& a, Value&& b);

}  // namespace morvane::library::ops

#pragma once
// Reading members of page values by kind. Numbers from the page may be fractions, huge or
// not finite: every conversion to an integer truncates and saturates, never overflows.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "quarnel/app/page_value.hpp"

namespace quarnel::app::page_bridge::json_read {

// The member of an object; null when `v` is no object or has no such member.
const PageValue* member(const PageValue* v, std::string_view key);
inline const PageValue* member(const PageValue& v, std::string_view key) { return member(&v, key); }

std::optional<std::string> string(const PageValue* v);
std::optional<bool> boolean(const PageValue* v);
bool is_number(const PageValue* v);
std::optional<double> number(const PageValue* v);
// The integer part, saturated to the 64-bit range; NaN counts as 0.
std::optional<std::int64_t> integer(const PageValue* v);
// The integer part, saturated to 0 ... cap.
std::optional<std::uint64_t> unsigned_integer(const PageValue* v, std::uint64_t cap);

std::int64_t saturate(double d);

// The first `n` Unicode scalar values of valid UTF-8 text.
std::string_view first_chars(std::string_view text, std::size_t n);

}  // namespace quarnel::app::page_bridge::json_read

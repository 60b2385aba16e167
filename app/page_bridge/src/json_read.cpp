/*
 * Reads JSON members by kind without throwing on a mismatch. The readers accept null, so the
 * result of member() can go straight into them, and a missing member or wrong kind comes out as
 * nullopt.
 */
#include "json_read.hpp"

#include <cmath>
#include <limits>

namespace quarnel::app::page_bridge::json_read {

const PageValue* member(const PageValue* v, std::string_view key) {
  if (!v || !v->is_object()) return nullptr;
  const auto it = v->find(key);
  // Points into the object, so it is valid only while that object lives and the member stays in
  // place.
  return it == v->end() ? nullptr : &*it;
}

std::optional<std::string> string(const PageValue* v) {
  if (!v || !v->is_string()) return std::nullopt;
  return v->get_ref<const std::string&>();
}

std::optional<bool> boolean(const PageValue* v) {
  if (!v || !v->is_boolean()) return std::nullopt;
  return v->get<bool>();
}

bool is_number(const PageValue* v) { return v && v->is_number(); }

std::optional<double> number(const PageValue* v) {
  if (!is_number(v)) return std::nullopt;
  // Unsigned is tested first because nlohmann's is_number_integer() is also true for unsigned
  // values; a value of 2^63 or more would otherwise turn negative.
  if (v->is_number_unsigned()) return static_cast<double>(v->get<std::uint64_t>());
  if (v->is_number_integer()) return static_cast<double>(v->get<std::int64_t>());
  return v->get<double>();
}

std::int64_t saturate(double d) {
  if (std::isnan(d)) return 0;
  // 2^63 is exactly representable; anything at or past it does not fit.
  constexpr double limit = 9223372036854775808.0;
  if (d >= limit) return std::numeric_limits<std::int64_t>::max();
  // Strictly less, since -2^63 itself fits. Casting an out-of-range double is undefined behaviour,
  // so both bounds come before the cast.
  if (d < -limit) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(std::trunc(d));
}

std::optional<std::int64_t> integer(const PageValue* v) {
  if (!is_number(v)) return std::nullopt;
  if (v->is_number_unsigned()) {
    const auto u = v->get<std::uint64_t>();
    constexpr auto max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    return static_cast<std::int64_t>(u > max ? max : u);
  }
  if (v->is_number_integer()) return v->get<std::int64_t>();
  return saturate(v->get<double>());
}

std::optional<std::uint64_t> unsigned_integer(const PageValue* v, std::uint64_t cap) {
  if (!is_number(v)) return std::nullopt;
  if (v->is_number_unsigned()) return std::min(v->get<std::uint64_t>(), cap);
  if (v->is_number_integer()) {
    const auto i = v->get<std::int64_t>();
    // The sign is checked before the cast: -1 would otherwise become 2^64-1 and come out as cap.
    return i <= 0 ? 0 : std::min(static_cast<std::uint64_t>(i), cap);
  }
  const double d = v->get<double>();
  if (std::isnan(d) || d <= 0) return 0;
  // With cap 4,294,967,295, 1e12 gives the cap and 7.9 gives 7.
  if (d >= static_cast<double>(cap)) return cap;
  return static_cast<std::uint64_t>(std::trunc(d));
}

std::string_view first_chars(std::string_view text, std::size_t n) {
  std::size_t pos = 0;
  for (std::size_t chars = 0; pos < text.size() && chars < n; ++chars) {
    // Steps over a lead byte, then its continuation bytes (10xxxxxx), so no character is split:
    // one character of "éa" is two bytes.
    ++pos;
    while (pos < text.size() && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80) ++pos;
  }
  return text.substr(0, pos);
}

}  // namespace quarnel::app::page_bridge::json_read

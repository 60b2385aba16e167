#pragma once
// One reading of a decimal float text, shared by the lexer (which decides whether a
// literal is a float) and the typed tree (which gives its value), so the two never
// disagree about a text.

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <system_error>

namespace morvane::syntax {

// Decimal digits with an optional fraction ("1." and ".5" too) and an optional exponent
// with at least one digit.
inline bool is_float_text(std::string_view s) {
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  std::size_t i = 0, mantissa = 0;
  while (i < s.size() && digit(s[i])) ++i, ++mantissa;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && digit(s[i])) ++i, ++mantissa;
  }
  if (mantissa == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t exp = 0;
    while (i < s.size() && digit(s[i])) ++i, ++exp;
    if (exp == 0) return false;
  }
  return i == s.size();
}

// The nearest 64-bit float to a float text; a magnitude beyond the largest float is
// infinity and one below the smallest is zero, as the text's own rounding gives. None
// for a text that is not a float text.
inline std::optional<double> read_float(std::string_view s) {
  if (!is_float_text(s)) return std::nullopt;
  // Most literals are a few digits with a short fraction ("2pt", "1.5em"): their digits
  // fit a float exactly, and so does the power of ten, so one division is already the
  // correctly rounded value and the general reader is not needed.
  {
    static constexpr double kPow10[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    std::uint64_t digits = 0;
    std::size_t count = 0, fraction = 0, i = 0;
    bool point = false, plain = true;
    for (; i < s.size(); ++i) {
      const char c = s[i];
      if (c == '.') {
        point = true;
        continue;
      }
      if (c < '0' || c > '9') {
        plain = false;
        break;
      }
      if (++count > 15) {
        plain = false;
        break;
      }
      digits = digits * 10 + static_cast<std::uint64_t>(c - '0');
      if (point) ++fraction;
    }
    if (plain) return static_cast<double>(digits) / kPow10[fraction];
  }
  double v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec == std::errc() && end == s.data() + s.size()) return v;
  if (ec != std::errc::result_out_of_range) return std::nullopt;
  // Out of range: the decimal exponent of the leading significant digit says which way.
  std::size_t i = 0;
  long long lead = 0;  // position of the leading significant digit relative to the point
  bool seen = false;
  long long int_digits = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
    if (s[i] != '0') seen = true;
    if (seen) ++int_digits;
    ++i;
  }
  if (seen) {
    lead = int_digits - 1;
  } else if (i < s.size() && s[i] == '.') {
    ++i;
    long long zeros = 0;
    while (i < s.size() && s[i] == '0') ++zeros, ++i;
    lead = -zeros - 1;
  }
  while (i < s.size() && s[i] != 'e' && s[i] != 'E') ++i;
  long long exp = 0;
  if (i < s.size()) {
    ++i;
    const bool negative = i < s.size() && s[i] == '-';
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    constexpr long long kCap = 1'000'000'000;  // far past any float, no overflow
    for (; i < s.size(); ++i) exp = std::min(kCap, exp * 10 + (s[i] - '0'));
    if (negative) exp = -exp;
  }
  return lead + exp > 0 ? std::numeric_limits<double>::infinity() : 0.0;
}

}  // namespace morvane::syntax

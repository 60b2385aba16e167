#pragma once
// The source-form text of values, and the number formats that representation and
// display share.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "morvane/library/foundations/value.hpp"

namespace morvane::library {

// Shortest round-trip digits; `precision` rounds to that many decimals first. With the
// separator forced: "1.0", "1e16", "1e-5"; without: never scientific, "45deg".
std::string format_float(double value, std::optional<std::uint8_t> precision, bool force_separator,
                         std::string_view unit);
// A float shown in a document: "−1.5" with U+2212, "∞", "NaN".
std::string display_float(double value);
// Base 2 to 36 (callers check), lower-case digits, U+2212 before a negative number.
std::string format_int_with_base(std::int64_t value, int base);
// The quoted, escaped literal of a text.
std::string repr_str(std::string_view text);
// Parenthesised list, broken one part per line past 50 bytes.
std::string pretty_array_like(const std::vector<std::string>& parts, bool trailing_comma);
// "a", "a or b", "a, b, or c".
std::string separated_list(const std::vector<std::string>& pieces, std::string_view last);

// The representation of a value. Values nested deeper than a fixed depth show as "..":
// the text stays bounded however deep a script nests its values.
std::string repr(const Value& v);
std::string length_repr(Length l);
std::string rel_repr(Rel r);
// The decimal's digits with its scale: "-1.50".
std::string decimal_text(const Decimal& d);

// The native function `repr`.
const NativeFuncData& repr_function();

}  // namespace morvane::library

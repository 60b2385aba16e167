#pragma once
// Integers: texts in bases 2 to 36, the constructor's conversions, shifts, and the
// 64-bit pattern as bytes. The byte order is shared with floats.

#include <cstdint>
#include <string_view>

#include "morvane/library/foundations/cast.hpp"

namespace morvane::library {

enum class Endianness : std::uint8_t { Big, Little };

template <>
struct Cast<Endianness> {
  static Value into(Endianness e) {
    return Value(Str{SharedString(e == Endianness::Big ? "big" : "little")});
  }
  static bool castable(const Value& v);
  static HintedStrResult<Endianness> from(const Value& v);
  static CastInfo info();
};

// The constructor's input: an integer, or a text still to be read in a base.
struct ToInt {
  std::optional<std::int64_t> integer;
  Str text;
};
HintedStrResult<ToInt> to_int_cast(const Value& v);
CastInfo to_int_info();

// A text in base 2 to 36, with an optional "-" or U+2212 and then an optional "+".
HintedStrResult<std::int64_t> parse_int(std::string_view text, int base);

std::int64_t int_signum(std::int64_t v);
// Shifts of 64 or more: "the result is too large".
StrResult<std::int64_t> int_shift_left(std::int64_t v, std::uint32_t shift);
std::int64_t int_shift_right(std::int64_t v, std::uint32_t shift, bool logical);

// Results are capped at 2^30 bytes, as every bytes value is.
inline constexpr std::uint64_t kMaxIntBytes = std::uint64_t{1} << 30;
StrResult<Bytes> int_to_bytes(std::int64_t v, Endianness endian, std::uint64_t size);
StrResult<std::int64_t> int_from_bytes(std::string_view bytes, Endianness endian, bool is_signed);

}  // namespace morvane::library

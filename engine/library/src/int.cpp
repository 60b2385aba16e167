/*
 * Implements integer conversion, parsing, shifts and byte packing. `to_int_cast` converts numbers
 * at once but hands strings back as text, because reading them needs a base, which the caller then
 * gives to `parse_int`. Left shifts and byte packing work on unsigned 64-bit patterns and cast
 * back at the end, so negative values pass through bit for bit. `Cast<Endianness>` turns the
 * strings "big" and "little" into the byte order that the packing functions take.
 */
#include "morvane/library/foundations/int.hpp"

#include <cmath>

#include "decimal_ops.hpp"

namespace morvane::library {
namespace {

using K = Value::Kind;

HintedString too_large_or_small(const char* message) {
  return HintedString(message)
      .with_hint(SharedString("value does not fit into a signed 64-bit integer"))
      .with_hint(SharedString("try using a floating point number"));
}

// The base is named only when it is not ten, as a plain decimal string involves no choice of base.
HintedString invalid_digits(int base) {
  if (base == 10) return HintedString("string contains invalid digits");
  return HintedString(SharedString("string contains invalid digits for a base " +
                                   std::to_string(base) + " integer"));
}

int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  // Larger than the highest digit value, 35, so the `d >= base` test rejects the character in any
  // base up to 36.
  return 99;
}

// `magnitude` writes its output only for `Ok` and `Overflow`, and the number is meaningful only
// for `Ok`.
enum class Magnitude { Ok, Empty, Invalid, Overflow };

// Reads an optional "+" and then digits; an overflow is only reported once every digit
// is known to be valid, as an invalid digit is the stronger complaint.
Magnitude magnitude(std::string_view t, int base, std::uint64_t& out) {
  if (!t.empty() && t[0] == '+') {
    t.remove_prefix(1);
    // A lone "+" counts as invalid, not as empty.
    if (t.empty()) return Magnitude::Invalid;
  }
  if (t.empty()) return Magnitude::Empty;
  std::uint64_t m = 0;
  bool overflow = false;
  for (char c : t) {
    const int d = digit_value(c);
    if (d >= base) return Magnitude::Invalid;
    // Both steps can overflow. For 18446744073709551616 in base 10, the product
    // 18446744073709551610 still fits and adding the last 6 does not. Once the flag is set, the
    // arithmetic stops and the loop only checks digits.
    if (!overflow && (__builtin_mul_overflow(m, static_cast<std::uint64_t>(base), &m) ||
                      __builtin_add_overflow(m, static_cast<std::uint64_t>(d), &m))) {
      overflow = true;
    }
  }
  out = m;
  return overflow ? Magnitude::Overflow : Magnitude::Ok;
}

}  // namespace

// Accepts the same two spellings as `from`, with no folding of case, so the two must be kept in
// step.
bool Cast<Endianness>::castable(const Value& v) {
  const Str* s = v.get_if<Str>();
  return s != nullptr && (s->text.view() == "big" || s->text.view() == "little");
}

HintedStrResult<Endianness> Cast<Endianness>::from(const Value& v) {
  if (const Str* s = v.get_if<Str>()) {
    if (s->text.view() == "big") return Endianness::Big;
    if (s->text.view() == "little") return Endianness::Little;
  }
  return std::unexpected(info().error(v));
}

CastInfo Cast<Endianness>::info() {
  return CastInfo::of_value(Value(Str{SharedString("big")}),
                            "Big-endian byte order: the most significant byte first.") +
         CastInfo::of_value(Value(Str{SharedString("little")}),
                            "Little-endian byte order: the least significant byte first.");
}

CastInfo to_int_info() {
  return CastInfo::of(K::Int) + CastInfo::of(K::Bool) + CastInfo::of(K::Float) +
         CastInfo::of(K::Decimal) + CastInfo::of(K::Str);
}

// Fills one of two parts: `integer` for numeric and boolean input, or the text with `integer` left
// empty. Callers test `integer` to see whether parsing is still to be done.
HintedStrResult<ToInt> to_int_cast(const Value& v) {
  switch (v.kind()) {
    case K::Int:
      return ToInt{*v.get_if<std::int64_t>(), {}};
    case K::Bool:
      return ToInt{*v.get_if<bool>() ? 1 : 0, {}};
    case K::Float: {
      const double x = *v.get_if<double>();
      // Must come before the range check: a comparison with NaN is false, so NaN would pass it and
      // reach a conversion that is undefined.
      if (std::isnan(x)) return ToInt{0, {}};
      // Both infinities and -2^63 itself fail, so the conversion below is always defined.
      if (std::fabs(x) >= 0x1p63) return std::unexpected(HintedString("number too large"));
      // The fraction is cut off toward zero: 2.7 gives 2 and -2.7 gives -2.
      return ToInt{static_cast<std::int64_t>(x), {}};
    }
    case K::Decimal: {
      const auto i = decimal::to_int(*v.get_if<Decimal>());
      if (!i) return std::unexpected(HintedString("number too large"));
      return ToInt{*i, {}};
    }
    case K::Str:
    case K::Symbol: {
      auto s = Cast<Str>::from(v);
      if (!s) return std::unexpected(std::move(s.error()));
      return ToInt{std::nullopt, std::move(*s)};
    }
    default:
      return std::unexpected(to_int_info().error(v));
  }
}

HintedStrResult<std::int64_t> parse_int(std::string_view t, int base) {
  constexpr std::string_view kMinus = "\u2212";
  bool negative = false;
  if (!t.empty() && t[0] == '-') {
    negative = true;
    t.remove_prefix(1);
  } else if (t.starts_with(kMinus)) {
    negative = true;
    // The Unicode minus takes several bytes, so its whole length is removed, not one character.
    t.remove_prefix(kMinus.size());
  }
  std::uint64_t m = 0;
  switch (magnitude(t, base, m)) {
    case Magnitude::Empty:
      return std::unexpected(HintedString("string must not be empty"));
    case Magnitude::Invalid:
      return std::unexpected(invalid_digits(base));
    // The digits did not even fit into 64 unsigned bits, so only the sign is needed to choose the
    // message.
    case Magnitude::Overflow:
      return std::unexpected(too_large_or_small(negative ? "integer value is too small"
                                                         : "integer value is too large"));
    case Magnitude::Ok:
      break;
  }
  // The range is lopsided: 2^63 is allowed with a minus sign but not without one.
  // "-9223372036854775808" parses, while "9223372036854775808" is too large.
  constexpr std::uint64_t kLimit = std::uint64_t{1} << 63;
  if (negative) {
    if (m > kLimit) return std::unexpected(too_large_or_small("integer value is too small"));
    // 2^63 has no positive signed counterpart to negate, so the minimum is returned directly.
    return m == kLimit ? INT64_MIN : -static_cast<std::int64_t>(m);
  }
  if (m >= kLimit) return std::unexpected(too_large_or_small("integer value is too large"));
  return static_cast<std::int64_t>(m);
}

std::int64_t int_signum(std::int64_t v) { return v > 0 ? 1 : v < 0 ? -1 : 0; }

StrResult<std::int64_t> int_shift_left(std::int64_t v, std::uint32_t shift) {
  // Shifting a 64-bit value by 64 or more is undefined in C++, so it is refused here, even for
  // zero. Smaller shifts drop the bits that leave at the top without an error: 1 shifted by 63
  // gives the minimum integer.
  if (shift >= 64) return std::unexpected(SharedString("the result is too large"));
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(v) << shift);
}

// The logical form shifts the unsigned pattern, so zeros enter: -1 shifted by 60 gives 15. The
// arithmetic form copies the sign bit, and -1 stays -1.
std::int64_t int_shift_right(std::int64_t v, std::uint32_t shift, bool logical) {
  if (logical) {
    if (shift >= 64) return 0;
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(v) >> shift);
  }
  // The cap keeps the shift defined. At 63 only copies of the sign are left, so any larger shift
  // gives the same 0 or -1.
  return v >> std::min<std::uint32_t>(shift, 63);
}

StrResult<Bytes> int_to_bytes(std::int64_t v, Endianness endian, std::uint64_t size) {
  // Checked before the buffer is allocated, as the size comes from the caller.
  if (size > kMaxIntBytes) {
    return std::unexpected(
        SharedString("size must be at most " + std::to_string(kMaxIntBytes) + " bytes"));
  }
  std::string out(size, '\0');
  const auto pattern = static_cast<std::uint64_t>(v);
  // The integer has only eight bytes to give. Further positions keep the zeros of the buffer, for
  // negative numbers too; a smaller size leaves out the most significant bytes.
  const std::size_t kept = std::min<std::uint64_t>(size, 8);
  for (std::size_t i = 0; i < kept; ++i) {
    const auto byte = static_cast<char>((pattern >> (8 * i)) & 0xFF);
    if (endian == Endianness::Little) {
      out[i] = byte;
    } else {
      // Counts from the end, so the least significant byte comes last: 258 in four bytes is 00 00
      // 01 02.
      out[size - 1 - i] = byte;
    }
  }
  return Bytes::from(std::move(out));
}

StrResult<std::int64_t> int_from_bytes(std::string_view bytes, Endianness endian, bool is_signed) {
  // Besides giving zero for no bytes, this keeps the read of the top byte below within bounds.
  if (bytes.empty()) return std::int64_t{0};
  if (bytes.size() > 8)
    return std::unexpected(SharedString("too many bytes to convert to a 64 bit number"));
  std::uint64_t pattern = 0;
  const std::size_t n = bytes.size();
  for (std::size_t i = 0; i < n; ++i) {
    const auto byte =
        static_cast<unsigned char>(endian == Endianness::Little ? bytes[i] : bytes[n - 1 - i]);
    pattern |= static_cast<std::uint64_t>(byte) << (8 * i);
  }
  const auto top =
      static_cast<unsigned char>(endian == Endianness::Little ? bytes[n - 1] : bytes[0]);
  // Sets all the bits above the bytes given when the sign bit is set. The single byte FF becomes
  // -1 when signed and 255 otherwise. With eight bytes there is nothing to fill, and the shift by
  // 64 would be undefined.
  if (is_signed && n < 8 && (top & 0x80) != 0) pattern |= ~std::uint64_t{0} << (8 * n);
  return static_cast<std::int64_t>(pattern);
}

}  // namespace morvane::library

/*
 * Converts values, text and raw bytes to doubles, and doubles back to bytes. `to_float_cast` sends
 * strings and symbols through `parse_float`, which checks the text against its own grammar before
 * `strtod_l` does the rounding. The byte functions go through an integer bit pattern, so their
 * result depends on the requested byte order and not on the host's. The only shared state is a
 * locale object, created on first use and then kept.
 */
#include "morvane/library/foundations/float.hpp"

#include <bit>
#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <locale.h>

#include "decimal_ops.hpp"

namespace morvane::library {
namespace {

using K = Value::Kind;

// Only `a` is folded to lower case, so `b` must already be lower case for a match.
bool ieq(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char c = a[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != b[i]) return false;
  }
  return true;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The whole text is a decimal number: a mantissa with at least one digit and at most one
// point, then an optional exponent with at least one digit.
bool is_number(std::string_view t) {
  std::size_t i = 0, digits = 0;
  while (i < t.size() && is_digit(t[i])) ++i, ++digits;
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && is_digit(t[i])) ++i, ++digits;
  }
  // Digits on both sides of the point are counted together, so "5." and ".5" pass while "." fails.
  if (digits == 0) return false;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    const std::size_t start = i;
    while (i < t.size() && is_digit(t[i])) ++i;
    // Turns down "1e" and "1e+", where no digit follows the exponent mark or its sign.
    if (i == start) return false;
  }
  return i == t.size();
}

// strtod reads the point of the process's numeric locale; the C locale's is ".".
locale_t c_locale() {
  static const locale_t loc = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(nullptr));
  return loc;
}

}  // namespace

CastInfo to_float_info() {
  return CastInfo::of(K::Float) + CastInfo::of(K::Bool) + CastInfo::of(K::Int) +
         CastInfo::of(K::Decimal) + CastInfo::of(K::Ratio) + CastInfo::of(K::Str);
}

HintedStrResult<double> to_float_cast(const Value& v) {
  switch (v.kind()) {
    case K::Int:
      // Integers beyond 2^53 may be rounded: 9007199254740993 becomes 9007199254740992.
      return static_cast<double>(*v.get_if<std::int64_t>());
    case K::Float:
      return *v.get_if<double>();
    case K::Bool:
      return *v.get_if<bool>() ? 1.0 : 0.0;
    case K::Ratio:
      return v.get_if<Ratio>()->v;
    case K::Decimal:
      return decimal::to_float(*v.get_if<Decimal>());
    case K::Str:
    case K::Symbol: {
      // A symbol is first cast to a string, so both kinds share one parser.
      auto s = Cast<Str>::from(v);
      if (!s) return std::unexpected(std::move(s.error()));
      auto f = parse_float(s->text.view());
      if (!f) return std::unexpected(HintedString(f.error()));
      return *f;
    }
    default:
      return std::unexpected(to_float_info().error(v));
  }
}

StrResult<double> parse_float(std::string_view given) {
  std::string t;
  t.reserve(given.size());
  for (std::size_t i = 0; i < given.size(); ++i) {
    // The Unicode minus sign is three bytes in UTF-8; two are skipped here and the third by the
    // loop's own increment. The replacement applies anywhere in the text, so the exponent of
    // "1e−5" is covered too.
    if (given.substr(i).starts_with("\u2212")) {
      t += '-';
      i += 2;
    } else {
      t += given[i];
    }
  }
  std::string_view body = t;
  bool negative = false;
  // The sign is cut from `body` only, for the checks below. `t` keeps it, and `strtod_l` reads
  // `t`.
  if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
    negative = body[0] == '-';
    body.remove_prefix(1);
  }
  if (ieq(body, "inf") || ieq(body, "infinity")) {
    return negative ? -std::numeric_limits<double>::infinity()
                    : std::numeric_limits<double>::infinity();
  }
  // A sign is accepted before "nan" but has no effect on the result.
  if (ieq(body, "nan")) return std::numeric_limits<double>::quiet_NaN();
  // The check has to come before `strtod_l`, which would also take hexadecimal text or leading
  // spaces and would stop quietly at trailing characters.
  if (!is_number(body))
    return std::unexpected(SharedString("invalid float: " + std::string(given)));
  // strtod rounds to nearest and gives infinities and zeros of the sign past the range.
  const double v = strtod_l(t.c_str(), nullptr, c_locale());
  return v;
}

// Goes by the sign bit and not by a comparison, so 0.0 gives 1.0 and -0.0 gives -1.0. NaN is
// tested first, and one fixed bit pattern is returned whatever the sign or payload of the input.
double float_signum(double v) {
  if (std::isnan(v)) return std::bit_cast<double>(std::uint64_t{0x7FF8000000000000});
  return std::signbit(v) ? -1.0 : 1.0;
}

StrResult<Bytes> float_to_bytes(double v, Endianness endian, std::uint32_t size) {
  std::uint64_t pattern;
  if (size == 8) {
    pattern = std::bit_cast<std::uint64_t>(v);
  } else if (size == 4) {
    // Narrowing rounds, so 0.1 written with four bytes does not read back as the same double.
    pattern = std::bit_cast<std::uint32_t>(static_cast<float>(v));
  } else {
    return std::unexpected(SharedString("size must be either 4 or 8"));
  }
  std::string out(size, '\0');
  for (std::size_t i = 0; i < size; ++i) {
    // Bytes are taken from the least significant up. 1.0 in four bytes is 0x3F800000, which
    // little-endian stores as 00 00 80 3F; big-endian puts byte 0 at index 3 and so reverses it.
    const auto byte = static_cast<char>((pattern >> (8 * i)) & 0xFF);
    out[endian == Endianness::Little ? i : size - 1 - i] = byte;
  }
  return Bytes::from(std::move(out));
}

StrResult<double> float_from_bytes(std::string_view bytes, Endianness endian) {
  const std::size_t n = bytes.size();
  if (n != 4 && n != 8) return std::unexpected(SharedString("bytes must have a length of 4 or 8"));
  std::uint64_t pattern = 0;
  for (std::size_t i = 0; i < n; ++i) {
    // Without the cast to unsigned char, a byte of 0x80 or above could be sign-extended when
    // widened and set all the bits above it.
    const auto byte =
        static_cast<unsigned char>(endian == Endianness::Little ? bytes[i] : bytes[n - 1 - i]);
    pattern |= static_cast<std::uint64_t>(byte) << (8 * i);
  }
  if (n == 8) return std::bit_cast<double>(pattern);
  // Widening a binary32 number to a double is exact, so no rounding happens here.
  return static_cast<double>(std::bit_cast<float>(static_cast<std::uint32_t>(pattern)));
}

HintedStrResult<PositiveF64> Cast<PositiveF64>::from(const Value& v) {
  double x;
  if (const auto* i = v.get_if<std::int64_t>()) {
    x = static_cast<double>(*i);
  } else if (const auto* f = v.get_if<double>()) {
    x = *f;
  } else {
    return std::unexpected(info().error(v));
  }
  // Written as a negated comparison so that NaN fails as well; `x <= 0` would let it through.
  if (!(x > 0)) return std::unexpected(HintedString("number must be positive"));
  return PositiveF64{x};
}

}  // namespace morvane::library

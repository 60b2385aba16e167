// The integer and rounding functions of `calc`: absolute value, the division family,
// conversion to integers, rounding, clamping, extrema, parity and combinatorics.

#include <cmath>

#include "calc_records.hpp"
#include "decimal_ops.hpp"
#include "morvane/library/foundations/ops.hpp"
#include "morvane/utils/round.hpp"

namespace morvane::library::calc {
namespace {

using namespace methods;
using numbers::fail_at;
using numbers::Spanned;
using K = Value::Kind;

constexpr const char* kTooLarge = "the result is too large";

// Points at the whole call, since the size of a result is not the fault of one argument.
Diagnostics too_large(const Args& args) { return fail_at(SharedString(kTooLarge), args.span()); }

// Parameter tables hold a pointer to a plain function, so the static info functions of the casts
// are wrapped here.
CastInfo decnum_info() { return Cast<DecNum>::info(); }
CastInfo toabs_info() { return Cast<ToAbs>::info(); }

// Negative zero counts as zero, since -0.0 == 0 holds; NaN does not.
bool is_zero(const DecNum& n) {
  if (const auto* i = std::get_if<std::int64_t>(&n.v)) return *i == 0;
  if (const auto* f = std::get_if<double>(&n.v)) return *f == 0;
  return decimal::is_zero(std::get<Decimal>(n.v));
}
// Must not be given a float: std::get would throw. Callers first rule out a decimal mixed with a
// float.
Decimal as_decimal(const DecNum& n) {
  if (const auto* i = std::get_if<std::int64_t>(&n.v)) return decimal::from_int(*i);
  return std::get<Decimal>(n.v);
}
// The counterpart for floats, with the matching precondition that n holds no decimal.
double as_double(const DecNum& n) {
  if (const auto* i = std::get_if<std::int64_t>(&n.v)) return static_cast<double>(*i);
  return std::get<double>(n.v);
}

// The arithmetic a pair of operands calls for. An integer adapts to the other side, so integer
// with float is Float and integer with decimal is Dec; a float with a decimal is Mixed, which has
// no common type.
enum class Mode { Int, Float, Dec, Mixed };
Mode mode_of(const DecNum& a, const DecNum& b) {
  // Relies on the order of the alternatives in DecNum: index 1 is the float and index 2 the
  // decimal. Reordering them would break this and the same tests in clamp_call.
  const bool fa = a.v.index() == 1, fb = b.v.index() == 1, da = a.v.index() == 2,
             db = b.v.index() == 2;
  if ((da && fb) || (fa && db)) return Mode::Mixed;
  if (da || db) return Mode::Dec;
  if (fa || fb) return Mode::Float;
  return Mode::Int;
}

// A float rounded to an integral value, as an integer.
StrResult<std::int64_t> float_to_int(double r) {
  // NaN fails the range test below, and converting it to an integer is undefined, so it is given a
  // value first.
  if (std::isnan(r)) return std::int64_t{0};
  // 0x1p63 is 2^63, one past the largest int64. Infinities are refused here too, before a cast
  // that would be undefined for them.
  if (std::fabs(r) >= 0x1p63) return std::unexpected(SharedString(kTooLarge));
  return static_cast<std::int64_t>(r);
}

// The absolute value as unsigned, which also works for INT64_MIN: -(v + 1) is 2^63 - 1, and adding
// 1 gives 2^63.
std::uint64_t magnitude(std::int64_t v) {
  return v < 0 ? static_cast<std::uint64_t>(-(v + 1)) + 1 : static_cast<std::uint64_t>(v);
}

// --- the division family ---

enum class Division { Rem, DivEuclid, RemEuclid, Quo };

// Carries out the four division functions for each kind of number. The variants differ only in how
// they treat signs: for -7 and 2, Rem gives -1, RemEuclid 1, and both DivEuclid and Quo give -4.
// For -7 and -2, DivEuclid gives 4 but Quo gives 3.
SourceResult<Value> divide(Division which, const DecNum& a, const Spanned<DecNum>& b,
                           const Args& args) {
  // Tested before the kinds are compared, so a zero divisor is reported at the divisor even when
  // the kinds do not mix. The integer branch relies on it, as x % 0 is undefined.
  if (is_zero(b.v))
    return std::unexpected(fail_at(SharedString("divisor must not be zero"), b.span));
  switch (mode_of(a, b.v)) {
    case Mode::Mixed:
      return std::unexpected(at_span(cant_apply_to_decimal_and_float(), args.span()));
    case Mode::Int: {
      const std::int64_t x = std::get<std::int64_t>(a.v), y = std::get<std::int64_t>(b.v.v);
      // INT64_MIN / -1 does not fit in an int64, and C++ leaves both / and % undefined for this
      // pair. The remainder is 0, so only the quotients need to fail.
      const bool overflow = x == INT64_MIN && y == -1;
      const std::int64_t r = overflow ? 0 : x % y;
      switch (which) {
        case Division::Rem:
          return Value(r);
        case Division::DivEuclid: {
          if (overflow) return std::unexpected(too_large(args));
          const std::int64_t q = x / y;
          // C++ truncates toward zero, so a negative remainder means the quotient must move one
          // step to leave a non-negative one. For -7 / 2, q = -3 and r = -1 become -4; for -7 /
          // -2, q = 3 becomes 4, since 4 * -2 + 1 = -7.
          return Value(r < 0 ? (y > 0 ? q - 1 : q + 1) : q);
        }
        case Division::RemEuclid:
          // r + |y| lies in (0, |y|), so the unsigned sum fits.
          return Value(
              r < 0 ? static_cast<std::int64_t>(static_cast<std::uint64_t>(r) + magnitude(y)) : r);
        case Division::Quo: {
          if (overflow) return std::unexpected(too_large(args));
          const std::int64_t q = x / y;
          // Truncation and flooring differ only when the division is inexact and the signs differ:
          // 7 / -2 truncates to -3 and floors to -4.
          return Value(r != 0 && ((x < 0) != (y < 0)) ? q - 1 : q);
        }
      }
      break;
    }
    case Mode::Float: {
      const double x = as_double(a), y = as_double(b.v);
      // fmod gives a remainder with the sign of x, like % on integers, so the corrections below
      // follow the integer branch: -7.5 and 2 give r = -1.5, a quotient of -4 and a Euclidean
      // remainder of 0.5.
      const double r = std::fmod(x, y);
      switch (which) {
        case Division::Rem:
          return Value(r);
        case Division::DivEuclid: {
          const double q = std::trunc(x / y);
          return Value(r < 0 ? (y > 0 ? q - 1.0 : q + 1.0) : q);
        }
        case Division::RemEuclid:
          return Value(r < 0 ? r + std::fabs(y) : r);
        case Division::Quo:
          // Unlike the other float results this one is an integer, so a quotient of 2^63 or more
          // in magnitude is an error and a NaN quotient gives 0.
          return done(float_to_int(std::floor(x / y)), args);
      }
      break;
    }
    case Mode::Dec: {
      // At most one side is an integer here, and it is converted exactly as a decimal operand is
      // expected.
      const Decimal x = as_decimal(a), y = as_decimal(b.v);
      switch (which) {
        case Division::Rem: {
          auto r = decimal::rem(x, y);
          if (!r)
            return std::unexpected(
                fail_at(SharedString("dividend too small compared to divisor"), args.span()));
          return Value(*r);
        }
        case Division::DivEuclid: {
          auto q = decimal::div_euclid(x, y);
          if (!q) return std::unexpected(too_large(args));
          return Value(*q);
        }
        case Division::RemEuclid: {
          auto r = decimal::rem_euclid(x, y);
          if (!r)
            return std::unexpected(
                fail_at(SharedString("dividend too small compared to divisor"), args.span()));
          return Value(*r);
        }
        case Division::Quo: {
          auto q = decimal::div(x, y);
          if (!q) return std::unexpected(too_large(args));
          // Floored while still a decimal, so -3.5 becomes -4 before the conversion. Either the
          // division or the conversion to an integer can fail, and both count as too large.
          auto i = decimal::to_int(decimal::floor(*q));
          if (!i) return std::unexpected(too_large(args));
          return Value(*i);
        }
      }
      break;
    }
  }
  // The cases above return for each listed mode and division; this only gives the function an end.
  return Value();
}

template <Division D>
SourceResult<Value> division_call(Engine&, Args& args) {
  // Two plain integers, as a grid's per-cell function passes for every cell: read where
  // they stand instead of taking them out of the list one by one. What they give is what
  // the general path gives, errors too.
  if (const auto& items = args.items(); items.size() == 2 && !items[0].name && !items[1].name) {
    const auto* x = items[0].value.get_if<std::int64_t>();
    const auto* y = items[1].value.get_if<std::int64_t>();
    if (x != nullptr && y != nullptr) {
      // Both numbers and the span are copied out before the list is replaced, because x, y and
      // items refer into it.
      const DecNum a{*x};
      const Spanned<DecNum> b{DecNum{*y}, items[1].value_span};
      // Leaves the arguments empty, as reading them one by one would. The span of the call is
      // still needed by divide for its errors.
      args.items_mut() = utils::CowVec<Arg>();
      return divide(D, a, b, args);
    }
  }
  MORVANE_TRY(a, expect<DecNum>(args, "dividend"));
  // The divisor keeps its span so that a zero can be reported at that argument and not at the
  // whole call.
  MORVANE_TRY(b, numbers::expect_spanned(args, "divisor", numbers::cast_to<DecNum>));
  MORVANE_CHECK(finish(args));
  return divide(D, a, b, args);
}

// Fixes the field before req to false; a parameter that needs it true is written out in full, as
// in minmax_params.
#define P(name, docs, input, def, pos, named, req) \
  ParamInfo { name, docs, input, def, pos, named, false, req }
const ParamInfo division_params[] = {
    P("dividend", "The number to divide.", &decnum_info, nullptr, true, false, true),
    P("divisor", "The number to divide by; not zero.", &decnum_info, nullptr, true, false, true)};
// Goes into the record for rem-euclid, which is why that record is spelled out instead of using
// REC.
constexpr const char* kModuloKeywords[] = {"modulo", "modulus"};

// --- conversion to integers ---

enum class Toward { Floor, Ceil, Trunc };

// One body serves floor, ceil and trunc, with the direction chosen at compile time. For -2.5 they
// give -3, -2 and -2. Rounding is done in the type of the input, and only then is the result
// converted and checked against the int64 range.
template <Toward T>
SourceResult<Value> to_int_call(Engine&, Args& args) {
  MORVANE_TRY(v, expect<DecNum>(args, "value"));
  MORVANE_CHECK(finish(args));
  // Already integral, so it skips the trip through a double, which could alter integers beyond
  // 2^53.
  if (const auto* i = std::get_if<std::int64_t>(&v.v)) return Value(*i);
  if (const auto* f = std::get_if<double>(&v.v)) {
    const double r = T == Toward::Floor  ? std::floor(*f)
                     : T == Toward::Ceil ? std::ceil(*f)
                                         : std::trunc(*f);
    return done(float_to_int(r), args);
  }
  const Decimal& d = std::get<Decimal>(v.v);
  const Decimal r = T == Toward::Floor  ? decimal::floor(d)
                    : T == Toward::Ceil ? decimal::ceil(d)
                                        : decimal::trunc(d);
  const auto i = decimal::to_int(r);
  if (!i) return std::unexpected(too_large(args));
  return Value(*i);
}
const ParamInfo value_params[] = {
    P("value", "The number.", &decnum_info, nullptr, true, false, true)};

SourceResult<Value> fract_call(Engine&, Args& args) {
  MORVANE_TRY(v, expect<DecNum>(args, "value"));
  MORVANE_CHECK(finish(args));
  if (std::holds_alternative<std::int64_t>(v.v)) return Value(std::int64_t{0});
  // Truncation keeps the sign on the fraction: -2.5 - (-2) gives -0.5, where flooring would give
  // 0.5.
  if (const auto* f = std::get_if<double>(&v.v)) return Value(*f - std::trunc(*f));
  return Value(decimal::fract(std::get<Decimal>(v.v)));
}

// Keeps the kind of its input: an integer stays an integer, a float a float and a decimal a
// decimal. Negative digits matter for integers too, as 1234 with -2 digits becomes 1200.
SourceResult<Value> round_call(Engine&, Args& args) {
  MORVANE_TRY(v, expect<DecNum>(args, "value"));
  MORVANE_TRY(digits, named<std::int64_t>(args, "digits"));
  MORVANE_CHECK(finish(args));
  const std::int64_t d = digits.value_or(0);
  // Clamped before narrowing, since a bare cast would wrap: 65537 digits would turn into 1.
  const auto small = static_cast<std::int16_t>(std::clamp<std::int64_t>(d, -32768, 32767));
  if (const auto* i = std::get_if<std::int64_t>(&v.v)) {
    // Rounding to tens or more can push an integer past the int64 range, so the result is
    // optional.
    const auto r = utils::round_int_with_precision(*i, small);
    if (!r) return std::unexpected(too_large(args));
    return Value(*r);
  }
  if (const auto* f = std::get_if<double>(&v.v))
    return Value(utils::round_with_precision(*f, small));
  // The decimal helper gets a 32-bit count, so it is clamped from the full value of d and not from
  // the 16-bit one.
  const auto wide = static_cast<std::int32_t>(std::clamp<std::int64_t>(d, INT32_MIN, INT32_MAX));
  const auto r = decimal::round(std::get<Decimal>(v.v), wide);
  if (!r) return std::unexpected(too_large(args));
  return Value(*r);
}
// Feeds the parameter table only; round_call applies its own value_or(0), and the two must agree.
std::optional<Value> default_zero_digits() { return Value(std::int64_t{0}); }
const ParamInfo round_params[] = {
    P("value", "The number to round.", &decnum_info, nullptr, true, false, true),
    P("digits", "How many fractional digits to keep; negative rounds to tens, hundreds and so on.",
      &kind_info<K::Int>, &default_zero_digits, false, true, false)};

// --- clamp, min and max ---

int compare_dec(const DecNum& a, const DecNum& b) {
  // Compares in decimal so that an integer beside a decimal loses nothing; neither side may be a
  // float.
  return decimal::compare(as_decimal(a), as_decimal(b));
}

// Checks the bounds against each other first, then picks one type for all three numbers. The
// result has that type even if the value is not changed: 5 clamped between 0 and 10.0 gives the
// float 5.0.
SourceResult<Value> clamp_call(Engine&, Args& args) {
  MORVANE_TRY(value, expect<DecNum>(args, "value"));
  MORVANE_TRY(lo, expect<DecNum>(args, "min"));
  MORVANE_TRY(hi, numbers::expect_spanned(args, "max", numbers::cast_to<DecNum>));
  MORVANE_CHECK(finish(args));
  // A Mixed pair matches no branch below and leaves `below` false. It is then caught by the test
  // for a decimal together with a float.
  const Mode bounds = mode_of(lo, hi.v);
  bool below = false;
  if (bounds == Mode::Int) {
    below = std::get<std::int64_t>(hi.v.v) < std::get<std::int64_t>(lo.v);
  } else if (bounds == Mode::Float) {
    below = as_double(hi.v) < as_double(lo);
  } else if (bounds == Mode::Dec) {
    below = compare_dec(hi.v, lo) < 0;
  }
  if (below)
    return std::unexpected(
        fail_at(SharedString("max must be greater than or equal to min"), hi.span));
  // Looks at the value as well as the bounds, since a decimal value between float bounds cannot be
  // compared either.
  const bool any_dec = value.v.index() == 2 || lo.v.index() == 2 || hi.v.v.index() == 2;
  const bool any_float = value.v.index() == 1 || lo.v.index() == 1 || hi.v.v.index() == 1;
  if (any_dec) {
    if (any_float) return std::unexpected(at_span(cant_apply_to_decimal_and_float(), args.span()));
    if (compare_dec(value, lo) < 0) return Value(as_decimal(lo));
    if (compare_dec(value, hi.v) > 0) return Value(as_decimal(hi.v));
    return Value(as_decimal(value));
  }
  if (any_float) {
    // A NaN bound is never crossed, so a NaN bound leaves the value as it is.
    const double x = as_double(value), a = as_double(lo), b = as_double(hi.v);
    if (x < a) return Value(a);
    if (x > b) return Value(b);
    return Value(x);
  }
  // No float and no decimal is left at this point, so each std::get finds an integer. Clamping 12
  // between 0 and 10 gives 10.
  const std::int64_t x = std::get<std::int64_t>(value.v), a = std::get<std::int64_t>(lo.v),
                     b = std::get<std::int64_t>(hi.v.v);
  return Value(x < a ? a : x > b ? b : x);
}
const ParamInfo clamp_params[] = {
    P("value", "The number to clamp.", &decnum_info, nullptr, true, false, true),
    P("min", "The smallest result.", &decnum_info, nullptr, true, false, true),
    P("max", "The largest result.", &decnum_info, nullptr, true, false, true)};

// Serves both min and max: Goal is the ordering a new value must have to the best so far in order
// to replace it, Less for min and Greater for max.
template <ops::Ordering Goal>
SourceResult<Value> minmax_call(Engine&, Args& args) {
  // Takes the whole positional list before finish, so that finish does not meet the values
  // themselves.
  auto values = args_detail::take_all_positional(args);
  MORVANE_CHECK(finish(args));
  if (values.empty())
    return std::unexpected(fail_at(SharedString("expected at least one value"), args.span()));
  Value best = std::move(values[0].value);
  for (std::size_t i = 1; i < values.size(); ++i) {
    // The candidate is on the left, which is what gives Goal its meaning. If the two cannot be
    // compared, the error points at the candidate.
    auto order = ops::compare(values[i].value, best);
    if (!order) return std::unexpected(at_span(order.error(), values[i].value_span));
    // Equal values do not replace the best, so the first of several equal ones is returned.
    if (*order == Goal) best = std::move(values[i].value);
  }
  return best;
}
// Written without P because the field before req is true here: the parameter takes any number of
// values.
const ParamInfo minmax_params[] = {
    ParamInfo{"values", "The values to compare.", &any_info, nullptr, true, false, true, true}};

// --- parity, combinatorics and number theory ---

template <bool Odd>
SourceResult<Value> parity_call(Engine&, Args& args) {
  MORVANE_TRY(v, expect<std::int64_t>(args, "value"));
  MORVANE_CHECK(finish(args));
  // The lowest bit also works for negative integers: -3 & 1 is 1, while -3 % 2 would be -1.
  return Value(((v & 1) != 0) == Odd);
}
const ParamInfo int_value_params[] = {
    P("value", "The integer.", &kind_info<K::Int>, nullptr, true, false, true)};

// Brings the unsigned results of the combinatorics back to int64. An empty optional stands for an
// overflow in 64 unsigned bits, and a result between 2^63 and 2^64 is refused here.
SourceResult<Value> checked(std::optional<std::uint64_t> r, const Args& args) {
  if (!r || *r > static_cast<std::uint64_t>(INT64_MAX)) return std::unexpected(too_large(args));
  return Value(static_cast<std::int64_t>(*r));
}

// Every loop below ends once a product overflows, within about 64 factors of 2 or more.
std::optional<std::uint64_t> product(std::uint64_t from, std::uint64_t to) {
  std::uint64_t r = 1;
  // Multiplies from `from` to `to` with both ends included, so 4 to 5 gives 20; an empty range
  // gives 1.
  for (std::uint64_t i = from; i <= to && i != 0; ++i) {
    if (__builtin_mul_overflow(r, i, &r)) return std::nullopt;
    // Stops before ++i can wrap past the largest uint64, where i <= to would hold again.
    if (i == to) break;
  }
  return r;
}

SourceResult<Value> fact_call(Engine&, Args& args) {
  MORVANE_TRY(n, expect<std::uint64_t>(args, "number"));
  MORVANE_CHECK(finish(args));
  // 20! still fits in an int64; 21! already overflows the unsigned product and is reported as too
  // large.
  return checked(n == 0 ? std::optional<std::uint64_t>(1) : product(1, n), args);
}
const ParamInfo fact_params[] = {
    P("number", "The number, at least zero.", &kind_info<K::Int>, nullptr, true, false, true)};

SourceResult<Value> perm_call(Engine&, Args& args) {
  MORVANE_TRY(n, expect<std::uint64_t>(args, "base"));
  MORVANE_TRY(k, expect<std::uint64_t>(args, "numbers"));
  MORVANE_CHECK(finish(args));
  // More places than items leaves no arrangement. The test must come before n - k, which would
  // wrap around in unsigned arithmetic.
  if (n < k) return Value(std::int64_t{0});
  if (k == 0) return Value(std::int64_t{1});
  // n! / (n - k)! is the product of the k largest factors, so no factorial is formed: for 5 and 2
  // it is 4 * 5 = 20.
  return checked(product(n - k + 1, n), args);
}
const ParamInfo perm_params[] = {P("base", "The number of items, at least zero.",
                                   &kind_info<K::Int>, nullptr, true, false, true),
                                 P("numbers", "How many are arranged, at least zero.",
                                   &kind_info<K::Int>, nullptr, true, false, true)};

SourceResult<Value> binom_call(Engine&, Args& args) {
  MORVANE_TRY(n, expect<std::uint64_t>(args, "n"));
  MORVANE_TRY(k, expect<std::uint64_t>(args, "k"));
  MORVANE_CHECK(finish(args));
  if (n < k) return Value(std::int64_t{0});
  // Choosing k items is the same as leaving out n - k, so the shorter loop is used: 98 out of 100
  // takes 2 rounds.
  const std::uint64_t m = std::min(k, n - k);
  std::uint64_t r = 1;
  for (std::uint64_t i = 0; i < m; ++i) {
    // After round i, r is the binomial of n and i + 1, so the division below leaves no remainder.
    // For 5 and 2: 1 * 5 / 1 = 5, then 5 * 4 / 2 = 10. Dividing before multiplying would lose
    // this. Overflow is tested on the product before it is divided.
    if (__builtin_mul_overflow(r, n - i, &r)) return std::unexpected(too_large(args));
    r /= i + 1;
  }
  return checked(r, args);
}
const ParamInfo binom_params[] = {
    P("n", "The number of items, at least zero.", &kind_info<K::Int>, nullptr, true, false, true),
    P("k", "How many are chosen, at least zero.", &kind_info<K::Int>, nullptr, true, false, true)};

std::optional<std::int64_t> euclid(std::int64_t a, std::int64_t b) {
  // Each round replaces the pair by the divisor and the remainder: 12 and 18 go to 18 and 12, then
  // 12 and 6, then 6 and 0, giving 6.
  while (b != 0) {
    if (a == INT64_MIN && b == -1) return std::nullopt;
    const std::int64_t r = a % b;
    a = b;
    b = r;
  }
  // Remainders follow the sign of the dividend, so a may end up negative and is negated below.
  // INT64_MIN has no positive counterpart, so it is refused first.
  if (a == INT64_MIN) return std::nullopt;
  return a < 0 ? -a : a;
}

SourceResult<Value> gcd_call(Engine&, Args& args) {
  MORVANE_TRY(a, expect<std::int64_t>(args, "a"));
  MORVANE_TRY(b, expect<std::int64_t>(args, "b"));
  MORVANE_CHECK(finish(args));
  const auto g = euclid(a, b);
  if (!g) return std::unexpected(too_large(args));
  return Value(*g);
}

SourceResult<Value> lcm_call(Engine&, Args& args) {
  MORVANE_TRY(a, expect<std::int64_t>(args, "a"));
  MORVANE_TRY(b, expect<std::int64_t>(args, "b"));
  MORVANE_CHECK(finish(args));
  // Equal inputs need no divisor search: the result is their absolute value, and this also settles
  // 0 and 0.
  if (a == b) {
    if (a == INT64_MIN) return std::unexpected(too_large(args));
    return Value(a < 0 ? -a : a);
  }
  const auto g = euclid(a, b);
  if (!g) return std::unexpected(too_large(args));
  if (*g == 0) return Value(std::int64_t{0});
  std::int64_t p;
  // Dividing before multiplying keeps the intermediate value small: 4 and 6 have divisor 2, so 2 *
  // 6 = 12. A product of INT64_MIN is refused because the negation below would overflow.
  if (__builtin_mul_overflow(a / *g, b, &p) || p == INT64_MIN)
    return std::unexpected(too_large(args));
  return Value(p < 0 ? -p : p);
}
const ParamInfo gcd_params[] = {
    P("a", "The first integer.", &kind_info<K::Int>, nullptr, true, false, true),
    P("b", "The second integer.", &kind_info<K::Int>, nullptr, true, false, true)};

SourceResult<Value> abs_call(Engine&, Args& args) {
  MORVANE_TRY(v, expect<ToAbs>(args, "value"));
  MORVANE_CHECK(finish(args));
  // The cast to ToAbs has already taken the absolute value while the argument was read, so errors
  // such as a length with two parts also come from there.
  return v.v;
}
const ParamInfo abs_params[] = {
    P("value", "The value whose absolute value to take.", &toabs_info, nullptr, true, false, true)};

// Unlike P, this takes the table and the function by name, so that several records can share one:
// gcd and lcm use gcd_params.
#define REC(id, name, title, docs, params, ret, call) \
  const NativeFuncData id{name, title, docs, {}, std::span<const ParamInfo>(params), ret, call};

REC(abs_rec, "abs", "Absolute", "The absolute value of a number.", abs_params, &any_info, abs_call)
REC(fact_rec, "fact", "Factorial", "The factorial of a number.", fact_params, &kind_info<K::Int>,
    fact_call)
REC(perm_rec, "perm", "Permutation",
    "The number of ordered arrangements of some items out of many.", perm_params,
    &kind_info<K::Int>, perm_call)
REC(binom_rec, "binom", "Binomial", "The binomial coefficient.", binom_params, &kind_info<K::Int>,
    binom_call)
REC(gcd_rec, "gcd", "Greatest Common Divisor", "The greatest common divisor of two integers.",
    gcd_params, &kind_info<K::Int>, gcd_call)
REC(lcm_rec, "lcm", "Least Common Multiple", "The least common multiple of two integers.",
    gcd_params, &kind_info<K::Int>, lcm_call)
REC(floor_rec, "floor", "Floor", "Rounds down to an integer.", value_params, &kind_info<K::Int>,
    to_int_call<Toward::Floor>)
REC(ceil_rec, "ceil", "Ceil", "Rounds up to an integer.", value_params, &kind_info<K::Int>,
    to_int_call<Toward::Ceil>)
REC(trunc_rec, "trunc", "Truncate", "Drops the fractional part, giving an integer.", value_params,
    &kind_info<K::Int>, to_int_call<Toward::Trunc>)
REC(fract_rec, "fract", "Fractional", "The fractional part of a number.", value_params,
    &decnum_info, fract_call)
REC(round_rec, "round", "Round", "Rounds to a number of digits, halves away from zero.",
    round_params, &decnum_info, round_call)
REC(clamp_rec, "clamp", "Clamp", "Clamps a number between a minimum and a maximum.", clamp_params,
    &decnum_info, clamp_call)
REC(min_rec, "min", "Minimum", "The smallest of the values.", minmax_params, &any_info,
    minmax_call<ops::Ordering::Less>)
REC(max_rec, "max", "Maximum", "The largest of the values.", minmax_params, &any_info,
    minmax_call<ops::Ordering::Greater>)
REC(even_rec, "even", "Even", "Whether an integer is even.", int_value_params, &kind_info<K::Bool>,
    parity_call<false>)
REC(odd_rec, "odd", "Odd", "Whether an integer is odd.", int_value_params, &kind_info<K::Bool>,
    parity_call<true>)
REC(rem_rec, "rem", "Remainder", "The remainder of a division truncated toward zero.",
    division_params, &decnum_info, division_call<Division::Rem>)
REC(div_euclid_rec, "div-euclid", "Euclidean Division", "The quotient of Euclidean division.",
    division_params, &decnum_info, division_call<Division::DivEuclid>)
const NativeFuncData rem_euclid_rec{"rem-euclid",
                                    "Euclidean Remainder",
                                    "The least non-negative remainder of a division.",
                                    std::span<const char* const>(kModuloKeywords),
                                    std::span<const ParamInfo>(division_params),
                                    &decnum_info,
                                    division_call<Division::RemEuclid>};
REC(quo_rec, "quo", "Quotient", "The quotient of a division, rounded down to an integer.",
    division_params, &kind_info<K::Int>, division_call<Division::Quo>)

const NativeFuncData* const kRecords[] = {
    &fact_rec,  &perm_rec,  &binom_rec,      &gcd_rec,        &lcm_rec, &floor_rec, &ceil_rec,
    &trunc_rec, &fract_rec, &round_rec,      &clamp_rec,      &min_rec, &max_rec,   &even_rec,
    &odd_rec,   &rem_rec,   &div_euclid_rec, &rem_euclid_rec, &quo_rec};

}  // namespace

// Handed out on its own because kRecords leaves abs_rec out; a caller that wants the full set
// needs both functions.
const NativeFuncData& abs_record() { return abs_rec; }
std::span<const NativeFuncData* const> integer_records() { return kRecords; }

}  // namespace morvane::library::calc

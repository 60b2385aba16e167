// Powers, roots, logarithms, trigonometry and the p-norm of `calc`. The elementary
// functions are libm's, which computes them in software to double accuracy.

#include <bit>
#include <cmath>

#include "calc_records.hpp"
#include "decimal_ops.hpp"

namespace morvane::library::calc {
namespace {

using namespace methods;
using numbers::fail_at;
using numbers::Spanned;
using K = Value::Kind;

// Compared with == in pow_call and log_call. It is the same double as the `e` constant defined in
// the module, so passing that constant as a base selects the dedicated exp and log branches.
constexpr double kE = 2.718281828459045;

CastInfo num_info() { return Cast<Num>::info(); }
CastInfo decnum_info() { return Cast<DecNum>::info(); }
CastInfo angle_like_info() { return Cast<AngleLike>::info(); }
CastInfo float_info() { return CastInfo::of(K::Float); }
// The result kind follows the operands: a decimal base stays decimal, an integer base with a
// non-negative integer exponent stays integer, and the rest give a float.
CastInfo pow_returns() {
  return CastInfo::of(K::Int) + CastInfo::of(K::Float) + CastInfo::of(K::Decimal);
}

Diagnostics at(const char* message, Span span) { return fail_at(SharedString(message), span); }

// std::isnormal is false for zero as well, so zero has to be let in separately.
bool is_normal_or_zero(double x) { return x == 0 || std::isnormal(x); }

// The exponent range that pow and exp share.
std::optional<Diagnostics> check_exponent(const Spanned<Num>& e) {
  if (const auto* i = std::get_if<std::int64_t>(&e.v.v)) {
    // Staying inside 32 bits is what lets pow_call narrow the exponent for powi without losing
    // anything. It also bounds the squaring loops to about 32 rounds.
    if (*i < INT32_MIN || *i > INT32_MAX) return at("exponent is too large", e.span);
  } else if (!is_normal_or_zero(std::get<double>(e.v.v))) {
    return at("exponent may not be infinite, subnormal, or NaN", e.span);
  }
  return std::nullopt;
}

// Square-and-multiply on a double, a NaN base counting as 0 and a NaN result becoming 0.
double powi(double b, std::int32_t n) {
  if (std::isnan(b)) b = 0;
  // The negation is done in 64 bits because INT32_MIN has no positive 32-bit counterpart.
  std::uint64_t m = n < 0 ? static_cast<std::uint64_t>(-static_cast<std::int64_t>(n))
                          : static_cast<std::uint64_t>(n);
  double acc = 1, sq = b;
  // Consumes the exponent from its lowest bit while sq runs through b, b^2, b^4 and so on. For n =
  // 5 (binary 101) acc takes b in the first round, skips b^2 and takes b^4 in the third, giving
  // b^5.
  while (m != 0) {
    if ((m & 1) != 0) acc *= sq;
    m >>= 1;
    if (m != 0) sq *= sq;
  }
  // A negative exponent is handled by one reciprocal at the end, so b = 2, n = -3 builds 8 and
  // returns 0.125.
  const double r = n < 0 ? 1.0 / acc : acc;
  return std::isnan(r) ? 0.0 : r;
}

// Tries three paths in order: decimal base, exact integer arithmetic, then doubles. The checks for
// zero to the zero and for the exponent's range come first, so all three paths can rely on them.
SourceResult<Value> pow_call(Engine&, Args& args) {
  MORVANE_TRY(base, expect<DecNum>(args, "base"));
  MORVANE_TRY(exponent, numbers::expect_spanned(args, "exponent", numbers::cast_to<Num>));
  MORVANE_CHECK(finish(args));
  // Comparing as a float lets an integer 0, 0.0 and -0.0 all count as a zero exponent. The base is
  // tested per kind below, since it may also be a decimal.
  const bool zero_exp = exponent.v.as_float() == 0;
  bool zero_base = false;
  if (const auto* i = std::get_if<std::int64_t>(&base.v)) zero_base = *i == 0;
  if (const auto* f = std::get_if<double>(&base.v)) zero_base = *f == 0;
  if (const auto* d = std::get_if<Decimal>(&base.v)) zero_base = decimal::is_zero(*d);
  if (zero_exp && zero_base)
    return std::unexpected(at("zero to the power of zero is undefined", args.span()));
  // Must run before the cast to int32 further down, which depends on this range.
  if (auto bad = check_exponent(exponent)) return std::unexpected(std::move(*bad));

  const auto* int_exp = std::get_if<std::int64_t>(&exponent.v.v);
  if (const auto* d = std::get_if<Decimal>(&base.v)) {
    // Decimals take integer exponents only; a float exponent is refused even when it is whole,
    // such as 2.0.
    if (int_exp == nullptr)
      return std::unexpected(at_span(cant_apply_to_decimal_and_float(), args.span()));
    auto p = decimal::pow(*d, *int_exp);
    if (!p) return std::unexpected(at("the result is too large", args.span()));
    return Value(*p);
  }
  const auto* int_base = std::get_if<std::int64_t>(&base.v);
  // Stays exact or fails, never rounding to a float. A negative exponent skips this block, so an
  // integer 2 to the -1 goes on to the double path and gives 0.5.
  if (int_base != nullptr && int_exp != nullptr && *int_exp >= 0) {
    std::int64_t acc = 1, sq = *int_base;
    for (std::int64_t m = *int_exp; m != 0;) {
      if ((m & 1) != 0 && __builtin_mul_overflow(acc, sq, &acc)) {
        return std::unexpected(at("the result is too large", args.span()));
      }
      m >>= 1;
      // Squares only while exponent bits remain. For 3 to the 32 the result, about 1.85e15, fits
      // in 64 bits, but one more squaring would overflow and reject it. When bits do remain, sq is
      // still to be multiplied in, so an overflow here means the result itself does not fit.
      if (m != 0 && __builtin_mul_overflow(sq, sq, &sq)) {
        return std::unexpected(at("the result is too large", args.span()));
      }
    }
    return Value(acc);
  }
  // Integer and decimal bases are told apart by now, so a base that is not an integer here must
  // hold a double.
  const double b = int_base != nullptr ? static_cast<double>(*int_base) : std::get<double>(base.v);
  const double x = exponent.v.as_float();
  double r;
  // Bases e and 2 go to their own libm functions, even with an integer exponent. Other bases use
  // std::pow for a float exponent and powi for an integer one.
  if (b == kE) {
    r = std::exp(x);
  } else if (b == 2.0) {
    r = std::exp2(x);
  } else if (int_exp == nullptr) {
    r = std::pow(b, x);
  } else {
    r = powi(b, static_cast<std::int32_t>(*int_exp));
  }
  // Catches a fractional power of a negative base, such as -8 to the 0.5. An infinite result is
  // not an error here and is returned as it is.
  if (std::isnan(r)) return std::unexpected(at("the result is not a real number", args.span()));
  return Value(r);
}
// The names must match the strings pow_call asks for, and the infos must match the types it casts
// to. The same holds for the other parameter tables.
const ParamInfo pow_params[] = {
    ParamInfo{"base", "The base of the power.", &decnum_info, nullptr, true, false, false, true},
    ParamInfo{"exponent", "The exponent of the power.", &num_info, nullptr, true, false, false,
              true}};

// Shares the exponent rules of pow_call, so an infinite or NaN exponent is an error, while a large
// valid one such as 1000 overflows to infinity.
SourceResult<Value> exp_call(Engine&, Args& args) {
  MORVANE_TRY(e, numbers::expect_spanned(args, "exponent", numbers::cast_to<Num>));
  MORVANE_CHECK(finish(args));
  if (auto bad = check_exponent(e)) return std::unexpected(std::move(*bad));
  return Value(std::exp(e.v.as_float()));
}
const ParamInfo exp_params[] = {ParamInfo{"exponent", "The exponent of the power.", &num_info,
                                          nullptr, true, false, false, true}};

SourceResult<Value> sqrt_call(Engine&, Args& args) {
  MORVANE_TRY(v, numbers::expect_spanned(args, "value", numbers::cast_to<Num>));
  MORVANE_CHECK(finish(args));
  const double x = v.v.as_float();
  // The error points at the argument, not the whole call. Negative zero is not below zero and is
  // accepted.
  if (x < 0) return std::unexpected(at("cannot take square root of negative number", v.span));
  return Value(std::sqrt(x));
}
const ParamInfo num_value_params[] = {
    ParamInfo{"value", "The number.", &num_info, nullptr, true, false, false, true}};

// Computes the root as a power with exponent 1 / index. A negative index therefore gives the
// reciprocal root: radicand 8 with index -3 gives about 0.5.
SourceResult<Value> root_call(Engine&, Args& args) {
  MORVANE_TRY(radicand, expect<double>(args, "radicand"));
  MORVANE_TRY(index, numbers::expect_spanned(args, "index", numbers::cast_to<std::int64_t>));
  MORVANE_CHECK(finish(args));
  // Has to come before the division, which would otherwise turn a zero index into an infinite
  // exponent.
  if (index.v == 0) return std::unexpected(at("cannot take the 0th root of a number", index.span));
  const double inv = 1.0 / static_cast<double>(index.v);
  // std::pow returns NaN for a negative base with a fractional exponent, so an odd root is taken
  // of the magnitude and the sign put back. For radicand -8 and index 3 this is -(8^(1/3)), about
  // -2.
  if (radicand < 0) {
    // The lowest bit gives the parity of negative indices too, since they are stored in two's
    // complement.
    if ((index.v & 1) == 0) {
      return std::unexpected(
          at("negative numbers do not have a real nth root when n is even", index.span));
    }
    return Value(-std::pow(-radicand, inv));
  }
  return Value(std::pow(radicand, inv));
}
const ParamInfo root_params[] = {
    ParamInfo{"radicand", "The number to take the root of.", &float_info, nullptr, true, false,
              false, true},
    ParamInfo{"index", "Which root: 2 for the square root, 3 for the cube root.",
              &kind_info<K::Int>, nullptr, true, false, false, true}};

// The function is a template argument, so each one gets its own instantiation with the plain call
// signature a record needs. AngleLike has already brought the argument to radians when F runs.
template <double (*F)(double)>
SourceResult<Value> trig_call(Engine&, Args& args) {
  MORVANE_TRY(a, expect<AngleLike>(args, "angle"));
  MORVANE_CHECK(finish(args));
  return Value(F(a.radians()));
}
const ParamInfo angle_params[] = {ParamInfo{"angle", "The angle; a number counts as radians.",
                                            &angle_like_info, nullptr, true, false, false, true}};

// An angle from radians, NaN taken as 0.
Value angle_of(double rad) { return Value(Angle{std::isnan(rad) ? 0.0 : rad}); }

// Serves asin and acos, which share the closed domain from -1 to 1.
template <double (*F)(double)>
SourceResult<Value> arc_call(Engine&, Args& args) {
  MORVANE_TRY(v, numbers::expect_spanned(args, "value", numbers::cast_to<Num>));
  MORVANE_CHECK(finish(args));
  const double x = v.v.as_float();
  // Both ends are accepted. A NaN passes this comparison and angle_of then turns it into a zero
  // angle.
  if (std::fabs(x) > 1) return std::unexpected(at("value must be between -1 and 1", v.span));
  return angle_of(F(x));
}

// The arctangent exists for every real number, so there is no range check and no need to keep the
// argument's span.
SourceResult<Value> atan_call(Engine&, Args& args) {
  MORVANE_TRY(v, expect<Num>(args, "value"));
  MORVANE_CHECK(finish(args));
  return angle_of(std::atan(v.as_float()));
}

SourceResult<Value> atan2_call(Engine&, Args& args) {
  MORVANE_TRY(x, expect<Num>(args, "x"));
  MORVANE_TRY(y, expect<Num>(args, "y"));
  MORVANE_CHECK(finish(args));
  // The parameters arrive as x, then y, but std::atan2 takes y first. With x = 0 and y = 1 the
  // result is a quarter turn, pi / 2.
  return angle_of(std::atan2(y.as_float(), x.as_float()));
}
const ParamInfo atan2_params[] = {
    ParamInfo{"x", "The horizontal coordinate.", &num_info, nullptr, true, false, false, true},
    ParamInfo{"y", "The vertical coordinate.", &num_info, nullptr, true, false, false, true}};

// For functions defined on the whole real line, which need no domain check. Those with a
// restricted domain, acosh and atanh, have their own calls below.
template <double (*F)(double)>
SourceResult<Value> float_call(Engine&, Args& args) {
  MORVANE_TRY(v, expect<double>(args, "value"));
  MORVANE_CHECK(finish(args));
  return Value(F(v));
}
const ParamInfo float_value_params[] = {
    ParamInfo{"value", "The number.", &float_info, nullptr, true, false, false, true}};

SourceResult<Value> acosh_call(Engine&, Args& args) {
  MORVANE_TRY(v, numbers::expect_spanned(args, "value", numbers::cast_to<double>));
  MORVANE_CHECK(finish(args));
  if (v.v < 1) return std::unexpected(at("value must be greater than or equal to 1", v.span));
  return Value(std::acosh(v.v));
}

SourceResult<Value> atanh_call(Engine&, Args& args) {
  MORVANE_TRY(v, numbers::expect_spanned(args, "value", numbers::cast_to<double>));
  MORVANE_CHECK(finish(args));
  // The ends are excluded, unlike in arc_call, because atanh is infinite at -1 and 1.
  if (std::fabs(v.v) >= 1)
    return std::unexpected(at("value must be between -1 and 1 (exclusive)", v.span));
  return Value(std::atanh(v.v));
}

// Domain errors point at the value, while an unusable result is reported on the whole call.
// log_call follows the same split.
SourceResult<Value> ln_call(Engine&, Args& args) {
  MORVANE_TRY(v, numbers::expect_spanned(args, "value", numbers::cast_to<Num>));
  MORVANE_CHECK(finish(args));
  const double x = v.v.as_float();
  if (x <= 0) return std::unexpected(at("value must be strictly positive", v.span));
  const double r = std::log(x);
  if (std::isinf(r)) return std::unexpected(at("result close to -inf", args.span()));
  return Value(r);
}

SourceResult<Value> log_call(Engine&, Args& args) {
  MORVANE_TRY(v, numbers::expect_spanned(args, "value", numbers::cast_to<Num>));
  MORVANE_TRY(base, numbers::named_spanned(args, "base", numbers::cast_to<double>, 10.0));
  MORVANE_CHECK(finish(args));
  const double x = v.v.as_float();
  if (x <= 0) return std::unexpected(at("value must be strictly positive", v.span));
  // Negative bases and a base of 1 get past this test. Their logarithm is NaN or zero, so the
  // quotient is not finite and the check after the branches rejects it.
  if (!std::isnormal(base.v)) {
    return std::unexpected(at("base may not be zero, NaN, infinite, or subnormal", base.span));
  }
  double r;
  // The dedicated functions avoid the rounding of a quotient: log10 of 1000 is 3, while log(1000)
  // / log(10) can land just below it. Other bases use the quotient, so base 8 of 64 gives about 2.
  if (base.v == kE) {
    r = std::log(x);
  } else if (base.v == 2.0) {
    r = std::log2(x);
  } else if (base.v == 10.0) {
    r = std::log10(x);
  } else {
    r = std::log(x) / std::log(base.v);
  }
  if (!std::isfinite(r)) return std::unexpected(at("the result is not a real number", args.span()));
  return Value(r);
}
// Documents the default in the parameter table. log_call passes its own 10.0 to named_spanned, so
// the two must be changed together.
std::optional<Value> default_ten() { return Value(10.0); }
const ParamInfo log_params[] = {
    ParamInfo{"value", "The number, above zero.", &num_info, nullptr, true, false, false, true},
    ParamInfo{"base", "The base of the logarithm.", &float_info, &default_ten, false, true, false,
              false}};

// |x| as bits orders magnitudes totally, a NaN above infinity.
double largest_magnitude(const std::vector<double>& values) {
  std::uint64_t best = 0;
  // fabs clears the sign bit, and non-negative doubles sort the same way as their bits read as
  // unsigned integers. Comparing bits keeps a NaN, which a comparison of doubles could drop. The
  // starting 0 is the bit pattern of 0.0, the answer for an empty list.
  for (double v : values) best = std::max(best, std::bit_cast<std::uint64_t>(std::fabs(v)));
  return std::bit_cast<double>(best);
}

// Takes the named p first and then all positional arguments as components. The sum is computed on
// values divided by the largest magnitude and scaled back at the end.
SourceResult<Value> norm_call(Engine&, Args& args) {
  MORVANE_TRY(p, numbers::named_spanned(args, "p", numbers::cast_to<double>, 2.0));
  // Every value that is not a number is reported, each at its own argument.
  std::vector<double> values;
  Diagnostics errors;
  for (auto& arg : args_detail::take_all_positional(args)) {
    auto v = Cast<double>::from(arg.value);
    if (v) {
      values.push_back(*v);
    } else {
      for (const auto& d : args_detail::cast_failure(arg, std::move(v.error())))
        errors.push_back(d);
    }
  }
  // Returns the collected cast errors together, before p is checked, so a bad p is reported only
  // once all components are numbers.
  if (!errors.empty()) return std::unexpected(std::move(errors));
  MORVANE_CHECK(finish(args));
  if (p.v <= 0) return std::unexpected(at("p must be greater than zero", p.span));
  // An empty vector has norm 0, but p has been checked by then, so an invalid p fails even without
  // components.
  if (values.empty()) return Value(0.0);
  const double m = largest_magnitude(values);
  if (p.v == INFINITY) return Value(m);
  // With all components zero the division by m below would be 0 / 0 and give NaN.
  if (m == 0) return Value(0.0);
  // Negative zero is the neutral start for addition: adding a first term to it leaves that term
  // unchanged, sign of zero included.
  double s = -0.0;
  // Dividing by m keeps the ratios at or below 1, so raising them to p cannot overflow. For 3 and
  // 4 with p = 2, m is 4, s is 0.5625 + 1 = 1.5625, its root is 1.25, and 1.25 * 4 gives 5.
  // Components near 1e200 work too, though their squares would not fit in a double.
  for (double v : values) s += std::pow(std::fabs(v) / m, p.v);
  return Value(m * std::pow(s, 1.0 / p.v));
}
// Mirrors the 2.0 that norm_call passes to named_spanned; keep both equal.
std::optional<Value> default_two() { return Value(2.0); }
const ParamInfo norm_params[] = {
    ParamInfo{"p", "The p of the norm; infinity gives the largest magnitude.", &float_info,
              &default_two, false, true, false, false},
    ParamInfo{"values", "The components of the vector.", &float_info, nullptr, true, false, true,
              true}};

// The std functions are overloaded for several floating types. These wrappers give trig_call,
// arc_call and float_call one plain double function each to use as a template argument.
double erf_of(double x) { return std::erf(x); }
double sin_of(double x) { return std::sin(x); }
double cos_of(double x) { return std::cos(x); }
double tan_of(double x) { return std::tan(x); }
double asin_of(double x) { return std::asin(x); }
double acos_of(double x) { return std::acos(x); }
double sinh_of(double x) { return std::sinh(x); }
double cosh_of(double x) { return std::cosh(x); }
double tanh_of(double x) { return std::tanh(x); }
double asinh_of(double x) { return std::asinh(x); }

// Defines a record with static storage, so pointers to it stay valid for the whole run. The params
// argument must be a real array, because the span takes its length from the array type.
#define REC(id, name, title, docs, params, ret, call) \
  const NativeFuncData id{name, title, docs, {}, std::span<const ParamInfo>(params), ret, call};
REC(pow_rec, "pow", "Power", "Raises a base to an exponent.", pow_params, &pow_returns, pow_call)
REC(exp_rec, "exp", "Exponential", "e raised to a power.", exp_params, &float_info, exp_call)
REC(sqrt_rec, "sqrt", "Square Root", "The square root of a number.", num_value_params, &float_info,
    sqrt_call)
REC(root_rec, "root", "Root", "The nth root of a number.", root_params, &float_info, root_call)
REC(sin_rec, "sin", "Sine", "The sine of an angle.", angle_params, &float_info, trig_call<sin_of>)
REC(cos_rec, "cos", "Cosine", "The cosine of an angle.", angle_params, &float_info,
    trig_call<cos_of>)
REC(tan_rec, "tan", "Tangent", "The tangent of an angle.", angle_params, &float_info,
    trig_call<tan_of>)
REC(asin_rec, "asin", "Arcsine", "The arcsine of a number.", num_value_params, &kind_info<K::Angle>,
    arc_call<asin_of>)
REC(acos_rec, "acos", "Arccosine", "The arccosine of a number.", num_value_params,
    &kind_info<K::Angle>, arc_call<acos_of>)
REC(atan_rec, "atan", "Arctangent", "The arctangent of a number.", num_value_params,
    &kind_info<K::Angle>, atan_call)
REC(atan2_rec, "atan2", "Four-quadrant Arctangent",
    "The angle of a point from the positive horizontal axis.", atan2_params, &kind_info<K::Angle>,
    atan2_call)
REC(sinh_rec, "sinh", "Hyperbolic Sine", "The hyperbolic sine of a number.", float_value_params,
    &float_info, float_call<sinh_of>)
REC(cosh_rec, "cosh", "Hyperbolic Cosine", "The hyperbolic cosine of a number.", float_value_params,
    &float_info, float_call<cosh_of>)
REC(tanh_rec, "tanh", "Hyperbolic Tangent", "The hyperbolic tangent of a number.",
    float_value_params, &float_info, float_call<tanh_of>)
REC(asinh_rec, "asinh", "Inverse Hyperbolic Sine", "The inverse hyperbolic sine of a number.",
    float_value_params, &float_info, float_call<asinh_of>)
REC(acosh_rec, "acosh", "Inverse Hyperbolic Cosine", "The inverse hyperbolic cosine of a number.",
    float_value_params, &float_info, acosh_call)
REC(atanh_rec, "atanh", "Inverse Hyperbolic Tangent", "The inverse hyperbolic tangent of a number.",
    float_value_params, &float_info, atanh_call)
REC(log_rec, "log", "Logarithm", "The logarithm of a number to a base.", log_params, &float_info,
    log_call)
REC(ln_rec, "ln", "Natural Logarithm", "The natural logarithm of a number.", num_value_params,
    &float_info, ln_call)
REC(erf_rec, "erf", "Error Function", "The error function of a number.", float_value_params,
    &float_info, float_call<erf_of>)
REC(norm_rec, "norm", "\U0001D45D-Norm", "The p-norm of a vector of numbers.", norm_params,
    &float_info, norm_call)

const NativeFuncData* const kRecords[] = {&pow_rec,   &exp_rec,   &sqrt_rec, &root_rec, &sin_rec,
                                          &cos_rec,   &tan_rec,   &asin_rec, &acos_rec, &atan_rec,
                                          &atan2_rec, &sinh_rec,  &cosh_rec, &tanh_rec, &asinh_rec,
                                          &acosh_rec, &atanh_rec, &log_rec,  &ln_rec,   &erf_rec};

}  // namespace

// The span views a static array, so callers may keep it. A new record becomes visible to scripts
// only once it is also listed in kRecords.
std::span<const NativeFuncData* const> power_records() { return kRecords; }
// Kept out of kRecords because module() defines it separately, after the integer functions.
const NativeFuncData& norm_record() { return norm_rec; }

}  // namespace morvane::library::calc

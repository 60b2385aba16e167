/*
 * Builds the layout quantities (lengths, ratios, relative lengths, fractions and angles), converts
 * lengths to units and resolves relative amounts against a whole. A length keeps an absolute part
 * and an em part side by side: sums work on each by itself, and conversion to a unit is refused
 * while the em part is non-zero. Constructors that take a plain double turn NaN into 0 through nn.
 * Failed checks and conversions come back as error values for the caller to pass on.
 */
#include "morvane/library/layout/length.hpp"

#include <cmath>
#include <string>

#include "morvane/library/foundations/repr.hpp"

namespace morvane::library {
namespace {
// NaN would spread through later sums and fail comparisons such as `l.em == 0`, so it becomes 0
// here. Infinities pass through unchanged.
double nn(double v) { return std::isnan(v) ? 0.0 : v; }
}  // namespace

Length make_length(Abs abs, Em em) { return Length{abs.to_raw(), em.get()}; }
Length length_pt(double pt) { return Length{nn(pt * Abs::kPt), 0}; }
Length length_em(double em) { return Length{0, nn(em)}; }
Ratio make_ratio(double ratio) { return Ratio{nn(ratio)}; }
Rel make_rel(Ratio rel, Length abs) {
  return Rel{Ratio{nn(rel.v)}, Length{nn(abs.abs), nn(abs.em)}};
}
Fr make_fr(double amount) { return Fr{nn(amount)}; }
Angle angle_rad(double rad) { return Angle{nn(rad)}; }
Angle angle_deg(double deg) { return Angle{nn(deg * kRadiansPerDegree)}; }

// The sums are cleaned again because operands without NaN can still produce one: infinity plus
// minus infinity ends up as 0.
Length& operator+=(Length& a, Length b) {
  a = Length{nn(a.abs + b.abs), nn(a.em + b.em)};
  return a;
}
Length& operator-=(Length& a, Length b) {
  a = Length{nn(a.abs - b.abs), nn(a.em - b.em)};
  return a;
}

// These words are also spliced into the `length.abs.…()` hint below, so they must stay equal to
// the script method names: "inches", not "in".
std::string_view unit_word(LengthUnit unit) {
  switch (unit) {
    case LengthUnit::Pt:
      return "pt";
    case LengthUnit::Mm:
      return "mm";
    case LengthUnit::Cm:
      return "cm";
    case LengthUnit::Inches:
      return "inches";
  }
  return "pt";
}

SourceResult<void> ensure_that_em_is_zero(Length l, Span span, std::string_view unit) {
  if (l.em == 0) return {};
  const std::string u(unit);
  auto d =
      SourceDiagnostic::error(
          span, SharedString("cannot convert a length with non-zero em units (`" + length_repr(l) +
                             "`) to " + u))
          .with_hints(
              {SharedString(
                   "use `length.to-absolute()` to resolve its em component (requires context)"),
               SharedString("or use `length.abs." + u + "()` instead to ignore its em component")});
  return std::unexpected(Diagnostics({std::move(d)}));
}

// The em check comes first, so 2pt + 1em is an error and its em part is not silently dropped.
SourceResult<double> length_in(Length l, LengthUnit unit, Span span) {
  if (auto ok = ensure_that_em_is_zero(l, span, unit_word(unit)); !ok)
    return std::unexpected(std::move(ok.error()));
  const Abs a = length_abs(l);
  switch (unit) {
    case LengthUnit::Pt:
      return a.to_pt();
    case LengthUnit::Mm:
      return a.to_mm();
    case LengthUnit::Cm:
      return a.to_cm();
    case LengthUnit::Inches:
      return a.to_inches();
  }
  return a.to_pt();
}

Diagnostics context_unknown(Span span) {
  return Diagnostics(
      {SourceDiagnostic::error(span, SharedString("can only be used when context is known"))
           .with_hints(
               {SharedString("try wrapping this in a `context` expression"),
                SharedString("the `context` expression should wrap everything that depends on "
                             "this function")})});
}

StrResult<Length> checked_max(Length l) {
  if (l.abs >= 0 && l.em >= 0) return l;
  return std::unexpected(SharedString("length must be positive or zero"));
}
StrResult<Length> checked_min(Length l) {
  if (l.abs <= 0 && l.em <= 0) return l;
  return std::unexpected(SharedString("length must be negative or zero"));
}
// A ratio of zero is refused like a negative one. The ratio is tested before the length, so its
// message wins when both are out of range.
StrResult<Rel> checked_max(Rel r) {
  if (r.rel.v <= 0) return std::unexpected(SharedString("ratio must be positive"));
  if (auto l = checked_max(r.abs); !l) return std::unexpected(std::move(l.error()));
  return r;
}
StrResult<Rel> checked_min(Rel r) {
  if (r.rel.v <= 0) return std::unexpected(SharedString("ratio must be positive"));
  if (auto l = checked_min(r.abs); !l) return std::unexpected(std::move(l.error()));
  return r;
}

Abs RelAbs::relative_to(Abs whole) const {
  // An infinite region times a ratio is no usable length.
  const double product = rel.v * whole.to_raw();
  // Half of a 200pt whole plus 10pt gives 110pt. With an infinite whole the product is infinite,
  // or NaN for a zero ratio; either way only the fixed 10pt remains.
  return (std::isfinite(product) ? Abs::raw(product) : Abs::zero()) + abs;
}

// With 100pt remaining, 1fr out of 4fr gets 25pt. A zero total makes the quotient infinite or NaN
// and yields zero, and a negative remainder yields zero too, so a share is never below zero.
Abs share(Fr self, Fr total, Abs remaining) {
  const double q = self.v / total.v;
  if (!std::isfinite(q) || !remaining.is_finite()) return Abs::zero();
  const Abs s = remaining * q;
  return s > Abs::zero() ? s : Abs::zero();
}

double cos(Angle a) { return std::cos(a.rad); }
double sin(Angle a) { return std::sin(a.rad); }
Angle atan(double x) { return angle_rad(std::atan(x)); }

// A bare length gets ratio 0 and a bare ratio an empty length, so callers handle a single type.
// Other values give the cast error.
HintedStrResult<Rel> Cast<Rel>::from(const Value& v) {
  if (const Length* l = v.get_if<Length>()) return Rel{Ratio{0}, *l};
  if (const Ratio* r = v.get_if<Ratio>()) return Rel{*r, Length{}};
  if (const Rel* r = v.get_if<Rel>()) return *r;
  return std::unexpected(info().error(v));
}

}  // namespace morvane::library

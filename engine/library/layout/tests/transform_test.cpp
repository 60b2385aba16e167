// The affine transform: constructors, composition order, identity and inversion, and
// that no operation lets a NaN or an infinite product through.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <optional>

#include "morvane/library/layout/frame.hpp"

namespace morvane::library {
namespace {

// Checks affine transforms by building them from explicit coefficients, applying them to points
// and comparing the results. A point maps to x' = sx·x + kx·y + tx and y' = ky·x + sy·y + ty, so
// ky feeds x into y and kx feeds y into x. The helper takes ky before kx and the translation in
// points; swapping the two skews would mirror the expected shears. Coefficients are compared
// exactly where the arithmetic allows it and with a tolerance elsewhere.
Transform make(double sx, double ky, double kx, double sy, double tx_pt, double ty_pt) {
  Transform t;
  t.sx = Ratio{sx};
  t.ky = Ratio{ky};
  t.kx = Ratio{kx};
  t.sy = Ratio{sy};
  t.tx = Abs::pt(tx_pt);
  t.ty = Abs::pt(ty_pt);
  return t;
}

// Rejects NaN only; an infinite coefficient still passes.
bool nan_free(const Transform& t) {
  return !std::isnan(t.sx.v) && !std::isnan(t.ky.v) && !std::isnan(t.kx.v) && !std::isnan(t.sy.v) &&
         !std::isnan(t.tx.to_raw()) && !std::isnan(t.ty.to_raw());
}

TEST(Transform, Constructors) {
  EXPECT_TRUE(Transform::identity().is_identity());
  EXPECT_EQ(Transform::translate(Abs::pt(1), Abs::pt(2)), make(1, 0, 0, 1, 1, 2));
  EXPECT_EQ(Transform::scale(Ratio{2}, Ratio{3}), make(2, 0, 0, 3, 0, 0));
  // The rotation by zero has kx = -0, which equals 0.
  const Transform r0 = Transform::rotate(0);
  // Checked through the sign bit, because == cannot tell -0 from 0.
  EXPECT_TRUE(std::signbit(r0.kx.v));
  EXPECT_TRUE(r0.is_identity());
  const Transform r = Transform::rotate(std::numbers::pi / 2);
  // The cosine of the nearest double to π/2 is tiny but not zero, hence the tolerance; the sine
  // rounds to exactly 1.
  EXPECT_NEAR(r.sx.v, 0, 1e-15);
  EXPECT_EQ(r.ky.v, 1);
  EXPECT_EQ(r.kx.v, -1);
  const Transform sx = Transform::skew(0.5, 0);
  EXPECT_EQ(sx.ky.v, 0);
  EXPECT_EQ(sx.kx.v, std::tan(0.5));
  const Transform sy = Transform::skew(0, 0.5);
  EXPECT_EQ(sy.kx.v, 0);
  EXPECT_EQ(sy.ky.v, std::tan(0.5));
}

TEST(Transform, RotateAtKeepsItsPoint) {
  for (double angle : {0.3, 1.0, 2.5, -4.0}) {
    const Point p{Abs::pt(13), Abs::pt(-7)};
    // The centre of a rotation is its fixed point, so any angle has to map p onto itself, up to
    // rounding.
    const Point q = transform(p, Transform::rotate_at(angle, p.x, p.y));
    EXPECT_NEAR(q.x.to_pt(), 13, 1e-9) << angle;
    EXPECT_NEAR(q.y.to_pt(), -7, 1e-9) << angle;
  }
}

TEST(Transform, PreConcatAppliesPrevFirst) {
  const Transform t = Transform::translate(Abs::pt(5), Abs::pt(0));
  const Transform s = Transform::scale(Ratio{2}, Ratio{2});
  const Point p{Abs::pt(1), Abs::pt(0)};
  // The argument acts on the point first: scaling gives 1 × 2 = 2, and the translation then gives
  // 7. In the opposite order it is (1 + 5) × 2 = 12.
  EXPECT_EQ(transform(p, t.pre_concat(s)).x, Abs::pt(7));
  EXPECT_EQ(transform(p, s.pre_concat(t)).x, Abs::pt(12));
  const Transform any = make(2, 0.5, -1, 3, 4, 5);
  EXPECT_EQ(any.pre_concat(Transform::identity()), any);
  EXPECT_EQ(Transform::identity().pre_concat(any), any);
}

TEST(Transform, Inversion) {
  struct Case {
    const char* what;
    Transform t;
    std::optional<Transform> inverse;
  };
  // For the first row, x' = 2x + 10 inverts to 0.5x - 5, and y' = 4y + 20 to 0.25y - 5. Without
  // skew, a zero scale on either axis still yields a result: the plain opposite translation, with
  // the other axis's scale dropped too. With skew, a zero determinant gives no inverse.
  const Case cases[] = {
      {"scale and translate", make(2, 0, 0, 4, 10, 20), make(0.5, 0, 0, 0.25, -5, -5)},
      {"zero x scale", make(0, 0, 0, 3, 5, 6), make(1, 0, 0, 1, -5, -6)},
      {"zero y scale", make(3, 0, 0, 0, 5, 6), make(1, 0, 0, 1, -5, -6)},
      {"determinant zero", make(1, 1, 1, 1, 0, 0), std::nullopt},
      {"shear", make(1, 0, 1, 1, 0, 0), make(1, 0, -1, 1, 0, 0)},
  };
  for (const auto& c : cases) {
    const auto got = c.t.invert();
    // Has to be fatal: the comparisons below dereference the expected inverse whenever there is a
    // result.
    ASSERT_EQ(got.has_value(), c.inverse.has_value()) << c.what;
    if (got) {
      EXPECT_EQ(got->sx.v, c.inverse->sx.v) << c.what;
      EXPECT_EQ(got->ky.v, c.inverse->ky.v) << c.what;
      EXPECT_EQ(got->kx.v, c.inverse->kx.v) << c.what;
      EXPECT_EQ(got->sy.v, c.inverse->sy.v) << c.what;
      // The translation passes through products and a unit conversion, so it is compared with a
      // tolerance, while the coefficients must match exactly.
      EXPECT_TRUE(got->tx.approx_eq(c.inverse->tx)) << c.what;
      EXPECT_TRUE(got->ty.approx_eq(c.inverse->ty)) << c.what;
    }
  }
  // The identity comes back as it is.
  EXPECT_EQ(Transform::identity().invert(), Transform::identity());
  // A determinant of exactly 1e-12 still inverts; just below it does not.
  EXPECT_TRUE(make(1e-12, 0.5, 0, 1, 0, 0).invert().has_value());
  // A nonzero ky keeps this from being a pure scale, and kx = 0 leaves the determinant at sx · sy
  // = 0.5e-12.
  EXPECT_FALSE(make(0.5e-12, 0.5, 0, 1, 0, 0).invert().has_value());
  // Inverting a shear with a translation undoes it.
  const Transform t = make(1, 0.25, 0.5, 2, 3, -4);
  const auto inv = t.invert();
  ASSERT_TRUE(inv);
  // The point (7, 11) goes to (15.5, 19.75) and must come back, which exercises skew, scale and
  // translation together.
  const Point back = transform(transform(Point{Abs::pt(7), Abs::pt(11)}, t), *inv);
  EXPECT_NEAR(back.x.to_pt(), 7, 1e-9);
  EXPECT_NEAR(back.y.to_pt(), 11, 1e-9);
}

TEST(Transform, NoNanOrInfinityLeaksThrough) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_TRUE(nan_free(Transform::rotate(nan)));
  // Sine and cosine of infinity are NaN, so an infinite angle is as harmful as a NaN one.
  EXPECT_TRUE(nan_free(Transform::rotate(inf)));
  EXPECT_TRUE(nan_free(Transform::skew(nan, inf)));
  EXPECT_TRUE(nan_free(Transform::scale(Ratio{nan}, Ratio{inf})));
  EXPECT_TRUE(nan_free(Transform::rotate_at(inf, Abs::inf(), -Abs::inf())));
  // A ratio times a length that overflows contributes nothing to the translation.
  const Transform big = Transform::scale(Ratio{1e308}, Ratio{1e308});
  const Transform far = Transform::translate(Abs::raw(1e308), Abs::raw(1e308));
  // Scaling the translation gives 1e308 × 1e308, which overflows to infinity; that product is
  // dropped, not kept.
  const Transform c = big.pre_concat(far);
  EXPECT_TRUE(c.tx.is_zero());
  EXPECT_TRUE(c.ty.is_zero());
  // Infinite coefficients multiply to NaN in places; those become zero.
  const Transform wild = make(inf, -inf, inf, 0, 0, 0);
  // The first coefficient sums inf × inf and inf × -inf, that is infinity minus infinity.
  EXPECT_TRUE(nan_free(wild.pre_concat(wild)));
  // Either outcome is accepted for such a matrix: no inverse, or one without NaN.
  if (auto inv = wild.invert()) {
    EXPECT_TRUE(nan_free(*inv));
  }
  EXPECT_TRUE(nan_free(*make(inf, 0, 0, inf, 1, 1).invert()));
}

}  // namespace
}  // namespace morvane::library

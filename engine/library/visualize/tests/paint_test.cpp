// Paint casts with their expected-lists, equality and written form.

#include <gtest/gtest.h>

#include "morvane/library/foundations/auto.hpp"
#include "morvane/library/visualize/paint.hpp"

namespace morvane::library {
namespace {

template <class T>
std::string cast_text(const Value& v) {
  auto r = Cast<T>::from(v);
  return r ? "ok" : std::string(r.error().message().view());
}

TEST(Paint, CastsAndExpectedLists) {
  const Value red(make_color(ProcessColor::of(ColorVariant::Rgb, 1, 0, 0, 1)));
  const Value num(std::int64_t{1});
  struct Case {
    std::string got, want;
  };
  const Case cases[] = {
      {cast_text<Paint>(red), "ok"},
      {cast_text<Paint>(Value(Gradient{})), "ok"},
      {cast_text<Paint>(Value(Tiling{})), "ok"},
      {cast_text<Paint>(num), "expected color, gradient, or tiling, found integer"},
      {cast_text<std::optional<Paint>>(Value()), "ok"},
      {cast_text<std::optional<Paint>>(num), "expected color, gradient, tiling, or none, found integer"},
      {cast_text<Smart<Paint>>(Value(AutoValue{})), "ok"},
      {cast_text<Smart<Paint>>(num), "expected color, gradient, tiling, or auto, found integer"},
      {cast_text<Smart<std::optional<Paint>>>(num), "expected color, gradient, tiling, none, or auto, found integer"},
      {cast_text<Paint>(Value()), "expected color, gradient, or tiling, found none"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
  auto back = Cast<Paint>::into(*Cast<Paint>::from(red));
  EXPECT_TRUE(back.get_if<Color>() != nullptr);
  EXPECT_EQ(Cast<std::optional<Paint>>::into(std::nullopt).kind(), Value::Kind::None);
}

TEST(Paint, EqualityAndRepr) {
  const Paint a = Paint::solid(make_color(ProcessColor::of(ColorVariant::Rgb, 0.5f, 0, 0, 1)));
  const Paint b = Paint::solid(make_color(ProcessColor::of(ColorVariant::Rgb, 0.501f, 0, 0, 1)));
  EXPECT_TRUE(a == b);  // through the colours' bytes
  EXPECT_FALSE(a == Paint{Gradient{}});
  EXPECT_EQ(paint_repr(a), "rgb(\"#800000\")");
  EXPECT_EQ(paint_repr(Paint::solid(make_color(ProcessColor::luma(0.5f)))), "luma(50%)");
}

}  // namespace
}  // namespace morvane::library

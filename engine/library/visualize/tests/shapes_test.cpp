// The shape elements beyond what scripts can see: the square's and circle's set rules,
// field indices, folded reads through a style chain and hashing of unset slots.

#include <gtest/gtest.h>

#include "method_support.hpp"
#include "morvane/library/foundations/styles.hpp"
#include "shapes.hpp"

namespace morvane::library {
namespace {

using namespace testing;

// Style properties of one element, innermost first.
class FieldChain final : public StyleChain {
 public:
  const ContentVtable* table = nullptr;
  std::uint8_t field = 0;
  std::vector<Value> values;
  std::optional<Value> get(Element elem, std::uint8_t f) const override {
    if (&elem.table() != table || f != field || values.empty()) return std::nullopt;
    return values[0];
  }
  std::vector<Value> get_all(Element elem, std::uint8_t f) const override {
    if (&elem.table() != table || f != field) return {};
    return values;
  }
};

Arg named_arg(const char* name, Value v) {
  const Span s = node(1, 30);
  return Arg{s, SharedString(name), std::move(v), s};
}

Value pt(double v) { return Value(length_pt(v)); }

TEST(Shapes, SquareSetRuleWritesWidthAndHeight) {
  EngineFx fx;
  Args sized(call_span(), {named_arg("size", pt(4)), named_arg("fill", Value())});
  auto styles = SquareElem::table().set(fx.engine, sized);
  ASSERT_TRUE(styles);
  ASSERT_EQ(styles->list.size(), 3u);
  EXPECT_EQ(styles->list[0].property()->field, 1);
  EXPECT_EQ(styles->list[1].property()->field, 2);
  EXPECT_EQ(styles->list[2].property()->field, SquareElem::k_fill);

  Args height_only(call_span(), {named_arg("height", pt(2))});
  auto one = SquareElem::table().set(fx.engine, height_only);
  ASSERT_TRUE(one);
  ASSERT_EQ(one->list.size(), 1u);
  EXPECT_EQ(one->list[0].property()->field, SquareElem::k_height);

  Args bad(call_span(), {named_arg("radius", Value(std::int64_t{1}))});
  EXPECT_FALSE(CircleElem::table().set(fx.engine, bad));
}

TEST(Shapes, FieldIndices) {
  const struct {
    const ContentVtable& table;
    const char* name;
    std::optional<std::uint8_t> id;
  } cases[] = {
      {RectElem::table(), "radius", 4},       {SquareElem::table(), "radius", 5},
      {SquareElem::table(), "size", {}},      {CircleElem::table(), "radius", {}},
      {PolygonElem::table(), "fill-rule", 1}, {CurveCubic::table(), "control-end", 1},
      {LineElem::table(), "stroke", 4},
  };
  for (const auto& c : cases) EXPECT_EQ(c.table.field_id(c.name), c.id) << c.name;
}

TEST(Shapes, InsetFoldsSideBySide) {
  FieldChain chain;
  chain.table = &RectElem::table();
  chain.field = RectElem::k_inset;
  Sides<std::optional<Rel>> left;
  left.left = Rel{Ratio{}, length_pt(2)};
  chain.values = {Cast<Sides<std::optional<Rel>>>::into(left)};
  const RectElem rect;
  const auto inset = rect.get_inset(chain);
  EXPECT_EQ(inset.left, (Rel{Ratio{}, length_pt(2)}));
  EXPECT_EQ(inset.top, (Rel{Ratio{}, length_pt(5)}));
  EXPECT_EQ(inset.bottom, (Rel{Ratio{}, length_pt(5)}));
}

// Per-side strokes fold side by side and part by part; an inner auto replaces them all.
TEST(Shapes, StrokeFoldsPerSide) {
  using Sides4 = Sides<std::optional<std::optional<Stroke>>>;
  FieldChain chain;
  chain.table = &RectElem::table();
  chain.field = RectElem::k_stroke;
  Stroke thick;
  thick.thickness = Smart<Length>::custom(length_pt(2));
  Sides4 top;
  top.top = std::optional<Stroke>(thick);
  top.left = std::optional<Stroke>();
  chain.values = {Cast<Smart<Sides4>>::into(Smart<Sides4>::custom(top))};

  RectElem rect;
  Stroke red;
  red.paint = Smart<Paint>::custom(Paint::solid(Color{}));
  Sides4 own;
  own.top = std::optional<Stroke>(red);
  rect.stroke = Smart<Sides4>::custom(own);
  const auto folded = rect.get_stroke(chain);
  ASSERT_TRUE(folded.is_custom());
  const Sides4& s = folded.custom_value();
  ASSERT_TRUE(s.top && *s.top);
  EXPECT_EQ((*s.top)->thickness, Smart<Length>::custom(length_pt(2)));
  EXPECT_TRUE((*s.top)->paint.is_custom());
  ASSERT_TRUE(s.left);
  EXPECT_FALSE(*s.left);  // an explicit none is never filled from outside
  EXPECT_FALSE(s.right);

  rect.stroke = Smart<Sides4>();
  EXPECT_TRUE(rect.get_stroke(chain).is_auto());
}

TEST(Shapes, WithStrokeReplacesTheStroke) {
  Stroke a;
  a.thickness = Smart<Length>::custom(length_pt(3));
  Stroke b;
  b.cap = Smart<LineCap>::custom(LineCap::Round);
  const LineElem line = with_stroke(with_stroke(LineElem{}, a), b);
  ASSERT_TRUE(line.stroke);
  EXPECT_EQ(*line.stroke, b);
}

TEST(Shapes, UnsetAndDefaultHashApart) {
  RectElem unset;
  RectElem set;
  set.fill = std::optional<Paint>();
  EXPECT_NE(Content::make(unset).hash128(), Content::make(set).hash128());
  EXPECT_EQ(Content::make(unset).hash128(), Content::make(RectElem{}).hash128());
}

// Fields of scalar types are hashed without building a value; the items must stay those
// of the value scripts see, or equal fields set by a script and by a rule hash apart.
TEST(Shapes, ScalarFieldsHashAsTheirValues) {
  const auto same = [](const auto& field, const Value& as_value) {
    utils::StableHasher direct, through;
    hash_value(direct, field);
    hash_value(through, as_value);
    return direct.finish128() == through.finish128();
  };
  const Length l{3.5, -0.25};
  const Rel r{Ratio{0.5}, Length{-2, 1}};
  const Angle a{1.25};
  EXPECT_TRUE(same(l, Value(l)));
  EXPECT_TRUE(same(r, Value(r)));
  EXPECT_TRUE(same(Rel{}, Value(Rel{})));
  EXPECT_TRUE(same(a, Value(a)));
  EXPECT_TRUE(same(Sizing::rel(r), Value(r)));
  EXPECT_TRUE(same(Sizing{Fr{2}}, Value(Fr{2})));
  EXPECT_TRUE(same(Sizing::automatic(), Value(AutoValue{})));
  // -0 and +0 are kept apart, as the value's hash keeps them.
  EXPECT_FALSE(same(Length{-0.0, 0}, Value(Length{0, 0})));
}

TEST(Shapes, RegularPolygonWithMixedLengthsStartsAtTheOrigin) {
  EngineFx fx;
  auto c = regular_polygon(fx.engine, std::nullopt, std::nullopt, Length{length_pt(2).abs, 1}, 5,
                           call_span());
  ASSERT_TRUE(c);
  const auto& v = c->elem_data<PolygonElem>().vertices;
  ASSERT_EQ(v.size(), 6u);
  // The last point repeats the first only up to rounding.
  for (const Rel& p : {v.front().x, v.front().y}) {
    EXPECT_NEAR(p.abs.abs, 0, 1e-9);
    EXPECT_NEAR(p.abs.em, 0, 1e-12);
  }
  EXPECT_FALSE(c->elem_data<PolygonElem>().fill.has_value());
}

}  // namespace
}  // namespace morvane::library

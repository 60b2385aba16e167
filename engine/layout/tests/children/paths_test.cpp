// Lines, polygons and curves laid out into one region: their frame sizes, the items of
// the curves they draw, strokes and fills, and the errors of infinite sizes.
#include <gtest/gtest.h>

#include <cmath>

#include "morvane/layout/shapes.hpp"
#include "morvane/library/generated/shapes.hpp"
#include "probe.hpp"

namespace morvane::layout::children {
namespace {

using library::Abs;
using library::CurveItem;
using library::Point;
using Kind = CurveItem::Kind;

using Routine = SourceResult<Frame> (*)(const Content&, library::Engine&, const library::Locator&,
                                        const StyleChain&, library::Region);

// Runs `f` on the first element of `kind` in `source` and hands back its frame or its errors. The
// result of `f` travels through the captured `out`, not through the callback's return value, which
// reports success either way. The region expands on neither axis, so a frame takes its size from
// its content.
SourceResult<Frame> shape_of(const std::string& source, library::Element kind, Routine f,
                             Size region = Size{Abs::pt(200), Abs::pt(100)}) {
  SourceResult<Frame> out = Frame{};
  const auto errors = with_first(
      source, kind,
      [&](library::Engine& e, const Content& elem, const StyleChain& s) -> SourceResult<void> {
        // An error of `f` is kept here and does not abort the surrounding compile, so the caller
        // sees exactly what the routine returned.
        out = f(elem, e, {}, s, library::Region{region, {false, false}});
        return {};
      });
  // Errors of the surrounding run, such as source that does not evaluate, take precedence: `out`
  // may then still be the empty frame it started as.
  if (!errors.empty()) return std::unexpected(errors);
  return out;
}

// Gives null unless the frame holds exactly one item and that item is a shape, so a non-null
// result also proves that nothing else was drawn. The pointer leads into `f` and is valid only
// while that frame lives.
const library::Shape* only_shape(const Frame& f) {
  if (f.item_count() != 1) return nullptr;
  const auto* item = std::get_if<library::ShapeItem>(&f.items()[0].second.v);
  return item ? &item->shape : nullptr;
}

Point p(double x, double y) { return Point{Abs::pt(x), Abs::pt(y)}; }

// Both coordinates may differ by a millionth of a point. `i` goes into the failure message to tell
// which item of a curve was wrong.
void expect_point(Point got, Point want, std::size_t i) {
  EXPECT_NEAR(got.x.to_pt(), want.x.to_pt(), 1e-6) << i;
  EXPECT_NEAR(got.y.to_pt(), want.y.to_pt(), 1e-6) << i;
}

TEST(Lines, SizesAndPositions) {
  struct Case {
    const char* name;
    const char* source;
    Size region;
    Size size;
    // `at` is where the shape item sits in the frame and `to` is the end relative to `at`. A line
    // from (10, 10) to (0, 0) therefore sits at (10, 10) with `to` at (-10, -10), in a frame of 10
    // by 10.
    Point at, to;
  };
  const Size r200{Abs::pt(200), Abs::pt(100)};
  // A percentage has nothing finite to refer to here, so 50% must resolve to a length of zero and
  // not to infinity.
  const Size wide{Abs::inf(), Abs::pt(100)};
  const auto sz = [](double w, double h) { return Size{Abs::pt(w), Abs::pt(h)}; };
  const Case cases[] = {
      {"the default line", "#line()", r200, sz(30, 0), p(0, 0), p(30, 0)},
      {"a line at 90 degrees", "#line(angle: 90deg)", r200, sz(0, 30), p(0, 0), p(0, 30)},
      {"a line back to the origin", "#line(start: (10pt, 10pt), end: (0pt, 0pt))", r200, sz(10, 10),
       p(10, 10), p(-10, -10)},
      {"half of 200pt", "#line(length: 50%)", r200, sz(100, 0), p(0, 0), p(100, 0)},
      {"half of an infinite width is nothing", "#line(length: 50%)", wide, sz(0, 0), p(0, 0),
       p(0, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto f = shape_of(c.source, library::LineElem::elem(), shapes::layout_line, c.region);
    ASSERT_TRUE(f) << first_message(f.error());
    EXPECT_NEAR(f->width().to_pt(), c.size.x.to_pt(), 1e-6);
    EXPECT_NEAR(f->height().to_pt(), c.size.y.to_pt(), 1e-6);
    const library::Shape* s = only_shape(*f);
    ASSERT_NE(s, nullptr);
    expect_point(f->items()[0].first, c.at, 0);
    const auto* line = std::get_if<library::Geometry::Line>(&s->geometry.v);
    ASSERT_NE(line, nullptr);
    expect_point(line->to, c.to, 1);
    // No case sets a stroke, so each one must show the default: no fill and a stroke 1 pt thick.
    EXPECT_FALSE(s->fill);
    ASSERT_TRUE(s->stroke);
    EXPECT_NEAR(s->stroke->thickness.to_pt(), 1, 1e-9);
  }
}

// 1e308 still fits a double, yet each routine must answer such a length with its own error instead
// of a frame. The last case holds only a move, which draws nothing but counts for the size and so
// fails as well.
TEST(Shapes, InfiniteSizesFail) {
  struct Case {
    const char* source;
    library::Element kind;
    Routine f;
    const char* message;
  };
  const Case cases[] = {
      {"#line(length: 1e308pt)", library::LineElem::elem(), shapes::layout_line,
       "cannot create line with infinite length"},
      {"#line(start: (1e308pt, 0pt))", library::LineElem::elem(), shapes::layout_line,
       "cannot create line with infinite length"},
      {"#line(end: (-1e308pt, 0pt))", library::LineElem::elem(), shapes::layout_line,
       "cannot create line with infinite length"},
      {"#polygon((0pt, 0pt), (1e308pt, 0pt))", library::PolygonElem::elem(), shapes::layout_polygon,
       "cannot create polygon with infinite size"},
      {"#curve(curve.line((0pt, 1e308pt)))", library::CurveElem::elem(), shapes::layout_curve,
       "cannot create curve with infinite size"},
      {"#curve(curve.move((1e308pt, 0pt)))", library::CurveElem::elem(), shapes::layout_curve,
       "cannot create curve with infinite size"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    auto f = shape_of(c.source, c.kind, c.f);
    ASSERT_FALSE(f);
    // Exactly one error without hints is expected, so a second report of the same problem would
    // fail the test.
    ASSERT_EQ(f.error().size(), 1u);
    EXPECT_EQ(first_message(f.error()), c.message);
    EXPECT_TRUE(f.error()[0].hints.empty());
  }
}

TEST(Polygons, VerticesFillAndStroke) {
  auto none = shape_of("#polygon()", library::PolygonElem::elem(), shapes::layout_polygon);
  ASSERT_TRUE(none);
  // Without vertices there is neither a size nor a shape item.
  EXPECT_EQ(none->size(), Size{});
  EXPECT_TRUE(none->is_empty());

  auto negative = shape_of("#polygon((-10pt, -5pt), (-20pt, -1pt))", library::PolygonElem::elem(),
                           shapes::layout_polygon);
  ASSERT_TRUE(negative);
  // The size is measured from the origin towards positive coordinates only. With vertices at x -10
  // and -20 and y -5 and -1 nothing lies on that side, so the size stays zero while the shape is
  // still drawn.
  EXPECT_EQ(negative->size(), Size{});
  ASSERT_NE(only_shape(*negative), nullptr);

  auto filled = shape_of("#polygon(fill: red, (0pt, 0pt), (10pt, 0pt), (10pt, 20pt))",
                         library::PolygonElem::elem(), shapes::layout_polygon);
  ASSERT_TRUE(filled);
  EXPECT_NEAR(filled->width().to_pt(), 10, 1e-9);
  EXPECT_NEAR(filled->height().to_pt(), 20, 1e-9);
  const library::Shape* s = only_shape(*filled);
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(s->fill);
  // A fill without a stroke of its own switches off the default stroke.
  EXPECT_FALSE(s->stroke);
  const auto& items = std::get<library::Curve>(s->geometry.v).items;
  // Three vertices give a move, two lines and a close, which makes four items.
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[0].kind, Kind::Move);
  EXPECT_EQ(items[3].kind, Kind::Close);
}

// One curve source with the frame size and the exact path items it must produce. Points are
// absolute, even where the source gives them as relative.
struct CurveCase {
  const char* name;
  const char* source;
  Size size;
  std::vector<CurveItem> items;  // none: an empty frame without a shape
};

// Moves and lines use the first point only; the other two stay at their defaults and are not
// compared.
CurveItem mv(double x, double y) { return CurveItem{Kind::Move, {p(x, y), {}, {}}}; }
CurveItem ln(double x, double y) { return CurveItem{Kind::Line, {p(x, y), {}, {}}}; }
// The order is first control point, second control point, end point.
CurveItem cu(Point a, Point b, Point c) { return CurveItem{Kind::Cubic, {a, b, c}}; }
CurveItem cl() { return CurveItem{Kind::Close, {}}; }

TEST(Curves, Components) {
  const auto sz = [](double w, double h) { return Size{Abs::pt(w), Abs::pt(h)}; };
  // An auto control after a cubic mirrors the last control about the current point: (10, 0) about
  // (10, 10) gives (10, 20). After a line there is nothing to mirror, so it is the current point
  // itself. A quadratic becomes a cubic by going two thirds of the way to its control: from 10 to
  // 22 with the control at 10, the second control is 22 + 2/3 * (10 - 22) = 14.
  const CurveCase cases[] = {
      {"no components", "#curve()", Size{}, {}},
      {"a first line starts at the origin",
       "#curve(curve.line((10pt, 5pt)))",
       sz(10, 5),
       {mv(0, 0), ln(10, 5)}},
      {"moves alone draw nothing but count for the size",
       "#curve(curve.move((30pt, 40pt)), curve.move((5pt, 5pt)))",
       sz(30, 40),
       {}},
      {"of two moves only the second is written",
       "#curve(curve.move((30pt, 40pt)), curve.move((5pt, 5pt)), curve.line((10pt, 5pt)))",
       sz(30, 40),
       {mv(5, 5), ln(10, 5)}},
      {"a close right after a move draws nothing",
       "#curve(curve.move((5pt, 5pt)), curve.close())",
       sz(5, 5),
       {}},
      {"a smooth close after lines is a straight-looking cubic",
       "#curve(curve.move((0pt, 0pt)), curve.line((10pt, 0pt)), curve.line((10pt, 10pt)), "
       "curve.close())",
       sz(10, 10),
       {mv(0, 0), ln(10, 0), ln(10, 10), cu(p(10, 10), p(0, 0), p(0, 0)), cl()}},
      {"a straight close writes the close only",
       "#curve(curve.line((10pt, 0pt)), curve.close(mode: \"straight\"))",
       sz(10, 0),
       {mv(0, 0), ln(10, 0), cl()}},
      {"an auto control after a cubic continues it smoothly",
       "#curve(curve.cubic(none, (10pt, 0pt), (10pt, 10pt)), curve.cubic(auto, (20pt, 20pt), "
       "(20pt, 20pt)))",
       sz(20, 20),
       {mv(0, 0), cu(p(0, 0), p(10, 0), p(10, 10)), cu(p(10, 20), p(20, 20), p(20, 20))}},
      {"an auto control after a line is the current point",
       "#curve(curve.line((10pt, 0pt)), curve.cubic(auto, none, (20pt, 0pt)))",
       sz(20, 0),
       {mv(0, 0), ln(10, 0), cu(p(10, 0), p(20, 0), p(20, 0))}},
      {"a quadratic with an auto control after a line is straight",
       "#curve(curve.line((10pt, 0pt)), curve.quad(auto, (22pt, 0pt)))",
       sz(22, 0),
       {mv(0, 0), ln(10, 0), cu(p(10, 0), p(14, 0), p(22, 0))}},
      {"relative points go from the current point",
       "#curve(curve.move((5pt, 5pt)), curve.line((10pt, 0pt), relative: true))",
       sz(15, 5),
       {mv(5, 5), ln(15, 5)}},
      {"a bulge towards larger y enlarges the frame",
       "#curve(curve.cubic((0pt, 30pt), (10pt, 30pt), (10pt, 0pt)))",
       sz(10, 22.5),
       {mv(0, 0), cu(p(0, 30), p(10, 30), p(10, 0))}},
      {"a bulge towards larger x enlarges the frame",
       "#curve(curve.cubic((30pt, 0pt), (30pt, 10pt), (0pt, 10pt)))",
       sz(22.5, 10),
       {mv(0, 0), cu(p(30, 0), p(30, 10), p(0, 10))}},
      {"a bulge towards negative y does not",
       "#curve(curve.cubic((0pt, -30pt), (10pt, -30pt), (10pt, 0pt)))",
       sz(10, 0),
       {mv(0, 0), cu(p(0, -30), p(10, -30), p(10, 0))}},
  };
  for (const CurveCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto f = shape_of(c.source, library::CurveElem::elem(), shapes::layout_curve);
    ASSERT_TRUE(f) << first_message(f.error());
    EXPECT_NEAR(f->width().to_pt(), c.size.x.to_pt(), 1e-6);
    EXPECT_NEAR(f->height().to_pt(), c.size.y.to_pt(), 1e-6);
    // An empty list stands for a frame without items, where `only_shape` would give null, so the
    // checks below are skipped.
    if (c.items.empty()) {
      EXPECT_TRUE(f->is_empty());
      continue;
    }
    const library::Shape* s = only_shape(*f);
    ASSERT_NE(s, nullptr);
    const auto& items = std::get<library::Curve>(s->geometry.v).items;
    // The counts must agree before the loop, which indexes both lists by the length of the first.
    ASSERT_EQ(items.size(), c.items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
      EXPECT_EQ(items[i].kind, c.items[i].kind) << i;
      // How many points carry meaning: three for a cubic, none for a close and one for a move or a
      // line.
      const int n = items[i].kind == Kind::Cubic ? 3 : items[i].kind == Kind::Close ? 0 : 1;
      for (int k = 0; k < n; ++k) expect_point(items[i].p[k], c.items[i].p[k], i);
    }
  }
}

TEST(Curves, FillWithoutStrokeAndAHundredThousandSegments) {
  auto filled = shape_of("#curve(fill: red, curve.line((10pt, 10pt)), curve.line((0pt, 10pt)))",
                         library::CurveElem::elem(), shapes::layout_curve);
  ASSERT_TRUE(filled);
  ASSERT_NE(only_shape(*filled), nullptr);
  EXPECT_TRUE(only_shape(*filled)->fill);
  // As with polygons, giving a fill alone removes the default stroke.
  EXPECT_FALSE(only_shape(*filled)->stroke);

  // Every line is relative and goes down by 1 pt, so the height equals the number of segments,
  // while x moves on by 0 to 6 pt.
  auto many = shape_of(
      "#curve(..range(100000).map(i => curve.line((calc.rem(i, 7) * 1pt, 1pt), relative: true)))",
      library::CurveElem::elem(), shapes::layout_curve);
  ASSERT_TRUE(many) << first_message(many.error());
  const auto& items = std::get<library::Curve>(only_shape(*many)->geometry.v).items;
  // The 100000 lines plus the one move that opens the path.
  EXPECT_EQ(items.size(), 100001u);
  // The tolerance is wider than elsewhere because rounding can add up over 100000 relative steps.
  EXPECT_NEAR(many->height().to_pt(), 100000, 1e-3);
}

}  // namespace
}  // namespace morvane::layout::children

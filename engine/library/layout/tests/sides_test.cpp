// Sides, corners and axes: dictionary forms, their messages, read-back, resolution.

#include "morvane/library/layout/sides.hpp"

#include <gtest/gtest.h>

#include "layout_support.hpp"

namespace morvane::library {
namespace {

using namespace testing;
using RelSides = Sides<std::optional<Rel>>;
using RelCorners = Corners<std::optional<Rel>>;

// Checks how script values turn into sides, corners and axes, how they are read back, and how
// relative amounts resolve against a size. The show overloads flatten a result into one line, in
// the order left, top, right, bottom for sides and clockwise from the top left for corners.
// cast_text joins them with the error text, so each table row compares a single string. A part
// that no key covered prints as "unset", which is distinct from zero.
std::string show(const std::optional<Rel>& r) { return r ? repr(Value(*r)) : "unset"; }
std::string show(const RelSides& s) {
  return show(s.left) + " / " + show(s.top) + " / " + show(s.right) + " / " + show(s.bottom);
}
std::string show(const RelCorners& c) {
  return show(c.top_left) + " / " + show(c.top_right) + " / " + show(c.bottom_right) + " / " +
         show(c.bottom_left);
}
// T selects both the cast and, through overload resolution, the matching show. Hints are kept in
// the error text.
template <class T>
std::string cast_text(const Value& v) {
  auto r = Cast<T>::from(v);
  if (!r) return hinted_text(r.error());
  return show(*r);
}

TEST(Sides, FromValues) {
  struct Case {
    Value v;
    const char* want;
  };
  // The most specific key wins: "left" beats "x", which beats "rest". With rest 1pt, top 3pt and y
  // 2pt, the top is 3pt, the bottom 2pt and the others 1pt. The valid keys are listed only if the
  // dictionary also held a known key, so "middle" alone gets the short message. A single value
  // applies to all four sides.
  const Case cases[] = {
      {DictOf({}), "unset / unset / unset / unset"},
      {Pt(2), "0% + 2pt / 0% + 2pt / 0% + 2pt / 0% + 2pt"},
      {DictOf({{"x", Pt(1)}, {"left", Pt(2)}}), "0% + 2pt / unset / 0% + 1pt / unset"},
      {DictOf({{"rest", Pt(1)}, {"y", Pct(5)}}), "0% + 1pt / 5% + 0pt / 0% + 1pt / 5% + 0pt"},
      {DictOf({{"rest", Pt(1)}, {"top", Pt(3)}, {"y", Pt(2)}}),
       "0% + 1pt / 0% + 3pt / 0% + 1pt / 0% + 2pt"},
      {DictOf({{"left", Pt(1)}, {"middle", Pt(2)}}),
       "error: unexpected key \"middle\", valid keys are \"left\", \"top\", \"right\", \"bottom\", \"x\", \"y\", "
       "and \"rest\""},
      {DictOf({{"middle", Pt(2)}}), "error: unexpected key \"middle\""},
      {DictOf({{"a", Pt(2)}, {"b", Pt(2)}}), "error: unexpected keys \"a\" and \"b\""},
      {DictOf({{"left", S("x")}, {"top", I(1)}}), "error: expected relative length, found string"},
      {Value(), "error: expected relative length or dictionary, found none"},
  };
  for (const auto& c : cases) EXPECT_EQ(cast_text<RelSides>(c.v), c.want) << repr(c.v);
}

TEST(Sides, AMemberErrorIsTheMembersOwn) {
  // The member cast's error, not naming the key; "rest" is cast first.
  EXPECT_EQ(cast_text<RelSides>(DictOf({{"top", I(1)}, {"rest", S("a")}})),
            "error: expected relative length, found string");
}

TEST(Sides, TenThousandStrayKeysGiveOneMessage) {
  // The one known key makes the message end with the list of valid keys; without it the text would
  // stop after the stray ones.
  std::vector<std::pair<std::string, Value>> entries = {{"left", Pt(1)}};
  for (int i = 0; i < 10000; ++i) entries.emplace_back("k" + std::to_string(i), Pt(1));
  Dict d;
  for (auto& [k, v] : entries) dict_insert(d, k, v);
  auto r = Cast<RelSides>::from(Value(d));
  ASSERT_FALSE(r);
  // The view points into the error held by r, so r has to outlive it.
  const std::string_view msg = r.error().message().view();
  EXPECT_TRUE(msg.starts_with("unexpected keys \"k0\", \"k1\", "));
  EXPECT_TRUE(msg.ends_with(
      ", valid keys are \"left\", \"top\", \"right\", \"bottom\", \"x\", \"y\", and \"rest\""));
  EXPECT_EQ(d.size(), 10001u);  // the caller's dictionary is unchanged
}

TEST(Sides, ReadBack) {
  const Rel a = make_rel(Ratio{0}, Length{127, 0}), b = make_rel(Ratio{0.5}, Length{});
  // Four equal sides fold back into the single value they could have been written as.
  EXPECT_EQ(repr(Cast<RelSides>::into(RelSides::splat(a))), "0% + 1pt");
  // One differing side is enough to give a dictionary with each set side spelled out; it goes over
  // several lines when it is long.
  EXPECT_EQ(repr(Cast<RelSides>::into(RelSides{a, a, a, b})),
            "(\n  left: 0% + 1pt,\n  top: 0% + 1pt,\n  right: 0% + 1pt,\n  bottom: 50% + 0pt,\n)");
  // An unset side is left out, so even three equal sides stay a dictionary and reading it back
  // keeps the gap. With nothing set the result is the empty dictionary.
  EXPECT_EQ(repr(Cast<RelSides>::into(RelSides{a, std::nullopt, a, a})),
            "(left: 0% + 1pt, right: 0% + 1pt, bottom: 0% + 1pt)");
  EXPECT_EQ(repr(Cast<RelSides>::into(RelSides{})), "(:)");
  EXPECT_EQ(
      repr(Cast<RelCorners>::into(RelCorners{a, b, a, a})),
      "(\n  top-left: 0% + 1pt,\n  top-right: 50% + 0pt,\n  bottom-right: 0% + 1pt,\n  bottom-left: 0% + 1pt,\n)");
}

TEST(Corners, FromValues) {
  struct Case {
    Value v;
    const char* want;
  };
  // A named corner beats "rest", and "rest" beats the edge keys: with left 5pt and rest 1pt, no
  // corner gets 5pt. Where two edges meet, "top" beats "left", so top 2pt and left 3pt give 2pt at
  // the top left and 3pt at the bottom left; the bottom right touches neither and stays unset. "x"
  // and "y" are not keys here.
  const Case cases[] = {
      {DictOf({{"left", Pt(5)}, {"rest", Pt(1)}}), "0% + 1pt / 0% + 1pt / 0% + 1pt / 0% + 1pt"},
      {DictOf({{"top", Pt(2)}, {"left", Pt(3)}}), "0% + 2pt / 0% + 2pt / unset / 0% + 3pt"},
      {DictOf({{"top-left", Pt(2)}, {"rest", Pt(1)}}), "0% + 2pt / 0% + 1pt / 0% + 1pt / 0% + 1pt"},
      {Pct(10), "10% + 0pt / 10% + 0pt / 10% + 0pt / 10% + 0pt"},
      {DictOf({{"top", Pt(2)}, {"x", Pt(3)}}),
       "error: unexpected key \"x\", valid keys are \"top-left\", \"top-right\", \"bottom-right\", \"bottom-left\", "
       "\"left\", \"top\", \"right\", \"bottom\", and \"rest\""},
      {DictOf({{"x", Pt(3)}}), "error: unexpected key \"x\""},
      {S("a"), "error: expected relative length or dictionary, found string"},
  };
  for (const auto& c : cases) EXPECT_EQ(cast_text<RelCorners>(c.v), c.want) << repr(c.v);
}

TEST(Axes, FromValues) {
  auto text = [](const Value& v) {
    auto r = Cast<Axes<Rel>>::from(v);
    if (!r) return hinted_text(r.error());
    return repr(Value(r->x)) + ", " + repr(Value(r->y));
  };
  // Too few and too many items share this message, the empty array included.
  const std::string two =
      "error: array must contain exactly two items | the first item determines the value for "
      "the X axis and the second item the value for the Y axis";
  EXPECT_EQ(text(Arr({Pt(1), Pct(50)})), "0% + 1pt, 50% + 0pt");
  EXPECT_EQ(text(Arr({Pt(1), Pt(2), Pt(3)})), two);
  EXPECT_EQ(text(Arr({})), two);
  // Unlike sides, axes take no dictionary, not even one with the key "x".
  EXPECT_EQ(text(DictOf({{"x", Pt(1)}})), "error: expected array, found dictionary");
  EXPECT_EQ(text(Arr({S("a"), Pt(1)})), "error: expected relative length, found string");
  auto none = Cast<std::optional<Axes<Rel>>>::from(Value());
  // The first check is that the cast succeeded, the second that it produced an empty optional.
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);
  auto wrong = Cast<std::optional<Axes<Rel>>>::from(I(1));
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error().message().view(), "expected array or none, found integer");
  const Axes<Rel> pts[] = {{make_rel(Ratio{0}, Length{127, 0}), make_rel(Ratio{0.5}, Length{})}};
  // The trailing comma marks an array of one item, here a single point that is itself an array of
  // two.
  EXPECT_EQ(repr(points_into_value(pts)), "((0% + 1pt, 50% + 0pt),)");
}

TEST(Geometry, Resolution) {
  const RelAbs half{Ratio{0.5}, Abs::zero()};
  // Left and right resolve against the width, top and bottom against the height: half of 200pt is
  // 100pt, half of 100pt is 50pt.
  const auto s = relative_to(Sides<RelAbs>::splat(half), Size{Abs::pt(200), Abs::pt(100)});
  EXPECT_EQ(s, (Sides<Abs>{Abs::pt(100), Abs::pt(50), Abs::pt(100), Abs::pt(50)}));
  EXPECT_TRUE(is_zero(Sides<RelAbs>{}));
  EXPECT_FALSE(is_zero(Sides<RelAbs>::splat(half)));
  // An infinite region times a ratio counts as zero.
  EXPECT_EQ(half.relative_to(Abs::inf()), Abs::zero());
  // Zero times infinity would be NaN; the ratio part counts as zero and the absolute 1pt survives.
  EXPECT_EQ((RelAbs{Ratio{0}, Abs::pt(1)}.relative_to(Abs::inf())), Abs::pt(1));
  const Size space{Abs::raw(10), Abs::raw(10)};
  // Each axis has its own tolerance: an excess of 0.00009 raw units fits, 0.0002 on one axis alone
  // does not.
  EXPECT_TRUE(fits(space, Size{Abs::raw(10.00009), Abs::raw(10)}));
  EXPECT_FALSE(fits(space, Size{Abs::raw(10), Abs::raw(10.0002)}));
  // Each component uses its own extent: x is half of 10pt, and y has no ratio and keeps its 3pt.
  const auto p =
      relative_to(Axes<RelAbs>{half, RelAbs{Ratio{0}, Abs::pt(3)}}, Size{Abs::pt(10), Abs::pt(10)});
  EXPECT_EQ(p, (Point{Abs::pt(5), Abs::pt(3)}));
}

}  // namespace
}  // namespace morvane::library

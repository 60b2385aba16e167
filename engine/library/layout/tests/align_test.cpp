// Directions and alignments: tables, "+", restricted variants, methods, resolution, folding.

#include "morvane/library/layout/dir.hpp"

#include <gtest/gtest.h>

#include "layout_support.hpp"
#include "morvane/library/foundations/fields.hpp"
#include "morvane/library/foundations/ops.hpp"
#include "morvane/library/text/lang.hpp"

namespace morvane::library {
namespace {

using namespace testing;

Value A(Alignment a) { return into_dyn(a); }
Value D(Dir d) { return into_dyn(d); }
Type dir_type() { return Type{&Dir::type_record()}; }
Type align_type() { return Type{&Alignment::type_record()}; }
// Success and failure both become text, so a case table can hold either in one column.
std::string op_text(const ops::Result& r) { return r ? repr(*r) : hinted_text(r.error()); }

TEST(Dir, DerivedQuantities) {
  struct Case {
    Dir d;
    const char *axis, *sign, *start, *end, *inv;
  };
  // Expected results are in repr form: the axis is a string and keeps its quotes, while alignments
  // and directions print bare. The sign is 1 for directions that run rightwards or downwards and
  // -1 for the other two.
  const Case cases[] = {
      {kLtr, "\"horizontal\"", "1", "left", "right", "rtl"},
      {kRtl, "\"horizontal\"", "-1", "right", "left", "ltr"},
      {kTtb, "\"vertical\"", "1", "top", "bottom", "btt"},
      {kBtt, "\"vertical\"", "-1", "bottom", "top", "ttb"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(call_method(dir_type(), "axis", {D(c.d)}), c.axis);
    EXPECT_EQ(call_method(dir_type(), "sign", {D(c.d)}), c.sign);
    EXPECT_EQ(call_method(dir_type(), "start", {D(c.d)}), c.start);
    EXPECT_EQ(call_method(dir_type(), "end", {D(c.d)}), c.end);
    EXPECT_EQ(call_method(dir_type(), "inv", {D(c.d)}), c.inv);
    // Inverting twice must give back the starting direction.
    EXPECT_EQ(c.d.inv().inv(), c.d);
  }
}

TEST(Dir, FromAndToSides) {
  struct Case {
    Alignment side;
    const char *from, *to;
  };
  const char* no_side = "error: cannot convert this alignment to a side";
  // `from` names the side where the direction starts and `to` the side where it ends, so `left`
  // gives ltr for one and rtl for the other. Only the four physical sides convert: `start` depends
  // on the text direction, centered values are no side, and a 2D alignment names two.
  const Case cases[] = {
      {kLeft, "ltr", "rtl"},
      {kTop, "ttb", "btt"},
      {kRight, "rtl", "ltr"},
      {kBottom, "btt", "ttb"},
      {kCenter, no_side, no_side},
      {kStart, no_side, no_side},
      {kHorizon, no_side, no_side},
      {Alignment::both(HAlignment::Left, VAlignment::Top), no_side, no_side},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(call_method(dir_type(), "from", {A(c.side)}), c.from) << c.side.repr();
    EXPECT_EQ(call_method(dir_type(), "to", {A(c.side)}), c.to) << c.side.repr();
  }
  // The next four checks cover an argument of the wrong type, a missing one, a surplus one and a
  // wrong receiver.
  EXPECT_EQ(call_method(dir_type(), "from", {I(1)}), "error: expected alignment, found integer");
  EXPECT_EQ(call_method(dir_type(), "from", {}), "error: missing argument: side");
  // The receiver is itself the first positional argument, so the integer after it is what remains
  // and gets refused.
  EXPECT_EQ(call_method(dir_type(), "inv", {D(kLtr), I(1)}), "error: unexpected argument");
  EXPECT_EQ(call_method(dir_type(), "inv", {A(kLeft)}),
            "error: expected direction, found alignment");
}

TEST(Dir, TypeScopeAndValues) {
  std::vector<std::string> names;
  for (const auto& [name, binding] : type_scope(dir_type())) names.push_back(name);
  // Comparing vectors checks the order too: the constants come before the methods.
  EXPECT_EQ(names, (std::vector<std::string>{"ltr", "rtl", "ttb", "btt", "from", "to", "axis",
                                             "sign", "start", "end", "inv"}));
  EXPECT_EQ(repr(type_scope(dir_type()).get("rtl")->value), "rtl");
  EXPECT_EQ(type_name_of(D(kRtl)), "direction");
  EXPECT_TRUE(ops::equal(D(kRtl), D(kRtl)));
  EXPECT_FALSE(ops::equal(D(kRtl), D(kLtr)));
  // The type has no constructor, so it cannot be called to make a direction.
  EXPECT_FALSE(type_constructor(dir_type()));
}

TEST(Alignment, Addition) {
  const Alignment lt = Alignment::both(HAlignment::Left, VAlignment::Top);
  struct Case {
    Alignment a, b;
    const char* want;
  };
  // A sum needs one purely horizontal and one purely vertical operand, in either order, and prints
  // the horizontal part first. A 2D operand always fails, even if the other repeats a part it
  // already has, as `left` does with left + top.
  const Case cases[] = {
      {kTop, kRight, "right + top"},
      {kRight, kTop, "right + top"},
      {kLeft, kLeft, "error: cannot add two horizontal alignments"},
      {kTop, kBottom, "error: cannot add two vertical alignments"},
      {kLeft, lt, "error: cannot add a horizontal and a 2D alignment"},
      {lt, kLeft, "error: cannot add a horizontal and a 2D alignment"},
      {lt, kBottom, "error: cannot add a vertical and a 2D alignment"},
      {kTop, lt, "error: cannot add a vertical and a 2D alignment"},
      {lt, lt, "error: cannot add two 2D alignments"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(op_text(ops::add(A(c.a), A(c.b))), c.want) << c.a.repr() << c.b.repr();
  // The sums must be equal as values, not just print alike.
  EXPECT_TRUE(ops::equal(*ops::add(A(kTop), A(kRight)), *ops::add(A(kRight), A(kTop))));
  EXPECT_EQ(op_text(ops::add(A(kTop), I(1))), "error: cannot add alignment and integer");
}

TEST(Alignment, InversesAxesAndFields) {
  struct Case {
    Alignment a;
    const char *inv, *axis;
  };
  // Each component is inverted on its own, so left + bottom becomes right + top, and `center` and
  // `horizon` map to themselves. The axis is none once both components are present.
  const Case cases[] = {
      {kStart, "end", "\"horizontal\""},
      {kLeft, "right", "\"horizontal\""},
      {kCenter, "center", "\"horizontal\""},
      {kHorizon, "horizon", "\"vertical\""},
      {kBottom, "top", "\"vertical\""},
      {Alignment::both(HAlignment::Left, VAlignment::Bottom), "right + top", "none"},
      {Alignment::both(HAlignment::Center, VAlignment::Horizon), "center + horizon", "none"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(call_method(align_type(), "inv", {A(c.a)}), c.inv);
    EXPECT_EQ(call_method(align_type(), "axis", {A(c.a)}), c.axis);
  }
  // Both mean the middle, but on different axes, so they must not compare equal.
  EXPECT_FALSE(ops::equal(A(kCenter), A(kHorizon)));
  auto field = [](Alignment a, const char* name) {
    // This error is a plain message, so the prefix that marks failures in the expected texts is
    // added by hand.
    auto r = fields::field(A(a), name);
    return r ? repr(*r) : "error: " + std::string(r.error().view());
  };
  // A component that the alignment lacks reads as none; only an unknown field name is an error.
  EXPECT_EQ(field(kTop, "x"), "none");
  EXPECT_EQ(field(Alignment::both(HAlignment::Left, VAlignment::Bottom), "y"), "bottom");
  EXPECT_EQ(field(kLeft, "x"), "left");
  EXPECT_EQ(field(kLeft, "z"), "error: alignment does not contain field \"z\"");
  std::vector<std::string> names;
  for (const auto& [name, binding] : type_scope(align_type())) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"start", "left", "center", "right", "end", "top",
                                             "horizon", "bottom", "axis", "inv"}));
}

TEST(Alignment, RestrictedVariants) {
  const Alignment cb = Alignment::both(HAlignment::Center, VAlignment::Bottom);
  const Alignment ch = Alignment::both(HAlignment::Center, VAlignment::Horizon);
  // Takes any result type, since each restricted cast below returns a different one.
  auto text = [](auto r) -> std::string { return r ? "ok" : hinted_text(r.error()); };
  EXPECT_EQ(text(Cast<HAlignment>::from(A(kTop))),
            "error: expected `start`, `left`, `center`, `right`, or `end`, found top");
  EXPECT_EQ(text(Cast<OuterHAlignment>::from(A(kCenter))),
            "error: expected `start`, `left`, `right`, or `end`, found center");
  // A 2D value is refused for a one-axis target even though its vertical part, `horizon`, would be
  // accepted alone.
  EXPECT_EQ(text(Cast<VAlignment>::from(A(ch))),
            "error: expected `top`, `horizon`, or `bottom`, found center + horizon");
  EXPECT_EQ(text(Cast<OuterVAlignment>::from(A(kHorizon))),
            "error: expected `top` or `bottom`, found horizon");
  // A value of another type gets the general "expected alignment" message instead of the list of
  // variants.
  EXPECT_EQ(text(Cast<OuterVAlignment>::from(S("top"))), "error: expected alignment, found string");
  using PageNumberAlign = SpecificAlignment<HAlignment, OuterVAlignment>;
  using EquationNumberAlign = SpecificAlignment<OuterHAlignment, VAlignment>;
  // The horizontal and vertical parts are narrowed separately, each against its own set.
  auto page = Cast<PageNumberAlign>::from(A(cb));
  ASSERT_TRUE(page);
  EXPECT_EQ(page->h, HAlignment::Center);
  EXPECT_EQ(page->v, OuterVAlignment::Bottom);
  // `center` passes the horizontal check, so the message names just the failing part, `horizon`,
  // and not the whole alignment.
  EXPECT_EQ(text(Cast<PageNumberAlign>::from(A(ch))),
            "error: expected `top` or `bottom`, found horizon");
  // A value with only a horizontal part still has to pass the horizontal restriction.
  EXPECT_EQ(text(Cast<EquationNumberAlign>::from(A(kCenter))),
            "error: expected `start`, `left`, `right`, or `end`, found center");
  EXPECT_EQ(text(Cast<Smart<Alignment>>::from(I(1))),
            "error: expected alignment or auto, found integer");
  EXPECT_EQ(to_outer_h(kEnd).value(), OuterHAlignment::End);
  EXPECT_EQ(to_outer_h(kLeft).value(), OuterHAlignment::Left);
}

TEST(Alignment, ResolutionAgainstTheTextDirection) {
  using R = ResolvedAlignment;
  const Dir ar = text_dir(std::nullopt, *text::Lang::parse("ar"));
  const Dir en = text_dir(std::nullopt, text::Lang::kEnglish);
  EXPECT_EQ(ar, kRtl);
  EXPECT_EQ(en, kLtr);
  // An explicit direction wins over the one implied by the language; Hebrew would otherwise run
  // right to left.
  EXPECT_EQ(text_dir(kLtr, *text::Lang::parse("he")), kLtr);
  struct Case {
    Alignment a;
    Dir dir;
    R x, y;
  };
  // In resolved terms, Start is the left or top edge and End the right or bottom one. `start` and
  // `end` follow the text direction, so `start` in Arabic gives End, while `left` stays Start. A
  // missing horizontal part acts as `start`, which is why `bottom` gives x End in Arabic but x
  // Start in English; a missing vertical part acts as `top`.
  const Case cases[] = {
      {kStart, ar, R::End, R::Start},
      {kLeft, ar, R::Start, R::Start},
      {kEnd, en, R::End, R::Start},
      {Alignment::both(HAlignment::End, VAlignment::Horizon), ar, R::Start, R::Center},
      {kBottom, en, R::Start, R::End},
      {kBottom, ar, R::End, R::End},
      {kRight, kBtt, R::End, R::Start},
      {Alignment::both(HAlignment::Start, VAlignment::Top), ar, R::End, R::Start},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(resolve(c.a, c.dir), (Axes<R>{c.x, c.y})) << c.a.repr() << " " << c.dir.repr();
  }
  EXPECT_EQ(resolve(OuterHAlignment::Start, ar), R::End);
  // The length is the free space: Center puts half of it before the content, End all of it and
  // Start none.
  EXPECT_EQ(position(R::Center, Abs::pt(10)), Abs::pt(5));
  EXPECT_EQ(position(R::End, Abs::pt(10)), Abs::pt(10));
  EXPECT_EQ(position(R::Start, Abs::pt(10)), Abs::zero());
}

TEST(Alignment, Folding) {
  const Alignment cb = Alignment::both(HAlignment::Center, VAlignment::Bottom);
  const Alignment start_top = Alignment::both(HAlignment::Start, VAlignment::Top);
  // The first argument is the inner setting. It wins on each axis it names, and the outer one
  // fills the rest.
  EXPECT_EQ(fold(kLeft, cb).repr(), "left + bottom");
  EXPECT_EQ(fold(kBottom, kRight).repr(), "right + bottom");
  // When both name only the horizontal axis, the outer value is dropped and no vertical part is
  // invented.
  EXPECT_EQ(fold(kLeft, kRight).repr(), "left");
  EXPECT_EQ(fold(kTop, kBottom).repr(), "top");
  EXPECT_EQ(fold(cb, kLeft).repr(), "center + bottom");
  // The inner call gives right + horizon, since both its parts are set; `left` then replaces just
  // the horizontal part.
  EXPECT_EQ(
      fold(kLeft, fold(Alignment::both(HAlignment::Right, VAlignment::Horizon), start_top)).repr(),
      "left + horizon");
}

}  // namespace
}  // namespace morvane::library

// What markup cannot reach of the layout elements: the inline element's refusal, the
// shared page breaks and spacing hole, attached spacing, callback bodies, and fields
// folded with an element's own value.

#include <gtest/gtest.h>

#include "layout.hpp"
#include "layout_support.hpp"
#include "morvane/library/foundations/dict.hpp"
#include "morvane/library/foundations/styles.hpp"
#include "morvane/library/generated/text.hpp"
#include "morvane/library/layout/elements.hpp"

namespace morvane::library {
namespace {

using namespace testing;

// Builds unnamed arguments, each with its own span, numbered from 20 upwards. The same span serves
// the argument and its value.
std::vector<Arg> positional(std::vector<Value> vs) {
  std::vector<Arg> out;
  std::uint64_t n = 20;
  for (auto& v : vs) {
    const Span s = node(1, n++);
    out.push_back(Arg{s, std::nullopt, std::move(v), s});
  }
  return out;
}

Content text(const char* t) { return Content::make(TextElem{Str{SharedString(t)}}); }
// The cast result is used without a check, so the value must be one that Spacing accepts, such as
// a length, ratio, relative length or fraction.
Spacing spacing(Value v) { return *Cast<Spacing>::from(v); }

TEST(InlineElem, CannotBeMadeByMarkup) {
  EngineFx fx;
  Args none(kCallSpan, {});
  auto made = InlineElem::table().construct(fx.engine, none);
  ASSERT_FALSE(made);
  EXPECT_EQ(made.error()[0].message.view(), "cannot be constructed manually");
  // A set rule does not fail on a stray argument. It succeeds with no styles and leaves the
  // argument in the list, while constructing the element above is an error.
  Args one(kCallSpan, positional({I(1)}));
  auto set = InlineElem::table().set(fx.engine, one);
  ASSERT_TRUE(set);
  EXPECT_TRUE(set->empty());
  EXPECT_EQ(one.items().size(), 1u);  // left for the caller to refuse
  // With no fields in the table, the body cannot be found by name either.
  EXPECT_TRUE(InlineElem::table().fields.empty());
  EXPECT_FALSE(InlineElem::table().field_id("body"));
}

TEST(InlineElem, EqualityIgnoresTheBodyAndTheHashDoesNot) {
  // The leading plus turns the captureless lambda into a plain function pointer, the form in which
  // the callback is stored beside its captured content.
  auto f1 =
      +[](const Content&, Engine&, const Locator&, const StyleChain&,
          Size) -> SourceResult<std::vector<InlineItem>> { return std::vector<InlineItem>{}; };
  auto f2 = +[](const Content&, Engine&, const Locator&, const StyleChain&,
                Size) -> SourceResult<std::vector<InlineItem>> {
    return std::vector<InlineItem>{InlineItem{InlineItem::Space{Abs::pt(1), true}}};
  };
  // The two elements differ in captured text and in function, yet must compare equal; only the
  // hash tells them apart.
  const Content a = Content::make(InlineElem{InlineCallback{text("a"), f1}});
  const Content b = Content::make(InlineElem{InlineCallback{text("b"), f2}});
  EXPECT_EQ(a, b);
  EXPECT_NE(a.hash128(), b.hash128());
  EXPECT_NE(a.debug().find("InlineCallback"), std::string::npos);
}

TEST(SharedElements, BuiltOnceWithTheirCells) {
  // Comparing addresses shows that repeated calls hand out the same object rather than equal
  // copies.
  EXPECT_EQ(&shared_weak_pagebreak(), &shared_weak_pagebreak());
  const auto& weak = shared_weak_pagebreak().elem_data<PagebreakElem>();
  EXPECT_EQ(weak.weak, true);
  // Unset is not the same as false: the stored fields stay empty, and the getters further down
  // supply the defaults from an empty chain.
  EXPECT_FALSE(weak.to);
  EXPECT_FALSE(weak.boundary);
  const auto& boundary = shared_boundary_pagebreak().elem_data<PagebreakElem>();
  EXPECT_EQ(boundary.weak, true);
  EXPECT_EQ(boundary.boundary, true);
  const StyleChain empty;
  EXPECT_TRUE(weak.get_weak(empty));
  EXPECT_FALSE(weak.get_to(empty));
  EXPECT_FALSE(weak.get_boundary(empty));
  EXPECT_TRUE(boundary.get_boundary(empty));
  // The debug text keeps the difference visible: a stored value prints as Some, an unset one as
  // None.
  EXPECT_EQ(shared_weak_pagebreak().debug(),
            "PagebreakElem { weak: Some(true), to: None, boundary: None }");

  EXPECT_EQ(&shared_hole(), &shared_hole());
  // The hole is a weak horizontal spacing of zero width, and its amount reads back as an ordinary
  // length.
  const auto& hole = shared_hole().elem_data<HElem>();
  EXPECT_EQ(hole.weak, true);
  EXPECT_TRUE(hole.amount.is_zero());
  EXPECT_EQ(repr(Cast<Spacing>::into(hole.amount)), "0pt");
}

TEST(Spacing, ZeroAmounts) {
  // An amount is zero only if all its parts are, so a length with either part at 1 is not.
  // Negative zero counts as zero, as does a difference that cancels out exactly.
  const std::pair<Value, bool> cases[] = {
      {Value(Length{}), true},
      {Value(Ratio{0}), true},
      {Value(Length{0, 0}), true},
      {Value(Fr{0}), true},
      {Value(Length{Abs::pt(1).to_raw() - Abs::pt(1).to_raw(), 0}), true},
      {Value(Rel{Ratio{0}, Length{-0.0, 0}}), true},
      {Value(Length{1, 0}), false},
      {Value(Length{0, 1}), false},
      {Value(Ratio{0.5}), false},
      {Value(Fr{1}), false},
  };
  // The printed value identifies the failing case, as all cases share this line.
  for (const auto& [v, zero] : cases) EXPECT_EQ(spacing(v).is_zero(), zero) << repr(v);
}

// Even with no arguments the set rule yields one style, the one for attach, and the constructor
// stores an explicit false instead of leaving the field unset.
TEST(VElem, SetRulesAndConstructorsStoreAttachFalse) {
  EngineFx fx;
  Args none(kCallSpan, {});
  auto set = VElem::table().set(fx.engine, none);
  ASSERT_TRUE(set);
  ASSERT_EQ(set->list.size(), 1u);
  EXPECT_EQ(set->list[0].property()->field, VElem::k_attach);
  Args amount(kCallSpan, positional({Value(Length{127, 0})}));
  auto made = VElem::table().construct(fx.engine, amount);
  ASSERT_TRUE(made);
  EXPECT_EQ(made->elem_data<VElem>().attach, false);

  // A list rule's attached spacing under a set rule of v: the own value wins.
  const Content attached = Content::make(VElem{spacing(Value(Length{127, 0})), std::nullopt, true});
  const StyleChain chain(*set);
  // The element's own true beats the false from the set rule. The plain element below has no value
  // of its own and so takes whatever the chain says.
  EXPECT_TRUE(attached.elem_data<VElem>().get_attach(chain));
  const VElem plain{spacing(Value(Length{127, 0})), std::nullopt, std::nullopt};
  EXPECT_FALSE(plain.get_attach(chain));
  // The false just read could also have been the default. A chain that sets true shows that the
  // unset field really looks at the styles.
  Styles on;
  on.list.push_back(VElem::style_attach(true));
  EXPECT_TRUE(plain.get_attach(StyleChain(on)));
}

// Bodies a and b capture the same text with different functions and are equal; a and c share the
// function but not the text and are not. A content body never equals a callback, even with the
// same text inside.
TEST(BlockBody, CallbacksCompareByWhatTheyCapture) {
  auto single = +[](const Content&, Engine&, const Locator&, const StyleChain&,
                    Region) -> SourceResult<Frame> { return Frame(); };
  auto other = +[](const Content&, Engine&, const Locator&, const StyleChain&,
                   Region) -> SourceResult<Frame> { return Frame::soft(Size{}); };
  const BlockBody a{BlockSingleCallback{text("x"), single}};
  const BlockBody b{BlockSingleCallback{text("x"), other}};
  const BlockBody c{BlockSingleCallback{text("y"), single}};
  EXPECT_EQ(a, b);
  EXPECT_FALSE(a == c);
  EXPECT_FALSE(a == BlockBody{text("x")});
  // The hash does cover the function, so a and b, equal above, must hash differently.
  auto h = [](const BlockBody& body) {
    utils::StableHasher hasher;
    hash_value(hasher, body);
    return hasher.finish128();
  };
  EXPECT_NE(h(a), h(b));
  // Read back, a callback body is auto and a content body its content.
  EXPECT_EQ(repr(Cast<BlockBody>::into(a)), "auto");
  EXPECT_EQ(Cast<BlockBody>::into(BlockBody{text("x")}), Value(text("x")));

  const Content packed = packed_block(text("shown"));
  const auto& block = packed.elem_data<BlockElem>();
  EXPECT_FALSE(block.width);
  EXPECT_FALSE(block.above);
  // Both layers of the body have to be filled before the next line may look inside.
  ASSERT_TRUE(block.body && *block.body);
  EXPECT_EQ(std::get<Content>((*block.body)->v), text("shown"));
}

TEST(Folds, AnElementsOwnValueFoldsOntoTheChain) {
  EngineFx fx;
  // Box insets: the set rule's x, the box's own top, bottom unset.
  Styles x;
  // The sides are listed as left, top, right, bottom, so this rule sets left and right and leaves
  // the other two open.
  x.list.push_back(Style{
      BoxElem::elem(),
      BoxElem::k_inset,
      Cast<Sides<std::optional<Rel>>>::into(Sides<std::optional<Rel>>{
          Rel{Ratio{}, Length{254, 0}}, std::nullopt, Rel{Ratio{}, Length{254, 0}}, std::nullopt}),
      Span::detached(),
      {}});
  BoxElem box;
  box.inset = Sides<std::optional<Rel>>{std::nullopt, Rel{Ratio{}, Length{127, 0}}, std::nullopt,
                                        std::nullopt};
  // Folding works side by side: left and right come from the rule, top from the box, and bottom
  // stays empty because neither gives it.
  const auto inset = box.get_inset(StyleChain(x));
  EXPECT_EQ(inset.left, (Rel{Ratio{}, Length{254, 0}}));
  EXPECT_EQ(inset.top, (Rel{Ratio{}, Length{127, 0}}));
  EXPECT_EQ(inset.right, (Rel{Ratio{}, Length{254, 0}}));
  EXPECT_FALSE(inset.bottom);

  // A rotation's own horizontal origin takes the vertical part from outside.
  RotateElem rotate;
  rotate.origin = kLeft;
  Styles top;
  top.list.push_back(Style{
      RotateElem::elem(), RotateElem::k_origin, Cast<Alignment>::into(kTop), Span::detached(), {}});
  // The own value fixes only the horizontal axis, so the chain still decides the vertical one.
  // With an empty chain the default supplies it, here "horizon".
  EXPECT_EQ(rotate.get_origin(StyleChain(top)).repr(), "left + top");
  EXPECT_EQ(rotate.get_origin(StyleChain()).repr(), "left + horizon");
  // Once the element gives both axes, nothing is left for the chain and its top is ignored.
  rotate.origin = Alignment::both(HAlignment::Right, VAlignment::Bottom);
  EXPECT_EQ(rotate.get_origin(StyleChain(top)).repr(), "right + bottom");
}

// 100,000 stray keys: one pass over them, one error naming them and the valid keys.
TEST(Margin, HugeDictionariesGiveOneError) {
  Dict d;
  for (int i = 0; i < 100000; ++i) dict_insert(d, "k" + std::to_string(i), Value(Length{1, 0}));
  // One valid key among the stray ones does not rescue the dictionary; the cast still fails.
  dict_insert(d, "top", Value(Length{1, 0}));
  const auto m = Cast<PageMargin>::from(Value(d));
  ASSERT_FALSE(m);
  const std::string message(m.error().message().view());
  // The stray keys are named in the order they were inserted, and the check for the last one below
  // shows that the list is not cut short.
  EXPECT_TRUE(message.starts_with("unexpected keys \"k0\", \"k1\""));
  EXPECT_TRUE(
      message.ends_with("valid keys are \"left\", \"top\", \"right\", \"bottom\", "
                        "\"outside\", \"inside\", \"x\", \"y\", and \"rest\""));
  EXPECT_NE(message.find("\"k99999\""), std::string::npos);
  // The plain margin type must refuse the same dictionary, not just the page margin.
  const auto bleed = Cast<Margin<Rel>>::from(Value(d));
  ASSERT_FALSE(bleed);
}

TEST(LayoutElem, SetRuleTakesNothing) {
  EngineFx fx;
  Args one(kCallSpan, positional({I(1)}));
  // As with the inline element, the set rule succeeds without styles and leaves the argument for
  // the caller.
  auto set = LayoutElem::table().set(fx.engine, one);
  ASSERT_TRUE(set);
  EXPECT_TRUE(set->empty());
  EXPECT_EQ(one.items().size(), 1u);
  Args none(kCallSpan, {});
  // The constructor, unlike the set rule, requires a function and names the missing parameter in
  // its error.
  auto missing = LayoutElem::table().construct(fx.engine, none);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error()[0].message.view(), "missing argument: func");
}

}  // namespace
}  // namespace morvane::library

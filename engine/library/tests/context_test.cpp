// Contexts: the accessors and their one error, the tracked questions, the context
// element and its show rule.

#include <gtest/gtest.h>

#include "fake_styles.hpp"
#include "method_support.hpp"
#include "morvane/library/foundations/context.hpp"
#include "morvane/library/foundations/locatable.hpp"
#include "morvane/library/foundations/target.hpp"
#include "morvane/library/generated/target.hpp"
#include "morvane/memo/recorder.hpp"

namespace morvane::library {
namespace {

using namespace testing;

// Joins the message and its hints with " | ". The loop starts at 1 because message() has already
// supplied the first part.
std::string message(const HintedString& e) {
  std::string out(e.message().view());
  for (std::size_t i = 1; i < e.parts().size(); ++i)
    out += " | " + std::string(e.parts()[i].view());
  return out;
}

// The message followed by two hints, in the form message() produces. The accessors share this one
// error, whichever question was asked.
const char* const kUnknown =
    "can only be used when context is known | try wrapping this in a `context` expression | the `context` "
    "expression should wrap everything that depends on this function";

TEST(Context, AccessorsAndTheirError) {
  const EmptyStyleChain chain;
  // Three degrees of knowledge: nothing, styles without a location, and a location without styles.
  // Introspection needs only one of the two, so it fails on the first alone, while location and
  // styles each need their own part.
  const Context empty;
  const Context styles_only(std::nullopt, &chain);
  const Context located(Location{{5, 6}}, nullptr);
  EXPECT_EQ(message(empty.location().error()), kUnknown);
  EXPECT_EQ(message(empty.styles().error()), kUnknown);
  EXPECT_EQ(message(empty.introspect().error()), kUnknown);
  EXPECT_TRUE(styles_only.introspect());
  EXPECT_EQ(*styles_only.styles(), &chain);
  EXPECT_EQ(message(styles_only.location().error()), kUnknown);
  EXPECT_TRUE(located.introspect());
  // `hi` is the second number of the pair, hence 6 for the location {5, 6}.
  EXPECT_EQ(located.location()->v.hi, 6u);
}

TEST(Context, TrackedQuestionsReplayAgainstOtherContexts) {
  const EmptyStyleChain chain;
  // The third argument is a hash that stands for the styles on replay: below, a context with the
  // same chain pointer but {8, 7} in place of {7, 7} is rejected.
  const Context a(Location{{1, 0}}, &chain, utils::Hash128{7, 7});
  memo::ReadRecorder<Context> rec;
  // Questions asked through the tracked handle are answered by `a` and noted in the recorder, one
  // entry each, so the three calls below give a size of 3.
  const memo::Tracked<Context> tracked(a, &rec);
  EXPECT_TRUE(context_location(tracked));
  EXPECT_TRUE(context_styles(tracked));
  EXPECT_TRUE(context_introspect(tracked));
  EXPECT_EQ(rec.size(), 3u);
  EXPECT_TRUE(rec.validate(a));
  // A separate context object with equal parts is accepted: replay asks the questions again and
  // compares the answers, not the object's address.
  EXPECT_TRUE(rec.validate(Context(Location{{1, 0}}, &chain, utils::Hash128{7, 7})));
  EXPECT_FALSE(rec.validate(Context(Location{{2, 0}}, &chain, utils::Hash128{7, 7})));
  EXPECT_FALSE(rec.validate(Context(Location{{1, 0}}, &chain, utils::Hash128{8, 7})));
  EXPECT_FALSE(rec.validate(Context()));

  // A failed question is recorded too, with the error's hash.
  memo::ReadRecorder<Context> failed;
  const Context empty;
  EXPECT_FALSE(context_location(memo::Tracked<Context>(empty, &failed)));
  // This context knows its styles but not its location, so the location question fails with the
  // same error and the record still holds. `a` does have a location, so it gives a different
  // answer.
  EXPECT_TRUE(failed.validate(Context(std::nullopt, &chain)));
  EXPECT_FALSE(failed.validate(a));
}

// The value must hold a function, since the result of get_if is dereferenced without a check.
Content context_elem(Value fn) { return Content::make(ContextElem{*fn.get_if<Func>()}); }

TEST(Context, ElementsWithDifferentFunctionsAreEqualButHashApart) {
  // The two functions differ in both body and source node, yet the elements compare equal. Only
  // the hash tells them apart, so code that needs to distinguish context elements has to go by the
  // hash.
  const Content a = context_elem(
      script_fn([](std::vector<Value>) -> SourceResult<Value> { return I(1); }, node(2, 1)));
  const Content b = context_elem(
      script_fn([](std::vector<Value>) -> SourceResult<Value> { return I(2); }, node(2, 9)));
  EXPECT_TRUE(a == b);
  EXPECT_NE(a.hash128(), b.hash128());
  EXPECT_EQ(a.hash128(), Content(a).hash128());
  EXPECT_EQ(a.elem().name(), "context");
  EXPECT_TRUE(a.elem().table().fields.empty());
  // The function is not exposed as a field: the element's table lists none, and the name "func"
  // has no id.
  EXPECT_FALSE(a.elem().field_id("func"));
  EXPECT_TRUE(a.elem().can_type_id(type_id<Locatable>()));
  EXPECT_TRUE(check_locatable(Selector::elem(ContextElem::elem())));
  // rfind with position 0 tests for a prefix, so the text printed for the function itself is left
  // open.
  EXPECT_EQ(a.debug().rfind("ContextElem { func: ", 0), 0u);
}

TEST(Context, CannotBeConstructed) {
  EngineFx fx;
  // An empty argument list that still has a span. The error must point there, at the construct
  // call.
  Args args(node(4, 2), {});
  auto r = ContextElem::table().construct(fx.engine, args);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error()[0].message.view(), "cannot be constructed manually");
  EXPECT_EQ(r.error()[0].span, DiagSpan::from(node(4, 2)));
}

TEST(Context, RuleShowsTheFunctionsResult) {
  EngineFx fx;
  const EmptyStyleChain chain;
  // Fails when given any argument, so a shown result also proves that the rule calls the function
  // with none.
  Content elem = context_elem(script_fn([](std::vector<Value> args) -> SourceResult<Value> {
    if (!args.empty()) return fail_at(node(1, 1), "arguments given");
    return S("shown");
  }));
  // Realization locates every context element before showing it; one that is not is
  // refused, not shown.
  auto unlocated = context_rule(elem, fx.engine, chain);
  ASSERT_FALSE(unlocated);
  // The same element is accepted once it has a location, so the refusal above came from the
  // missing location alone.
  elem.header_mut().header.location = Location{{3, 3}};
  auto shown = context_rule(elem, fx.engine, chain);
  ASSERT_TRUE(shown);
  // Compares representations, with the expected side built by displaying the returned string,
  // because the rule turns the function's value into content.
  EXPECT_EQ(repr(Value(*shown)), repr(Value(display(S("shown")))));

  Content failing = context_elem(script_fn([](std::vector<Value>) -> SourceResult<Value> {
    return fail_at(node(6, 6), "inner failure");
  }));
  // Located, so that the rule gets as far as calling the function. The error checked below is then
  // the function's own and not the refusal for a missing location.
  failing.header_mut().header.location = Location{{4, 4}};
  auto failed = context_rule(failing, fx.engine, chain);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error()[0].message.view(), "inner failure");
}

// The function is called in the context the rule makes: a contextual call inside it sees
// the styles the element is shown with.
TEST(Context, RuleCallsTheFunctionInItsContext) {
  EngineFx fx;
  // Arguments as a set rule would pass them: one named argument, target, with the value "html".
  Args set_args(node(5, 3), {Arg{node(5, 4), SharedString("target"), S("html"), node(5, 4)}});
  const auto html = TargetElem::elem().set(fx.engine, set_args);
  ASSERT_TRUE(html);
  const Styles outer;
  const StyleChain root(outer);
  // Two chains for one element: root has no styles, and `inside` adds the html target on top of
  // it.
  const StyleChain inside = root.chain(*html);
  Func target;
  // The native function reads the target from the context it is called in, so its result reveals
  // which styles the rule passed on.
  target.set_native(&target_function());
  target.span = node(7, 1);
  Content elem = Content::make(ContextElem{target});
  elem.header_mut().header.location = Location{{5, 5}};
  auto paged = context_rule(elem, fx.engine, root);
  ASSERT_TRUE(paged) << paged.error()[0].message.view();
  EXPECT_EQ(repr(Value(*paged)), repr(Value(display(S("paged")))));
  // The same element shown a second time, now with the chained styles. With root it gave "paged",
  // the value when no target is set; the changed result can only come from the styles given to the
  // rule.
  auto shown = context_rule(elem, fx.engine, inside);
  ASSERT_TRUE(shown);
  EXPECT_EQ(repr(Value(*shown)), repr(Value(display(S("html")))));
}

}  // namespace
}  // namespace morvane::library

// Function values: the call path, `with` and `where`, names, representations, equality,
// hashing and the cast of values to functions.

#include "morvane/library/foundations/func.hpp"

#include <gtest/gtest.h>

#include "method_support.hpp"
#include "morvane/library/foundations/bounds.hpp"
#include "morvane/library/foundations/hash.hpp"
#include "morvane/library/foundations/ops.hpp"
#include "morvane/library/foundations/selector.hpp"
#include "test_support.hpp"

namespace morvane::library {
namespace {

using namespace testing;

// Calls `with` through method lookup on an engine that lives only for this call, so the returned
// function is later used with another engine. The check is EXPECT_TRUE because the fatal ASSERT
// form needs a function returning void. After a failure the caller gets a default Value.
Value with_method(const Value& self, std::vector<Value> positional, std::vector<Named> named = {}) {
  EngineFx fx;
  auto r = call_method(fx.engine, self, "with", std::move(positional), std::move(named));
  EXPECT_TRUE(r) << show(r);
  return r ? *r : Value();
}

// Builds the function value of an element directly from the address of its table, with no scope
// lookup.
Value element_fn(const ContentVtable& t) {
  Func f;
  f.set_element(&t);
  return Value(f);
}

TEST(Func, WithAppliesArgumentsInnermostFirst) {
  std::vector<std::string> seen;
  // The callee records its positional arguments in the order they arrive. It captures `seen` by
  // reference, so the vector has to outlive the calls.
  Value f = script_fn([&](std::vector<Value> a) -> SourceResult<Value> {
    for (const auto& v : a) seen.push_back(repr(v));
    return Value();
  });
  // The inner layer stores 1, the outer one stores 2 and the call adds 3. Each layer puts its
  // stored arguments before those it receives, which gives 1, 2, 3.
  Value g = with_method(with_method(f, {I(1)}), {I(2)});
  EngineFx fx;
  ASSERT_TRUE(func_call(fx.engine, *g.get_if<Func>(), {I(3)}));
  EXPECT_EQ(seen, (std::vector<std::string>{"1", "2", "3"}));
  // The wrapper's representation is the anonymous form, while func_name still finds the name of
  // the function underneath.
  EXPECT_EQ(repr(g), "(..) => ..");
  EXPECT_EQ(func_name(*g.get_if<Func>()), std::optional<std::string_view>("f"));
}

TEST(Func, StoredNamedArgumentsComeBeforeTheCallsOwn) {
  Value add = NativeFn(add_func);
  // The stored arguments are a positional 1 and b: 10. When the call passes b: 100 as well, the
  // later one wins and the sum is 1 + 100 = 101; with no arguments of its own it is 1 + 10 = 11.
  Value g = with_method(add, {I(1)}, {{"b", I(10)}});
  EngineFx fx;
  Args own(node(1, 1), {Arg{node(1, 2), SharedString("b"), I(100), node(1, 3)}});
  EXPECT_EQ(show(call_impl(fx.engine, *g.get_if<Func>(), own)), "101");
  EXPECT_EQ(show(call_impl(fx.engine, *g.get_if<Func>(), Args(node(1, 1), {}))), "11");
}

TEST(Func, NativeLeftoversFailAfterTheCall) {
  EngineFx fx;
  // `zz` matches no parameter and is left over. Every node number is distinct so that the span
  // check can tell which part of the argument is reported.
  Args args(node(1, 1), {Arg{node(1, 2), std::nullopt, I(1), node(1, 3)},
                         Arg{node(1, 4), SharedString("zz"), I(2), node(1, 5)}});
  auto r = call_impl(fx.engine, *NativeFn(add_func).get_if<Func>(), args);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error()[0].message.view(), "unexpected argument: zz");
  // The error points at the first node of the argument, (1, 4), and not at the second, (1, 5).
  EXPECT_EQ(r.error()[0].span, DiagSpan::from(node(1, 4)));
}

TEST(Func, ElementFunctionsConstructAndFinish) {
  EngineFx fx;
  Value heading = element_fn(TestHeadingElem::table());
  auto ok = func_call(fx.engine, *heading.get_if<Func>(), {Value(Content())});
  ASSERT_TRUE(ok) << show(ok);
  EXPECT_EQ(ok->kind(), Value::Kind::Content);
  // The heading takes one positional argument, so the 2 remains after construction and has to be
  // rejected. It has no name, so the message ends without one.
  auto extra = func_call(fx.engine, *heading.get_if<Func>(), {Value(Content()), I(2)});
  EXPECT_EQ(show(extra), "error: unexpected argument");
}

TEST(Func, WhereOnElementFunctions) {
  EngineFx fx;
  const Value heading = element_fn(TestHeadingElem::table());
  // One call of `where` on `self`; `want` is the shown selector or the error text.
  struct Case {
    Value self;
    std::vector<Value> positional;
    std::vector<Named> named;
    std::string want;
  };
  Value closure(func_from_closure(ClosureRepr{}));
  // `label` is accepted as a filter beside the element's own fields, while a misspelt field is an
  // error that names the element. An element function that went through `with` is no longer
  // accepted, even though heading lies beneath it. Filters must be named, so a positional 3 is
  // left over.
  const std::vector<Case> cases = {
      {heading, {}, {{"level", I(1)}}, "heading.where(level: 1)"},
      {heading, {}, {{"label", S("x")}}, "heading.where(label: \"x\")"},
      {heading, {}, {{"levl", I(1)}}, "error: element `heading` does not have field `levl`"},
      {closure, {}, {{"level", I(1)}}, "error: `where()` can only be called on element functions"},
      {with_method(heading, {Value(Content())}),
       {},
       {},
       "error: `where()` can only be called on element functions"},
      {heading, {I(3)}, {}, "error: unexpected argument"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(show(call_method(fx.engine, c.self, "where", c.positional, c.named)), c.want);
  }
  // The shown text cannot tell how the label is stored, so the selector is taken apart here.
  auto label = call_method(fx.engine, heading, "where", {}, {{"label", S("x")}});
  ASSERT_TRUE(label);
  const auto* sel = dyn_cast<Selector>(*label);
  ASSERT_NE(sel, nullptr);
  ASSERT_EQ(sel->kind(), Selector::Kind::Elem);
  ASSERT_TRUE(sel->node().filters);
  ASSERT_EQ(sel->node().filters->size(), 1u);
  // The label filter is stored under index 255.
  EXPECT_EQ((*sel->node().filters)[0].index, 255);
}

TEST(Func, NamesAndRepresentations) {
  ClosureRepr named;
  named.name = SharedString("double");
  // Native and element functions show their own name. A closure shows its name if it has one and
  // the anonymous form otherwise.
  const std::vector<std::pair<Value, std::string>> cases = {
      {NativeFn(add_func), "add"},
      {element_fn(TestHeadingElem::table()), "heading"},
      {Value(func_from_closure(ClosureRepr{})), "(..) => .."},
      {Value(func_from_closure(std::move(named))), "double"},
  };
  for (const auto& [v, want] : cases) EXPECT_EQ(repr(v), want);
}

TEST(Func, SpansTakePartInHashingButNotEquality) {
  Func a;
  a.set_native(&add_func);
  a.span = node(1, 1);
  // The copy differs from `a` only in its span, so the different hashes below can come only from
  // the span.
  Func b = a;
  b.span = node(1, 2);
  EXPECT_TRUE(ops::equal(Value(a), Value(b)));
  EXPECT_NE(value_hash128(Value(a)), value_hash128(Value(b)));
  Func other;
  other.set_native(&scoped_func);
  EXPECT_FALSE(ops::equal(Value(a), Value(other)));
  // Closures compare by their hash: the same definition twice is one function.
  EXPECT_TRUE(
      ops::equal(Value(func_from_closure(ClosureRepr{})), Value(func_from_closure(ClosureRepr{}))));
  // A single differing field of the definition is enough to make two closures unequal.
  ClosureRepr two;
  two.num_pos_params = 2;
  EXPECT_FALSE(ops::equal(Value(func_from_closure(ClosureRepr{})),
                          Value(func_from_closure(std::move(two)))));
}

TEST(Func, ScopesOfNativeAndElementFunctions) {
  EXPECT_NE(func_scope(*NativeFn(scoped_func).get_if<Func>())->get("inner"), nullptr);
  const Scope* s = func_scope(*element_fn(TestHeadingElem::table()).get_if<Func>());
  ASSERT_NE(s, nullptr);
  ASSERT_NE(s->get("depth"), nullptr);
  // The element's scope has its deduplicate flag set.
  EXPECT_TRUE(s->deduplicate());
  // A closure has no scope and yields a null pointer, so callers have to check before looking up a
  // name.
  EXPECT_EQ(func_scope(func_from_closure(ClosureRepr{})), nullptr);
}

TEST(Func, CastOfValuesToFunctions) {
  // Gives the representation of the resulting function, or the message of the failed cast.
  auto from = [](const Value& v) {
    auto r = func_from_value(v);
    return r ? repr(Value(*r)) : std::string(r.error().message().view());
  };
  EXPECT_EQ(from(NativeFn(add_func)), "add");
  // A type casts to its constructor, which shows under the type's name. A type without a
  // constructor, such as length, fails with a message of its own rather than the general "expected
  // function".
  EXPECT_EQ(from(Value(type_of(S("")))), "str");
  EXPECT_EQ(from(Value(type_of(Value(Length{})))), "type length does not have a constructor");
  EXPECT_EQ(from(I(1)), "expected function, found integer");
}

TEST(Func, UnsignedArgumentsFrom2To63PassFloats) {
  std::vector<Value> seen;
  Value f = script_fn([&](std::vector<Value> a) -> SourceResult<Value> {
    // The arguments are copied out so that their kinds can be checked after the call has ended.
    seen = a;
    return Value();
  });
  EngineFx fx;
  // 7 fits a signed 64-bit integer and stays one. 2^63 is one above the signed maximum and becomes
  // a float; as a power of two it is exact, so the comparison below can use equality. The largest
  // value, 2^64 - 1, is checked only by kind because a double cannot hold it exactly.
  ASSERT_TRUE(func_call(fx.engine, *f.get_if<Func>(),
                        {std::uint64_t{7}, std::uint64_t{1} << 63, ~std::uint64_t{0}}));
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].kind(), Value::Kind::Int);
  EXPECT_EQ(seen[1].kind(), Value::Kind::Float);
  EXPECT_EQ(*seen[1].get_if<double>(), 9223372036854775808.0);
  EXPECT_EQ(seen[2].kind(), Value::Kind::Float);
}

TEST(Func, ClosuresGoThroughTheEvaluatorsRoutine) {
  EngineFx fx;
  const Func closure = func_from_closure(ClosureRepr{});
  // With no routine installed, calling a closure is an ordinary error and not a crash.
  EXPECT_EQ(show(func_call(fx.engine, closure, {I(1)})), "error: cannot call this function here");
  // The routine is shared state outside the engine: `fx` was made earlier and still sees the
  // change. The plus sign turns the captureless lambda into a plain function pointer.
  set_routines(
      Routines{.eval_closure = +[](Engine&, const memo::Tracked<Context>&, const Func&,
                                   const ClosureRepr& c, Args args) -> SourceResult<Value> {
        // Returns the number of arguments plus the closure's parameter count, here 2 + 0 = 2,
        // which shows that both the arguments and the definition reach the routine.
        return Value(static_cast<std::int64_t>(args.items().size() + c.num_pos_params));
      }});
  EXPECT_EQ(show(func_call(fx.engine, closure, {I(1), I(2)})), "2");
  // Puts the empty routines back; otherwise the stub would stay installed for later tests, and the
  // error expected above would not appear if this test ran again.
  set_routines(Routines{});
}

TEST(Func, GeneratedWrapperSaysAPositionalParameterWasNamed) {
  EngineFx fx;
  Args args(node(1, 1), {Arg{node(1, 2), SharedString("x"), I(1), node(1, 3)}});
  // Calls the native entry directly rather than through call_impl, so the error comes from the
  // wrapper's own argument parsing. Passing `x` by name is reported at that argument, with one
  // hint on how to correct the call.
  auto r = scoped_func.call(fx.engine, args);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error()[0].message.view(), "the argument `x` is positional");
  EXPECT_EQ(r.error()[0].span, DiagSpan::from(node(1, 2)));
  ASSERT_EQ(r.error()[0].hints.size(), 1u);
  EXPECT_EQ(r.error()[0].hints[0].text.view(), "try removing `x:`");
}

}  // namespace
}  // namespace morvane::library

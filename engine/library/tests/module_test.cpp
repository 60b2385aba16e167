// Modules, and argument lists as values of the `arguments` type.

#include "morvane/library/foundations/module.hpp"

#include <gtest/gtest.h>

#include "method_support.hpp"
#include "morvane/library/foundations/hash.hpp"
#include "morvane/library/foundations/ops.hpp"

namespace morvane::library {
namespace {

using namespace testing;

// Gives a scope with a single definition, enough to tell modules apart by the value of x.
Scope one(std::string name, Value v) {
  Scope s;
  s.define(std::move(name), std::move(v));
  return s;
}

TEST(Module, ContentAndFileAreSetOnACopy) {
  const Module m = module_new("lib", one("x", I(1)));
  // A new module starts with empty content and no file.
  EXPECT_TRUE(ops::equal(Value(m.inner->content), Value(Content())));
  EXPECT_FALSE(m.inner->file);
  // This copy shares its record with m. Setting the content and file through it must therefore
  // work on a fresh record, or the two checks on m below would see the change.
  const Module shared = m;
  const Module changed = module_with_file_id(
      module_with_content(shared, *Text("body").get_if<Content>()), syntax::FileId::from_raw(3));
  EXPECT_TRUE(ops::equal(Value(m.inner->content), Value(Content())));
  EXPECT_FALSE(m.inner->file);
  EXPECT_EQ(changed.inner->file, syntax::FileId::from_raw(3));
  EXPECT_EQ(repr(Value(module_content(changed))), repr(Text("body")));
  EXPECT_EQ(repr(Value(m)), "<module lib>");
  // Without a name the representation is "<module>", with no space or placeholder after the word.
  EXPECT_EQ(repr(Value(module_anonymous(Scope()))), "<module>");
}

TEST(Module, EqualityIsIdentityOfTheRecord) {
  const Module a = module_new("lib", one("x", I(1)));
  const Module copy = a;
  EXPECT_TRUE(ops::equal(Value(a), Value(copy)));
  // The name and the definitions match, but the record is a separate one, so the modules are
  // unequal.
  EXPECT_FALSE(ops::equal(Value(a), Value(module_new("lib", one("x", I(1))))));
  // This copy keeps the same record and loses only its name. It still compares unequal, so the
  // name takes part in equality along with the record.
  Module plugin = a;
  plugin.name.reset();
  EXPECT_FALSE(ops::equal(Value(a), Value(plugin)));
  EXPECT_NE(value_hash128(Value(a)), value_hash128(Value(module_new("lib", one("x", I(2))))));
}

// Builds an arguments value with distinct spans. Each argument uses two numbers, one for itself
// and one for its value: one positional and one named argument get 1 and 2, then 3 and 4. The flag
// named_first changes only the order in the list, not this numbering.
Value args_of(std::vector<Value> pos, std::vector<Named> named = {}, bool named_first = false) {
  std::vector<Arg> items;
  std::uint64_t n = 1;
  std::vector<Arg> p, q;
  for (auto& v : pos)
    p.push_back(Arg{node(3, n), std::nullopt, std::move(v), node(3, n + 1)}), n += 2;
  for (auto& x : named)
    q.push_back(Arg{node(3, n), SharedString(x.name), std::move(x.value), node(3, n + 1)}), n += 2;
  auto& first = named_first ? q : p;
  auto& second = named_first ? p : q;
  for (auto& a : first) items.push_back(std::move(a));
  for (auto& a : second) items.push_back(std::move(a));
  return Value(Args(node(3, 99), std::move(items)));
}

TEST(ArgumentsValue, Methods) {
  EngineFx fx;
  Value plus_one = script_fn([](std::vector<Value> a) -> SourceResult<Value> {
    return Value(*a[0].get_if<std::int64_t>() + 1);
  });
  Value positive = script_fn([](std::vector<Value> a) -> SourceResult<Value> {
    return Value(*a[0].get_if<std::int64_t>() > 0);
  });
  // Returns an integer where filter needs a boolean, to show that 1 is not accepted as true.
  Value one_back =
      script_fn([](std::vector<Value>) -> SourceResult<Value> { return Value(std::int64_t{1}); });
  struct Case {
    Value self;
    std::string method;
    std::vector<Value> positional;
    std::vector<Named> named;
    std::string want;
  };
  // A name written twice counts twice for len, but named and at see the last value, 2. Positional
  // indices skip named arguments, so index 0 gives 5 even when a is written first. Negative
  // indices count from the end: -1 of three values gives 3, while -2 of one value is out of range
  // and falls back to the default. A default of none counts as given, so that case yields none and
  // not an error.
  const std::vector<Case> cases = {
      {args_of({I(1)}, {{"a", I(2)}}), "len", {}, {}, "2"},
      {args_of({}, {{"a", I(1)}, {"a", I(2)}}), "len", {}, {}, "2"},
      {args_of({}, {{"a", I(1)}, {"a", I(2)}}), "named", {}, {}, "(a: 2)"},
      {args_of({}, {{"a", I(1)}, {"a", I(2)}}), "at", {S("a")}, {}, "2"},
      {args_of({I(5)}, {{"a", I(1)}}, true), "at", {I(0)}, {}, "5"},
      {args_of({I(1), I(2), I(3)}), "at", {I(-1)}, {}, "3"},
      {args_of({I(1)}), "at", {I(-2)}, {{"default", Value()}}, "none"},
      {args_of({I(1), I(2), I(3)}),
       "at",
       {I(3)},
       {},
       "error: no positional argument at index 3 and no default value was specified"},
      {args_of({I(1)}),
       "at",
       {S("x")},
       {},
       "error: no named argument \"x\" and no default value was specified"},
      {args_of({I(1)}), "at", {I(0), I(5)}, {}, "error: unexpected argument"},
      {args_of({I(1)}), "at", {I(0)}, {{"foo", I(5)}}, "error: unexpected argument: foo"},
      {args_of({I(1)}), "at", {F(1.5)}, {}, "error: expected integer or string, found float"},
      {args_of({I(1)}), "at", {}, {}, "error: missing argument: key"},
      {args_of({I(1)}, {{"a", I(2)}}), "pos", {}, {}, "(1,)"},
      {args_of({I(0)}, {{"a", I(1)}}), "map", {plus_one}, {}, "arguments(1, a: 2)"},
      {args_of({I(-1), I(2)}, {{"a", I(0)}, {"b", I(1)}}),
       "filter",
       {positive},
       {},
       "arguments(2, b: 1)"},
      {args_of({I(1)}), "filter", {one_back}, {}, "error: expected boolean, found integer"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(show(call_method(fx.engine, c.self, c.method, c.positional, c.named)), c.want)
        << repr(c.self) << "." << c.method;
  }
}

TEST(ArgumentsValue, FilterKeepsTheWrittenOrder) {
  EngineFx fx;
  Value positive = script_fn([](std::vector<Value> a) -> SourceResult<Value> {
    return Value(*a[0].get_if<std::int64_t>() > 0);
  });
  // Positional and named arguments are interleaved here, which args_of cannot produce. Dropping -1
  // and a: 0 leaves b: 1 before 2, so a result that grouped positional arguments first would fail.
  std::vector<Arg> items = {Arg{node(3, 1), std::nullopt, I(-1), node(3, 1)},
                            Arg{node(3, 2), SharedString("a"), I(0), node(3, 2)},
                            Arg{node(3, 3), SharedString("b"), I(1), node(3, 3)},
                            Arg{node(3, 4), std::nullopt, I(2), node(3, 4)}};
  auto r = call_method(fx.engine, Value(Args(node(3, 9), items)), "filter", {positive});
  EXPECT_EQ(show(r), "arguments(b: 1, 2)");
  ASSERT_TRUE(r);
  // The filtered list is a computed value and has no call in the source to point at.
  EXPECT_TRUE(r->get_if<Args>()->span().is_detached());
}

TEST(ArgumentsValue, ConcatenationEqualityAndRepresentation) {
  const Value left = args_of({I(1)}, {{"a", I(1)}, {"b", I(2)}});
  const Value right = args_of({I(2)}, {{"a", I(3)}});
  // The right side also names a, so the left a: 1 is dropped and a: 3 appears at the right side's
  // place. The positional values of both sides are kept, which gives 1, b: 2, 2, a: 3.
  auto sum = ops::add(left, right);
  ASSERT_TRUE(sum);
  EXPECT_EQ(repr(*sum), "arguments(1, b: 2, 2, a: 3)");
  EXPECT_TRUE(sum->get_if<Args>()->span().is_detached());
  // Equality ignores how named arguments are placed among positional ones, but the next line shows
  // that positional order counts.
  EXPECT_TRUE(ops::equal(args_of({I(1)}, {{"a", I(2)}}), args_of({I(1)}, {{"a", I(2)}}, true)));
  EXPECT_FALSE(ops::equal(args_of({I(1), I(2)}), args_of({I(2), I(1)})));
  EXPECT_EQ(repr(args_of({})), "arguments()");
  EXPECT_EQ(repr(args_of({I(1)})), "arguments(1)");
}

TEST(ArgumentsValue, ConstructorKeepsTheCallsList) {
  EngineFx fx;
  auto ctor = type_constructor(type_of(args_of({})));
  ASSERT_TRUE(ctor);
  // The constructor must return this list itself, so the call's span 50 and the named argument's
  // span 53 have to survive in the result.
  Args call(node(3, 50), {Arg{node(3, 51), std::nullopt, I(1), node(3, 52)},
                          Arg{node(3, 53), SharedString("k"), I(2), node(3, 54)}});
  auto r = call_impl(fx.engine, *ctor->get_if<Func>(), call);
  ASSERT_TRUE(r) << show(r);
  EXPECT_EQ(repr(*r), "arguments(1, k: 2)");
  EXPECT_EQ(r->get_if<Args>()->span(), node(3, 50));
  EXPECT_EQ(r->get_if<Args>()->items()[1].span, node(3, 53));
}

}  // namespace
}  // namespace morvane::library

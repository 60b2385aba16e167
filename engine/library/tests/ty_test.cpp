// Type records: names, representation, constructors, scopes built once.

#include "morvane/library/introspection/introspector.hpp"
#include "morvane/library/foundations/ty.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "fake_world.hpp"
#include "morvane/library/engine.hpp"
#include "morvane/library/foundations/bounds.hpp"
#include "morvane/library/foundations/cast.hpp"
#include "morvane/library/foundations/func.hpp"
#include "morvane/library/foundations/label.hpp"
#include "morvane/library/foundations/repr.hpp"
#include "value_support.hpp"

namespace morvane::library {
namespace {

using namespace testing;

// Pins down what a type record answers for a value: its short and long names, its printed form,
// its constructor or the error for lacking one, and its scope. Values lead to records through
// type_of, and identity is by record, so two integers share a type while an integer and a float do
// not. The native functions type, label and repr are called with hand-built arguments on an engine
// made of fakes, which checks messages and spans together. The last tests cover a dynamic type
// that brings its own record, and a scope that must be built once even when threads race for it.
TEST(Types, NamesOfEveryVariant) {
  struct Case {
    Value v;
    const char* name;
    const char* long_name;
  };
  const Case cases[] = {
      {Value(), "none", "none"},
      {Value(AutoValue{}), "auto", "auto"},
      {B(true), "bool", "boolean"},
      {I(12), "int", "integer"},
      {RelOf(50, 1), "relative", "relative length"},
      {S("a"), "str", "string"},
      {DictOf({}), "dictionary", "dictionary"},
      {Value(Func{}), "function", "function"},
      {Value(Args{}), "arguments", "arguments"},
      {Value(Type{}), "type", "type"},
  };
  for (const auto& c : cases) {
    // The two names differ for some variants: an integer is "int" in short and "integer" in
    // messages.
    EXPECT_EQ(type_short_name(type_of(c.v)), c.name);
    EXPECT_EQ(type_name_of(c.v), c.long_name);
  }
}

TEST(Types, RepresentationAndEquality) {
  const Type int_t = type_of(I(12));
  EXPECT_EQ(repr(Value(int_t)), "int");
  // The types of none and auto print as type(...), which keeps them apart from the values none and
  // auto.
  EXPECT_EQ(repr(Value(type_of(Value()))), "type(none)");
  EXPECT_EQ(repr(Value(type_of(Value(AutoValue{})))), "type(auto)");
  EXPECT_EQ(repr(Value(type_of(S("a")))), "str");
  EXPECT_EQ(repr(Value(type_of(DictOf({})))), "dictionary");
  EXPECT_EQ(type_of(Value(int_t)), type_of(Value(type_of(Value()))));  // the type of a type is type
  EXPECT_TRUE(type_of(I(1)) == type_of(I(99)));
  EXPECT_FALSE(type_of(I(1)) == type_of(F(1)));
  // The debug form uses the long name, where repr uses the short one.
  EXPECT_EQ(debug(Value(int_t)), "Type(integer)");
}

TEST(Types, ConstructorsAndTheirAbsence) {
  for (auto [v, msg] : {std::pair{B(true), "type boolean does not have a constructor"},
                        std::pair{Text("x"), "type content does not have a constructor"},
                        std::pair{Value(Color{}), "type color does not have a constructor"},
                        std::pair{Value(), "type none does not have a constructor"},
                        std::pair{Value(AutoValue{}), "type auto does not have a constructor"}}) {
    auto c = type_constructor(type_of(v));
    ASSERT_FALSE(c);
    EXPECT_EQ(c.error().view(), msg);
    // A type called like a function goes through the same constructor.
    auto f = Cast<Func>::from(Value(type_of(v)));
    ASSERT_FALSE(f);
    EXPECT_EQ(f.error().message().view(), msg);
  }
  // Here the value is itself a type, so its type is `type`, which does have a constructor.
  auto t = type_constructor(type_of(Value(type_of(I(1)))));
  ASSERT_TRUE(t);
  // Compares addresses, so type_function() has to return the same record on every call.
  EXPECT_EQ(t->get_if<Func>()->native(), &type_function());
}

// An engine over fakes. Members are initialized in declaration order, so `engine` must stay last:
// it is built from world, intro, traced and sink.
struct Fx {
  FakeWorld world;
  Traced traced;
  Sink sink;
  struct NoIntrospector : EmptyIntrospector {
  } intro;
  Engine engine{memo::Tracked<World>(world),        nullptr,
                memo::Tracked<Introspector>(intro), memo::Tracked<Traced>(traced),
                memo::TrackedMut<Sink>(sink),       Route()};
};

TEST(Types, TheTypeFunction) {
  Fx fx;
  const Span at = node(1, 10);
  Args none(at, {});
  auto missing = type_function().call(fx.engine, none);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error()[0].message.view(), "missing argument: value");
  // The first argument is taken as the value; the second is left over and causes the error.
  Args two(at, {Arg{node(1, 11), std::nullopt, I(1), node(1, 11)},
                Arg{node(1, 12), std::nullopt, I(2), node(1, 12)}});
  auto extra = type_function().call(fx.engine, two);
  ASSERT_FALSE(extra);
  EXPECT_EQ(extra.error()[0].message.view(), "unexpected argument");
  Args one(at, {Arg{node(1, 11), std::nullopt, S("a"), node(1, 11)}});
  auto ok = type_function().call(fx.engine, one);
  ASSERT_TRUE(ok);
  EXPECT_EQ(repr(*ok), "str");
  EXPECT_STREQ(type_function().name, "type");
  EXPECT_STREQ(type_function().title, "Construct");
}

TEST(Types, TheLabelAndReprFunctions) {
  Fx fx;
  const Span at = node(1, 10), arg = node(1, 11);
  struct Case {
    const NativeFuncData& f;
    Value v;
    const char* want;  // the result's repr, or the one error's message
    Span where;
  };
  // `where` matters only for failing rows. A value of the wrong type is reported at the argument,
  // node(1, 11), while an empty label name passes the string cast and is reported at the call,
  // node(1, 10).
  const Case cases[] = {
      {label_function(), S("intro"), "<intro>", at},
      {label_function(), S(""), "label name must not be empty", at},
      {label_function(), I(1), "expected string, found integer", arg},
      {repr_function(), F(1.0), "\"1.0\"", at},
  };
  for (const auto& c : cases) {
    Args args(at, {Arg{arg, std::nullopt, c.v, arg}});
    auto r = c.f.call(fx.engine, args);
    // One `want` column serves both outcomes, so a row that wrongly succeeds still fails on the
    // text comparison.
    if (r) {
      EXPECT_EQ(repr(*r), c.want);
    } else {
      ASSERT_EQ(r.error().size(), 1u);
      EXPECT_EQ(r.error()[0].message.view(), c.want);
      EXPECT_EQ(r.error()[0].span, DiagSpan::from(c.where));
      EXPECT_TRUE(r.error()[0].hints.empty());
    }
  }
  Args none(at, {});
  EXPECT_EQ(repr_function().call(fx.engine, none).error()[0].message.view(),
            "missing argument: value");
}

// A dynamic type of the tests: its own record answers for it.
struct Probe {
  int n;
  void debug(std::string& out) const { out += "Probe(" + std::to_string(n) + ")"; }
  std::string repr() const { return "probe(" + std::to_string(n) + ")"; }
  void hash(DynHasher& h) const { h.write_i64(n); }
  friend bool operator==(const Probe&, const Probe&) = default;
  static const TypeRecord& type_record() {
    // A function-local static gives one record with a stable address, which the test below
    // compares by pointer.
    static const TypeRecord r{"probe", "probe", "Probe", "",      "", "Probe", {},
                              nullptr, nullptr, {},      nullptr, {}, {}};
    return r;
  }
};

TEST(Types, DynamicValuesHaveTheirOwnType) {
  const Value v = into_dyn(Probe{3});
  EXPECT_EQ(type_of(v).record, &Probe::type_record());
  EXPECT_EQ(type_name_of(v), "probe");
  EXPECT_EQ(repr(v), "probe(3)");
  EXPECT_EQ(debug(v), "Probe(3)");
  // dyn_cast yields a pointer to the payload when the type matches, and null for an integer, which
  // is no dynamic value.
  ASSERT_NE(dyn_cast<Probe>(v), nullptr);
  EXPECT_EQ(dyn_cast<Probe>(v)->n, 3);
  EXPECT_EQ(dyn_cast<Probe>(I(3)), nullptr);
}

// Atomic because several threads could run the builder at once if the scope were not guarded.
std::atomic<int> g_scope_builds{0};
Scope counted_scope() {
  g_scope_builds.fetch_add(1);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // widen the race
  Scope s;
  s.define("answer", I(42));
  return s;
}

TEST(Types, ScopeBuiltOnceWhenEightThreadsAsk) {
  static const TypeRecord record{"counted", "counted",     "Counted", "",      "", "Counted", {},
                                 nullptr,   counted_scope, {},        nullptr, {}, {}};
  std::vector<std::thread> threads;
  std::atomic<int> found{0};
  for (int i = 0; i < 8; ++i) {
    // Worker threads only count successes; the expectations run on the main thread after the join.
    // `record` is static and needs no capture.
    threads.emplace_back([&] {
      const Binding* b = type_scope(Type{&record}).get("answer");
      if (b != nullptr && *b->value.get_if<std::int64_t>() == 42) found.fetch_add(1);
    });
  }
  // All threads must be joined before `found` is read, and before it goes out of scope, since they
  // hold it by reference.
  for (auto& t : threads) t.join();
  EXPECT_EQ(found.load(), 8);
  // Eight threads ask while the first build sleeps for 20 ms; a build per thread would give 8 here
  // instead of 1.
  EXPECT_EQ(g_scope_builds.load(), 1);
  // Later calls return the same scope object, not an equal copy.
  EXPECT_EQ(&type_scope(Type{&record}), &type_scope(Type{&record}));
  // A type without definitions still has a scope, an empty one.
  EXPECT_EQ(type_scope(type_of(B(true))).size(), 0u);
}

TEST(Types, ScopesOfValues) {
  // A plain string value has no scope of its own, reported as null; that is distinct from an empty
  // scope.
  EXPECT_EQ(value_scope(S("a")), nullptr);
  Func closure = func_from_closure(ClosureRepr{});
  EXPECT_EQ(value_scope(Value(closure)), nullptr);
  Func native;
  native.set_native(&type_function());
  Func with;
  // A function with arguments already applied wraps the native one, and scope lookup goes through
  // the wrapper to the native function's scope, checked by address.
  with.set_with(std::make_shared<const WithRepr>(WithRepr{native, Args{}}));
  EXPECT_EQ(value_scope(Value(with)), &type_function().scope());
  EXPECT_NE(value_scope(Value(type_of(I(1)))), nullptr);
}

}  // namespace
}  // namespace morvane::library

// Reading `value.name` on every kind of value.

#include "morvane/library/introspection/introspector.hpp"
#include "morvane/library/foundations/fields.hpp"

#include <gtest/gtest.h>

#include "fake_world.hpp"
#include "morvane/library/engine.hpp"
#include "morvane/library/foundations/func.hpp"
#include "morvane/library/foundations/ops.hpp"
#include "morvane/library/foundations/repr.hpp"
#include "morvane/library/foundations/ty.hpp"
#include "value_support.hpp"

namespace morvane::library {
namespace {

using namespace testing;

// Turns either outcome into text, so one table can cover successes and failures. Deprecation
// warnings are discarded here.
std::string read(const Value& v, std::string_view name) {
  WarningSink sink = WarningSink::none();
  auto r = field(v, name, sink);
  return r ? repr(*r) : "error: " + std::string(r.error().view());
}

TEST(FieldAccess, BuiltInFieldsAndTheirAbsence) {
  struct Case {
    Value v;
    const char* name;
    const char* want;
  };
  // The lengths show the units: 127 raw units print as 1pt, with the em part kept separately.
  // Version 1.2 has no patch, and that gives the same error as a name that is no component at all.
  // On a type value the lookup goes to the type's own scope, so len is found on the string type
  // although it is no field of a string.
  const Case cases[] = {
      {S("abc"), "len", "error: cannot access fields on type string"},
      {Arr({I(1), I(2)}), "len", "error: cannot access fields on type array"},
      {I(1), "x", "error: cannot access fields on type integer"},
      {Value(Length{127, 2}), "em", "2.0"},
      {Value(Length{127, 2}), "abs", "1pt"},
      {RelOf(50, 1), "ratio", "50%"},
      {RelOf(50, 1, 2), "length", "1pt + 2em"},
      {Pt(1), "foo", "error: length does not contain field \"foo\""},
      {RelOf(50, 1), "foo", "error: relative length does not contain field \"foo\""},
      {DictOf({{"a", I(1)}}), "a", "1"},
      {DictOf({{"a", I(1)}}), "len", "error: dictionary does not contain key \"len\""},
      {Ver({1, 2}), "minor", "2"},
      {Ver({1, 2}), "patch", "error: unknown version component"},
      {Ver({1, 2}), "build", "error: unknown version component"},
      {Text("hi"), "text", "\"hi\""},
      {Value(Func{}), "x", "error: cannot access fields on user-defined functions"},
      {NativeFn(repr_function()), "x", "error: function `repr` does not contain field `x`"},
      {Value(type_of(S("a"))), "len", "len"},
      {Value(type_of(S("a"))), "size", "error: type string does not contain field `size`"},
      {Value(Module{}), "x", "error: module does not contain `x`"},
  };
  for (const auto& c : cases) EXPECT_EQ(read(c.v, c.name), c.want) << repr(c.v) << "." << c.name;
  // A symbol made of one character has no variants, so no modifier can match.
  Symbol one;
  one.single = "x";
  EXPECT_EQ(read(Value(one), "r"), "error: unknown symbol modifier");
  Module named;
  named.name = SharedString("m");
  EXPECT_EQ(read(Value(named), "x"), "error: module `m` does not contain `x`");
}

TEST(FieldAccess, NamedArgumentsTheLaterWins) {
  // The positional argument in the middle has no name and is passed over; of the two called a, the
  // value 3 comes last and is returned.
  const Args args(Span::detached(), {Arg{Span{}, SharedString("a"), I(1), Span{}},
                                     Arg{Span{}, std::nullopt, I(2), Span{}},
                                     Arg{Span{}, SharedString("a"), I(3), Span{}}});
  EXPECT_EQ(read(Value(args), "a"), "3");
  EXPECT_EQ(read(Value(args), "b"), "error: no named argument \"b\"");
}

// The engine refers to the other members, so it is declared last: members are initialized in
// declaration order. The fixture must stay in place while its engine is used.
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

TEST(FieldAccess, ModuleMembersAndDeprecations) {
  Fx fx;
  auto inner = std::make_shared<ModuleRepr>();
  inner->scope.define("kept", I(1));
  inner->scope.define("old", I(2),
                      Deprecation{SharedString("`old` is deprecated"), SharedString("0.16.0")});
  Module m;
  m.name = SharedString("m");
  m.inner = inner;
  // Both accesses below report at this one place, which is why their warnings count as identical.
  WarningSink sink = WarningSink::at(fx.engine, node(1, 4));
  EXPECT_EQ(*field(Value(m), "kept", sink)->get_if<std::int64_t>(), 1);
  // Reading a member without a deprecation leaves the sink empty.
  EXPECT_TRUE(fx.sink.warning_list().empty());
  // The deprecated member still gives its value on both reads.
  for (int i = 0; i < 2; ++i) EXPECT_EQ(*field(Value(m), "old", sink)->get_if<std::int64_t>(), 2);
  const auto& warnings = fx.sink.warning_list();
  ASSERT_EQ(warnings.size(), 1u);  // the sink keeps one of two identical warnings
  EXPECT_EQ(warnings[0].message.view(), "`old` is deprecated");
}

// The value must hold a symbol; the pointer is used unchecked.
std::string text_of(const Value& v) { return std::string(symbol_get(*v.get_if<Symbol>())); }

TEST(FieldAccess, SymbolModifiers) {
  Fx fx;
  // Each variant is a dotted list of modifiers with its text; the empty list is the plain symbol.
  static const symbols::Variant kArrows[] = {
      {"", "\u2192"}, {"r", "\u21A0"}, {"r.double", "\u21D2"}};
  Symbol arrow;
  arrow.list = kArrows;
  WarningSink sink = WarningSink::at(fx.engine, node(1, 4));
  EXPECT_EQ(text_of(Value(arrow)), "\u2192");
  // The modifier r fits both "r" and "r.double", and the variant without the extra modifier is
  // chosen.
  auto r = field(Value(arrow), "r", sink);
  ASSERT_TRUE(r);
  EXPECT_EQ(text_of(*r), "\u21A0");  // fewer modifiers win the tie
  // Starts from the result of the first access, so the modifiers add up to r.double.
  auto rd = field(*r, "double", sink);
  ASSERT_TRUE(rd);
  EXPECT_EQ(text_of(*rd), "\u21D2");
  // No variant has the modifier l, so the set of r, double and l matches nothing.
  EXPECT_EQ(field(*rd, "l", sink).error().view(), "unknown symbol modifier");
  EXPECT_EQ(text_of(*rd), "\u21D2");  // a failed access leaves the symbol as it was
  // The same variant through modifiers applied in another order is another value.
  EXPECT_FALSE(ops::equal(*rd, *field(*field(Value(arrow), "double", sink), "r", sink)));
  EXPECT_TRUE(ops::equal(*rd, *field(*field(Value(arrow), "r", sink), "double", sink)));
  EXPECT_TRUE(fx.sink.warning_list().empty());

  // A deprecated variant warns on the access that selects it, not on those after.
  Symbol old;
  auto record = std::make_shared<ModifiedSymbol>();
  // The third member of a variant is its deprecation message, null for a variant that has none.
  record->owned = {SymbolVariant{"", "a", nullptr},
                   SymbolVariant{"old", "b", "`old` is deprecated"},
                   SymbolVariant{"old.x", "c", nullptr}};
  old.modified = record;
  // Again two variants fit, and the one with fewer modifiers is deprecated, so this access warns.
  auto o = field(Value(old), "old", sink);
  ASSERT_TRUE(o);
  // Moves on to old.x, which has no message of its own, so the count below remains one.
  auto ox = field(*o, "x", sink);
  ASSERT_TRUE(ox);
  EXPECT_EQ(text_of(*ox), "c");
  ASSERT_EQ(fx.sink.warning_list().size(), 1u);
  EXPECT_EQ(fx.sink.warning_list()[0].message.view(), "`old` is deprecated");
}

}  // namespace
}  // namespace morvane::library

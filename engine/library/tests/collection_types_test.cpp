// The type records of strings, bytes, arrays and dictionaries: their constructors and
// method scopes resolve, and calling function values reaches natives and applied ones.

#include <gtest/gtest.h>

#include "method_support.hpp"

namespace morvane::library {
namespace {

using namespace testing;

// Lists the method names of a value's type in the order its scope yields them. Only the type
// matters, so the callers pass empty values.
std::vector<std::string> names(const Value& v) {
  std::vector<std::string> out;
  for (const auto& [name, binding] : type_scope(type_of(v))) out.push_back(name);
  return out;
}

TEST(CollectionTypes, ScopesInDefinitionOrder) {
  // Lists are compared whole, so a method that is added, dropped or moved fails the check.
  EXPECT_EQ(names(S("")),
            (std::vector<std::string>{
                "len",        "first",      "last",         "at",        "slice",    "clusters",
                "codepoints", "to-unicode", "from-unicode", "normalize", "contains", "starts-with",
                "ends-with",  "find",       "position",     "match",     "matches",  "replace",
                "trim",       "split",      "rev"}));
  EXPECT_EQ(names(Value(Bytes{})), (std::vector<std::string>{"len", "at", "slice"}));
  EXPECT_EQ(names(Arr({})),
            (std::vector<std::string>{
                "len",     "first",     "last",     "at",      "push",     "pop",         "insert",
                "remove",  "slice",     "contains", "find",    "position", "range",       "filter",
                "map",     "enumerate", "zip",      "fold",    "sum",      "product",     "any",
                "all",     "flatten",   "rev",      "split",   "join",     "intersperse", "chunks",
                "windows", "sorted",    "dedup",    "to-dict", "reduce"}));
  EXPECT_EQ(names(DictOf({})), (std::vector<std::string>{"len", "at", "insert", "remove", "keys",
                                                         "values", "pairs", "filter", "map"}));
  for (const Value& v : {S(""), Value(Bytes{}), Arr({}), DictOf({})}) {
    // The constructor must be a native function; it is asserted first because the next line
    // dereferences it.
    auto ctor = type_constructor(type_of(v));
    ASSERT_TRUE(ctor) << repr(Value(type_of(v)));
    EXPECT_STREQ(ctor->get_if<Func>()->native()->title, "Construct");
  }
}

TEST(CollectionTypes, StringMethodsThroughTheirRecords) {
  EngineFx fx;
  // The accented letter takes two bytes, so the string has five letters but a length of 6. Indices
  // count bytes: 1 starts that letter, and 2 falls inside it.
  const Value hello = S("h\xc3\xa9llo");
  struct Case {
    Value self;
    const char* method;
    std::vector<Value> positional;
    std::vector<Named> named;
    const char* want;
  };
  // at tells an index inside a character from one past the end; only the latter mentions a
  // default. slice takes none as its end together with a count. The nfd form splits the accented
  // letter into e and U+0301, which the repr escapes, whereas rev keeps the letter whole.
  const std::vector<Case> cases = {
      {hello, "at", {I(2)}, {}, "error: string index 2 is not a character boundary"},
      {hello, "at", {I(1)}, {}, "\"\xc3\xa9\""},
      {hello,
       "at",
       {I(7)},
       {},
       "error: no default value was specified and string index out of bounds (index: 7, len: 6)"},
      {hello, "len", {}, {}, "6"},
      {hello, "slice", {I(0), Value()}, {{"count", I(1)}}, "\"h\""},
      {hello, "normalize", {}, {{"form", S("nfd")}}, "\"he\\u{301}llo\""},
      {hello,
       "normalize",
       {},
       {{"form", S("nfx")}},
       "error: expected \"nfc\", \"nfd\", \"nfkc\", or \"nfkd\""},
      {hello, "rev", {}, {}, "\"oll\xc3\xa9h\""},
      {S("ab"), "codepoints", {}, {}, "(\"a\", \"b\")"},
      {S(""), "first", {}, {{"default", S("x")}}, "\"x\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(show(call_method(fx.engine, c.self, c.method, c.positional, c.named)), c.want)
        << c.method;
  }
  // These two work on their argument alone, and the empty string only selects the type whose scope
  // is searched. They undo each other: 97 gives "a" and "a" gives 97.
  EXPECT_EQ(show(call_method(fx.engine, S(""), "from-unicode", {I(97)}, {}, false)), "\"a\"");
  EXPECT_EQ(show(call_method(fx.engine, S(""), "to-unicode", {S("a")}, {}, false)), "97");
}

TEST(CollectionTypes, StringConstructorPlacesBaseErrorsAtTheBase) {
  EngineFx fx;
  const NativeFuncData* str = type_constructor(type_of(S(""))).value().get_if<Func>()->native();
  // The nodes tell the possible error places apart: 5 is the value, 6 the whole base argument and
  // 7 the base's own value. An error at 7 therefore points to the base value itself.
  auto call = [&](Value v, std::optional<Value> base) {
    std::vector<Arg> items{Arg{node(1, 5), std::nullopt, std::move(v), node(1, 5)}};
    if (base) items.push_back(Arg{node(1, 6), SharedString("base"), std::move(*base), node(1, 7)});
    Args args(call_span(), std::move(items));
    return str->call(fx.engine, args);
  };
  EXPECT_EQ(show(call(I(255), I(16))), "\"ff\"");
  // The sign is U+2212, not an ASCII hyphen. The literal is split because ff right after the last
  // hex escape would be read as part of it.
  EXPECT_EQ(show(call(I(-255), I(16))),
            "\"\xe2\x88\x92"
            "ff\"");
  // Base 10 is valid by itself, but giving any base with a float is the error, so the base is
  // blamed and not the number.
  auto float_base = call(F(1.5), I(10));
  ASSERT_FALSE(float_base);
  EXPECT_EQ(float_base.error()[0].message.view(), "base is only supported for integers");
  EXPECT_EQ(float_base.error()[0].span.span(), node(1, 7));
  // The hint is built from the number passed in: for 5 it suggests repeating "1" five times.
  auto unary = call(I(5), I(1));
  ASSERT_FALSE(unary);
  EXPECT_EQ(unary.error()[0].message.view(), "base must be between 2 and 36");
  ASSERT_EQ(unary.error()[0].hints.size(), 1u);
  EXPECT_EQ(unary.error()[0].hints[0].text.view(),
            "generate a unary representation with `\"1\" * 5`");
  // 0xff never occurs in UTF-8. With no base given, the blame falls on the value at node 5.
  auto invalid = call(Value(Bytes::from("\xff")), std::nullopt);
  ASSERT_FALSE(invalid);
  EXPECT_EQ(invalid.error()[0].message.view(), "bytes are not valid UTF-8");
  EXPECT_EQ(invalid.error()[0].span.span(), node(1, 5));
}

TEST(CollectionTypes, BytesThroughTheirRecords) {
  EngineFx fx;
  const Value b = Value(Bytes::from("\x01\x02\x03"));
  EXPECT_EQ(show(call_method(fx.engine, b, "len")), "3");
  // Negative indices count from the end, so -1 is the last of the three bytes. Index 3 below is
  // just past the end and falls back to the default.
  EXPECT_EQ(show(call_method(fx.engine, b, "at", {I(-1)})), "3");
  EXPECT_EQ(show(call_method(fx.engine, b, "at", {I(3)}, {{"default", I(0)}})), "0");
  EXPECT_EQ(show(call_method(fx.engine, b, "slice", {I(1)})), "bytes(2)");
  const NativeFuncData* ctor = type_constructor(type_of(b)).value().get_if<Func>()->native();
  // 256 is one more than a byte holds and must be refused rather than wrapped to 0.
  Args args(call_span(), {Arg{node(1, 5), std::nullopt, Arr({I(1), I(256)}), node(1, 5)}});
  auto r = ctor->call(fx.engine, args);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error()[0].message.view(), "number must be between 0 and 255");
}

// Replaces the closure evaluator and returns the number of arguments, so the result shows both
// that it was reached and how many arguments arrived.
SourceResult<Value> evaluator_stand_in(Engine&, const memo::Tracked<Context>&, const Func&,
                                       const ClosureRepr&, Args args) {
  return Value(static_cast<std::int64_t>(args.items().size()));
}

TEST(CollectionTypes, CallingFunctionValues) {
  EngineFx fx;
  Func closure = func_from_closure(ClosureRepr{});
  // With no evaluator installed, calling a closure must give an ordinary error. This has to run
  // before the routine is set below.
  auto none = call_func(fx.engine, closure, {I(1)}, node(2, 2));
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error()[0].message.view(), "cannot call this function here");
  set_routines(Routines{.eval_closure = &evaluator_stand_in});
  EXPECT_EQ(show(call_func(fx.engine, closure, {I(1), I(2)}, node(2, 2))), "2");
  set_routines(Routines{});
  // Applied arguments come first, innermost application first.
  std::vector<std::string> seen;
  // The lambda records into seen by reference, so seen is declared first and outlives the function
  // value.
  Value f = script_fn([&](std::vector<Value> a) -> SourceResult<Value> {
    for (const auto& v : a) seen.push_back(repr(v));
    return Value();
  });
  Func outer;
  // Wraps the script function together with one stored argument, so calling outer has to unwrap it
  // and pass the stored argument on.
  outer.set_with(std::make_shared<WithRepr>(
      WithRepr{*f.get_if<Func>(),
               Args(node(2, 3), {Arg{node(2, 3), std::nullopt, S("applied"), node(2, 3)}})}));
  ASSERT_TRUE(call_func(fx.engine, outer, {S("own")}, node(2, 4)));
  // The stored argument must arrive before the one given at the call; the reverse order would
  // shift the positions that the inner function expects.
  EXPECT_EQ(seen, (std::vector<std::string>{"\"applied\"", "\"own\""}));
}

}  // namespace
}  // namespace morvane::library

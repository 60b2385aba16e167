// Supplement settings as casts store them, and their resolution: content unchanged,
// functions called with the element and their results shown as content.

#include <gtest/gtest.h>

#include "method_support.hpp"
#include "morvane/library/foundations/content_ops.hpp"
#include "morvane/library/foundations/hash.hpp"
#include "morvane/library/foundations/ty.hpp"
#include "morvane/library/generated/text.hpp"
#include "morvane/library/model/supplement.hpp"

namespace morvane::library {
namespace {

using testing::fail_at;
using testing::script_fn;

// Checks how a supplement setting is cast from script values, how it resolves to content and how
// it hashes. A cast ends in one of four states: auto, an explicit none, content or a function.
// Resolving hands content back and calls a function with the arguments given, turning its result
// into content or passing its error on.
Value str(std::string_view s) { return Value(Str{SharedString(s)}); }

TEST(Supplement, CastsStoreContentOrAFunction) {
  auto s = Cast<SupplementSetting>::from(str("Part"));
  ASSERT_TRUE(s.has_value());
  ASSERT_TRUE(s->is_custom() && s->custom_value().has_value());
  // The string was turned into text content by the cast; it is not kept as a string.
  const auto* c = std::get_if<Content>(&s->custom_value()->v);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(plain_text(*c), "Part");

  auto f = Cast<SupplementSetting>::from(
      script_fn([](std::vector<Value>) -> SourceResult<Value> { return Value(); }));
  ASSERT_TRUE(f.has_value());
  EXPECT_TRUE(std::holds_alternative<Func>(f->custom_value()->v));

  // A type stands for its constructor.
  auto t = Cast<SupplementSetting>::from(Value(Type{&builtin_type(Value::Kind::Str)}));
  ASSERT_TRUE(t.has_value());
  ASSERT_TRUE(std::holds_alternative<Func>(t->custom_value()->v));

  // None is an explicit absence, not auto.
  auto none = Cast<SupplementSetting>::from(Value());
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->is_custom());
  EXPECT_FALSE(none->custom_value().has_value());
  // Auto is the state without a custom value, whereas none above is a custom value that is empty.
  EXPECT_TRUE(Cast<SupplementSetting>::from(Value(AutoValue{}))->is_auto());
}

TEST(Supplement, OtherValuesNameEveryAcceptedKind) {
  auto s = Cast<SupplementSetting>::from(Value(std::int64_t{3}));
  ASSERT_FALSE(s.has_value());
  // The setting's message lists none and auto as well; the inner supplement below accepts neither,
  // and its message leaves them out.
  EXPECT_EQ(s.error().message().view(), "expected content, function, none, or auto, found integer");
  auto inner = Cast<Supplement>::from(Value(std::int64_t{3}));
  ASSERT_FALSE(inner.has_value());
  EXPECT_EQ(inner.error().message().view(), "expected content or function, found integer");
}

TEST(Supplement, ResolveCallsOnlyFunctions) {
  testing::EngineFx fx;
  int calls = 0;
  const Value fn = script_fn([&](std::vector<Value> args) -> SourceResult<Value> {
    ++calls;
    EXPECT_EQ(args.size(), 1u);
    // An integer on purpose: the result has to be converted for display, and 42 becomes the text
    // "42".
    return Value(std::int64_t{42});
  });
  const Supplement content{Content::make(TextElem{Str{SharedString("Fig")}})};
  // No arguments are needed here, because content is not called.
  auto a = content.resolve(fx.engine, StyleChain(), {});
  ASSERT_TRUE(a.has_value());
  EXPECT_EQ(plain_text(*a), "Fig");
  // The counter belongs to the function made above, which has not been resolved yet; it reaches 1
  // after the second resolve.
  EXPECT_EQ(calls, 0);

  const Supplement called{*Cast<Func>::from(fn)};
  const Value elem(Content::make(TextElem{Str{SharedString("x")}}));
  // A span over one value: elem has to outlive the call, and the function checks that it receives
  // exactly one argument.
  auto b = called.resolve(fx.engine, StyleChain(), std::span(&elem, 1));
  ASSERT_TRUE(b.has_value());
  EXPECT_EQ(plain_text(*b), "42");
  EXPECT_EQ(calls, 1);

  const Supplement failing{*Cast<Func>::from(script_fn(
      [](std::vector<Value>) { return fail_at(Span::detached(), "no supplement here"); }))};
  auto c = failing.resolve(fx.engine, StyleChain(), std::span(&elem, 1));
  ASSERT_FALSE(c.has_value());
  // The function's own message arrives unchanged as the first diagnostic.
  EXPECT_EQ(c.error()[0].message.view(), "no supplement here");
}

// Element hashes (and the memo and location keys made from them) take a supplement's hash:
// it stays that of the value the supplement casts into, labels and `with` chains included.
TEST(Supplement, HashesAsItsValue) {
  Content labelled = Content::make(TextElem{Str{SharedString("Fig")}});
  labelled.set_label(Label{7});
  const Value fn = script_fn([](std::vector<Value>) -> SourceResult<Value> { return Value(); });
  Func with;
  // A function with the argument "a" already bound, so the hash has to cover the wrapped function
  // and its stored arguments.
  with.set_with(std::make_shared<const WithRepr>(WithRepr{
      *fn.get_if<Func>(),
      Args(Span::detached(), {Arg{Span::detached(), std::nullopt, str("a"), Span::detached()}})}));
  const Supplement cases[] = {
      Supplement{Content::make(TextElem{Str{SharedString("Fig")}})},
      Supplement{labelled},
      Supplement{*Cast<Func>::from(fn)},
      Supplement{with},
  };
  for (const Supplement& s : cases) {
    // Two fresh hashers per case, since a hasher accumulates what it is fed. One takes the
    // supplement directly, the other the value it casts into, and the 128-bit results must agree.
    // If the direct hash skipped the label or the bound arguments, the cases above would show it.
    utils::StableHasher direct, through_value;
    hash_value(direct, s);
    hash_value(through_value, Cast<Supplement>::into(s));
    EXPECT_EQ(direct.finish128(), through_value.finish128());
  }
}

}  // namespace
}  // namespace morvane::library

// A chain of 100,000 `with` applications is called, hashed, compared, printed and
// released without deep recursion.

#include <gtest/gtest.h>

#include "method_support.hpp"
#include "morvane/library/foundations/hash.hpp"
#include "morvane/library/foundations/ops.hpp"

namespace morvane::library {
namespace {

using namespace testing;

Func chain(std::size_t depth, const Func& inner) {
  Func f = inner;
  for (std::size_t i = 0; i < depth; ++i) {
    Func g;
    g.set_with(std::make_shared<const WithRepr>(WithRepr{
        std::move(f), Args(node(5, 1), {Arg{node(5, 2), std::nullopt, I(1), node(5, 3)}})}));
    f = std::move(g);
  }
  return f;
}

TEST(DeepFunc, LongWithChain) {
  std::size_t count = 0;
  Value counter = script_fn([&](std::vector<Value> a) -> SourceResult<Value> {
    count = a.size();
    return Value();
  });
  {
    const Func f = chain(100'000, *counter.get_if<Func>());
    EngineFx fx;
    ASSERT_TRUE(func_call(fx.engine, f, {I(2)}));
    EXPECT_EQ(count, 100'001u);
    EXPECT_EQ(repr(Value(f)), "(..) => ..");
    EXPECT_EQ(func_name(f), std::optional<std::string_view>("f"));
    const Func g = chain(100'000, *counter.get_if<Func>());
    EXPECT_EQ(value_hash128(Value(f)), value_hash128(Value(f)));
    EXPECT_TRUE(ops::equal(Value(f), Value(g)));
    EXPECT_NE(func_scope(f), nullptr);
  }
  SUCCEED();
}

// Held as a bare function, not inside a value, the chain still goes link by link.
TEST(DeepFunc, BareChainOfAMillionReleases) {
  Func f = chain(1'000'000, Func{});
  EXPECT_TRUE(f.with());
}

}  // namespace
}  // namespace morvane::library

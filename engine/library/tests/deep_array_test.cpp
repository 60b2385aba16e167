// Arrays built to hurt: nested a million deep, sorted with a key or a comparison that
// always fails.

#include <gtest/gtest.h>

#include "method_support.hpp"
#include "morvane/library/foundations/array.hpp"
#include "morvane/library/foundations/ops.hpp"
#include "morvane/library/foundations/str.hpp"

namespace morvane::library {
namespace {

using namespace testing;

TEST(DeepArray, FlattenOfAMillionLevels) {
  Value v = Arr({Value(std::int64_t{7})});
  for (int i = 0; i < 1'000'000; ++i) v = Arr({I(i % 3 == 0 ? 1 : 0), std::move(v)});
  auto flat = array_flatten(*v.get_if<Array>());
  ASSERT_TRUE(flat);
  EXPECT_EQ(flat->items.size(), 1'000'001u);
  EXPECT_EQ(*flat->items.back().get_if<std::int64_t>(), 7);
}

TEST(DeepArray, SortingAMillionItemsWithAKeyThatAlwaysFails) {
  EngineFx fx;
  std::vector<Value> items;
  items.reserve(1'000'000);
  for (std::int64_t i = 0; i < 1'000'000; ++i) items.emplace_back((i * 7919) % 1'000'003);
  std::uint64_t calls = 0;
  auto key = script_fn([&](std::vector<Value>) -> SourceResult<Value> {
    ++calls;
    return fail_at(node(5, calls), "key failed");
  });
  auto r = call_method(fx.engine, Arr(std::move(items)), "sorted", {}, {{"key", key}});
  ASSERT_FALSE(r);
  ASSERT_EQ(r.error().size(), 1u);
  EXPECT_EQ(r.error()[0].span.span(), node(5, 1));  // the first failure, reported at the end
  // Every comparison called the key once; a merge sort makes at most n log n of them.
  EXPECT_GE(calls, 999'999u);
  EXPECT_LE(calls, 1'000'000u * 21);
}

// The same with a comparison that fails on every call: the pairs' sort still ends.
TEST(DeepArray, SortingAMillionItemsWithAComparisonThatAlwaysFails) {
  EngineFx fx;
  std::vector<Value> items;
  items.reserve(1'000'000);
  for (std::int64_t i = 0; i < 1'000'000; ++i) items.emplace_back((i * 7919) % 1'000'003);
  std::uint64_t calls = 0;
  auto by = script_fn([&](std::vector<Value>) -> SourceResult<Value> {
    ++calls;
    return fail_at(node(6, calls), "comparison failed");
  });
  auto r = call_method(fx.engine, Arr(std::move(items)), "sorted", {}, {{"by", by}});
  ASSERT_FALSE(r);
  ASSERT_EQ(r.error().size(), 1u);
  EXPECT_EQ(r.error()[0].span.span(), node(6, 1));
  EXPECT_GE(calls, 999'999u);
  EXPECT_LE(calls, 1'000'000u * 21);
}

// A string doubled past the cap with `+` fails with a message instead of allocating.
TEST(DeepArray, DoublingAStringStopsAtTheCap) {
  const Value half = S(std::string((kMaxStrBytes / 2) + 1, 'x'));
  auto twice = ops::add(half, half);
  ASSERT_FALSE(twice);
  EXPECT_EQ(std::string(twice.error().message().view()),
            "cannot join these strings: the result would be longer than 1073741824 bytes");
  auto joined = ops::join(half, half);
  ASSERT_FALSE(joined);
}

}  // namespace
}  // namespace morvane::library

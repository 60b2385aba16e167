// Releasing values that are wide rather than deep (a loaded file's records): the work list
// stays as long as the nesting is deep, whatever the number of items.

#include <gtest/gtest.h>

#include <functional>

#include "morvane/library/foundations/args.hpp"
#include "value_support.hpp"
#include "watched_new.hpp"

namespace morvane::library {
namespace {

using namespace testing;

constexpr int kWidth = 50'000;

// One item owning a nested collection, in each collection kind.
Value record(int i) { return DictOf({{"id", I(i)}, {"tags", Arr({S("a"), I(i)})}}); }
Value pair_of_arrays(int i) { return Arr({Arr({I(i)}), Arr({S("b")})}); }
Value args_item(int i) {
  return Value(Args(Span::detached(), {Arg{Span{}, std::nullopt, Arr({I(i)}), Span{}}}));
}

TEST(WideValues, ReleaseBuildsNoListAsLongAsTheWidth) {
  struct Case {
    const char* name;
    std::function<Value()> make;
  };
  const auto array_of = [](Value (*item)(int)) {
    std::vector<Value> items;
    for (int i = 0; i < kWidth; ++i) items.push_back(item(i));
    return Arr(std::move(items));
  };
  const Case cases[] = {
      {"array of records", [&] { return array_of(record); }},
      {"array of arrays", [&] { return array_of(pair_of_arrays); }},
      {"array of arguments", [&] { return array_of(args_item); }},
      {"dictionary of arrays",
       [] {
         std::vector<std::pair<std::string, Value>> pairs;
         for (int i = 0; i < kWidth; ++i) pairs.emplace_back("k" + std::to_string(i), record(i));
         return DictOf(std::move(pairs));
       }},
      {"records two levels down", [&] { return Arr({Arr({array_of(record)})}); }},
  };
  for (const Case& c : cases) {
    const Value shared = Arr({I(1)});
    std::optional<Value> v = Arr({c.make(), shared});
    if (!watch_allocations(true)) GTEST_SKIP() << "the sanitizer's allocator is not watched";
    v.reset();
    watch_allocations(false);
    // A list of every record would take kWidth values at once, near 3 MB.
    EXPECT_LT(largest_allocation(), std::size_t{64} << 10) << c.name;
    // What another value still holds survives the release.
    ASSERT_EQ(shared.get_if<Array>()->items.size(), 1u) << c.name;
  }
}

}  // namespace
}  // namespace morvane::library

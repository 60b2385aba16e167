// The array methods that call script functions: search and iteration, reduction,
// sorting (inconsistent, failing and stable comparisons) and deduplication.

#include "morvane/library/foundations/array_callbacks.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "method_support.hpp"
#include "morvane/library/foundations/ops.hpp"
#include "morvane/library/foundations/sort.hpp"

namespace morvane::library {
namespace {

using namespace testing;

// Builds an array value of integers, the receiver for most calls below.
Value ints(const std::vector<std::int64_t>& xs) {
  std::vector<Value> items;
  for (auto x : xs) items.emplace_back(x);
  return Arr(std::move(items));
}
// The value must hold an integer, because the pointer is dereferenced without a check. Callbacks
// using it can only be given integer items.
std::int64_t int_of(const Value& v) { return *v.get_if<std::int64_t>(); }

TEST(ArrayCallbacks, SearchAndIteration) {
  EngineFx fx;
  int calls = 0;
  // Each use makes a new function, but all of them count into the same calls variable, which has
  // to be reset where the count matters.
  auto is_two = [&] {
    return script_fn([&](std::vector<Value> a) -> SourceResult<Value> {
      ++calls;
      return Value(int_of(a[0]) == 2);
    });
  };
  EXPECT_EQ(show(call_method(fx.engine, ints({1, 2, 3, 2}), "find", {is_two()})), "2");
  // The search stops at the first match, the second item, so the last two items are not visited.
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(show(call_method(fx.engine, ints({1, 2, 3}), "position", {is_two()})), "1");
  EXPECT_EQ(show(call_method(fx.engine, ints({1, 2, 3, 2}), "filter", {is_two()})), "(2, 2)");
  // The position and filter calls above have also counted, so the counter starts again for the
  // empty arrays, where the callback must not run.
  calls = 0;
  EXPECT_EQ(show(call_method(fx.engine, ints({}), "find", {is_two()})), "none");
  EXPECT_EQ(show(call_method(fx.engine, ints({}), "position", {is_two()})), "none");
  EXPECT_EQ(show(call_method(fx.engine, ints({}), "any", {is_two()})), "false");
  EXPECT_EQ(show(call_method(fx.engine, ints({}), "all", {is_two()})), "true");
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(show(call_method(fx.engine, ints({2, 2, 2}), "any", {is_two()})), "true");
  // The first item already decides the answer for any.
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(show(call_method(fx.engine, ints({2, 1, 2}), "all", {is_two()})), "false");
  // One call was counted before. Here all runs twice more and stops at the 1, so the third item is
  // not tested.
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(show(call_method(fx.engine, ints({1}), "find", {})),
            "error: missing argument: searcher");
  EXPECT_EQ(show(call_method(fx.engine, ints({1}), "map", {I(1)})),
            "error: expected function, found integer");

  // A searcher that answers with an integer fails at the searcher.
  auto one = script_fn([](std::vector<Value>) -> SourceResult<Value> { return I(1); }, node(7, 7));
  auto r = call_method(fx.engine, ints({5}), "find", {one});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error()[0].message.view(), "expected boolean, found integer");
  EXPECT_EQ(r.error()[0].span.span(), node(1, 11));  // the searcher's argument

  auto twice =
      script_fn([](std::vector<Value> a) -> SourceResult<Value> { return I(int_of(a[0]) * 2); });
  EXPECT_EQ(show(call_method(fx.engine, ints({1, 2}), "map", {twice})), "(2, 4)");
  std::vector<std::string> seen;
  // Subtraction gives different results when its operands are swapped, so both the results and the
  // recorded pairs reveal the order of accumulator and item.
  auto folder = script_fn([&](std::vector<Value> a) -> SourceResult<Value> {
    seen.push_back(repr(a[0]) + "," + repr(a[1]));
    return I(int_of(a[0]) - int_of(a[1]));
  });
  // 10 - 1 = 9, then 9 - 2 = 7.
  EXPECT_EQ(show(call_method(fx.engine, ints({1, 2}), "fold", {I(10), folder})), "7");
  EXPECT_EQ(seen, (std::vector<std::string>{"10,1", "9,2"}));
  // With no items the initial value comes back untouched. The folder would fail on a string, so
  // this also shows it is not called.
  EXPECT_EQ(show(call_method(fx.engine, ints({}), "fold", {S("x"), folder})), "\"x\"");
  seen.clear();
  EXPECT_EQ(show(call_method(fx.engine, ints({}), "reduce", {folder})), "none");
  // A single item becomes the result without a call; reduce has no initial value to combine it
  // with.
  EXPECT_EQ(show(call_method(fx.engine, ints({5}), "reduce", {folder})), "5");
  EXPECT_TRUE(seen.empty());
  // The first item is the starting accumulator: 1 - 2 = -1, then -1 - 3 = -4.
  EXPECT_EQ(show(call_method(fx.engine, ints({1, 2, 3}), "reduce", {folder})), "-4");
  EXPECT_EQ(seen, (std::vector<std::string>{"1,2", "-1,3"}));
}

TEST(ArrayCallbacks, CallbackErrorsPassThroughUnchanged) {
  EngineFx fx;
  int calls = 0;
  auto failing = script_fn([&](std::vector<Value>) -> SourceResult<Value> {
    // Fails on the second of three items, so a count of 2 at the end proves that map stopped
    // there.
    if (++calls == 2) return fail_at(node(3, 3), "boom");
    return I(0);
  });
  auto r = call_method(fx.engine, ints({1, 2, 3}), "map", {failing});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error()[0].message.view(), "boom");
  // The span is the one the callback chose, not that of the method call or of the function
  // argument.
  EXPECT_EQ(r.error()[0].span.span(), node(3, 3));
  EXPECT_EQ(calls, 2);
}

TEST(ArrayCallbacks, SortedWithoutFunctions) {
  EngineFx fx;
  EXPECT_EQ(show(call_method(fx.engine, ints({3, 1, 2}), "sorted")), "(1, 2, 3)");
  EXPECT_EQ(show(call_method(fx.engine, ints({}), "sorted")), "()");
  auto mixed = call_method(fx.engine, Arr({I(1), S("a")}), "sorted");
  ASSERT_FALSE(mixed);
  // The later item's type is named first in the message, although the integer comes first in the
  // array.
  EXPECT_EQ(mixed.error()[0].message.view(), "cannot compare string and integer");
  ASSERT_EQ(mixed.error()[0].hints.size(), 1u);
  EXPECT_EQ(mixed.error()[0].hints[0].text.view(),
            "consider choosing a `key` or defining the comparison with `by`");
  EXPECT_EQ(mixed.error()[0].span.span(), call_span());
  // Returns items unchanged, so the same comparison fails as above and only the hint differs: with
  // a key already given, the advice is to choose another.
  auto identity = script_fn([](std::vector<Value> a) -> SourceResult<Value> { return a[0]; });
  auto keyed = call_method(fx.engine, Arr({I(1), S("a")}), "sorted", {}, {{"key", identity}});
  ASSERT_FALSE(keyed);
  EXPECT_EQ(keyed.error()[0].hints[0].text.view(),
            "consider defining the comparison with `by` or choosing a different `key`");
}

TEST(ArrayCallbacks, SortedWithKeyAndBy) {
  EngineFx fx;
  int calls = 0;
  auto first = script_fn([&](std::vector<Value> a) -> SourceResult<Value> {
    ++calls;
    return a[0].get_if<Array>()->items[0];
  });
  // A single item needs no comparison, so its key is not asked for. It could not be either, as 7
  // is not an array whose first item could be read.
  EXPECT_EQ(show(call_method(fx.engine, ints({7}), "sorted", {}, {{"key", first}})), "(7,)");
  EXPECT_EQ(calls, 0);
  // The keys are 1, 0, 1. The letters differ, so the result shows whether the two items with key 1
  // kept their order.
  Value pairs = Arr({Arr({I(1), S("a")}), Arr({I(0), S("b")}), Arr({I(1), S("c")})});
  EXPECT_EQ(show(call_method(fx.engine, pairs, "sorted", {}, {{"key", first}})),
            "((0, \"b\"), (1, \"a\"), (1, \"c\"))");

  // Wraps a C++ comparison as a script function. Its answer tells whether the first argument may
  // stay before the second, so >= sorts in descending order.
  auto cmp = [](auto op) {
    return script_fn([op](std::vector<Value> a) -> SourceResult<Value> {
      return Value(op(int_of(a[0]), int_of(a[1])));
    });
  };
  EXPECT_EQ(show(call_method(fx.engine, ints({1, 3, 2}), "sorted", {},
                             {{"by", cmp(std::greater_equal<>())}})),
            "(3, 2, 1)");
  // Equal items: <= keeps receiver order, < reverses it. Tell them apart by a second field.
  Value tagged = Arr({Arr({I(1), S("x")}), Arr({I(1), S("y")}), Arr({I(0), S("z")})});
  auto by_first = [&](auto op) {
    return script_fn([op](std::vector<Value> a) -> SourceResult<Value> {
      return Value(
          op(int_of(a[0].get_if<Array>()->items[0]), int_of(a[1].get_if<Array>()->items[0])));
    });
  };
  EXPECT_EQ(
      show(call_method(fx.engine, tagged, "sorted", {}, {{"by", by_first(std::less_equal<>())}})),
      "((0, \"z\"), (1, \"x\"), (1, \"y\"))");
  // For equal items < answers false, which reads as "not in order", so the later item moves ahead:
  // y comes before x.
  EXPECT_EQ(show(call_method(fx.engine, tagged, "sorted", {}, {{"by", by_first(std::less<>())}})),
            "((0, \"z\"), (1, \"y\"), (1, \"x\"))");
  auto one = script_fn([](std::vector<Value>) -> SourceResult<Value> { return I(1); });
  EXPECT_EQ(show(call_method(fx.engine, Arr({S("b"), S("a")}), "sorted", {}, {{"by", one}})),
            "error: expected boolean from `by` function, got integer");
  // The key's results reach `by`.
  auto len = script_fn([](std::vector<Value> a) -> SourceResult<Value> {
    return I(static_cast<std::int64_t>(a[0].get_if<Str>()->text.size()));
  });
  std::vector<std::string> seen;
  auto by = script_fn([&](std::vector<Value> a) -> SourceResult<Value> {
    seen.push_back(repr(a[0]) + "," + repr(a[1]));
    return Value(int_of(a[0]) <= int_of(a[1]));
  });
  // The lengths are 2 and 1. The single comparison asks whether 2 <= 1, gets false and puts "b"
  // first. It sees the lengths, not the strings, and in receiver order.
  EXPECT_EQ(show(call_method(fx.engine, Arr({S("aa"), S("b")}), "sorted", {},
                             {{"key", len}, {"by", by}})),
            "(\"b\", \"aa\")");
  EXPECT_EQ(seen, (std::vector<std::string>{"2,1"}));
}

TEST(ArrayCallbacks, InconsistentComparisonsStillGiveAPermutation) {
  // A fixed seed makes the random sequence repeat from run to run, so a failure can be reproduced.
  std::mt19937 rng(7);
  // The sizes cover empty and single-item input, both sides of 16, and 4097, which is one more
  // than a power of two and leaves an uneven remainder when runs are merged in pairs.
  for (std::size_t n : {0u, 1u, 2u, 15u, 16u, 17u, 100u, 1000u, 4097u}) {
    std::vector<std::int64_t> items(n);
    for (std::size_t i = 0; i < n; ++i) items[i] = static_cast<std::int64_t>(i);
    std::bernoulli_distribution coin(0.5);
    // The comparison ignores its arguments and may contradict itself. The resulting order means
    // nothing; what counts is that the sort ends and keeps every item.
    stable_merge_sort(items, [&](std::int64_t, std::int64_t) { return coin(rng); });
    std::vector<std::int64_t> sorted = items;
    std::sort(sorted.begin(), sorted.end());
    // The items began as 0 to n - 1, so after a proper sort position i must hold i. A lost item or
    // a duplicate would shift or repeat a value and fail here.
    for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(sorted[i], static_cast<std::int64_t>(i)) << n;
  }
  // Through the method, with `by` answering at random.
  EngineFx fx;
  std::vector<std::int64_t> xs(500);
  for (std::size_t i = 0; i < xs.size(); ++i) xs[i] = static_cast<std::int64_t>(i);
  std::bernoulli_distribution coin(0.5);
  auto random_by =
      script_fn([&](std::vector<Value>) -> SourceResult<Value> { return Value(coin(rng)); });
  auto r = call_method(fx.engine, ints(xs), "sorted", {}, {{"by", random_by}});
  // An inconsistent `by` is not an error as long as each answer is a boolean.
  ASSERT_TRUE(r);
  std::vector<std::int64_t> back;
  for (const auto& v : r->get_if<Array>()->items) back.push_back(int_of(v));
  std::sort(back.begin(), back.end());
  EXPECT_EQ(back, xs);
}

TEST(ArrayCallbacks, TheFirstErrorIsReportedAfterTheSortEnds) {
  EngineFx fx;
  int calls = 0;
  // The key fails on items 3 and 5; the sort goes on and reports the first failure met.
  auto key = script_fn([&](std::vector<Value> a) -> SourceResult<Value> {
    ++calls;
    const std::int64_t x = int_of(a[0]);
    if (x == 3 || x == 5)
      return fail_at(node(4, static_cast<std::uint64_t>(x)), "bad " + std::to_string(x));
    return a[0];
  });
  auto r =
      call_method(fx.engine, ints({9, 8, 7, 6, 5, 4, 3, 2, 1, 0}), "sorted", {}, {{"key", key}});
  ASSERT_FALSE(r);
  // A single diagnostic comes back although the keys of both 5 and 3 fail.
  ASSERT_EQ(r.error().size(), 1u);
  // Insertion of 4 before 5 meets 5 first.
  EXPECT_EQ(r.error()[0].message.view(), "bad 5");
  const int after_first = calls;
  EXPECT_GT(after_first, 4);  // the sort went on after the first failure

  // Deduplication stops at once.
  calls = 0;
  // Keys of kept items are computed again for each newcomer, so a key function with side effects
  // may run more than once for the same item.
  auto d = call_method(fx.engine, ints({1, 2, 3, 4}), "dedup", {}, {{"key", key}});
  ASSERT_FALSE(d);
  EXPECT_EQ(d.error()[0].message.view(), "bad 3");
  EXPECT_EQ(calls, 1 + 2 + 1);  // 1; 2 and 1 again; then 3 fails
}

TEST(ArrayCallbacks, Dedup) {
  EngineFx fx;
  // The first occurrence of each value is kept, in receiver order.
  EXPECT_EQ(show(call_method(fx.engine, ints({1, 2, 1, 3, 2}), "dedup")), "(1, 2, 3)");
  auto len = script_fn([](std::vector<Value> a) -> SourceResult<Value> {
    return I(static_cast<std::int64_t>(a[0].get_if<Str>()->text.size()));
  });
  // "c" has the same length as "a" and is dropped, although the strings differ; only the keys are
  // compared.
  EXPECT_EQ(
      show(call_method(fx.engine, Arr({S("a"), S("bb"), S("c")}), "dedup", {}, {{"key", len}})),
      "(\"a\", \"bb\")");
}

// Python's `sorted` is stable: ties keep their input order. Keys with many duplicates,
// each item tagged with its input position.
TEST(ArrayCallbacks, StableLikePython) {
  // The process id in the name keeps test processes running at the same time from overwriting each
  // other's files.
  const auto dir =
      std::filesystem::temp_directory_path() / ("morvane-sort-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::mt19937 rng(11);
  // Ten possible keys for 2000 items give about 200 items per key, so an unstable sort would
  // almost surely break a tie differently.
  std::uniform_int_distribution<int> key(0, 9);
  std::vector<std::int64_t> keys(2000);
  for (auto& k : keys) k = key(rng);
  {
    // The inner scope closes both streams, which flushes them, before Python opens the files.
    std::ofstream in(dir / "in.txt");
    for (auto k : keys) in << k << "\n";
    std::ofstream s(dir / "oracle.py");
    // The script sorts positions, not keys: for the keys 5, 3, 5 it writes 1 0 2. The output is
    // thus the stable order of the input positions, which can be compared directly with the tags
    // below.
    s << "import sys\n"
         "keys=[int(l) for l in open(sys.argv[1])]\n"
         "order=sorted(range(len(keys)), key=lambda i: keys[i])\n"
         "open(sys.argv[2],'w').write(' '.join(map(str,order)))\n";
  }
  const std::string cmd = std::string(MORVANE_PYTHON) + " " + (dir / "oracle.py").string() + " " +
                          (dir / "in.txt").string() + " " + (dir / "out.txt").string();
  // system returns only after the script has ended, so the output file is complete when it is
  // read.
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::vector<std::int64_t> want;
  {
    std::ifstream out(dir / "out.txt");
    // The loop ends when no further number can be read, which is the end of the file.
    for (std::int64_t i; out >> i;) want.push_back(i);
  }
  // The reading stream was closed by the scope above, so the directory can go before the sorts are
  // checked.
  std::filesystem::remove_all(dir);
  std::vector<Value> items;
  // Each item is a pair of key and input position. The key function reads only the first field, so
  // the sort cannot use the position to break a tie.
  for (std::size_t i = 0; i < keys.size(); ++i)
    items.push_back(Arr({I(keys[i]), I(static_cast<std::int64_t>(i))}));
  EngineFx fx;
  auto first = script_fn(
      [](std::vector<Value> a) -> SourceResult<Value> { return a[0].get_if<Array>()->items[0]; });
  auto r = call_method(fx.engine, Arr(items), "sorted", {}, {{"key", first}});
  ASSERT_TRUE(r);
  std::vector<std::int64_t> got;
  // The second field is the input position, so got has the same form as the order Python wrote.
  for (const auto& v : r->get_if<Array>()->items)
    got.push_back(int_of(v.get_if<Array>()->items[1]));
  EXPECT_EQ(got, want);
  // `by` with <= sorts the same way.
  auto le = script_fn([](std::vector<Value> a) -> SourceResult<Value> {
    // The answer must be true for equal keys: with < ties would be reversed and the result would
    // no longer match Python's.
    return Value(int_of(a[0].get_if<Array>()->items[0]) <= int_of(a[1].get_if<Array>()->items[0]));
  });
  auto by = call_method(fx.engine, Arr(items), "sorted", {}, {{"by", le}});
  ASSERT_TRUE(by);
  // The vector is used again, so the positions from the sort by key have to be removed first.
  got.clear();
  for (const auto& v : by->get_if<Array>()->items)
    got.push_back(int_of(v.get_if<Array>()->items[1]));
  EXPECT_EQ(got, want);
}

}  // namespace
}  // namespace morvane::library

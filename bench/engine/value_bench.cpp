// The value model's hot operations: copies (every variable read), hashing (every
// memoised call), equality and number formatting.

#include <benchmark/benchmark.h>

#include "morvane/library/foundations/hash.hpp"
#include "morvane/library/foundations/ops.hpp"
#include "morvane/library/foundations/repr.hpp"

namespace morvane::library {
namespace {

// Holds 0 to n - 1 in order, so two calls with the same n give equal arrays in separately built
// vectors.
Value int_array(std::int64_t n) {
  std::vector<Value> items;
  for (std::int64_t i = 0; i < n; ++i) items.emplace_back(i);
  return Value(Array{utils::CowVec<Value>(std::move(items))});
}

void BM_CopyArrayValue(benchmark::State& state) {
  const Value v = int_array(1000);
  for (auto _ : state) {
    // The copy is destroyed within the iteration, so the time covers making and releasing it.
    Value copy = v;
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_CopyArrayValue);

void BM_HashIntArray(benchmark::State& state) {
  const Value v = int_array(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(value_hash128(v));
  // Counting elements rather than calls makes the rates for lengths 16 and 1000 comparable.
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_HashIntArray)->Arg(16)->Arg(1000);

void BM_EqualIntArrays(benchmark::State& state) {
  // Equal contents leave no differing element at which a comparison could stop early.
  const Value a = int_array(1000), b = int_array(1000);
  for (auto _ : state) benchmark::DoNotOptimize(ops::equal(a, b));
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_EqualIntArrays);

void BM_AddInts(benchmark::State& state) {
  const Value a(std::int64_t{40}), b(std::int64_t{2});
  for (auto _ : state) benchmark::DoNotOptimize(ops::add(a, b));
}
BENCHMARK(BM_AddInts);

void BM_FormatFloat(benchmark::State& state) {
  double x = 0.1;
  for (auto _ : state) {
    benchmark::DoNotOptimize(format_float(x, std::nullopt, true, ""));
    // Each pass formats another number, 0.1, then 1.35, then 2.6, so the result does not rest on
    // one value's digits.
    x += 1.25;
  }
}
BENCHMARK(BM_FormatFloat);

}  // namespace
}  // namespace morvane::library

// The stack guard's common path (enough stack) against the same calls unguarded, for a
// function doing about a microsecond of work.

#include <benchmark/benchmark.h>

#include <cstdint>

#include "morvane/parallel/stack.hpp"

namespace {

[[gnu::noinline]] std::uint64_t work(std::uint64_t seed) {
  std::uint64_t x = seed;
  for (int i = 0; i < 400; ++i) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    benchmark::DoNotOptimize(x);
  }
  return x;
}

void BM_CallUnguarded(benchmark::State& state) {
  std::uint64_t seed = 1;
  for (auto _ : state) seed = work(seed);
  benchmark::DoNotOptimize(seed);
}
BENCHMARK(BM_CallUnguarded);

void BM_CallGuarded(benchmark::State& state) {
  std::uint64_t seed = 1;
  for (auto _ : state) seed = morvane::parallel::grow([&] { return work(seed); });
  benchmark::DoNotOptimize(seed);
}
BENCHMARK(BM_CallGuarded);

// The uncommon path: every call on a new segment.
void BM_CallOnNewSegment(benchmark::State& state) {
  std::uint64_t seed = 1;
  for (auto _ : state) {
    morvane::parallel::forget_stack_bounds_for_testing();
    seed = morvane::parallel::grow([&] { return work(seed); });
  }
  benchmark::DoNotOptimize(seed);
}
BENCHMARK(BM_CallOnNewSegment);

}  // namespace

#pragma once
// Coverage for the converter's fuzz targets (built by run-fuzz.sh).
//
// The converter is C++23 and builds with g++ only, so each target is compiled by g++ with
// -fsanitize-coverage=trace-pc,trace-cmp and linked against libFuzzer's runtime. That
// runtime refuses plain PC tracing, so this header supplies the hook itself (linked ahead
// of the runtime's): each PC is folded into a table of 8-bit counters that is handed to
// libFuzzer as inline coverage counters.

#include <cstdint>

namespace {
constexpr std::size_t kCounters = 1 << 16;
alignas(64) std::uint8_t g_counters[kCounters];
}  // namespace

extern "C" {
void __sanitizer_cov_8bit_counters_init(std::uint8_t* start, std::uint8_t* stop);

void __sanitizer_cov_trace_pc() {
  const auto pc = reinterpret_cast<std::uintptr_t>(__builtin_return_address(0));
  ++g_counters[(pc ^ (pc >> 12)) & (kCounters - 1)];
}

// g++ also traces floating-point comparisons, which libFuzzer does not take.
void __sanitizer_cov_trace_cmpf(float, float) {}
void __sanitizer_cov_trace_cmpd(double, double) {}

int LLVMFuzzerInitialize(int*, char***) {
  __sanitizer_cov_8bit_counters_init(g_counters, g_counters + kCounters);
  return 0;
}
}

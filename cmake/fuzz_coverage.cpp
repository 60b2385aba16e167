// Coverage for every fuzz target the fuzz preset builds. The code is C++23 and builds with
// g++ only, which offers -fsanitize-coverage=trace-pc,trace-cmp but not the PC guards that
// libFuzzer's runtime reads, and that runtime refuses plain PC tracing. So the hook is
// supplied here (linked ahead of the runtime's, and compiled without the tracing it
// answers): each PC is folded into a table of 8-bit counters handed to libFuzzer as inline
// coverage counters.

#include <cstddef>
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

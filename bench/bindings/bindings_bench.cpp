// One render of a 100 KB document through the bindings (interface check, arguments lowered
// into core buffers, the exported entry, the result lifted and freed) against the body
// called in process.

#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>

#include "core_bindings.hpp"
#include "ffi_bodies.hpp"

namespace {

// The start of the CommonMark spec text, cut at the first line end past 100 KB.
const std::string& document() {
  static const std::string text = [] {
    std::ifstream in(QUARNEL_SOURCE_DIR "/core/markdown/tests/data/commonmark-spec-0.31.2.txt",
                     std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    std::string all = s.str();
    const std::size_t end = all.find('\n', 100 * 1024);
    return all.substr(0, end == std::string::npos ? all.size() : end + 1);
  }();
  return text;
}

void render_body(benchmark::State& state) {
  const std::string& text = document();
  for (auto _ : state) {
    auto r = quarnel::ffi::render::render(text, std::nullopt);
    benchmark::DoNotOptimize(r->html.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void render_bindings(benchmark::State& state) {
  const std::string& text = document();
  for (auto _ : state) {
    auto r = quarnel::app::bindings::render(text, std::nullopt);
    benchmark::DoNotOptimize(r->html.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// Body and binding one after the other in every iteration, so that a loaded machine slows
// both alike; the counter is the binding's total time over the body's.
void render_paired(benchmark::State& state) {
  using clock = std::chrono::steady_clock;
  const std::string& text = document();
  clock::duration body{}, bound{};
  for (auto _ : state) {
    const auto t0 = clock::now();
    auto a = quarnel::ffi::render::render(text, std::nullopt);
    benchmark::DoNotOptimize(a->html.data());
    const auto t1 = clock::now();
    auto b = quarnel::app::bindings::render(text, std::nullopt);
    benchmark::DoNotOptimize(b->html.data());
    const auto t2 = clock::now();
    body += t1 - t0;
    bound += t2 - t1;
  }
  state.counters["bindings_over_body"] =
      static_cast<double>(bound.count()) / static_cast<double>(body.count());
}

// A small call: one deep link parsed in the body, then through the bindings.
constexpr const char* kLink =
    "quarnel-studio://open?path=%2Fhome%2Fme%2Fdocs%2Fguide.md&anchor=setup";

void deep_link_body(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(quarnel::ffi::misc::parse_deep_link(kLink));
}

void deep_link_bindings(benchmark::State& state) {
  if (!quarnel::app::bindings::family_remote) {
    state.SkipWithError("the remote family is off");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(quarnel::app::bindings::parse_deep_link(kLink));
}

}  // namespace

BENCHMARK(deep_link_body)->Unit(benchmark::kNanosecond);
BENCHMARK(deep_link_bindings)->Unit(benchmark::kNanosecond);
BENCHMARK(render_body)->Unit(benchmark::kMillisecond);
BENCHMARK(render_bindings)->Unit(benchmark::kMillisecond);
BENCHMARK(render_paired)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();

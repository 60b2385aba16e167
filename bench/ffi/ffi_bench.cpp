// One render of a 100 KB document through the exported entry (arguments copied into core
// buffers, the call, the result decoded and freed) against the body called in process;
// and a small call through the entry, which is nearly all boundary.

#include <benchmark/benchmark.h>

#include <time.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>

#include "ffi_bodies.hpp"
#include "ffi_records.hpp"
#include "quarnel/ffi/frame.hpp"
#include "quarnel_studio_ffi.h"

namespace {

using namespace quarnel::ffi;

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

CoreBuffer caller_buffer(const std::string& bytes) {
  CoreCallStatus st{0, {0, 0, nullptr}};
  return quarnel_studio_ffi_buffer_from_bytes(
      CallerBytes{static_cast<std::int32_t>(bytes.size()),
                  reinterpret_cast<const std::uint8_t*>(bytes.data())},
      &st);
}

void free_buffer(CoreBuffer b) {
  CoreCallStatus st{0, {0, 0, nullptr}};
  quarnel_studio_ffi_buffer_free(b, &st);
}

void render_body(benchmark::State& state) {
  const std::string& text = document();
  for (auto _ : state) {
    auto r = render::render(text, std::nullopt);
    benchmark::DoNotOptimize(r->html.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void render_entry(benchmark::State& state) {
  const std::string& text = document();
  const std::string none(1, '\0');  // an absent document path
  for (auto _ : state) {
    CoreCallStatus st{0, {0, 0, nullptr}};
    const CoreBuffer out =
        quarnel_studio_ffi_fn_func_render(caller_buffer(text), caller_buffer(none), &st);
    auto r = decode<RenderResult>(out.data, out.len);
    free_buffer(out);
    benchmark::DoNotOptimize(r.html.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// The thread's own processor time: waiting for a processor on a loaded machine is not
// counted against either side.
struct ThreadClock {
  using duration = std::chrono::nanoseconds;
  using time_point = std::chrono::time_point<ThreadClock, duration>;
  static time_point now() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return time_point(duration(std::int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec));
  }
};

// Body and entry one after the other in every iteration, so that whatever else the
// machine does touches both alike; the counter is the entry's total over the body's.
void render_paired(benchmark::State& state) {
  using clock = ThreadClock;
  const std::string& text = document();
  const std::string none(1, '\0');
  clock::duration body{};
  clock::duration entry{};
  for (auto _ : state) {
    const auto t0 = clock::now();
    auto a = render::render(text, std::nullopt);
    benchmark::DoNotOptimize(a->html.data());
    const auto t1 = clock::now();
    CoreCallStatus st{0, {0, 0, nullptr}};
    const CoreBuffer out =
        quarnel_studio_ffi_fn_func_render(caller_buffer(text), caller_buffer(none), &st);
    auto b = decode<RenderResult>(out.data, out.len);
    free_buffer(out);
    benchmark::DoNotOptimize(b.html.data());
    const auto t2 = clock::now();
    body += t1 - t0;
    entry += t2 - t1;
  }
  state.counters["entry_over_body"] =
      static_cast<double>(entry.count()) / static_cast<double>(body.count());
}

// What crossing adds on its own: the argument copied in, the result encoded and decoded.
void render_crossing_only(benchmark::State& state) {
  const std::string& text = document();
  const auto result = *render::render(text, std::nullopt);
  for (auto _ : state) {
    const CoreBuffer in = caller_buffer(text);
    std::string lifted(reinterpret_cast<const char*>(in.data), in.len);
    free_buffer(in);
    const CoreBuffer out = encode(result);
    auto back = decode<RenderResult>(out.data, out.len);
    free_buffer(out);
    benchmark::DoNotOptimize(lifted.data());
    benchmark::DoNotOptimize(back.html.data());
  }
}

void small_body(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(misc::is_asciidoc("docs/guide/notes.adoc"));
}

void small_entry(benchmark::State& state) {
  const std::string path = "docs/guide/notes.adoc";
  for (auto _ : state) {
    CoreCallStatus st{0, {0, 0, nullptr}};
    benchmark::DoNotOptimize(quarnel_studio_ffi_fn_func_is_asciidoc(caller_buffer(path), &st));
  }
}

}  // namespace

BENCHMARK(render_body)->Unit(benchmark::kMillisecond);
BENCHMARK(render_entry)->Unit(benchmark::kMillisecond);
BENCHMARK(render_paired)->Unit(benchmark::kMillisecond);
BENCHMARK(render_crossing_only)->Unit(benchmark::kMicrosecond);
BENCHMARK(small_body)->Unit(benchmark::kNanosecond);
BENCHMARK(small_entry)->Unit(benchmark::kNanosecond);
BENCHMARK_MAIN();
